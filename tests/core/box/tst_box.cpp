#include "TestFiles.h"
#include "box/BoxCipher.h"
#include "box/BoxFileLock.h"
#include "box/BoxFrame.h"
#include "box/BoxStore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <QCryptographicHash>
#include <QtEndian>

#include <QRandomGenerator>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Gives a 32-byte key with one repeated value, so two fills are two different keys. Fill 1 is the
// fixture's default, and frameBytes() rebuilds that same key by hand to work out the checksum.
std::vector<uint8_t> keyOf(uint8_t fill) {
    return std::vector<uint8_t>(32, fill);
}

// The values contain the title, so items with different titles also differ in their fields. The
// field count controls the frame size: 1 keeps bulk tests small, while 20 or 30 makes a frame
// large enough to be caught part-way through writing.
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
    // The fields are moved into the item here, so the local vector must not be read after this
    // line.
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("login"), title, std::move(fields));
    item.tags = QStringList{QStringLiteral("work")};
    return item;
}

// Replaces the file's whole content. Truncating matters when the new bytes are shorter, because
// otherwise the old tail would stay behind them and the damage under test would be a different
// one.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Reads four bytes, lowest first: 0d 00 00 00 gives 13. Going through uint8_t keeps bytes from 80
// upward from being sign-extended where char is signed. The caller has to make sure that at + 4 is
// within the array.
quint32 le32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Every file in a folder, hidden ones too.
QStringList filesIn(const QString& folder) {
    // The hidden filter is needed because a prepared file has a name that starts with a dot.
    // Sorting by name puts such files before items.hive.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A store over a fresh folder with the vault records registered.
struct Fixture {
    // Memory-backed where the system has it: the damage sweep syncs thousands of repaired files.
    QTemporaryDir dir{QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                          ? QStringLiteral("/dev/shm/orvi-box-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/orvi-box-XXXXXX")};
    // Declared after the folder, so it is destroyed first: the store is gone before the folder is
    // removed.
    std::unique_ptr<BoxStore> store = std::make_unique<BoxStore>();

    // The record types are registered before a box is opened, here and wherever else a store is
    // set up, since the boxes hold items of those types.
    Fixture() {
        store->init(dir.path());
        (void)store->types().registerVaultRecords();
    }
    // Names the box file directly, so a test can read or damage it without going through the
    // store.
    QString hivePath(const QString& name = QStringLiteral("items")) const {
        return dir.path() + QLatin1Char('/') + name + QStringLiteral(".hive");
    }
    // Returns null when the open is refused, which lets a test check for refusal with a plain
    // QVERIFY. Tests that need the error text, another folder or read-only access call openBox()
    // themselves.
    Box* open(uint8_t keyFill = 1, bool recovery = true) {
        auto box = store->openBox(QStringLiteral("items"), keyOf(keyFill), {}, recovery);
        return box ? box.value() : nullptr;
    }
    // What another process would open: a store of its own over the same folder.
    std::unique_ptr<BoxStore> otherStore() const {
        // Having its own store matters: the first store could answer from the box it already has
        // open, and the lock on the file would not be tested.
        auto other = std::make_unique<BoxStore>();
        other->init(dir.path());
        (void)other->types().registerVaultRecords();
        return other;
    }
    // Drops the store with its in-memory state, so the next open has to read the file. A Box
    // pointer taken before this call belongs to the old store, which is why tests fetch a new one
    // afterwards.
    void reopenStore() {
        store = std::make_unique<BoxStore>();
        store->init(dir.path());
        (void)store->types().registerVaultRecords();
    }
};

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to fill the rows
// for the slot of the same name. Tests share no state: they build their own Fixture, and so their
// own folder.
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
    void firstWriteTornWithZerosIsCut();
    void compactionThresholds_data();
    void compactionThresholds();
    void compactionFilesOnOpen();
    void failedWriteLeavesMemoryAndFile();
    void secondOpenerIsLockedOut();
    void killedWriterLosesNoAcknowledgedWrite();
    void sameNameInOtherFolderIsOtherBox();
    void recoveryKeepsIntactFrames_data();
    void recoveryKeepsIntactFrames();
    void readOnlyOpenChangesNothing();
    void damageSweep_data();
    void damageSweep();
    void openerOfReplacedFileOpensAgain();
    void compactedBoxStaysLocked();
    void replaceAllIsOneStep();
    void preparedFileBecomesTheBox();
    void preparedFileRefusedLeavesTheBox_data();
    void preparedFileRefusedLeavesTheBox();
    void halfPreparedFileGoesAtTheNextWritingOpen();
    void largeBoxOpensAsWrittenInOrder();
    void snapshotFollowsEveryChange();
};

// Puts keys in the mixed order zeta, 7, 2, alpha and expects 2, 7, alpha, zeta after reopening:
// integers first by value, then text in alphabetical order.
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
    // The lock lives on the box file itself: closing leaves nothing else behind.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("items.hive")});

    f.reopenStore();
    box = f.open();
    QVERIFY(box);
    const std::vector<BoxKey> expected{BoxKey(quint32(2)), BoxKey(quint32(7)), BoxKey(QStringLiteral("alpha")),
                                       BoxKey(QStringLiteral("zeta"))};
    QVERIFY(box->keys() == expected);
    ItemPtr stored = box->get(BoxKey(QStringLiteral("zeta")));
    QVERIFY(stored);
    QVERIFY(stored->sameContent(a));
    // The key is part of the loaded item too, so a caller holding just the item can tell where it
    // is stored.
    QVERIFY(stored->key == BoxKey(QStringLiteral("zeta")));
}

// The next key is one above the highest integer key in the box, and 0 in an empty box. After a put
// under 41 it is 42; the gap from 1 to 40 is not filled, and the text key does not count.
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

