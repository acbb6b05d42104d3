/*
 * Exercises the FileSystem helpers against real descriptors, pipes and temporary folders,
 * provoking failures through signals, a file size limit and folder permissions. QtTest runs the
 * slots, and a function ending in _data supplies the rows for the slot it is named after. The pipe
 * test moves a known byte pattern between the test thread and a helper thread while Interrupter
 * signals the test thread. The file tests work in a fresh QTemporaryDir and end their scopes or
 * undo their faults before checking what is left on disk.
 */
#include "TestFiles.h"
#include "common/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// F_GETFD only queries the descriptor, and it fails when the number is not open. The kernel reuses
// numbers, so the answer is meaningful only if nothing else was opened since the descriptor in
// question was closed.
bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// The i / 251 term keeps the bytes from repeating every 256 positions, so lost or misplaced pieces
// show up in a comparison. For example, byte 0 is 0, but byte 256 is 1792 + 1 = 1793, which is 1
// after narrowing to char.
QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char(i * 7 + i / 251);
    }
    return bytes;
}

// Global because a signal handler is a plain function and cannot capture an object, and atomic
// because the handler can run between any two instructions of the code it interrupts.
std::atomic<int> g_interruptions{0};

// While it lives, the calling thread is hit by a signal every 200 µs. The handler is installed without
// SA_RESTART, so a blocked read or write returns early: with EINTR, or with a short count once some bytes moved.
class Interrupter {
public:
    Interrupter() : m_target(::pthread_self()) {
        struct sigaction action {};
        action.sa_handler = [](int) { g_interruptions.fetch_add(1); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(SIGUSR1, &action, &m_previous);
        // The count restarts and the handler is in place before the thread below sends anything.
        // SIGUSR1 under its default action would end the whole process.
        g_interruptions = 0;
        m_thread = std::thread([this] {
            while (!m_stop) {
                ::pthread_kill(m_target, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~Interrupter() {
        // The sender is stopped and joined before the old action comes back, otherwise a late
        // SIGUSR1 could meet the default action and kill the test run.
        m_stop = true;
        m_thread.join();
        ::sigaction(SIGUSR1, &m_previous, nullptr);
    }

private:
    pthread_t m_target;
    struct sigaction m_previous {};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Files in the folder whose names start with a dot: what a replacement leaves behind when it fails to clean up.
QStringList leftovers(const QString& folder) {
    // QDir leaves dot files out of a listing unless QDir::Hidden is given, so without it this
    // would always come back empty.
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

// What goes wrong during a replacement. The test sets up the last three around the call, while
// writerFails is raised inside the writer callback.
enum class Fault { none, writerFails, fileTooLarge, targetIsFolder, folderReadOnly };

} // namespace

// Lets QtTest carry a Fault in a data column. The macro specialises a Qt template, so it has to
// stand outside the namespace that holds the enum.
Q_DECLARE_METATYPE(Fault)

class TestFileSystem : public QObject {
    Q_OBJECT

private slots:
    void descriptorIsClosedOnceByItsLastOwner();
    void wholeTransfersSurviveShortCountsAndSignals_data();
    void wholeTransfersSurviveShortCountsAndSignals();
    void readPastTheEndFails();
    void newFileIsDeletedUnlessKept_data();
    void newFileIsDeletedUnlessKept();
    void replacementLeavesOldOrNew_data();
    void replacementLeavesOldOrNew();
};

void TestFileSystem::descriptorIsClosedOnceByItsLastOwner() {
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QVERIFY(first >= 0 && second >= 0);
    {
        FileSystem::Fd a(first);
        FileSystem::Fd b(second);
        FileSystem::Fd moved(std::move(a));
        QVERIFY(!a.valid());
        QCOMPARE(moved.get(), first);
        QVERIFY(isOpen(first));
        // Taking over another descriptor closes the one held before.
        moved = std::move(b);
        QVERIFY(!isOpen(first));
        QVERIFY(isOpen(second));
        QVERIFY(!b.valid());
    }
    // Both descriptors are now closed: first by the assignment, second when moved went out of
    // scope. The emptied a and b had nothing left to close.
    QVERIFY(!isOpen(second));

    const int third = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The temporary Fd is destroyed at the end of this statement, so the descriptor stays open
    // only if release() gave up ownership. The test then has to close it itself.
    const int released = FileSystem::Fd(third).release();
    QCOMPARE(released, third);
    QVERIFY(isOpen(third));
    ::close(third);
}

// Through a pipe a peer feeds or drains in small pieces, while signals keep interrupting the calls.
void TestFileSystem::wholeTransfersSurviveShortCountsAndSignals_data() {
    QTest::addColumn<QString>("operation");
    QTest::addRow("readAll") << "readAll";
    QTest::addRow("writeAll") << "writeAll";
    QTest::addRow("readSome on an empty pipe") << "readSome";
}

void TestFileSystem::wholeTransfersSurviveShortCountsAndSignals() {
    QFETCH(QString, operation);
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    FileSystem::Fd readEnd(fds[0]);
    FileSystem::Fd writeEnd(fds[1]);
    // 512 KiB is far more than the 4096 or 1000 bytes the peer moves at a time, so one transfer
    // needs many system calls. readSome gets a single byte, which makes its expected result
    // exactly 1.
    const QByteArray sent = pattern(operation == QLatin1String("readSome") ? 1 : 512 * 1024);
    QByteArray received(sent.size(), '\0');
    bool done = false;
    ssize_t some = 0;
    int interruptions = 0;
    if (operation == QLatin1String("writeAll")) {
        std::thread drain([&] {
            // Late, so the pipe fills and later calls start on a full one.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (qsizetype at = 0; at < received.size();) {
                const ssize_t n = ::read(readEnd.get(), received.data() + at, 4096);
                if (n <= 0) {
                    return;
                }
                at += n;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        {
            Interrupter interrupter;
            done = FileSystem::writeAll(writeEnd.get(), sent.constData(), size_t(sent.size()));
            // Copied before the Interrupter is destroyed, so signals that arrive while its thread
            // is being joined are not counted.
            interruptions = g_interruptions;
        }
        // If the write stopped early, the drain would wait forever for the missing bytes. Closing
        // the only write end gives it an end of file, so the join returns.
        writeEnd.close(); // the drain ends here however far the write got
        drain.join();
    } else {
        std::thread feed([&] {
            // Late, so the first call blocks on an empty pipe; then in pieces smaller than what is asked for.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (qsizetype at = 0; at < sent.size(); at += 1000) {
                // The last piece is shorter: 524288 bytes make 524 pieces of 1000 and one of 288.
                // In the readSome row the only piece is 1 byte.
                const auto piece = size_t(std::min<qsizetype>(1000, sent.size() - at));
                if (::write(writeEnd.get(), sent.constData() + at, piece) != ssize_t(piece)) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            writeEnd.close();
        });
        {
            Interrupter interrupter;
            if (operation == QLatin1String("readAll")) {
                done = FileSystem::readAll(readEnd.get(), received.data(), size_t(received.size()));
            } else {
                some = FileSystem::readSome(readEnd.get(), received.data(), size_t(received.size()));
                done = some == 1;
            }
            interruptions = g_interruptions;
        }
        // Whatever the call left in the pipe, so that the feed never blocks on a full one.
        char rest[4096];
        // Ends when the feed closes the write end and read returns 0. No signals are being sent by
        // now, so an interrupted call cannot end the loop early.
        while (::read(readEnd.get(), rest, sizeof rest) > 0) {
        }
        feed.join();
    }
    QVERIFY2(done, std::strerror(errno));
    QVERIFY2(interruptions > 0, "no signal arrived while the call ran");
    QCOMPARE(received, sent);
}

// A read that meets the end of the file must fail rather than return part of what was asked, or spin.
void TestFileSystem::readPastTheEndFails() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ten"));
    writeTestFile(path, "0123456789");
    const FileSystem::Fd fd = FileSystem::open(path, O_RDONLY);
    QVERIFY(fd.valid());
    char buffer[20] = {};
    // Four bytes from offset 6 are bytes 6 to 9, the very end of the ten-byte file. Asking for
    // five below needs byte 10, which does not exist.
    QVERIFY(FileSystem::readAllAt(fd.get(), buffer, 4, 6));
    QCOMPARE(QByteArray(buffer, 4), QByteArray("6789"));
    // Cleared so that the EIO checked below must have been set by the failing call.
    errno = 0;
    QVERIFY(!FileSystem::readAllAt(fd.get(), buffer, 5, 6));
    QCOMPARE(errno, EIO);
    QVERIFY(!FileSystem::readAll(fd.get(), buffer, sizeof buffer));
    QCOMPARE(errno, EIO);
}

// A null expectedAtPath means that no file may exist at the path.
void TestFileSystem::newFileIsDeletedUnlessKept_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QByteArray>("expectedAtPath");
    QTest::addColumn<QByteArray>("expectedAtTarget");
    QTest::addRow("dropped") << "drop" << QByteArray() << QByteArray("target");
    QTest::addRow("kept") << "keep" << QByteArray("new") << QByteArray("target");
    QTest::addRow("renamed over the target") << "rename" << QByteArray() << QByteArray("new");
    // An exclusive create that found the file there made nothing, so dropping it must not delete what it found.
    QTest::addRow("exclusive create of an existing file")
        << "exclusive" << QByteArray("theirs") << QByteArray("target");
}

void TestFileSystem::newFileIsDeletedUnlessKept() {
    QFETCH(QString, ending);
    QFETCH(QByteArray, expectedAtPath);
    QFETCH(QByteArray, expectedAtTarget);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new"));
    const QString target = dir.filePath(QStringLiteral("target"));
    writeTestFile(target, "target");
    if (ending == QLatin1String("exclusive")) {
        writeTestFile(path, "theirs");
    }
    {
        // The file lives in its own scope so that its destructor has run before the checks below
        // look at the disk. The "drop" ending takes neither branch and relies on that destructor
        // alone.
        FileSystem::NewFile file = FileSystem::NewFile::create(path, O_EXCL | O_WRONLY, 0600);
        if (ending == QLatin1String("exclusive")) {
            QVERIFY(!file.valid());
            QCOMPARE(errno, EEXIST);
        } else {
            QVERIFY(file.valid());
            QVERIFY(FileSystem::writeAll(file.fd(), "new", 3));
        }
        if (ending == QLatin1String("keep")) {
            (void)file.keep();
        } else if (ending == QLatin1String("rename")) {
            QVERIFY(file.renameOver(target));
        }
    }
    QCOMPARE(QFileInfo::exists(path), !expectedAtPath.isNull());
    QCOMPARE(readAll(path), expectedAtPath.isNull() ? QByteArray() : expectedAtPath);
    QCOMPARE(readAll(target), expectedAtTarget);
}

// Whatever fails, the path holds the old content or the new one, and nothing else is left in the folder.
void TestFileSystem::replacementLeavesOldOrNew_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("error");
    QTest::addRow("no fault") << Fault::none << QString();
    QTest::addRow("the writer fails midway") << Fault::writerFails << QStringLiteral("the writer gave up");
    QTest::addRow("a write fails: file too large")
        << Fault::fileTooLarge << QStringLiteral("Could not write %1: ") + FileSystem::errnoText(EFBIG);
    QTest::addRow("a folder is in the way")
        << Fault::targetIsFolder << QStringLiteral("Could not replace %1: ") + FileSystem::errnoText(EISDIR);
    // Permissions do not stop the superuser.
    if (::geteuid() != 0) {
        QTest::addRow("the folder is read-only")
            << Fault::folderReadOnly
            << QStringLiteral("Could not create a temporary file for %1: ") + FileSystem::errnoText(EACCES);
    }
}

void TestFileSystem::replacementLeavesOldOrNew() {
    QFETCH(Fault, fault);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QByteArray old = "old content";
    const QByteArray replacement = pattern(64 * 1024);
    if (fault == Fault::targetIsFolder) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("settings.json")));
    } else {
        writeTestFile(path, old);
    }
    const int oldMode = modeOf(path);
    if (fault == Fault::folderReadOnly) {
        // Without write permission the folder accepts no new entries, though it can still be
        // listed and its files read.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    }

    struct sigaction ignore {};
    // Exceeding the size limit raises SIGXFSZ, which kills the process by default. With the signal
    // ignored, write fails with EFBIG instead.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    rlimit previousLimit{};
    if (fault == Fault::fileTooLarge) {
        ::sigaction(SIGXFSZ, &ignore, &previousAction);
        ::getrlimit(RLIMIT_FSIZE, &previousLimit);
        // Only the soft limit is lowered, so the process may raise it again. At 16 KiB it stops
        // the writer within its first 32 KiB half.
        rlimit limited = previousLimit;
        limited.rlim_cur = 16 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The writer fills the file in two halves, so writerFails gives up with 32 of 64 KiB written,
    // when a replacement in place would already have damaged the old content.
    const Result<void> replaced = FileSystem::replaceAtomically(path, 0640, [&](int fd) -> Result<void> {
        if (!FileSystem::writeAll(fd, replacement.constData(), size_t(replacement.size() / 2))) {
            return FileSystem::failure(QStringLiteral("Could not write"), path, errno);
        }
        if (fault == Fault::writerFails) {
            return Result<void>::fail(QStringLiteral("the writer gave up"));
        }
        if (!FileSystem::writeAll(fd, replacement.constData() + replacement.size() / 2,
                                  size_t(replacement.size() - replacement.size() / 2))) {
            return FileSystem::failure(QStringLiteral("Could not write"), path, errno);
        }
        return Result<void>::success();
    });
    // The limit and the signal action apply to the whole process. They are restored before any
    // check, because a failing check returns from the function at once.
    if (fault == Fault::fileTooLarge) {
        ::setrlimit(RLIMIT_FSIZE, &previousLimit);
        ::sigaction(SIGXFSZ, &previousAction, nullptr);
    }
    if (fault == Fault::folderReadOnly) {
        // Write permission is needed again for QTemporaryDir to delete the folder's contents.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QCOMPARE(leftovers(dir.path()), QStringList());
    if (fault == Fault::none) {
        QVERIFY2(replaced.ok(), qPrintable(replaced.ok() ? QString() : replaced.error()));
        QCOMPARE(readAll(path), replacement);
        QCOMPARE(modeOf(path), 0640);
        return;
    }
    QVERIFY(!replaced.ok());
    // Only texts with a %1 marker take the path, since QString::arg warns when there is no marker
    // to replace.
    QCOMPARE(replaced.error(), error.contains(QLatin1String("%1")) ? error.arg(path) : error);
    if (fault == Fault::targetIsFolder) {
        QVERIFY(QFileInfo(path).isDir());
    } else {
        QCOMPARE(readAll(path), old);
        QCOMPARE(modeOf(path), oldMode);
    }
}

// Provides a main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
