// The item-by-item reader of a box against a Box opened only to read: both must see the same items, in the same
// order, and the same damage, whatever the file holds.
#include "TestFiles.h"
#include "box/BoxReader.h"
#include "box/BoxStore.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// A 32-byte key made of one repeated byte. Boxes are written with fill 1, so another fill stands
// for a wrong key.
std::vector<uint8_t> keyOf(uint8_t fill) {
    return std::vector<uint8_t>(32, fill);
}

// The secret is built from the title, so "a" holds "secret of a" and items swapped between keys
// differ in content as well as in title.
HiveOrviItem makeItem(const QString& title) {
    HiveOrviField field;
    field.identifier = QStringLiteral("password");
    field.type = QStringLiteral("password");
    field.data.label = QStringLiteral("Password");
    field.data.value = QStringLiteral("secret of ") + title;
    return HiveOrviItem::create(QStringLiteral("login"), title, {field});
}

// One write to a box, replayed in order to make its file.
struct Step {
    BoxKey key;
    QString title; // empty: a deletion
};
using History = std::vector<Step>;

// Both ways of reading fill the same shape, so two results can be compared directly. When the open
// fails, just the error is set and the rest stays empty or zero.
struct Seen {
    QString error;
    std::vector<std::pair<BoxKey, HiveOrviItem>> items;
    std::vector<DamagedRange> damaged;
    int mended = 0;
};

// The four-iterator form of std::equal also returns false for lists of different lengths, and the
// order of the ranges counts.
bool sameDamage(const std::vector<DamagedRange>& a, const std::vector<DamagedRange>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const DamagedRange& x, const DamagedRange& y) {
        return x.offset == y.offset && x.length == y.length;
    });
}

// A temporary directory of its own, removed with the fixture. Writing and reading each build a
// fresh store or registry, so results pass between them through the files alone.
struct Fixture {
    QTemporaryDir dir;

    QString hive() const { return dir.path() + QStringLiteral("/items.hive"); }

    bool write(const History& history) {
        BoxStore store;
        store.init(dir.path());
        if (!store.types().registerVaultRecords()) {
            return false;
        }
        // Fill 1 has to match the default keyFill of byBox and byReader.
        auto box = store.openBox(QStringLiteral("items"), keyOf(1));
        if (!box) {
            return false;
        }
        for (const Step& step : history) {
            const bool done = step.title.isEmpty() ? box.value()->deleteKey(step.key).ok()
                                                   : box.value()->put(step.key, makeItem(step.title)).ok();
            if (!done) {
                return false;
            }
        }
        // Closed before returning, since the tests go on to read, rename or overwrite the file.
        store.closeAll();
        return true;
    }

    // What a Box opened only to read holds.
    Seen byBox(uint8_t keyFill = 1, bool recovery = true) const {
        BoxStore store;
        store.init(dir.path());
        (void)store.types().registerVaultRecords();
        Seen seen;
        auto box = store.openBox(QStringLiteral("items"), keyOf(keyFill), {}, recovery, BoxAccess::readOnly);
        if (!box) {
            seen.error = box.error();
            return seen;
        }
        for (const ItemPtr& item : box.value()->values()) {
            // Copies the key and the item, so the result outlives the store, which ends with this
            // call.
            seen.items.emplace_back(*item->key, *item);
        }
        seen.damaged = box.value()->recovery().damaged;
        seen.mended = box.value()->recovery().mendedFrames;
        return seen;
    }

    // What the reader hands out.
    Seen byReader(uint8_t keyFill = 1, bool recovery = true) const {
        TypeRegistry types;
        (void)types.registerVaultRecords();
        Seen seen;
        auto reader = BoxReader::open(dir.path(), QStringLiteral("items"), keyOf(keyFill), types, recovery);
        if (!reader) {
            seen.error = reader.error();
            return seen;
        }
        // Taken before the visit, so it is the count the reader announces up front and can be held
        // against what forEach delivers.
        const size_t size = reader.value()->size();
        auto read =
            reader.value()->forEach([&](const HiveOrviItem& item) { seen.items.emplace_back(*item.key, item); });
        // Items visited before a failure stay in the result beside the error.
        if (!read) {
            seen.error = read.error();
        }
        // A wrong count is reported through the error text, because QVERIFY cannot be used in a
        // function that returns a value. With size() 3 and two visits, the added note makes
        // compareSeen fail against a Box that opened without error.
        if (seen.items.size() != size) {
            seen.error += QStringLiteral(" (size() said %1 items, %2 were visited)").arg(size).arg(seen.items.size());
        }
        seen.damaged = reader.value()->recovery().damaged;
        seen.mended = reader.value()->recovery().mendedFrames;
        return seen;
    }
};

