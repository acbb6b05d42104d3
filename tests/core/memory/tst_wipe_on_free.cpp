// The process-wide wipe of freed memory (src/memory/WipeOnFree.cpp), seen from a program linked with it: glibc's
// own checks of a bad free still abort the program, another allocator put in front of glibc is left alone, and
// realloc grows a block where it lies whenever glibc can.

#include "CliRunner.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Through a pointer the compiler cannot see through, so that it neither drops nor warns about what the cases do
// on purpose.
void* (*volatile allocate)(size_t) = std::malloc;
void (*volatile release)(void*) = std::free;
void* (*volatile resize)(void*, size_t) = std::realloc;

using Fault = void (*)();

void doubleFreeCached() {
    void* block = allocate(40);
    release(block);
    release(block);
}

void doubleFreeCacheFull() {
    // The thread's cache takes seven blocks of a size; the eighth goes to glibc's fast bins.
    void* blocks[8];
    for (void*& block : blocks) {
        block = allocate(40);
    }
    for (int i = 0; i < 7; ++i) {
        release(blocks[i]);
    }
    release(blocks[7]);
    release(blocks[7]);
}

void freeMiddleOfBlock() {
    auto* block = static_cast<char*>(allocate(256));
    std::memset(block, 'A', 256); // what the word before the pointer holds: a huge size
    release(block + 64);
}

void freeStackAddress() {
    alignas(16) size_t frame[4] = {0, ~size_t{0xf}, 0, 0}; // a size that runs past the end of memory
    release(&frame[2]);
}

// glibc's header of a block: its chunk's size and flags in the word before it. A chunk starts 16 bytes before its
// block; the heap's top chunk ends where the heap does.
size_t chunkSize(const void* block) {
    return static_cast<const size_t*>(block)[-1] & ~size_t{7};
}

char* nextBlock(void* block) {
    return static_cast<char*>(block) + chunkSize(block);
}

bool nextIsTop(void* block, size_t room) {
    char* next = nextBlock(block);
    return next - 16 + chunkSize(next) == static_cast<char*>(::sbrk(0)) && chunkSize(next) >= room;
}

// Blocks of one size are taken until the heap's earlier holes are used up and `count` of them lie one after another.
std::vector<void*> adjacentBlocks(int count, size_t size, std::vector<void*>& spare) {
    std::vector<void*> run;
    for (int tries = 0; tries < 10000 && int(run.size()) < count; ++tries) {
        void* block = allocate(size);
        if (!run.empty() && nextBlock(run.back()) != block) {
            spare.insert(spare.end(), run.begin(), run.end());
            run.clear();
        }
        run.push_back(block);
    }
    return run;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestWipeOnFree : public QObject {
    Q_OBJECT

private slots:
    void badFreeStillAborts_data();
    void badFreeStillAborts();
    void anotherAllocatorIsLeftAlone();
    void reallocGrowsInPlace_data();
    void reallocGrowsInPlace();
};

void TestWipeOnFree::badFreeStillAborts_data() {
    QTest::addColumn<Fault>("fault");
    QTest::newRow("double free of a cached block") << &doubleFreeCached;
    QTest::newRow("double free once the cache is full") << &doubleFreeCacheFull;
    QTest::newRow("free of the middle of a block") << &freeMiddleOfBlock;
    QTest::newRow("free of a stack address") << &freeStackAddress;
}

// A child does the bad free: glibc must stop it with its own abort, where a wipe first would let it go on with a
// corrupt heap or crash on a wild read.
void TestWipeOnFree::badFreeStillAborts() {
    QFETCH(Fault, fault);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        for (int signal : {SIGABRT, SIGSEGV, SIGBUS}) {
            ::signal(signal, SIG_DFL); // no stack trace from the test library: the parent reads the signal
        }
        fault();
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status),
             qPrintable(QStringLiteral("the child went on and exited with %1").arg(WEXITSTATUS(status))));
    QCOMPARE(WTERMSIG(status), SIGABRT);
}

// orvi-cli is linked with the wipe; under a preloaded allocator every block it frees is that allocator's.
void TestWipeOnFree::anotherAllocatorIsLeftAlone() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ORVI_BUMP_ALLOCATOR_PATH));
    const CliRun run =
        runProgram(QStringLiteral(ORVI_CLI_PATH),
                   {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("mnemonic")}, {}, environment);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.split(QLatin1Char(' ')).size(), 24);
}

void TestWipeOnFree::reallocGrowsInPlace_data() {
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("next block free") << QStringLiteral("free") << true;
    QTest::newRow("next is the heap's top") << QStringLiteral("top") << true;
    QTest::newRow("next block in use") << QStringLiteral("used") << false;
}

void TestWipeOnFree::reallocGrowsInPlace() {
    QFETCH(QString, next);
    QFETCH(bool, inPlace);
    constexpr size_t kSize = 2000;
    constexpr size_t kGrown = 3500;
    std::vector<void*> held;
    void* block = nullptr;
    if (next == QLatin1String("top")) {
        for (int tries = 0; tries < 10000 && block == nullptr; ++tries) {
            void* candidate = allocate(kSize);
            if (nextIsTop(candidate, 2 * kGrown)) {
                block = candidate;
            } else {
                held.push_back(candidate);
            }
        }
    } else {
        const std::vector<void*> run = adjacentBlocks(next == QLatin1String("free") ? 3 : 2, kSize, held);
        QCOMPARE(run.size(), next == QLatin1String("free") ? size_t{3} : size_t{2});
        block = run[0];
        held.insert(held.end(), run.begin() + 1, run.end());
        if (next == QLatin1String("free")) {
            release(run[1]); // the third keeps it from joining the top
            held.erase(std::find(held.begin(), held.end(), run[1]));
        }
    }
    QVERIFY(block != nullptr);
    std::memset(block, 'S', kSize);

    char* const old = static_cast<char*>(block);
    auto* grown = static_cast<char*>(resize(block, kGrown));
    QVERIFY(grown != nullptr);
    QCOMPARE(grown == old, inPlace);
    QCOMPARE(std::count(grown, grown + kSize, 'S'), std::ptrdiff_t(kSize));
    if (!inPlace) {
        // The block it left lies in glibc's bins now; past their links it holds nothing of what it held.
        QCOMPARE(std::count(old + 32, old + kSize, 'S'), std::ptrdiff_t(0));
    }
    release(grown);
    for (void* spare : held) {
        release(spare);
    }
}

QTEST_GUILESS_MAIN(TestWipeOnFree)
#include "tst_wipe_on_free.moc"
