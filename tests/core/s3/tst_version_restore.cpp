/*
 * Checks how VersionRestore::plan merges a saved version of a box with the local items, by running
 * it on small item lists and comparing the plan with expected texts. Each row describes both sides
 * as short strings, which side() turns into items. The test then turns the planned items back into
 * strings, so one list comparison covers order, title, trash state and who stamped the item. Built
 * items share the same times and device, while change() supplies different ones, so the metadata
 * shows whether the plan touched an item.
 */
#include "archive/VersionRestore.h"

#include <QtTest>

namespace {

const QDateTime kCreated = QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC);
const QDateTime kEarlier = QDateTime(QDate(2025, 1, 2), QTime(10, 0), Qt::UTC);
// Must differ from kEarlier, because plan() tells a stamped item by this time alone. The 890
// milliseconds also catch a stamp cut to whole seconds.
const QDateTime kRestore = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);

// "A:title" is an item with identifier A; ":t" after the title puts it in the trash. Stored items carry a box key,
// as the box hands them out.
std::vector<ItemPtr> side(const QStringList& texts) {
    std::vector<ItemPtr> items;
    for (const QString& text : texts) {
        // Titles cannot hold a colon. "A:was trashed:t" splits into three parts, and the third
        // marks the trash by being there, whatever its text.
        const QStringList parts = text.split(QLatin1Char(':'));
        auto item = std::make_shared<HiveOrviItem>();
        item->identifier = parts[0];
        item->title = parts[1];
        item->trashed = parts.size() > 2;
        item->metadata.createdTime = kCreated;
        item->metadata.updatedTime = kEarlier;
        item->metadata.device.edit().id = QStringLiteral("the device that wrote it");
        // Keys count from 7 on each side, so the second item gets 8. They give the check in plan()
        // something to find if a key were carried over.
        item->key = BoxKey(quint32(items.size() + 7));
        items.push_back(std::move(item));
    }
    return items;
}

HiveMetadata change() {
    HiveMetadata metadata;
    metadata.device.edit().id = QStringLiteral("the device restoring");
    metadata.app.edit().version = QStringLiteral("9.9.9");
    metadata.createdTime = kRestore.addDays(-1); // never taken: an item keeps its own
    metadata.updatedTime = kRestore;
    return metadata;
}

} // namespace

class tst_VersionRestore : public QObject {
    Q_OBJECT

private slots:
    void plan_data();
    void plan();
};

void tst_VersionRestore::plan_data() {
    QTest::addColumn<QStringList>("version");
    QTest::addColumn<QStringList>("local");
    // "A:title:-" or "A:title:t" (in the trash), then ":new" when stamped by the restore or ":old" when left alone.
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("restored");
    QTest::addColumn<int>("trashed");

    QTest::addRow("an edit is undone, an item added since goes to the trash")
        << QStringList{"A:before edit"} << QStringList{"A:after edit", "B:added"}
        << QStringList{"A:before edit:-:new", "B:added:t:new"} << 1 << 1;
    QTest::addRow("an item deleted since comes back") << QStringList{"A:a", "C:deleted since"} << QStringList{"A:a"}
                                                      << QStringList{"A:a:-:new", "C:deleted since:-:new"} << 2 << 0;
    // Trash state alone differs here, and both items count as restored. A ends up in the trash yet
    // trashed stays 0, since that count covers local items the version lacks.
    QTest::addRow("the version's trash state comes back with it")
        << QStringList{"A:was trashed:t", "B:was kept"} << QStringList{"A:was trashed", "B:was kept:t"}
        << QStringList{"A:was trashed:t:new", "B:was kept:-:new"} << 2 << 0;
    QTest::addRow("an item already in the trash is left alone")
        << QStringList{"A:a"} << QStringList{"A:a", "B:binned:t"} << QStringList{"A:a:-:new", "B:binned:t:old"} << 1
        << 0;
    // C and A come from the version and keep its order, though A also exists locally. B and D are
    // only local, so they follow in local order and are trashed, giving 2 and 2.
    QTest::addRow("version's box order, then the local order")
        << QStringList{"C:c", "A:a"} << QStringList{"B:b", "A:a", "D:d"}
        << QStringList{"C:c:-:new", "A:a:-:new", "B:b:t:new", "D:d:t:new"} << 2 << 2;
    QTest::addRow("an empty version trashes everything and deletes nothing")
        << QStringList{} << QStringList{"A:a", "B:b"} << QStringList{"A:a:t:new", "B:b:t:new"} << 0 << 2;
}

void tst_VersionRestore::plan() {
    QFETCH(QStringList, version);
    QFETCH(QStringList, local);
    QFETCH(QStringList, expected);
    QFETCH(int, restored);
    QFETCH(int, trashed);
    const HiveMetadata stamp = change();

    const VersionRestore::Plan plan = VersionRestore::plan(side(version), side(local), stamp);
    QStringList got;
    for (const HiveOrviItem& item : plan.items) {
        QVERIFY(!item.key); // the box gives the keys
        QCOMPARE(item.metadata.createdTime, kCreated);
        const bool stamped = item.metadata.updatedTime == kRestore;
        if (stamped) {
            QCOMPARE(item.metadata.device, stamp.device);
            QCOMPARE(item.metadata.app, stamp.app);
        } else {
            // An item left alone must keep its whole origin, time and device, not just miss the
            // new time.
            QCOMPARE(item.metadata.updatedTime, kEarlier);
            QCOMPARE(item.metadata.device->id, QStringLiteral("the device that wrote it"));
        }
        got << QStringList{item.identifier, item.title, item.trashed ? QStringLiteral("t") : QStringLiteral("-"),
                           stamped ? QStringLiteral("new") : QStringLiteral("old")}
                   .join(QLatin1Char(':'));
    }
    QCOMPARE(got, expected);
    QCOMPARE(plan.restored, restored);
    QCOMPARE(plan.trashed, trashed);
}

QTEST_GUILESS_MAIN(tst_VersionRestore)
#include "tst_version_restore.moc"