// Errors and counts come first, so the loop can index both lists by the Box's size. A failed check
// returns from this helper alone, and the calling test runs on to its next line.
void compareSeen(const Seen& box, const Seen& reader) {
    QCOMPARE(reader.error, box.error);
    QCOMPARE(reader.items.size(), box.items.size());
    for (size_t i = 0; i < box.items.size(); ++i) {
        QVERIFY2(reader.items[i].first == box.items[i].first, qPrintable(QStringLiteral("key of item %1").arg(i)));
        QVERIFY2(reader.items[i].second.sameContent(box.items[i].second),
                 qPrintable(QStringLiteral("content of item %1").arg(i)));
    }
    QVERIFY(sameDamage(reader.damaged, box.damaged));
    QCOMPARE(reader.mended, box.mended);
}

QStringList titles(const Seen& seen) {
    QStringList out;
    for (const auto& [key, item] : seen.items) {
        out << item.title;
    }
    return out;
}

// The quint32 cast picks the integer kind of key; a QString makes a text key.
const BoxKey k0(quint32(0));
const BoxKey k1(quint32(1));
const BoxKey k2(quint32(2));
const BoxKey k9(quint32(900000));
const BoxKey kAlpha(QStringLiteral("alpha"));
const BoxKey kZeta(QStringLiteral("zeta"));

} // namespace

// Lets a History travel through QVariant in the data table. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(History)

class TestBoxReader : public QObject {
    Q_OBJECT

private slots:
    void readsWhatTheBoxHolds_data();
    void readsWhatTheBoxHolds();
    void missingAndEmptyFilesReadEmpty();
    void compactedCopyIsReadWhereTheBoxIsMissing();
    void everyDamagedByteReadsAsTheBoxReadsIt();
    void refusesWhatTheBoxRefuses();
};

// Overwrites and deletions leave only each key's newest frame, integers ascending before texts.
void TestBoxReader::readsWhatTheBoxHolds_data() {
    QTest::addColumn<History>("history");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("written in key order") << History{{k0, "a"}, {k1, "b"}, {k2, "c"}} << QStringList{"a", "b", "c"};
    QTest::addRow("written out of order, both key kinds")
        << History{{kZeta, "z"}, {k9, "nine"}, {kAlpha, "al"}, {k1, "one"}} << QStringList{"one", "nine", "al", "z"};
    // Six writes to three keys leave three items: k0 keeps "zero", k1 ends at "newest" and the
    // text key at "t2".
    QTest::addRow("overwritten, newest wins")
        << History{{k1, "old"}, {k0, "zero"}, {k1, "newer"}, {kAlpha, "t1"}, {kAlpha, "t2"}, {k1, "newest"}}
        << QStringList{"zero", "newest", "t2"};
    // Each of the three keys is deleted, then k0 is written again, so "back" alone is left.
    QTest::addRow("deleted, and one written again")
        << History{{k0, "a"}, {k1, "b"}, {kAlpha, "t"}, {k1, ""}, {kAlpha, ""}, {k0, ""}, {k0, "back"}}
        << QStringList{"back"};
    QTest::addRow("everything deleted") << History{{k0, "a"}, {kZeta, "z"}, {k0, ""}, {kZeta, ""}} << QStringList{};
}

void TestBoxReader::readsWhatTheBoxHolds() {
    QFETCH(History, history);
    QFETCH(QStringList, expected);
    Fixture f;
    QVERIFY(f.write(history));
    const Seen box = f.byBox();
    // The Box is first held to the written-out list; comparing it with the reader alone would pass
    // if both were wrong in the same way.
    QCOMPARE(titles(box), expected);
    compareSeen(box, f.byReader());
}

