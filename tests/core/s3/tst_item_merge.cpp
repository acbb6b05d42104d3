/*
 * Tests how a server's and a local list of items are merged into one line and how that line is
 * written back to a box. Hand-made rows state the rule, and seeded random lists compare
 * ItemMerge::merge with pairwiseMerge, a slow reference. The writer tests then store items in a
 * real box in a temporary folder, let ItemMergeWriter change it, and compare what the box holds
 * with the merged line. Items travel as shared pointers, and the merge tests compare the objects
 * themselves, while the writer tests compare contents.
 */
#include "box/BoxStore.h"
#include "s3/ItemMerge.h"
#include "s3/ItemMergeWriter.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <random>

namespace {

// Item times are offsets from this fixed UTC instant, so no result depends on the clock or the
// local time zone.
const QDateTime kTen = QDateTime(QDate(2025, 1, 2), QTime(10, 0), Qt::UTC);

// "A@10" is an item with identifier A changed at 10:00; its title names its side and place ("s0", "l1").
std::vector<ItemPtr> side(const QString& prefix, const QStringList& specs) {
    std::vector<ItemPtr> items;
    for (const QString& spec : specs) {
        auto item = std::make_shared<HiveOrviItem>();
        item->identifier = spec.section(QLatin1Char('@'), 0, 0);
        // The size is read before the item is added, so the first title ends in 0.
        item->title = prefix + QString::number(items.size());
        // The number is an hour of the day: "A@9" gives 3600 * (9 - 10) = -3600 seconds, one hour
        // before kTen. A spec without a number reads as hour 0.
        item->metadata.updatedTime = kTen.addSecs(3600 * (spec.section(QLatin1Char('@'), 1).toInt() - 10));
        items.push_back(std::move(item));
    }
    return items;
}

QStringList titlesOf(const std::vector<ItemPtr>& items) {
    QStringList titles;
    for (const ItemPtr& item : items) {
        titles << item->title;
    }
    return titles;
}

// The rule exactly as the synchronisation defines it, quadratic as written there: an insertion-ordered set of the
// server's and then the local items (by object identity); for each item whose identifier has no dropped item yet,
// all items with that identifier in order, the first and the last compared, the earlier (or else the last) dropped.
struct Pairwise {
    std::vector<ItemPtr> items;
    // Distinct objects in the line before anything is dropped.
    qsizetype lined = 0;
    // At most one for each identifier, however many copies it has.
    qsizetype dropped = 0;
};

Pairwise pairwiseMerge(const std::vector<ItemPtr>& server, const std::vector<ItemPtr>& local) {
    std::vector<ItemPtr> merged;
    // Server items go first, and this order decides which copy counts as first and which as last
    // below.
    for (const auto* items : {&server, &local}) {
        for (const ItemPtr& item : *items) {
            // This compares pointers, not contents: one object present on both sides enters once,
            // while two equal copies both enter.
            if (std::find(merged.begin(), merged.end(), item) == merged.end()) {
                merged.push_back(item);
            }
        }
    }
    std::vector<ItemPtr> droppedItems;
    for (const ItemPtr& item : merged) {
        // Without this check an identifier with several copies would lose a further item each time
        // the loop met another of them.
        const bool alreadyDropped = std::any_of(droppedItems.begin(), droppedItems.end(),
                                                [&](const ItemPtr& d) { return d->identifier == item->identifier; });
        if (alreadyDropped) {
            continue;
        }
        std::vector<ItemPtr> same;
        std::copy_if(merged.begin(), merged.end(), std::back_inserter(same),
                     [&](const ItemPtr& other) { return other->identifier == item->identifier; });
        if (same.size() < 2) {
            continue;
        }
        const ItemPtr& first = same.front();
        const ItemPtr& last = same.back();
        // The comparison is strict, so equal times drop the last copy and keep the first. With
        // copies at 10, 12 and 11 o'clock only 10 and 11 are compared; 10 goes, and 12 stays
        // untouched beside 11.
        droppedItems.push_back(first->metadata.updatedTime < last->metadata.updatedTime ? first : last);
    }
    Pairwise result{{}, qsizetype(merged.size()), qsizetype(droppedItems.size())};
    for (const ItemPtr& item : merged) {
        if (std::find(droppedItems.begin(), droppedItems.end(), item) == droppedItems.end()) {
            result.items.push_back(item);
        }
    }
    return result;
}

// Few identifiers and few distinct times, so that copies of three and more, duplicates on one side and equal
// times are common; now and then the very same object on both sides, and an item without a valid time.
struct RandomSides {
    std::vector<ItemPtr> server;
    std::vector<ItemPtr> local;
};

// The same seed gives the same sides again, as long as the standard library is the same, because
// the mapping done by uniform_int_distribution differs between libraries.
RandomSides randomSides(quint32 seed, int maxItems, int identifiers) {
    std::mt19937 random(seed);
    // Gives a number from 0 to below - 1, so below must be at least 1.
    auto pick = [&random](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    auto makeItem = [&](const QString& title) {
        auto item = std::make_shared<HiveOrviItem>();
        item->identifier = QStringLiteral("id-%1").arg(pick(identifiers));
        item->title = title;
        // About one item in fifty keeps the time it was constructed with. The others get one of
        // four times, 10:00 to 10:03, so ties are frequent.
        if (pick(50) != 0) {
            item->metadata.updatedTime = kTen.addSecs(60 * pick(4));
        }
        return ItemPtr(std::move(item));
    };
    RandomSides sides;
    // The added 1 makes both an empty side and a side of exactly maxItems possible.
    const int serverCount = pick(maxItems + 1);
    const int localCount = pick(maxItems + 1);
    for (int i = 0; i < serverCount; ++i) {
        sides.server.push_back(makeItem(QStringLiteral("s%1").arg(i)));
    }
    for (int i = 0; i < localCount; ++i) {
        // The test for an empty server side comes first because the next statement picks an index
        // among the server items, which needs at least one. About one local item in twenty is then
        // the server's own object, not a copy.
        const bool shared = !sides.server.empty() && pick(20) == 0;
        sides.local.push_back(shared ? sides.server[size_t(pick(int(sides.server.size())))]
                                     : makeItem(QStringLiteral("l%1").arg(i)));
    }
    return sides;
}

// A box of its own in a temporary folder, as the vault's item box is.
const std::vector<uint8_t> kScratchKey(32, 7);

// The folder is declared before the store, so on destruction the store goes first and the folder
// is removed after it.
struct ScratchBox {
    QTemporaryDir dir;
    BoxStore store;
    // Stays null when the box can't be opened; tests check it before use.
    Box* box = nullptr;

    ScratchBox() {
        // The order is folder, then record types, then box, so the types are registered by the
        // time the box is opened.
        store.init(dir.path());
        (void)store.types().registerVaultRecords();
        auto opened = store.openBox(QStringLiteral("items"), kScratchKey);
        box = opened ? opened.value() : nullptr;
    }
};

HiveOrviItem titled(const QString& title, int minutes) {
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("password"), title, {});
    item.metadata.updatedTime = kTen.addSecs(60 * minutes);
    return item;
}

// Stands for the same item as held by the server: identifier and content are kept, but it is a
// separate object. An empty title keeps the old one, and laterMinutes may be negative to make the
// copy older.
ItemPtr copyOf(const ItemPtr& item, const QString& title = {}, int laterMinutes = 0) {
    auto copy = std::make_shared<HiveOrviItem>(*item);
    // The key is the original's place in its box, which a copy from elsewhere must not claim.
    copy->key.reset();
    if (!title.isEmpty()) {
        copy->title = title;
    }
    copy->metadata.updatedTime = copy->metadata.updatedTime.addSecs(60 * laterMinutes);
    return copy;
}

} // namespace

