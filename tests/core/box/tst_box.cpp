#include "box/BoxStore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <QCryptographicHash>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

std::vector<uint8_t> keyOf(uint8_t fill) { return std::vector<uint8_t>(32, fill); }

HiveOrviItem makeItem(const QString& title, int fieldCount = 3) {
    std::vector<HiveOrviField> fields;
    for (int i = 0; i < fieldCount; ++i) {
        HiveOrviField field;
        field.identifier = QStringLiteral("field_%1").arg(i);
        field.type = QStringLiteral("textField");
        field.data.label = QStringLiteral("Label %1").arg(i);
        field.data.value = QStringLiteral("value %1 of %2").arg(i).arg(title);
        fields.push_back(field);
    }
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("login"), title, std::move(fields));
    item.tags = QStringList{QStringLiteral("work")};
    return item;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

quint32 le32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// A store over a fresh folder with the vault records registered.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<BoxStore> store = std::make_unique<BoxStore>();

    Fixture() {
        store->init(dir.path());
        (void)store->types().registerVaultRecords();
    }
    QString hivePath(const QString& name = QStringLiteral("items")) const {
        return dir.path() + QLatin1Char('/') + name + QStringLiteral(".hive");
    }
    Box* open(uint8_t keyFill = 1, bool recovery = true) {
        auto box = store->openBox(QStringLiteral("items"), keyOf(keyFill), {}, recovery);
        return box ? box.value() : nullptr;
    }
    void reopenStore() {
        store = std::make_unique<BoxStore>();
        store->init(dir.path());
        (void)store->types().registerVaultRecords();
    }
};

} // namespace

class TestBox : public QObject {
    Q_OBJECT

private slots:
    void roundTripKeepsItemsAndKeyOrder();
    void addUsesNextIntegerKey();
    void frameBytes();
    void framesOfEqualValuesDiffer();
    void deletingAbsentKeyWritesNothing();
    void watchersHearEachChange();
    void refusesKeyOfWrongLength();
    void damagedTailIsCutWithRecovery();
    void damagedTailFailsWithoutRecovery();
    void wrongKeyNeverChangesFile();
    void compactionThresholds_data();
    void compactionThresholds();
    void compactionFilesOnOpen();
    void failedWriteLeavesMemoryAndFile();
    void secondOpenerIsLockedOut();
    void killedWriterLosesNoAcknowledgedWrite();
    void sameNameInOtherFolderIsOtherBox();
};

void TestBox::roundTripKeepsItemsAndKeyOrder() {
    Fixture f;
    Box* box = f.open();
    QVERIFY(box);
    HiveOrviItem a = makeItem(QStringLiteral("a"));
    QVERIFY(box->put(BoxKey(QStringLiteral("zeta")), a).ok());
    QVERIFY(box->put(BoxKey(quint32(7)), makeItem(QStringLiteral("b"))).ok());
    QVERIFY(box->put(BoxKey(quint32(2)), makeItem(QStringLiteral("c"))).ok());
    QVERIFY(box->put(BoxKey(QStringLiteral("alpha")), makeItem(QStringLiteral("d"))).ok());
    box->close();
    QVERIFY(!QFile::exists(box->lockPath()));

    f.reopenStore();
    box = f.open();
    QVERIFY(box);
    const std::vector<BoxKey> expected{BoxKey(quint32(2)), BoxKey(quint32(7)), BoxKey(QStringLiteral("alpha")),
                                       BoxKey(QStringLiteral("zeta"))};
    QVERIFY(box->keys() == expected);
    ItemPtr stored = box->get(BoxKey(QStringLiteral("zeta")));
    QVERIFY(stored);
    QVERIFY(stored->sameContent(a));
    QVERIFY(stored->key == BoxKey(QStringLiteral("zeta")));
}

void TestBox::addUsesNextIntegerKey() {
    Fixture f;
    Box* box = f.open();
    auto first = box->add(makeItem(QStringLiteral("first")));
    QVERIFY(first.ok());
    QCOMPARE(first.value(), 0u);
    QVERIFY(box->put(BoxKey(quint32(41)), makeItem(QStringLiteral("x"))).ok());
    QVERIFY(box->put(BoxKey(QStringLiteral("text")), makeItem(QStringLiteral("y"))).ok());
    auto next = box->add(makeItem(QStringLiteral("next")));
    QVERIFY(next.ok());
    QCOMPARE(next.value(), 42u);
}