void TestBoxReader::missingAndEmptyFilesReadEmpty() {
    Fixture f;
    // No box has been written yet, so the directory is empty for both.
    compareSeen(f.byBox(), f.byReader());
    QVERIFY(!QFileInfo::exists(f.hive())); // reading never creates the file
    // A file of zero bytes must read as no items and no error, just as a missing one does.
    QVERIFY(writeFile(f.hive(), {}));
    const Seen reader = f.byReader();
    QCOMPARE(reader.error, QString());
    QCOMPARE(reader.items.size(), size_t(0));
}

void TestBoxReader::compactedCopyIsReadWhereTheBoxIsMissing() {
    Fixture f;
    QVERIFY(f.write({{k0, "a"}, {k1, "b"}}));
    // Leaves the items under the .hivec name alone. The reader must find them there without
    // putting items.hive back.
    QVERIFY(QFile::rename(f.hive(), f.dir.path() + QStringLiteral("/items.hivec")));
    const Seen reader = f.byReader();
    QCOMPARE(titles(reader), (QStringList{"a", "b"}));
    QVERIFY(!QFileInfo::exists(f.hive()));
}

// A bit flipped in each byte of a box with an overwrite and a deletion in turn: a damaged length, key, value or
// checksum, a frame lost or mended, the damage resumed past. The reader must see exactly what the Box sees.
void TestBoxReader::everyDamagedByteReadsAsTheBoxReadsIt() {
    Fixture f;
    QVERIFY(f.write({{k0, "a"}, {kAlpha, "t"}, {k1, "b"}, {k0, "a2"}, {k1, ""}, {k2, "c"}}));
    const QByteArray good = readAll(f.hive());
    // Guards against a nearly empty file, on which the loop below would prove little.
    QVERIFY(good.size() > 100);
    int damagedSeen = 0;
    for (qsizetype at = 0; at < good.size(); ++at) {
        QByteArray bad = good;
        // The flipped bit moves with the position: byte 0 has bit 0 changed, byte 10 bit 2.
        // Starting from the good bytes on each pass keeps the damage to one bit.
        bad[at] = char(bad[at] ^ (1 << (at % 8)));
        QVERIFY(writeFile(f.hive(), bad));
        const Seen box = f.byBox();
        const Seen reader = f.byReader();
        // Counts the flips for which the Box reports a damaged range or a mended frame. A failed
        // open adds nothing, as its result carries neither.
        damagedSeen += box.damaged.empty() && box.mended == 0 ? 0 : 1;
        const QByteArray where = "byte " + QByteArray::number(at);
        QVERIFY2(reader.error == box.error, where.constData());
        QVERIFY2(titles(reader) == titles(box), where.constData());
        QVERIFY2(sameDamage(reader.damaged, box.damaged) && reader.mended == box.mended, where.constData());
        QCOMPARE(readAll(f.hive()), bad); // neither writes
    }
    // Keeps the test from passing because damage went unnoticed by both: more than half of the
    // flips must have been reported.
    QVERIFY(damagedSeen > good.size() / 2);
}

void TestBoxReader::refusesWhatTheBoxRefuses() {
    Fixture f;
    QVERIFY(f.write({{k0, "a"}, {k1, "b"}}));
    // The box was written with fill 1, so fill 2 must be refused, and with the same error text the
    // Box gives.
    const Seen otherKey = f.byReader(2);
    QVERIFY(!otherKey.error.isEmpty());
    compareSeen(f.byBox(2), otherKey);

    QByteArray bad = readAll(f.hive());
    // Changes the lowest bit of the file's last byte, which damages the end of the last frame.
    bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 1);
    QVERIFY(writeFile(f.hive(), bad));
    // With recovery off, the damage must end in an error instead of being recorded as a damaged
    // range.
    const Seen noRecovery = f.byReader(1, false);
    QVERIFY(noRecovery.error.contains(QStringLiteral("Box may be corrupted")));
    compareSeen(f.byBox(1, false), noRecovery);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestBoxReader)
#include "tst_box_reader.moc"