class tst_ItemMerge : public QObject {
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void equalsThePairwiseAlgorithm_data();
    void equalsThePairwiseAlgorithm();
    void writerLeavesTheBoxHoldingTheLine_data();
    void writerLeavesTheBoxHoldingTheLine();
    void writerOnRandomInputs_data();
    void writerOnRandomInputs();
};

void tst_ItemMerge::rule_data() {
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("survivors");
    QTest::addColumn<int>("dropped");

    QTest::addRow("local copy later wins") << QStringList{"A@10"} << QStringList{"A@11"} << QStringList{"l0"} << 1;
    QTest::addRow("server copy later wins") << QStringList{"A@11"} << QStringList{"A@10"} << QStringList{"s0"} << 1;
    QTest::addRow("equal times keep the server copy")
        << QStringList{"A@10"} << QStringList{"A@10"} << QStringList{"s0"} << 1;
    QTest::addRow("items on one side only survive, server first")
        << QStringList{"B@10"} << QStringList{"A@9"} << QStringList{"s0", "l0"} << 0;
    QTest::addRow("three copies: first older than last, first dropped, middle kept")
        << QStringList{"A@10"} << QStringList{"A@12", "A@11"} << QStringList{"l0", "l1"} << 1;
    // The first copy (12) meets the last (11), so l1 is dropped and l0 stays, although at 9
    // o'clock it is the oldest.
    QTest::addRow("three copies: the oldest in the middle is never compared")
        << QStringList{"A@12"} << QStringList{"A@9", "A@11"} << QStringList{"s0", "l0"} << 1;
    QTest::addRow("duplicates within the server's box")
        << QStringList{"A@10", "A@11"} << QStringList{} << QStringList{"s1"} << 1;
    // For A the server's 10 loses to the local 11 and s0 goes; for C the server's 12 beats 11 and
    // l0 goes. B and D have one copy each, which leaves s1, s2, l1, l2.
    QTest::addRow("survivors keep server box order, then local box order")
        << QStringList{"A@10", "B@10", "C@12"} << QStringList{"C@11", "D@9", "A@11"}
        << QStringList{"s1", "s2", "l1", "l2"} << 2;
    QTest::addRow("empty server box") << QStringList{} << QStringList{"A@10", "B@10"} << QStringList{"l0", "l1"} << 0;
}