void TestBox::frameBytes() {
    Fixture f;
    Box* box = f.open();
    QVERIFY(box->put(BoxKey(quint32(5)), makeItem(QStringLiteral("five"))).ok());
    const qsizetype before = readAll(f.hivePath()).size();
    QVERIFY(box->deleteKey(BoxKey(quint32(5))).ok());
    const QByteArray bytes = readAll(f.hivePath());
    QCOMPARE(bytes.size() - before, 13);
    const QByteArray deletion = bytes.mid(before);
    QCOMPARE(deletion.left(9), QByteArray::fromHex("0d000000" "00" "05000000"));

    // The checksum continues a CRC-32 seeded with the check value of the key.
    const QByteArray keyDigest = QCryptographicHash::hash(QByteArray(32, '\x01'), QCryptographicHash::Sha256);
    const uLong keyCrc = crc32(0, reinterpret_cast<const Bytef*>(keyDigest.constData()), 32);
    const uLong crc = crc32(keyCrc, reinterpret_cast<const Bytef*>(deletion.constData()), 9);
    QCOMPARE(le32(deletion, 9), quint32(crc));

    QVERIFY(box->put(BoxKey(QStringLiteral("abc")), makeItem(QStringLiteral("t"))).ok());
    const QByteArray withText = readAll(f.hivePath());
    QCOMPARE(withText.mid(bytes.size() + 4, 5), QByteArray::fromHex("0103616263"));
    // Length field covers the whole frame: header, key, IV, ciphertext blocks, checksum.
    const quint32 length = le32(withText, bytes.size());
    QCOMPARE(qsizetype(length), withText.size() - bytes.size());
    QCOMPARE((length - 4 - 5 - 4) % 16, 0u);
}

void TestBox::framesOfEqualValuesDiffer() {
    Fixture f;
    Box* box = f.open();
    const HiveOrviItem item = makeItem(QStringLiteral("same"));
    QVERIFY(box->put(BoxKey(quint32(1)), item).ok());
    const QByteArray one = readAll(f.hivePath());
    QVERIFY(box->put(BoxKey(quint32(1)), item).ok());
    const QByteArray two = readAll(f.hivePath()).mid(one.size());
    QCOMPARE(two.size(), one.size());
    QVERIFY(one != two);
    QCOMPARE(one.left(9), two.left(9));
}

void TestBox::deletingAbsentKeyWritesNothing() {
    Fixture f;
    Box* box = f.open();
    QVERIFY(box->put(BoxKey(quint32(1)), makeItem(QStringLiteral("one"))).ok());
    const QByteArray before = readAll(f.hivePath());
    QSignalSpy spy(box, &Box::changed);
    QVERIFY(box->deleteMany({BoxKey(quint32(2)), BoxKey(QStringLiteral("nope"))}).ok());
    QCOMPARE(readAll(f.hivePath()), before);
    QCOMPARE(spy.count(), 0);
}

void TestBox::watchersHearEachChange() {
    Fixture f;
    Box* box = f.open();
    std::vector<BoxEvent> events;
    QObject::connect(box, &Box::changed, [&](const BoxEvent& e) { events.push_back(e); });
    std::vector<std::pair<BoxKey, HiveOrviItem>> many;
    many.emplace_back(BoxKey(quint32(1)), makeItem(QStringLiteral("one")));
    many.emplace_back(BoxKey(quint32(2)), makeItem(QStringLiteral("two")));
    QVERIFY(box->putMany(std::move(many)).ok());
    QVERIFY(box->deleteKey(BoxKey(quint32(1))).ok());
    QCOMPARE(events.size(), size_t(3));
    QCOMPARE(events[1].value->title, QStringLiteral("two"));
    QVERIFY(events[2].deleted());
    QVERIFY(events[2].key == BoxKey(quint32(1)));
}

void TestBox::refusesKeyOfWrongLength() {
    Fixture f;
    for (size_t size : {size_t(0), size_t(16), size_t(31), size_t(33)}) {
        auto box = f.store->openBox(QStringLiteral("items"), std::vector<uint8_t>(size, 1));
        QVERIFY(!box.ok());
        QCOMPARE(box.error(), QStringLiteral("The encryption key has to be a 32 byte (256 bit) array."));
    }
}