// Pins the byte layout of the file. A change that fails here would also make boxes already on disk
// unreadable, even if writing and reading still agree with each other.
void TestBox::frameBytes() {
    Fixture f;
    Box* box = f.open();
    QVERIFY(box->put(BoxKey(quint32(5)), makeItem(QStringLiteral("five"))).ok());
    const qsizetype before = readAll(f.hivePath()).size();
    QVERIFY(box->deleteKey(BoxKey(quint32(5))).ok());
    const QByteArray bytes = readAll(f.hivePath());
    // A deletion is an appended frame without a value: 4 bytes of length, 1 of key kind, 4 of key
    // and 4 of checksum make 13.
    QCOMPARE(bytes.size() - before, 13);
    const QByteArray deletion = bytes.mid(before);
    // The length 13 counts its own four bytes, 00 marks an integer key, and 5 is stored lowest
    // byte first.
    QCOMPARE(deletion.left(9), QByteArray::fromHex("0d000000"
                                                   "00"
                                                   "05000000"));

    // The checksum continues a CRC-32 seeded with the check value of the key.
    const QByteArray keyDigest = QCryptographicHash::hash(QByteArray(32, '\x01'), QCryptographicHash::Sha256);
    // Passing this result as the starting value below makes the checksum depend on the key. A
    // frame therefore fails its check under another key, even a deletion frame that has nothing
    // encrypted in it.
    const uLong keyCrc = crc32(0, reinterpret_cast<const Bytef*>(keyDigest.constData()), 32);
    // Covers the 9 bytes before the checksum, the length field included, so damage to the length
    // shows up as well.
    const uLong crc = crc32(keyCrc, reinterpret_cast<const Bytef*>(deletion.constData()), 9);
    QCOMPARE(le32(deletion, 9), quint32(crc));

    QVERIFY(box->put(BoxKey(QStringLiteral("abc")), makeItem(QStringLiteral("t"))).ok());
    const QByteArray withText = readAll(f.hivePath());
    // Skips the new frame's 4 length bytes. A text key is kind 01, then its length 03, then the
    // letters 61 62 63.
    QCOMPARE(withText.mid(bytes.size() + 4, 5), QByteArray::fromHex("0103616263"));
    // Length field covers the whole frame: header, key, IV, ciphertext blocks, checksum.
    const quint32 length = le32(withText, bytes.size());
    QCOMPARE(qsizetype(length), withText.size() - bytes.size());
    // Taking off 4 bytes of length, 5 of key and 4 of checksum leaves the IV and the ciphertext,
    // which have to fill whole 16-byte blocks.
    QCOMPARE((length - 4 - 5 - 4) % 16, 0u);
}

// Puts the very same item twice under one key. The frames must differ, or the file would show that
// a value was written again unchanged.
void TestBox::framesOfEqualValuesDiffer() {
    Fixture f;
    Box* box = f.open();
    const HiveOrviItem item = makeItem(QStringLiteral("same"));
    QVERIFY(box->put(BoxKey(quint32(1)), item).ok());
    const QByteArray one = readAll(f.hivePath());
    QVERIFY(box->put(BoxKey(quint32(1)), item).ok());
    // An overwrite appends and leaves the old frame where it is, so everything after the first
    // file's size is the second frame.
    const QByteArray two = readAll(f.hivePath()).mid(one.size());
    QCOMPARE(two.size(), one.size());
    QVERIFY(one != two);
    // The first 9 bytes, length and integer key, are not encrypted and stay equal; the difference
    // has to come from the bytes after them.
    QCOMPARE(one.left(9), two.left(9));
}

// A deletion frame for a key that is not there would grow the file and count as a change without
// changing the content. One absent key of each kind is tried, integer and text.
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
    // Copies the events as they arrive, so they can be checked after the calls have returned.
    QObject::connect(box, &Box::changed, [&](const BoxEvent& e) { events.push_back(e); });
    std::vector<std::pair<BoxKey, HiveOrviItem>> many;
    many.emplace_back(BoxKey(quint32(1)), makeItem(QStringLiteral("one")));
    many.emplace_back(BoxKey(quint32(2)), makeItem(QStringLiteral("two")));
    QVERIFY(box->putMany(std::move(many)).ok());
    QVERIFY(box->deleteKey(BoxKey(quint32(1))).ok());
    // putMany() reports its two items separately and the deletion adds a third event, in the order
    // of the changes: one, two, deletion of 1.
    QCOMPARE(events.size(), size_t(3));
    QCOMPARE(events[1].value->title, QStringLiteral("two"));
    QVERIFY(events[2].deleted());
    QVERIFY(events[2].key == BoxKey(quint32(1)));
}