void tst_ItemMerge::rule() {
    QFETCH(QStringList, server);
    QFETCH(QStringList, local);
    QFETCH(QStringList, survivors);
    QFETCH(int, dropped);

    const ItemMerge::Outcome outcome =
        ItemMerge::merge(side(QStringLiteral("s"), server), side(QStringLiteral("l"), local));
    QCOMPARE(titlesOf(outcome.items), survivors);
    // side() makes a new object for each spec, so none is collapsed by identity and the line is as
    // long as both lists together.
    QCOMPARE(outcome.lined, server.size() + local.size());
    QCOMPARE(outcome.dropped, dropped);
}

void tst_ItemMerge::equalsThePairwiseAlgorithm_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("maxItems");
    QTest::addColumn<int>("identifiers");

    const struct {
        // The shapes run from 2 identifiers for up to 4 items a side, where nearly everything
        // collides, to 400 for up to 300, where many items have no partner.
        int maxItems;
        int identifiers;
    } shapes[] = {{4, 2}, {12, 3}, {40, 8}, {80, 40}, {200, 60}, {300, 400}};
    // The seed runs on across the shapes, so the 36 rows use 20250102 to 20250137 and each has a
    // seed of its own.
    quint32 seed = 20250102;
    for (const auto& shape : shapes) {
        for (int round = 0; round < 6; ++round, ++seed) {
            QTest::addRow("seed %u, up to %d items, %d identifiers", seed, shape.maxItems, shape.identifiers)
                << seed << shape.maxItems << shape.identifiers;
        }
    }
}

void tst_ItemMerge::equalsThePairwiseAlgorithm() {
    QFETCH(quint32, seed);
    QFETCH(int, maxItems);
    QFETCH(int, identifiers);

    const RandomSides sides = randomSides(seed, maxItems, identifiers);
    const Pairwise expected = pairwiseMerge(sides.server, sides.local);
    const ItemMerge::Outcome outcome = ItemMerge::merge(sides.server, sides.local);

    // The same objects in the same order, not merely equal titles.
    QCOMPARE(outcome.items.size(), expected.items.size());
    // A difference in size has already ended the test, so both vectors can be indexed alike.
    for (size_t i = 0; i < expected.items.size(); ++i) {
        QVERIFY2(outcome.items[i] == expected.items[i],
                 qPrintable(QStringLiteral("position %1: %2 instead of %3")
                                .arg(i)
                                .arg(outcome.items[i]->title, expected.items[i]->title)));
    }
    QCOMPARE(outcome.lined, expected.lined);
    QCOMPARE(outcome.dropped, expected.dropped);
}