// Every cut inside the last frame must leave all earlier frames readable.
void TestBox::damagedTailIsCutWithRecovery() {
    Fixture f;
    Box* box = f.open();
    for (int i = 0; i < 3; ++i) {
        QVERIFY(box->add(makeItem(QStringLiteral("kept %1").arg(i))).ok());
    }
    const qsizetype goodSize = readAll(f.hivePath()).size();
    QVERIFY(box->add(makeItem(QStringLiteral("torn"))).ok());
    box->close();
    const QByteArray full = readAll(f.hivePath());

    for (qsizetype cut = goodSize; cut < full.size(); ++cut) {
        writeAll(f.hivePath(), full.left(cut));
        f.reopenStore();
        Box* reopened = f.open();
        QVERIFY2(reopened, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        QCOMPARE(reopened->length(), 3);
        QCOMPARE(readAll(f.hivePath()).size(), goodSize);
        QVERIFY(reopened->add(makeItem(QStringLiteral("after"))).ok());
        reopened->close();
        f.reopenStore();
        QCOMPARE(f.open()->length(), 4);
        f.store->closeAll();
    }
}

void TestBox::damagedTailFailsWithoutRecovery() {
    Fixture f;
    Box* box = f.open();
    QVERIFY(box->add(makeItem(QStringLiteral("one"))).ok());
    QVERIFY(box->add(makeItem(QStringLiteral("two"))).ok());
    box->close();
    const QByteArray full = readAll(f.hivePath());
    const QByteArray cut = full.left(full.size() - 7);
    writeAll(f.hivePath(), cut);
    f.reopenStore();
    auto opened = f.store->openBox(QStringLiteral("items"), keyOf(1), {}, false);
    QVERIFY(!opened.ok());
    QVERIFY(opened.error().endsWith(QStringLiteral("Box may be corrupted.")));
    QCOMPARE(readAll(f.hivePath()), cut);
    QVERIFY(!QFile::exists(f.dir.path() + QStringLiteral("/items.lock")));
}

void TestBox::wrongKeyNeverChangesFile() {
    Fixture f;
    Box* box = f.open(1);
    QVERIFY(box->add(makeItem(QStringLiteral("secret"))).ok());
    box->close();
    const QByteArray before = readAll(f.hivePath());
    f.reopenStore();
    auto wrong = f.store->openBox(QStringLiteral("items"), keyOf(2), {}, false);
    QVERIFY(!wrong.ok());
    QCOMPARE(readAll(f.hivePath()), before);
    // Even with recovery on, a box whose first whole frame fails is refused rather than cut to nothing.
    auto wrongRecovering = f.store->openBox(QStringLiteral("items"), keyOf(2), {}, true);
    QVERIFY(!wrongRecovering.ok());
    QVERIFY(wrongRecovering.error().endsWith(QStringLiteral("Box may be corrupted.")));
    QCOMPARE(readAll(f.hivePath()), before);
    auto right = f.store->openBox(QStringLiteral("items"), keyOf(1), {}, false);
    QVERIFY(right.ok());
    QCOMPARE(right.value()->length(), 1);
}

void TestBox::compactionThresholds_data() {
    QTest::addColumn<int>("live");
    QTest::addColumn<int>("overwritten");
    QTest::addColumn<bool>("compacts");
    QTest::addRow("60 deleted never compact") << 100 << 60 << false;
    QTest::addRow("61 deleted beside 500 live: 0.122") << 500 << 61 << false;
    QTest::addRow("61 deleted beside 300 live: 0.203") << 300 << 61 << true;
}

void TestBox::compactionThresholds() {
    QFETCH(int, live);
    QFETCH(int, overwritten);
    QFETCH(bool, compacts);
    Fixture f;
    Box* box = f.open();
    std::vector<std::pair<BoxKey, HiveOrviItem>> items;
    for (int i = 0; i < live; ++i) {
        items.emplace_back(BoxKey(quint32(i)), makeItem(QStringLiteral("item %1").arg(i), 1));
    }
    QVERIFY(box->putMany(std::move(items)).ok());
    const qsizetype sizeBefore = readAll(f.hivePath()).size();
    for (int i = 0; i < overwritten; ++i) {
        QVERIFY(box->put(BoxKey(quint32(i)), makeItem(QStringLiteral("new %1").arg(i), 1)).ok());
    }
    const qsizetype sizeAfter = readAll(f.hivePath()).size();
    QCOMPARE(box->deletedEntries(), compacts ? 0 : overwritten);
    QCOMPARE(sizeAfter <= sizeBefore + 100, compacts);
    QVERIFY(!QFile::exists(box->compactionPath()));

    QVERIFY(box->put(BoxKey(quint32(0)), makeItem(QStringLiteral("after"), 1)).ok());
    box->close();
    f.reopenStore();
    box = f.open(1, false);
    QVERIFY(box);
    QCOMPARE(box->length(), live);
    QCOMPARE(box->get(BoxKey(quint32(0)))->title, QStringLiteral("after"));
    QCOMPARE(box->get(BoxKey(quint32(overwritten - 1)))->title, QStringLiteral("new %1").arg(overwritten - 1));
}

void TestBox::compactionFilesOnOpen() {
    Fixture f;
    Box* box = f.open();
    QVERIFY(box->add(makeItem(QStringLiteral("one"))).ok());
    box->close();
    const QByteArray good = readAll(f.hivePath());
    const QString hivec = f.dir.path() + QStringLiteral("/items.hivec");

    // A compaction that never reached its rename: the box file wins.
    writeAll(hivec, "leftover");
    f.reopenStore();
    QCOMPARE(f.open()->length(), 1);
    QVERIFY(!QFile::exists(hivec));
    f.store->closeAll();

    // The rename was interrupted after the old file went away: the compacted copy is the box.
    QVERIFY(QFile::rename(f.hivePath(), hivec));
    f.reopenStore();
    QCOMPARE(f.open()->length(), 1);
    QCOMPARE(readAll(f.hivePath()), good);
}

// A full disk: the file-size limit makes the write fail part-way, as ENOSPC would.
void TestBox::failedWriteLeavesMemoryAndFile() {
    Fixture f;
    Box* box = f.open();
    QVERIFY(box->put(BoxKey(quint32(1)), makeItem(QStringLiteral("original"))).ok());
    const QByteArray before = readAll(f.hivePath());

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = static_cast<rlim_t>(before.size() + 40);
    setrlimit(RLIMIT_FSIZE, &limited);

    QSignalSpy spy(box, &Box::changed);
    auto failed = box->put(BoxKey(quint32(1)), makeItem(QStringLiteral("replacement"), 30));
    auto failedNew = box->add(makeItem(QStringLiteral("new"), 30));

    setrlimit(RLIMIT_FSIZE, &previous);
    sigaction(SIGXFSZ, &previousAction, nullptr);

    QVERIFY(!failed.ok());
    QVERIFY(!failedNew.ok());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(box->length(), 1);
    QCOMPARE(box->get(BoxKey(quint32(1)))->title, QStringLiteral("original"));
    QCOMPARE(readAll(f.hivePath()), before);

    QVERIFY(box->add(makeItem(QStringLiteral("later"))).ok());
    box->close();
    f.reopenStore();
    box = f.open(1, false);
    QVERIFY(box);
    QCOMPARE(box->length(), 2);
}

void TestBox::secondOpenerIsLockedOut() {
    Fixture f;
    QVERIFY(f.open());
    BoxStore other;
    other.init(f.dir.path());
    QVERIFY(other.types().registerVaultRecords().ok());
    auto second = other.openBox(QStringLiteral("items"), keyOf(1));
    QVERIFY(!second.ok());
    QVERIFY(second.error().contains(QStringLiteral("already open")));
    f.store->closeAll();
    QVERIFY(other.openBox(QStringLiteral("items"), keyOf(1)).ok());
}

// A writer killed at an arbitrary moment keeps every write it had reported done.
void TestBox::killedWriterLosesNoAcknowledgedWrite() {
    Fixture f;
    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        BoxStore store;
        store.init(f.dir.path());
        (void)store.types().registerVaultRecords();
        auto box = store.openBox(QStringLiteral("items"), keyOf(1));
        if (!box) {
            ::_exit(2);
        }
        for (quint32 i = 0;; ++i) {
            if (!box.value()->put(BoxKey(i), makeItem(QStringLiteral("w%1").arg(i), 20))) {
                ::_exit(3);
            }
            (void)!::write(pipeFds[1], &i, sizeof i);
        }
    }
    ::close(pipeFds[1]);
    quint32 acknowledged = 0;
    quint32 received = 0;
    bool any = false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 400 && ::read(pipeFds[0], &received, sizeof received) == sizeof received) {
        acknowledged = received;
        any = true;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Drain what the child acknowledged before it died.
    while (::read(pipeFds[0], &received, sizeof received) == sizeof received) {
        acknowledged = received;
    }
    ::close(pipeFds[0]);
    QVERIFY(any);

    Box* box = f.open();
    QVERIFY(box);
    QVERIFY(box->length() >= qsizetype(acknowledged) + 1);
    for (quint32 i = 0; i <= acknowledged; ++i) {
        QVERIFY2(box->get(BoxKey(i)), qPrintable(QStringLiteral("lost write %1").arg(i)));
    }
}

void TestBox::sameNameInOtherFolderIsOtherBox() {
    Fixture f;
    Box* vault = f.open(1);
    QVERIFY(vault->add(makeItem(QStringLiteral("vault"))).ok());
    QTemporaryDir other;
    auto temp = f.store->openBox(QStringLiteral("items"), keyOf(2), other.path(), false);
    QVERIFY(temp.ok());
    QVERIFY(temp.value() != vault);
    QCOMPARE(temp.value()->length(), 0);
    temp.value()->close();
    QVERIFY(vault->isOpen());
}

QTEST_GUILESS_MAIN(TestBox)
#include "tst_box.moc"