void TestBox::refusesKeyOfWrongLength() {
    Fixture f;
    // Covers an empty key, half the length, and the two lengths right next to 32, where an
    // off-by-one check would let a key through.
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
    // The size after three whole frames. It is where the fourth frame starts, and so where a
    // repair has to cut.
    const qsizetype goodSize = readAll(f.hivePath()).size();
    QVERIFY(box->add(makeItem(QStringLiteral("torn"))).ok());
    box->close();
    const QByteArray full = readAll(f.hivePath());

    // The first round cuts exactly at the frame boundary, leaving a sound file with three items.
    // The later rounds leave from one byte up to all but one byte of the fourth frame.
    for (qsizetype cut = goodSize; cut < full.size(); ++cut) {
        writeAll(f.hivePath(), full.left(cut));
        f.reopenStore();
        Box* reopened = f.open();
        QVERIFY2(reopened, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        QCOMPARE(reopened->length(), 3);
        QCOMPARE(readAll(f.hivePath()).size(), goodSize);
        // Adding after the repair shows that writing goes on right at the cut. Torn bytes left in
        // between would stand in front of the new frame, and the second open would not find four
        // sound items.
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
    // Seven bytes take away the 4-byte checksum and the last 3 bytes of ciphertext, while the
    // first frame stays whole.
    const QByteArray cut = full.left(full.size() - 7);
    writeAll(f.hivePath(), cut);
    f.reopenStore();
    // With recovery off, a torn tail is an error and not a repair. Other tests rely on this: a
    // successful open with recovery off proves that a file is sound.
    auto opened = f.store->openBox(QStringLiteral("items"), keyOf(1), {}, false);
    QVERIFY(!opened.ok());
    QVERIFY(opened.error().endsWith(QStringLiteral("Box may be corrupted.")));
    // The refused open must not have cut anything, so a later open with recovery can still work on
    // the same bytes.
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
    // A wrong key and a damaged file look alike, because the checksum depends on the key.
    // Repairing by mistake here would destroy a good box, so the bytes are compared after each
    // refusal.
    auto wrong = f.store->openBox(QStringLiteral("items"), keyOf(2), {}, false);
    QVERIFY(!wrong.ok());
    QCOMPARE(readAll(f.hivePath()), before);
    // Even with recovery on, a box whose first whole frame fails is refused rather than cut to nothing.
    auto wrongRecovering = f.store->openBox(QStringLiteral("items"), keyOf(2), {}, true);
    QVERIFY(!wrongRecovering.ok());
    QVERIFY(wrongRecovering.error().endsWith(QStringLiteral("Box may be corrupted.")));
    QCOMPARE(readAll(f.hivePath()), before);
    // After both refusals the right key still opens the box. It also shows that a refused open
    // leaves no lock behind.
    auto right = f.store->openBox(QStringLiteral("items"), keyOf(1), {}, false);
    QVERIFY(right.ok());
    QCOMPARE(right.value()->length(), 1);
}

// A power cut in the first write to a box can leave the file grown to the whole frame with its end never written:
// zeros from the tear on. That is a write cut short, not another key's box, and the box opens empty; under another
// key the checksum bytes that did reach the disk do not match, and the file is still refused.
void TestBox::firstWriteTornWithZerosIsCut() {
    Fixture f;
    QVERIFY(f.open()->add(makeItem(QStringLiteral("first"))).ok());
    f.store->closeAll();
    const QByteArray whole = readAll(f.hivePath());
    // The file is that one frame; what key 2 would have written as its checksum, little-endian.
    const qsizetype sumAt = whole.size() - 4;
    const auto checksumUnder = [&](uint8_t keyFill) {
        const quint32 sum = BoxFrame::crc(BoxCipher::create(keyOf(keyFill)).value().keyCrc(),
                                          reinterpret_cast<const uint8_t*>(whole.constData()), size_t(sumAt));
        QByteArray bytes(4, '\0');
        qToLittleEndian(sum, bytes.data());
        return bytes;
    };
    QCOMPARE(whole.mid(sumAt), checksumUnder(1));
    const QByteArray otherKeysSum = checksumUnder(2);
    for (qsizetype tear = 1; tear < whole.size(); ++tear) {
        const QByteArray torn = whole.left(tear) + QByteArray(whole.size() - tear, '\0');
        const QString at = QStringLiteral("torn at %1 of %2").arg(tear).arg(whole.size());
        // Only the checksum bytes that reached the disk tell another key's box from a torn write. Where they happen
        // to be what key 2 would have written too (one chance in 256 for a single byte), the two cannot be told
        // apart, and the reading as a torn first write (the file kept aside and reported) is the one recovery takes.
        const bool telling = whole.mid(sumAt, tear - sumAt) != otherKeysSum.left(tear - sumAt);
        if (tear >= whole.size() - 3 && telling) {
            writeAll(f.hivePath(), torn);
            f.reopenStore();
            QVERIFY2(!f.store->openBox(QStringLiteral("items"), keyOf(2), {}, true).ok(), qPrintable(at));
            QCOMPARE(readAll(f.hivePath()), torn);
        }
        writeAll(f.hivePath(), torn);
        f.reopenStore();
        Box* box = f.open();
        QVERIFY2(box, qPrintable(at));
        QCOMPARE(box->length(), 0);
        QCOMPARE(readAll(f.hivePath()).size(), 0);
        QVERIFY(QFile::remove(box->recovery().keptCopy));
        f.store->closeAll();
    }
}

// The rows sit on both sides of two conditions. 60 replaced entries are too few even beside 100
// live ones; 61 are enough in number, but also need a large enough share: 61 / 500 = 0.122 does
// not compact, 61 / 300 = 0.203 does.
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
    // Overwrites the first keys one by one. The number of live items stays the same while the
    // replaced entries go up by one each time, so in the compacting row it is the 61st put that
    // crosses the limit.
    for (int i = 0; i < overwritten; ++i) {
        QVERIFY(box->put(BoxKey(quint32(i)), makeItem(QStringLiteral("new %1").arg(i), 1)).ok());
    }
    const qsizetype sizeAfter = readAll(f.hivePath()).size();
    QCOMPARE(box->deletedEntries(), compacts ? 0 : overwritten);
    // Compaction drops the replaced frames and brings the file back to about its size before the
    // overwrites. Without it 60 or 61 more frames stay in the file, far more than the 100 bytes
    // allowed for slightly different titles.
    QCOMPARE(sizeAfter <= sizeBefore + 100, compacts);
    QVERIFY(!QFile::exists(box->compactionPath()));

    // One more write after a possible compaction: it must land in the file the path now names and
    // not in the one that was replaced.
    QVERIFY(box->put(BoxKey(quint32(0)), makeItem(QStringLiteral("after"), 1)).ok());
    box->close();
    f.reopenStore();
    // Recovery is off, so the file has to be sound as it stands, compacted or not.
    box = f.open(1, false);
    QVERIFY(box);
    QCOMPARE(box->length(), live);
    QCOMPARE(box->get(BoxKey(quint32(0)))->title, QStringLiteral("after"));
    // The last key that was overwritten. It shows that compaction kept the newest frame of a key
    // and not an earlier one.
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
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the box can handle.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // Leaves room for 40 more bytes. A frame with 30 fields is much longer, so the write starts
    // and then stops inside the frame.
    limited.rlim_cur = static_cast<rlim_t>(before.size() + 40);
    setrlimit(RLIMIT_FSIZE, &limited);

    QSignalSpy spy(box, &Box::changed);
    auto failed = box->put(BoxKey(quint32(1)), makeItem(QStringLiteral("replacement"), 30));
    // A second failure right after the first, this time for a new key, must not leave an item in
    // memory that the file does not have.
    auto failedNew = box->add(makeItem(QStringLiteral("new"), 30));

    // The limit and the signal action hold for the whole process, so they are put back before the
    // first QVERIFY. A failing QVERIFY returns from the test at once and would leave them in force
    // for the tests after it.
    setrlimit(RLIMIT_FSIZE, &previous);
    sigaction(SIGXFSZ, &previousAction, nullptr);

    QVERIFY(!failed.ok());
    QVERIFY(!failedNew.ok());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(box->length(), 1);
    QCOMPARE(box->get(BoxKey(quint32(1)))->title, QStringLiteral("original"));
    // The bytes that did get written before the limit have to be gone again, or the next frame
    // would follow half a frame.
    QCOMPARE(readAll(f.hivePath()), before);

    QVERIFY(box->add(makeItem(QStringLiteral("later"))).ok());
    box->close();
    f.reopenStore();
    // Opening without recovery proves that the failed writes left nothing between the two sound
    // frames.
    box = f.open(1, false);
    QVERIFY(box);
    QCOMPARE(box->length(), 2);
}

void TestBox::secondOpenerIsLockedOut() {
    Fixture f;
    QVERIFY(f.open());
    // The second store lives in the same process, so the lock has to work between two separate
    // opens of the file and not just between processes.
    auto other = f.otherStore();
    auto second = other->openBox(QStringLiteral("items"), keyOf(1));
    QVERIFY(!second.ok());
    QVERIFY(second.error().contains(QStringLiteral("already open")));
    // Closing must give up the lock, or the next open would be refused as well.
    f.store->closeAll();
    QVERIFY(other->openBox(QStringLiteral("items"), keyOf(1)).ok());
}

// A writer killed at an arbitrary moment keeps every write it had reported done.
void TestBox::killedWriterLosesNoAcknowledgedWrite() {
    Fixture f;
    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    // The child writes items without end and reports a key through the pipe after its put() has
    // returned. A key that the parent reads therefore stands for a write the box had called done.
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
        // Has no end condition: the loop stops when a put fails or when the parent kills the
        // child, so the kill can land anywhere in a write.
        for (quint32 i = 0;; ++i) {
            // Twenty fields make the frames longer, which gives the kill a better chance of
            // landing inside one.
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
    // Lets the child write for about 400 ms. A child that failed to open the box exits and closes
    // its end of the pipe, so read() returns 0 and the loop ends early.
    while (timer.elapsed() < 400 && ::read(pipeFds[0], &received, sizeof received) == sizeof received) {
        acknowledged = received;
        any = true;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Drain what the child acknowledged before it died.
    while (::read(pipeFds[0], &received, sizeof received) == sizeof received) {
        // Keys come in ascending order, so the last one read covers the ones before it. This loop
        // ends because the parent has closed its own writing end and the child is dead; with a
        // writing end still open, read() would block.
        acknowledged = received;
    }
    ::close(pipeFds[0]);
    // Without one reported write the checks below would prove nothing, so a child that never got
    // started fails the test here.
    QVERIFY(any);

    Box* box = f.open();
    QVERIFY(box);
    // Keys start at 0, so a last key of 9 means at least 10 items. There may be more: the child
    // can die after a put has finished and before it is reported.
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
    // Same name, but another folder and another key. A store that looked up its open boxes by name
    // alone would hand back the vault here.
    auto temp = f.store->openBox(QStringLiteral("items"), keyOf(2), other.path(), false);
    QVERIFY(temp.ok());
    QVERIFY(temp.value() != vault);
    QCOMPARE(temp.value()->length(), 0);
    temp.value()->close();
    // Closing the temporary box must not close the one of the same name in the vault folder.
    QVERIFY(vault->isOpen());
}

namespace {

// Offsets at which the frames of a sound box file start.
QList<qsizetype> frameStarts(const QByteArray& box) {
    // Steps from frame to frame by the length field. It is meant for undamaged bytes: a length of
    // zero would keep the loop on the same spot forever.
    QList<qsizetype> starts;
    for (qsizetype at = 0; at + 4 <= box.size(); at += le32(box, at)) {
        starts.append(at);
    }
    return starts;
}

// A box of three items, "one", "two" and "three", under the keys 0, 1 and 2, closed; returns its bytes.
QByteArray threeItemBox(Fixture& f) {
    // Gives the three frames that damage tests aim at, one per item. On failure it returns empty
    // bytes, since QVERIFY cannot be used in a function that returns a value.
    Box* box = f.open();
    for (const char* title : {"one", "two", "three"}) {
        if (!box || !box->add(makeItem(QLatin1String(title), 1)).ok()) {
            return {};
        }
    }
    box->close();
    // With a new store, the caller's next open reads whatever the test has written to the file in
    // the meantime.
    f.reopenStore();
    return readAll(f.hivePath());
}

// The titles come in key order, not in the order of writing, so expected lists have to be written
// that way.
QStringList titles(const Box& box) {
    QStringList result;
    for (const ItemPtr& item : box.values()) {
        result.append(item->title);
    }
    return result;
}

// Finds the copies a repair sets aside. These are bare file names, so callers put the folder in
// front of them.
QStringList damagedCopies(const Fixture& f) {
    return QDir(f.dir.path()).entryList({QStringLiteral("items.hive.damaged-*")});
}

} // namespace

void TestBox::recoveryKeepsIntactFrames_data() {
    // Damage is written as frame:byte:mask, the mask in hex. 1:-1:10 flips one bit in the last
    // byte of the middle frame, and len0= followed by 8 hex digits replaces the first length.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("lost");
    const QStringList all{"one", "two", "three"};
    // Frame f, byte b (negative: from the frame's end), XOR mask; or a whole length overwritten.
    QTest::addRow("first length ff ff ff ff") << "len0=ffffffff" << all << false;
    QTest::addRow("first length 00 00 00 00") << "len0=00000000" << all << false;
    // Bit 10 is bit 2 of byte 1, hence the mask 04. It changes the length by 1024. The rows up to
    // here damage nothing but a length field, and so cost no item.
    QTest::addRow("bit 10 of the first length") << "0:1:04" << all << false;
    QTest::addRow("bit 31 of the middle length") << "1:3:80" << all << false;
    QTest::addRow("bit in the last length") << "2:0:01" << all << false;
    // A frame starts with 9 bytes of length and integer key, so byte 30 lies in the encrypted
    // part. That cannot be mended, and the item is lost.
    QTest::addRow("middle value") << "1:30:01" << QStringList{"one", "three"} << true;
    QTest::addRow("middle checksum") << "1:-1:10" << QStringList{"one", "three"} << true;
    QTest::addRow("first value") << "0:30:01" << QStringList{"two", "three"} << true;
    QTest::addRow("last value") << "2:30:01" << QStringList{"one", "two"} << true;
    // Byte 4 is the key kind. The mask turns 00 into 02, which is neither the integer kind 00 nor
    // the text kind 01 seen in frameBytes().
    QTest::addRow("middle key kind") << "1:4:02" << QStringList{"one", "three"} << true;
}

// Damage costs only the frame it touches; the rest stays readable, and the file as found is kept aside.
void TestBox::recoveryKeepsIntactFrames() {
    QFETCH(QString, damage);
    QFETCH(QStringList, kept);
    QFETCH(bool, lost);
    Fixture f;
    const QByteArray good = threeItemBox(f);
    const QList<qsizetype> starts = frameStarts(good);
    QCOMPARE(starts.size(), 3);
    QByteArray bad = good;
    if (damage.startsWith(QStringLiteral("len0="))) {
        // Skips the 5 characters of len0= and overwrites the first frame's four length bytes.
        bad.replace(0, 4, QByteArray::fromHex(damage.mid(5).toLatin1()));
    } else {
        const QStringList parts = damage.split(QLatin1Char(':'));
        const int frame = parts[0].toInt();
        const int byte = parts[1].toInt();
        // The last frame has no next start, so it ends where the file ends.
        const qsizetype end = frame + 1 < starts.size() ? starts[frame + 1] : good.size();
        // A negative byte counts back from the end of the frame: -1 is the last byte of its
        // checksum.
        const qsizetype at = byte >= 0 ? starts[frame] + byte : end + byte;
        bad[at] = char(bad[at] ^ char(parts[2].toInt(nullptr, 16)));
    }
    writeAll(f.hivePath(), bad);

    Box* box = f.open();
    QVERIFY(box);
    QCOMPARE(titles(*box), kept);
    const BoxRecovery recovery = box->recovery();
    QVERIFY(recovery.found());
    // Separates damage that was mended in full from damage that cost an item; found() is true for
    // both.
    QCOMPARE(recovery.mayHaveLostItems(), lost);
    QCOMPARE(damagedCopies(f).size(), 1);
    QCOMPARE(recovery.keptCopy, f.dir.path() + QLatin1Char('/') + damagedCopies(f).first());
    // The copy has to hold the damaged bytes as found, not the repaired ones, so that nothing the
    // repair dropped is gone for good.
    QCOMPARE(readAll(recovery.keptCopy), bad);
    // The message has to name the copy, as that is how its reader learns where the file as found
    // was put.
    QVERIFY(recovery.message(box->filePath()).contains(recovery.keptCopy));
    if (!lost) {
        QCOMPARE(readAll(f.hivePath()), good); // the length was mended in place of the damaged one
    }

    // The repaired file takes new writes and opens clean with the same items.
    QVERIFY(box->add(makeItem(QStringLiteral("four"), 1)).ok());
    box->close();
    f.reopenStore();
    box = f.open();
    QVERIFY(box);
    QCOMPARE(titles(*box), kept + QStringList{QStringLiteral("four")});
    // The repair was written to the file and not just made in memory: the second open finds
    // nothing wrong and sets no second copy aside.
    QVERIFY(!box->recovery().found());
    QCOMPARE(damagedCopies(f).size(), 1);
}

// Opened only to read, a damaged box shows what it can and leaves every file and folder as it found them.
void TestBox::readOnlyOpenChangesNothing() {
    Fixture f;
    const QByteArray good = threeItemBox(f);
    QByteArray bad = good;
    // Byte 30 of the middle frame is inside its encrypted value, so item two is the one that
    // cannot be read.
    const qsizetype middle = frameStarts(good)[1] + 30;
    bad[middle] = char(bad[middle] ^ 1);
    writeAll(f.hivePath(), bad);
    // Lists folders and hidden files as well, so a lock file, a kept copy or a temporary file left
    // by the reader would show up in the comparison below.
    const QStringList before = QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    auto opened = f.store->openBox(QStringLiteral("items"), keyOf(1), {}, true, BoxAccess::readOnly);
    QVERIFY(opened.ok());
    Box* box = opened.value();
    QCOMPARE(titles(*box), (QStringList{"one", "three"}));
    QVERIFY(box->recovery().mayHaveLostItems());
    // No copy is made, as the reader may not write. The file itself still holds the damaged bytes.
    QVERIFY(box->recovery().keptCopy.isEmpty());
    // A box opened for reading must refuse changes and not accept them in memory alone, where they
    // would be lost on closing.
    QVERIFY(!box->add(makeItem(QStringLiteral("refused"))).ok());
    // A second reader is welcome; a writer is not.
    auto other = f.otherStore();
    // Readers share the lock, so a second one gets in. The writer below needs it exclusively and
    // is refused, even though the readers change nothing.
    QVERIFY(other->openBox(QStringLiteral("items"), keyOf(1), {}, true, BoxAccess::readOnly).ok());
    auto writer = other->openBox(QStringLiteral("items"), keyOf(1));
    QVERIFY(!writer.ok());
    QVERIFY(writer.error().contains(QStringLiteral("already open")));
    box->close();
    other->closeAll();
    QCOMPARE(readAll(f.hivePath()), bad);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);

    // A box folder that does not exist reads as an empty box and is not created.
    const QString missing = f.dir.path() + QStringLiteral("/missing");
    auto empty = other->openBox(QStringLiteral("items"), keyOf(1), missing, true, BoxAccess::readOnly);
    QVERIFY(empty.ok());
    QCOMPARE(empty.value()->length(), 0);
    QVERIFY(!QFileInfo::exists(missing));
}

// Two kinds of damage: flipping single bits covers the whole file bit by bit, while the
// overwritten runs can reach across frame boundaries and wipe out a length and its neighbours
// together.
void TestBox::damageSweep_data() {
    QTest::addColumn<bool>("flips");
    QTest::addRow("every single-bit flip") << true;
    QTest::addRow("overwritten byte runs, seeded") << false;
}

// Whatever the damage: no crash or hang, no item shown with content other than its own, every frame the damage
// did not touch still read, every loss reported with a copy of the file as found, and the repair is final.
void TestBox::damageSweep() {
    QFETCH(bool, flips);
    Fixture f;
    const QByteArray good = threeItemBox(f);
    const QList<qsizetype> starts = frameStarts(good);
    // The items as read from the undamaged file, against which whatever a damaged file still
    // yields is compared. Holding the pointers keeps the items alive after their store is gone.
    std::vector<std::pair<BoxKey, ItemPtr>> originals;
    {
        Box* box = f.open();
        QVERIFY(box);
        for (const BoxKey& key : box->keys()) {
            originals.emplace_back(key, box->get(key));
        }
        f.store->closeAll();
    }

    struct Case {
        QByteArray bytes;
        // The first damaged byte. Together with the end it tells which frames a case may cost.
        qsizetype from = 0;
        qsizetype to = 0; // damaged bytes: [from, to)
        QString name;
    };
    std::vector<Case> cases;
    if (flips) {
        for (qsizetype at = 0; at < good.size(); ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                QByteArray bad = good;
                bad[at] = char(bad[at] ^ (1 << bit));
                cases.push_back({bad, at, at + 1, QStringLiteral("bit %1 of byte %2").arg(bit).arg(at)});
            }
        }
    } else {
        // The fixed seed gives the same runs each time, so a case that fails can be repeated.
        QRandomGenerator random(20261215);
        for (int i = 0; i < 400; ++i) {
            const qsizetype from = random.bounded(int(good.size()));
            // At least 1 and at most 64 bytes, and not past the end of the file. Starting at the
            // last byte, bounded(1) gives 0 and the length is 1.
            const qsizetype length = 1 + random.bounded(std::min<int>(64, int(good.size() - from)));
            // 0 stands for a run of zeros, 1 for a run of ff, and 2 for random bytes, which
            // replace the ff the run starts with.
            const int fill = random.bounded(3);
            QByteArray run(length, fill == 0 ? '\0' : '\xff');
            if (fill == 2) {
                for (char& byte : run) {
                    byte = char(random.bounded(256));
                }
            }
            QByteArray bad = good;
            bad.replace(from, length, run);
            // A run can happen to equal the bytes it replaces, such as zeros over zeros. That is
            // no damage, and the case is dropped.
            if (bad != good) {
                cases.push_back({bad, from, from + length, QStringLiteral("%1 bytes at %2").arg(length).arg(from)});
            }
        }
    }

    for (const Case& c : cases) {
        const char* name = qPrintable(c.name);
        // Removes the copies left by the case before, so the folder does not fill up over
        // thousands of cases.
        for (const QString& copy : damagedCopies(f)) {
            QFile::remove(f.dir.path() + QLatin1Char('/') + copy);
        }
        writeAll(f.hivePath(), c.bytes);
        f.reopenStore();
        auto opened = f.store->openBox(QStringLiteral("items"), keyOf(1));
        // Refusing is allowed, for instance when the damage makes the file look like one under
        // another key, as long as the file is left byte for byte as it was.
        if (!opened) {
            // Refused: nothing was changed, so nothing is lost.
            QVERIFY2(readAll(f.hivePath()) == c.bytes, name);
            continue;
        }
        Box* box = opened.value();
        for (const BoxKey& key : box->keys()) {
            const auto original =
                std::find_if(originals.begin(), originals.end(), [&](const auto& entry) { return entry.first == key; });
            // A key that was not in the original box must not turn up, even if the damaged bytes
            // happen to look like one.
            QVERIFY2(original != originals.end(), name);
            QVERIFY2(box->get(key)->sameContent(*original->second), name);
        }
        for (int frame = 0; frame < starts.size(); ++frame) {
            const qsizetype end = frame + 1 < starts.size() ? starts[frame + 1] : good.size();
            // Both ranges leave out their end. With frames at 0 to 100 and 100 to 200, damage from
            // 99 to 101 touches both, while damage from 100 to 101 touches the second alone.
            const bool touched = c.from < end && c.to > starts[frame];
            // The frame number serves as an index into the originals. That works because the keys
            // 0, 1 and 2 were added in that order, so file order and key order agree.
            QVERIFY2(touched || box->containsKey(originals[size_t(frame)].first), name);
        }
        const BoxRecovery& recovery = box->recovery();
        // Fewer items than before means something was lost. It then has to be reported, and the
        // copy has to hold the damaged bytes.
        if (box->length() < qsizetype(originals.size())) {
            QVERIFY2(recovery.mayHaveLostItems(), name);
            QVERIFY2(readAll(recovery.keptCopy) == c.bytes, name);
        }
        const QStringList kept = titles(*box);
        box->close();
        f.reopenStore();
        Box* again = f.open();
        // Opening once more must give the same items with nothing left to repair, or the file
        // would change again with each open.
        QVERIFY2(again && titles(*again) == kept && !again->recovery().found(), name);
        f.store->closeAll();
    }
}

// Another process replaces the box file (compaction, recovery) between an opener's open and its lock: the opener
// must end up holding the file the path names, not the replaced one that nobody reads any more.
void TestBox::openerOfReplacedFileOpensAgain() {
    Fixture f;
    threeItemBox(f);
    const QByteArray path = QFile::encodeName(f.hivePath());
    int opens = 0;
    auto held =
        BoxFileLock::openLocked(f.hivePath(), O_RDWR, BoxFileLock::Mode::exclusive, QStringLiteral("items"), [&] {
            // The callback runs between opening the file and locking it. It replaces the file the
            // first time alone; doing so again would make the opener start over each time.
            if (++opens == 1) {
                const QString copy = f.dir.path() + QStringLiteral("/items.hivec");
                // Copying and then renaming puts a different file with the same bytes under the
                // path, while the opener still holds the old one.
                QVERIFY(QFile::copy(f.hivePath(), copy));
                QVERIFY(::rename(QFile::encodeName(copy).constData(), path) == 0);
            }
        });
    QVERIFY(held.ok());
    // Two opens show that the opener noticed the replacement and tried again. A third would mean
    // that it went on although nothing had changed any more.
    QCOMPARE(opens, 2);
    struct stat lockedFile {};
    struct stat namedFile {};
    // Compares the file behind the descriptor with the file behind the path. Equal inode numbers
    // mean that the lock is on the file other openers will find.
    QVERIFY(::fstat(held.value().get(), &lockedFile) == 0 && ::stat(path.constData(), &namedFile) == 0);
    QCOMPARE(lockedFile.st_ino, namedFile.st_ino);
    // Held on the named file, the lock keeps a whole box out.
    QVERIFY(!f.open());
    // Gives up the lock before the second half, where the fixture's own open has to succeed.
    held.value().close();

    // A box that opens in the same instant takes the lock first: the opener is told, and holds nothing.
    auto refused = BoxFileLock::openLocked(f.hivePath(), O_RDWR, BoxFileLock::Mode::exclusive, QStringLiteral("items"),
                                           [&] { QVERIFY(f.open()); });
    QVERIFY(!refused.ok());
    QVERIFY(refused.error().contains(QStringLiteral("already open in another process")));
}

// Compaction replaces the box file; the new file must be locked before any other opener can find it.
void TestBox::compactedBoxStaysLocked() {
    Fixture f;
    Box* box = f.open();
    // Ten items, then 61 overwrites: the last one compacts.
    for (quint32 i = 0; i < 71; ++i) {
        // The keys run from 0 to 9 again and again. The first 10 puts create items and the other
        // 61 replace one, which is just enough replaced entries to compact.
        QVERIFY(box->put(BoxKey(i % 10), makeItem(QStringLiteral("v%1").arg(i), 1)).ok());
    }
    // Zero shows that the compaction did happen. Without it the lock check below would be made on
    // the original file.
    QCOMPARE(box->deletedEntries(), 0);
    auto other = f.otherStore();
    auto second = other->openBox(QStringLiteral("items"), keyOf(1));
    QVERIFY(!second.ok());
    QVERIFY(second.error().contains(QStringLiteral("already open")));
    // A write after the compaction has to reach the new file. The other store reads it back once
    // this box is closed.
    QVERIFY(box->put(BoxKey(quint32(3)), makeItem(QStringLiteral("last"), 1)).ok());
    box->close();
    auto reopened = other->openBox(QStringLiteral("items"), keyOf(1));
    QVERIFY(reopened.ok());
    QCOMPARE(reopened.value()->get(BoxKey(quint32(3)))->title, QStringLiteral("last"));
}

// The whole content changes in one step, under the lock: a failure leaves every byte and every item as it was.
void TestBox::replaceAllIsOneStep() {
    Fixture f;
    Box* box = f.open();
    for (const char* title : {"old 0", "old 1", "old 2"}) {
        QVERIFY(box->add(makeItem(QLatin1String(title))).ok());
    }
    // Leaves a gap at key 1 and a deletion frame in the file, so the test can tell whether the
    // failed call kept the keys and whether the successful one numbers afresh.
    QVERIFY(box->deleteKey(BoxKey(quint32(1))).ok());
    const QByteArray before = readAll(f.hivePath());
    const auto titles = [](const Box& b) {
        QStringList result;
        for (const ItemPtr& item : b.values()) {
            result << item->title;
        }
        return result;
    };

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = 100; // far below one item's frame
    setrlimit(RLIMIT_FSIZE, &limited);
    auto failed = box->replaceAll({makeItem(QStringLiteral("new a")), makeItem(QStringLiteral("new b"))});
    // Put back before the checks, because a QVERIFY that fails leaves the function and the limit
    // would stay in force for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &previous);
    sigaction(SIGXFSZ, &previousAction, nullptr);

    QVERIFY(!failed.ok());
    QCOMPARE(titles(*box), (QStringList{"old 0", "old 2"}));
    QCOMPARE(box->keys(), (std::vector<BoxKey>{BoxKey(quint32(0)), BoxKey(quint32(2))}));
    QCOMPARE(readAll(f.hivePath()), before);
    // The half-written new file must be gone too, hidden ones included.
    QCOMPARE(filesIn(f.dir.path()), QStringList{QStringLiteral("items.hive")});

    QSignalSpy spy(box, &Box::changed);
    QVERIFY(box->replaceAll({makeItem(QStringLiteral("new a")), makeItem(QStringLiteral("new b")),
                             makeItem(QStringLiteral("new c"))})
                .ok());
    // Replacing everything sends no change events. Code that follows the box through changed() has
    // to learn of it in another way.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(titles(*box), (QStringList{"new a", "new b", "new c"}));
    // The new items get the keys 0, 1 and 2 in the order given. The old keys are not carried over,
    // and neither is the gap.
    QCOMPARE(box->keys(), (std::vector<BoxKey>{BoxKey(quint32(0)), BoxKey(quint32(1)), BoxKey(quint32(2))}));
    QCOMPARE(box->deletedEntries(), 0);
    // The new content is in a new place under the old name, so the lock is checked again: another
    // store must still be kept out.
    auto other = f.otherStore();
    auto locked = other->openBox(QStringLiteral("items"), keyOf(1));
    QVERIFY(!locked.ok());
    QVERIFY(locked.error().contains(QStringLiteral("already open")));

    // Still the box: later writes follow the new content and all of it reads back without repair.
    QCOMPARE(box->add(makeItem(QStringLiteral("later"))).value(), quint32(3));
    box->close();
    auto reopened = other->openBox(QStringLiteral("items"), keyOf(1), {}, false);
    QVERIFY(reopened.ok());
    QCOMPARE(titles(*reopened.value()), (QStringList{"new a", "new b", "new c", "later"}));
}

// Builds items in the form Box::prepare() takes, as shared pointers to constant items, with the
// keys in whatever order the caller lists them.
std::vector<std::pair<BoxKey, ItemPtr>> entriesOf(std::initializer_list<std::pair<BoxKey, QString>> titled) {
    std::vector<std::pair<BoxKey, ItemPtr>> entries;
    for (const auto& [key, title] : titled) {
        entries.emplace_back(key, std::make_shared<const HiveOrviItem>(makeItem(title)));
    }
    return entries;
}

// A whole box written by another thread, then made the box in one step: until then the box is as it was, and from
// then on the new file is the box, locked, read back as written and written on.
void TestBox::preparedFileBecomesTheBox() {
    Fixture f;
    Box* box = f.open();
    QVERIFY(box);
    for (const char* title : {"old 0", "old 1", "old 2"}) {
        QVERIFY(box->add(makeItem(QLatin1String(title))).ok());
    }
    QVERIFY(box->deleteKey(BoxKey(quint32(1))).ok());
    // Taken from the box itself and handed back in the new content, so the test can see below that
    // the same object is kept.
    const ItemPtr kept = box->get(BoxKey(quint32(0)));
    auto entries = entriesOf(
        {{BoxKey(QStringLiteral("text")), QStringLiteral("text")}, {BoxKey(quint32(7)), QStringLiteral("seven")}});
    // The entries are now in the order text, 7, 0, which is not key order. The box has to sort
    // them when it takes the file over.
    entries.emplace_back(BoxKey(quint32(0)), kept);
    const QByteArray before = readAll(f.hivePath());

    const QString path = box->filePath();
    const TypeRegistry& types = f.store->types();
    // The lambda borrows local variables by reference. That works because takeResult() waits for
    // the thread to finish before the function goes on.
    auto prepared = QtConcurrent::run([&] { return Box::prepare(path, types, keyOf(1), entries); }).takeResult();
    QVERIFY2(prepared.ok(), qPrintable(prepared.ok() ? QString() : prepared.error()));
    QCOMPARE(prepared.value().size(), size_t(3));
    QCOMPARE(readAll(f.hivePath()), before);
    QCOMPARE(titles(*box), (QStringList{"old 0", "old 2"}));
    // The box file and the prepared one, which lies next to it in the same folder until it is
    // installed.
    QCOMPARE(filesIn(f.dir.path()).size(), 2);

    QSignalSpy spy(box, &Box::changed);
    // Moves the prepared file into the box. From here on the local value must not be used again.
    QVERIFY(box->install(std::move(prepared.value())).ok());
    QCOMPARE(spy.count(), 0);
    // The prepared file has taken the place of the old one, so no second file is left.
    QCOMPARE(filesIn(f.dir.path()), QStringList{QStringLiteral("items.hive")});
    QCOMPARE(box->keys(),
             (std::vector<BoxKey>{BoxKey(quint32(0)), BoxKey(quint32(7)), BoxKey(QStringLiteral("text"))}));
    QCOMPARE(titles(*box), (QStringList{"old 0", "seven", "text"}));
    QCOMPARE(box->get(BoxKey(quint32(0))), kept); // an unchanged item is not copied
    // The item was made without being given a key, so it has to receive the one it was entered
    // under.
    QCOMPARE(*box->get(BoxKey(quint32(7)))->key, BoxKey(quint32(7)));
    QCOMPARE(box->deletedEntries(), 0);
    auto other = f.otherStore();
    QVERIFY(!other->openBox(QStringLiteral("items"), keyOf(1)).ok());

    // The next key follows from the installed content, where 7 is the highest integer, and not
    // from the old one, where it would have been 3.
    QCOMPARE(box->add(makeItem(QStringLiteral("later"))).value(), quint32(8));
    QVERIFY(box->deleteKey(BoxKey(quint32(0))).ok());
    box->close();
    auto reopened = other->openBox(QStringLiteral("items"), keyOf(1), {}, false);
    QVERIFY(reopened.ok());
    // Key 0 was deleted after installing, which leaves 7, 8 and the text key, in that order.
    QCOMPARE(titles(*reopened.value()), (QStringList{"seven", "later", "text"}));
    QCOMPARE(reopened.value()->get(BoxKey(quint32(7)))->fields.size(), size_t(3));
}

// Each row differs from the open box in one thing, either the key or the file name, and expects an
// error that names that very difference.
void TestBox::preparedFileRefusedLeavesTheBox_data() {
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<int>("keyFill");
    QTest::addColumn<QString>("refusal");
    QTest::addRow("another key") << QStringLiteral("items") << 2 << QStringLiteral("another key");
    QTest::addRow("another box") << QStringLiteral("other") << 1 << QStringLiteral("another box");
}

void TestBox::preparedFileRefusedLeavesTheBox() {
    QFETCH(QString, boxName);
    QFETCH(int, keyFill);
    QFETCH(QString, refusal);
    Fixture f;
    Box* box = f.open();
    QVERIFY(box);
    QVERIFY(box->add(makeItem(QStringLiteral("mine"))).ok());
    const QByteArray before = readAll(f.hivePath());
    {
        auto prepared = Box::prepare(f.hivePath(boxName), f.store->types(), keyOf(uint8_t(keyFill)),
                                     entriesOf({{BoxKey(quint32(0)), QStringLiteral("foreign")}}));
        QVERIFY(prepared.ok());
        auto installed = box->install(std::move(prepared.value()));
        QVERIFY(!installed.ok());
        // Checks the reason, because a refusal on other grounds would also pass a bare check for
        // failure.
        QVERIFY2(installed.error().contains(refusal), qPrintable(installed.error()));
    }
    QCOMPARE(titles(*box), QStringList{QStringLiteral("mine")});
    QCOMPARE(readAll(f.hivePath()), before);
    // The block above ended the life of the prepared value, and its file went with it. Listing the
    // folder inside the block could still show that file.
    QCOMPARE(filesIn(f.dir.path()), QStringList{QStringLiteral("items.hive")});
    // The box stays usable after a refusal: it takes a write, and the file then opens without
    // recovery.
    QVERIFY(box->add(makeItem(QStringLiteral("after"))).ok());
    box->close();
    f.reopenStore();
    box = f.open(1, false);
    QVERIFY(box);
    QCOMPARE(titles(*box), (QStringList{"mine", "after"}));
}

// A crash between writing a whole box and installing it leaves the file beside the box. The box is as it was; a
// read-only open leaves the stray file alone (it writes nothing), and the next opener for changes removes it.
void TestBox::halfPreparedFileGoesAtTheNextWritingOpen() {
    Fixture f;
    Box* box = f.open();
    QVERIFY(box);
    QVERIFY(box->add(makeItem(QStringLiteral("mine"))).ok());
    {
        auto prepared = Box::prepare(f.hivePath(), f.store->types(), keyOf(1),
                                     entriesOf({{BoxKey(quint32(0)), QStringLiteral("never installed")}}));
        QVERIFY(prepared.ok());
        // What a crash leaves: the file, kept from deletion by a link under a name of its own kind.
        const QString left = f.dir.path() + QStringLiteral("/.items.hive.crash1");
        // The hidden prepared file sorts before items.hive, so it is the first name listed. The
        // hard link is a second name for the same file, so the content stays when the prepared
        // value removes its own name at the end of the block.
        QVERIFY(::link(QFile::encodeName(f.dir.path() + QLatin1Char('/') + filesIn(f.dir.path()).first()).constData(),
                       QFile::encodeName(left).constData()) == 0);
    }
    // Begins just like the stray file but belongs to someone else. It has to survive, so the
    // cleanup cannot go by that beginning alone.
    writeAll(f.dir.path() + QStringLiteral("/.items.hive.notes"), "someone else's, longer name: .items.hive.notes");
    box->close();
    const QStringList left = filesIn(f.dir.path());
    // The crash file, the notes and the box. A fourth name would mean that the prepared value had
    // not removed its own file.
    QCOMPARE(left.size(), 3);

    f.reopenStore();
    auto reader = f.store->openBox(QStringLiteral("items"), keyOf(1), {}, false, BoxAccess::readOnly);
    QVERIFY(reader.ok());
    QCOMPARE(titles(*reader.value()), QStringList{QStringLiteral("mine")});
    reader.value()->close();
    QCOMPARE(filesIn(f.dir.path()), left);

    f.reopenStore();
    box = f.open();
    QVERIFY(box);
    QCOMPARE(titles(*box), QStringList{QStringLiteral("mine")});
    QCOMPARE(filesIn(f.dir.path()), (QStringList{QStringLiteral(".items.hive.notes"), QStringLiteral("items.hive")}));
}

// What a large box holds is what its frames say in file order: later frames replace and delete earlier ones, however
// far apart they lie.
void TestBox::largeBoxOpensAsWrittenInOrder() {
    Fixture f;
    Box* box = f.open();
    QVERIFY(box);
    // Large enough that frames for the same key lie thousands of frames apart: key 1 is written
    // near the start and again at the very end.
    constexpr quint32 kCount = 6000;
    std::vector<std::pair<BoxKey, HiveOrviItem>> many;
    for (quint32 i = 0; i < kCount; ++i) {
        many.emplace_back(BoxKey(i), makeItem(QStringLiteral("item %1").arg(i), 1));
    }
    // Writes the items in one call, in key order, so that the changes below are frames with a
    // later place in the file.
    QVERIFY(box->putMany(std::move(many)).ok());
    // Few enough changes that no compaction moves them: they stay frames at the end of the file.
    QVERIFY(box->put(BoxKey(quint32(1)), makeItem(QStringLiteral("first, again"), 1)).ok());
    QVERIFY(box->put(BoxKey(quint32(kCount - 1)), makeItem(QStringLiteral("last, again"), 1)).ok());
    // Key 5 is deleted here and written again on the next line, so its last frame brings it back.
    // Key 4000 stays deleted.
    QVERIFY(box->deleteMany({BoxKey(quint32(5)), BoxKey(quint32(4000))}).ok());
    QVERIFY(box->put(BoxKey(quint32(5)), makeItem(QStringLiteral("five, back"), 1)).ok());
    QVERIFY(box->put(BoxKey(QStringLiteral("text")), makeItem(QStringLiteral("text"), 1)).ok());
    const std::vector<BoxKey> keys = box->keys();
    const QStringList written = titles(*box);
    box->close();

    f.reopenStore();
    box = f.open();
    QVERIFY(box);
    // 6000 items less key 4000 plus the text key make 6000 again; key 5 counts as usual, since it
    // came back.
    QCOMPARE(box->length(), qsizetype(kCount));
    QVERIFY(box->keys() == keys);
    QCOMPARE(titles(*box), written);
    QCOMPARE(box->get(BoxKey(quint32(1)))->title, QStringLiteral("first, again"));
    QCOMPARE(box->get(BoxKey(quint32(5)))->title, QStringLiteral("five, back"));
    QVERIFY(!box->get(BoxKey(quint32(4000))));
    QCOMPARE(box->get(BoxKey(quint32(kCount - 1)))->title, QStringLiteral("last, again"));
    for (const ItemPtr& item : box->values()) {
        // Looking an item up by its own key has to give that same object. This catches items
        // stored under a key other than their own.
        QVERIFY(item->key && box->get(*item->key) == item);
    }
    // An item in the middle that nothing touched. Its field value shows that contents were not
    // mixed up between frames, which titles alone might hide.
    QCOMPARE(*box->get(BoxKey(quint32(3000)))->fields.front().data.value, QStringLiteral("value 0 of item 3000"));
}

// Readers on other threads keep the list they took; every change of the box makes a new one.
void TestBox::snapshotFollowsEveryChange() {
    Fixture f;
    Box* box = f.open();
    QVERIFY(box);
    QVERIFY(box->put(BoxKey(quint32(0)), makeItem(QStringLiteral("a"))).ok());
    const auto first = box->snapshot();
    // Without a change in between, asking twice gives the same list and not a new copy.
    QCOMPARE(box->snapshot(), first);
    QVERIFY(box->deleteKey(BoxKey(quint32(9))).ok()); // absent: nothing changes
    QCOMPARE(box->snapshot(), first);

    // One way of each kind to change the content: a new key, an overwrite, a deletion and a full
    // replacement. A change that forgot to renew the list would leave readers with old items.
    const std::vector<std::function<Result<void>()>> changes{
        [&] { return box->put(BoxKey(quint32(1)), makeItem(QStringLiteral("b"))); },
        [&] { return box->put(BoxKey(quint32(0)), makeItem(QStringLiteral("a2"))); },
        [&] { return box->deleteKey(BoxKey(quint32(1))); },
        [&] {
            return box->replaceAll({makeItem(QStringLiteral("c")), makeItem(QStringLiteral("d"))});
        },
    };
    auto before = first;
    for (const auto& change : changes) {
        // A copy of the list's entries, made before the change, as a reader on another thread
        // would still see them.
        const std::vector<ItemPtr> held = *before;
        QVERIFY(change().ok());
        const auto after = box->snapshot();
        // Has to be a different list even after an overwrite, where the number of items stays the
        // same.
        QVERIFY(after != before);
        QVERIFY(*after == box->values());
        QVERIFY(*before == held); // the old list is left as it was
        before = after;
    }
    QCOMPARE(titles(*box), (QStringList{QStringLiteral("c"), QStringLiteral("d")}));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBox)
#include "tst_box.moc"