void tst_ItemMerge::writerLeavesTheBoxHoldingTheLine_data() {
    QTest::addColumn<QString>("change");
    // The expected number of changed signals from the box; -1 leaves the number unchecked and
    // tests only the final content.
    QTest::addColumn<int>("writes");

    // The server already holds what the box holds: nothing is written.
    QTest::addRow("nothing changed") << "none" << 0;
    // The box's newer copy of the third item goes to the end: one put, one deletion.
    QTest::addRow("one local edit") << "local edit" << 2;
    // The server's newer copy takes the place of the local one.
    QTest::addRow("one server edit") << "server edit" << 1;
    QTest::addRow("one new server item") << "server add" << 1;
    QTest::addRow("server order differs") << "reordered" << -1;
    QTest::addRow("keys at the top of the range") << "top keys" << -1;
}

// Whatever the writer saves, the box ends up with exactly the merged line: same contents, same order.
void tst_ItemMerge::writerLeavesTheBoxHoldingTheLine() {
    QFETCH(QString, change);
    QFETCH(int, writes);
    ScratchBox scratch;
    QVERIFY(scratch.box);
    Box& box = *scratch.box;
    std::vector<std::pair<BoxKey, HiveOrviItem>> initial;
    // Eight items from 0xFFFFFFF0 end at 0xFFFFFFF7. That leaves at most eight higher 32-bit keys,
    // fewer than the 20 new items added below, so the writer can't simply number onwards.
    const quint32 firstKey = change == QLatin1String("top keys") ? 0xFFFFFFF0u : 0u;
    for (int i = 0; i < 8; ++i) {
        initial.emplace_back(BoxKey(quint32(firstKey + i)), titled(QStringLiteral("item %1").arg(i), i));
    }
    QVERIFY(box.putMany(std::move(initial)).ok());

    std::vector<ItemPtr> local = box.values();
    std::vector<ItemPtr> server;
    for (const ItemPtr& item : local) {
        server.push_back(copyOf(item));
    }
    if (change == QLatin1String("local edit")) {
        // A direct copy instead of copyOf, which would reset the key that ties the item to its
        // place in the box.
        HiveOrviItem edited = *local[2];
        edited.title = QStringLiteral("edited here");
        edited.metadata.updatedTime = edited.metadata.updatedTime.addSecs(3600);
        QVERIFY(box.save(edited).ok());
        // Read again, because the merge and the writer must work from what the box holds after the
        // edit.
        local = box.values();
    } else if (change == QLatin1String("server edit")) {
        server[5] = copyOf(server[5], QStringLiteral("edited there"), 60);
    } else if (change == QLatin1String("server add")) {
        server.push_back(std::make_shared<HiveOrviItem>(titled(QStringLiteral("new there"), 0)));
    } else if (change == QLatin1String("reordered")) {
        std::swap(server[1], server[6]);
    } else if (change == QLatin1String("top keys")) {
        // The newer copy goes to the front, which moves the old one from index 3 to 4, where the
        // next line removes it.
        server.insert(server.begin(), copyOf(server[3], QStringLiteral("edited there"), 60));
        server.erase(server.begin() + 4);
        for (int i = 0; i < 20; ++i) {
            server.push_back(std::make_shared<HiveOrviItem>(titled(QStringLiteral("new %1").arg(i), 0)));
        }
    }

    const ItemMerge::Outcome outcome = ItemMerge::merge(server, local);
    // The spy starts after the set-up, so it counts the writer's changes and not those of putMany
    // or save.
    QSignalSpy changes(&box, &Box::changed);
    QVERIFY(ItemMergeWriter::write(box, local, outcome.items).ok());
    if (writes >= 0) {
        QCOMPARE(changes.count(), writes);
    }
    const std::vector<ItemPtr> stored = box.values();
    QCOMPARE(stored.size(), outcome.items.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        QVERIFY2(stored[i]->sameContent(*outcome.items[i]), qPrintable(QStringLiteral("position %1").arg(i)));
    }
}

void tst_ItemMerge::writerOnRandomInputs_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 700; seed < 716; ++seed) {
        QTest::addRow("seed %u", seed) << seed;
    }
}

// Servers that hold copies of the box's items, some changed, some missing, some new, partly reordered, with
// identifiers shared within a side as well.
void tst_ItemMerge::writerOnRandomInputs() {
    QFETCH(quint32, seed);
    std::mt19937 random(seed);
    auto pick = [&random](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    ScratchBox scratch;
    QVERIFY(scratch.box);
    Box& box = *scratch.box;
    // At least one item, which also keeps pick(count) below within its range.
    const int count = 1 + pick(60);
    for (int i = 0; i < count; ++i) {
        HiveOrviItem item = titled(QStringLiteral("l%1").arg(i), pick(5));
        // As many possible identifiers as items, drawn independently, so some are shared and some
        // go unused.
        item.identifier = QStringLiteral("id-%1").arg(pick(count));
        QVERIFY(box.add(item).ok());
    }
    const std::vector<ItemPtr> local = box.values();
    std::vector<ItemPtr> server;
    for (const ItemPtr& item : local) {
        // Of five fates, 0 and 1 copy the item unchanged, 2 edits it, 3 puts an unrelated new item
        // in its place, and 4 leaves the server without it.
        const int fate = pick(5);
        if (fate < 2) {
            server.push_back(copyOf(item));
        } else if (fate == 2) {
            // The shift runs from two minutes earlier to two later, so the edited copy may lose,
            // tie or win.
            server.push_back(copyOf(item, item->title + QStringLiteral(" edited"), pick(5) - 2));
        } else if (fate == 3) {
            server.push_back(std::make_shared<HiveOrviItem>(titled(QStringLiteral("new"), pick(5))));
        }
    }
    // Up to three swaps; the size condition keeps them off lists with nothing to reorder.
    for (int swaps = pick(4); swaps > 0 && server.size() > 1; --swaps) {
        std::swap(server[size_t(pick(int(server.size())))], server[size_t(pick(int(server.size())))]);
    }

    const ItemMerge::Outcome outcome = ItemMerge::merge(server, local);
    // Keys and values are read with no write in between, so position i in both means the same
    // stored item.
    const std::vector<BoxKey> keys = box.keys();
    auto planned = ItemMergeWriter::plan(keys, local, outcome.items);
    QVERIFY(planned.ok());
    // The same writes, as the whole box they make: what a large merge writes to a new file in their place.
    const auto whole = ItemMergeWriter::outcome(keys, local, planned.value());
    // The whole-box form was worked out above from the old keys and values; this call changes the
    // box, so it has to come after.
    QVERIFY(ItemMergeWriter::apply(box, planned.value()).ok());
    const auto holdsTheLine = [&outcome](const Box& held) {
        const std::vector<ItemPtr> stored = held.values();
        QCOMPARE(stored.size(), outcome.items.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            QVERIFY2(stored[i]->sameContent(*outcome.items[i]), qPrintable(QStringLiteral("position %1").arg(i)));
        }
    };
    holdsTheLine(box);
    // A failed check inside the lambda returns only from the lambda, so the test has to stop
    // itself here.
    if (QTest::currentTestFailed()) {
        return;
    }
    const std::vector<BoxKey> appliedKeys = box.keys();
    QCOMPARE(whole.size(), appliedKeys.size());
    // Both routes must agree on keys as well as contents, since the prepared file is to replace
    // the box that the single writes produced.
    for (size_t i = 0; i < whole.size(); ++i) {
        QVERIFY(whole[i].first == appliedKeys[i]);
        QVERIFY(whole[i].second->sameContent(*box.get(appliedKeys[i])));
    }

    auto prepared = Box::prepare(box.filePath(), scratch.store.types(), kScratchKey, whole);
    QVERIFY(prepared.ok());
    QVERIFY(box.install(std::move(prepared.value())).ok());
    // The box is closed before a second store opens the same folder.
    box.close();
    BoxStore reader;
    reader.init(scratch.dir.path());
    (void)reader.types().registerVaultRecords();
    // A separate store has to read the installed file, so the check doesn't rest on what the first
    // one holds in memory.
    auto reopened = reader.openBox(QStringLiteral("items"), kScratchKey, {}, false, BoxAccess::readOnly);
    QVERIFY(reopened.ok());
    QVERIFY(reopened.value()->keys() == appliedKeys);
    holdsTheLine(*reopened.value());
}

QTEST_GUILESS_MAIN(tst_ItemMerge)
#include "tst_item_merge.moc"
