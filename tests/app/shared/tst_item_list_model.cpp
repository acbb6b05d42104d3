#include "records/HiveOrviItem.h"
#include "shared/ItemListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

// How an item list's rows reach the views: an empty view gets a few rows at once and more in steps, each a turn
// later (after the window's next frame; with no window, as here, on the next turn), a view that shows rows gets every
// change at once, and a step left over from a replaced list never brings its rows back. A model tester checks every
// signal against the rows the model reports.
class TestItemListModel : public QObject {
    Q_OBJECT

private slots:
    void emptyViewGetsTheFirstRowsThenTheRest_data();
    void emptyViewGetsTheFirstRowsThenTheRest();
    void shownRowsChangeAtOnce_data();
    void shownRowsChangeAtOnce();
    void replacedListLeavesNoStepBehind_data();
    void replacedListLeavesNoStepBehind();
};

namespace {

constexpr int kFirst = ItemListModel::kStepRows;
constexpr int kStepsUpTo = ItemListModel::kStepsUpTo;

std::vector<ItemPtr> itemsNamed(const QString& prefix, int count) {
    std::vector<ItemPtr> items;
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<HiveOrviItem>();
        item->title = prefix + QString::number(i);
        items.push_back(std::move(item));
    }
    return items;
}

QStringList shownTitles(const ItemListModel& model) {
    QStringList titles;
    for (int row = 0; row < model.rowCount(); ++row) {
        titles << model.index(row).data(ItemListModel::TitleRole).toString();
    }
    return titles;
}

QStringList titlesNamed(const QString& prefix, int count) {
    QStringList titles;
    for (int i = 0; i < count; ++i) {
        titles << prefix + QString::number(i);
    }
    return titles;
}

// Lets every queued step run: one a turn.
void settle() {
    for (int turn = 0; turn < 3 * kStepsUpTo; ++turn) {
        QCoreApplication::processEvents();
    }
}

} // namespace

void TestItemListModel::emptyViewGetsTheFirstRowsThenTheRest_data() {
    QTest::addColumn<bool>("refill");
    QTest::addColumn<int>("rows");
    // The steps that come after the first rows.
    QTest::addColumn<int>("steps");
    const int stepped = kStepsUpTo / kFirst - 1;
    for (const bool refill : {false, true}) {
        const char* how = refill ? "refill" : "set";
        QTest::addRow("%s, one row", how) << refill << 1 << 0;
        QTest::addRow("%s, the first rows exactly", how) << refill << kFirst << 0;
        QTest::addRow("%s, one more", how) << refill << kFirst + 1 << 1;
        QTest::addRow("%s, a screenful exactly", how) << refill << kStepsUpTo << stepped;
        QTest::addRow("%s, a vault", how) << refill << 1000 << stepped + 1;
    }
}

void TestItemListModel::emptyViewGetsTheFirstRowsThenTheRest() {
    QFETCH(bool, refill);
    QFETCH(int, rows);
    QFETCH(int, steps);
    ItemListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy counts(&model, &ItemListModel::countChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    refill ? model.refill(itemsNamed("a", rows)) : model.setItems(itemsNamed("a", rows));
    // Every row is the model's at once; the views see the first ones.
    QCOMPARE(model.count(), rows);
    QCOMPARE(counts.count(), 1);
    QCOMPARE(shownTitles(model), titlesNamed("a", std::min(rows, kFirst)));
    QCOMPARE(inserted.count(), 0);

    settle();
    QCOMPARE(shownTitles(model), titlesNamed("a", rows));
    QCOMPARE(counts.count(), 1);
    // A few more rows a step while they are still within a screenful, then the rest in one.
    QCOMPARE(inserted.count(), steps);
    int shown = kFirst;
    for (const QList<QVariant>& step : inserted) {
        const int first = step.at(1).toInt();
        const int last = step.at(2).toInt();
        QCOMPARE(first, shown);
        QCOMPARE(last, shown < kStepsUpTo ? std::min(rows, shown + kFirst) - 1 : rows - 1);
        shown = last + 1;
    }
}

void TestItemListModel::shownRowsChangeAtOnce_data() {
    QTest::addColumn<bool>("refill");
    QTest::addColumn<int>("rows");
    for (const bool refill : {false, true}) {
        const char* how = refill ? "refill" : "set";
        QTest::addRow("%s, fewer", how) << refill << 2;
        QTest::addRow("%s, as many", how) << refill << 3;
        QTest::addRow("%s, a vault", how) << refill << 1000;
    }
}

// A list the user already sees (a search narrowed, a new sort order, an edit) never shows part of the new one.
void TestItemListModel::shownRowsChangeAtOnce() {
    QFETCH(bool, refill);
    QFETCH(int, rows);
    ItemListModel model;
    model.setItems(itemsNamed("a", 3));
    QCOMPARE(model.rowCount(), 3);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    refill ? model.refill(itemsNamed("b", rows)) : model.setItems(itemsNamed("b", rows));
    QCOMPARE(shownTitles(model), titlesNamed("b", rows));
    settle();
    QCOMPARE(shownTitles(model), titlesNamed("b", rows));
}

void TestItemListModel::replacedListLeavesNoStepBehind_data() {
    QTest::addColumn<bool>("refill");
    QTest::addColumn<int>("rows");
    // Emptied: the lock drops the rows, and no row of the unlocked vault may come back after it.
    QTest::addRow("emptied") << false << 0;
    QTest::addRow("set, a small list") << false << 2;
    QTest::addRow("set, another vault") << false << 300;
    QTest::addRow("refill, fewer than shown") << true << 2;
    QTest::addRow("refill, more than shown") << true << kFirst + 3;
    QTest::addRow("refill, another vault") << true << 300;
}

void TestItemListModel::replacedListLeavesNoStepBehind() {
    QFETCH(bool, refill);
    QFETCH(int, rows);
    ItemListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setItems(itemsNamed("a", 1000));
    QCOMPARE(model.rowCount(), kFirst);

    refill ? model.refill(itemsNamed("b", rows)) : model.setItems(itemsNamed("b", rows));
    settle();
    QCOMPARE(model.count(), rows);
    QCOMPARE(shownTitles(model), titlesNamed("b", rows));
}

QTEST_MAIN(TestItemListModel)
#include "tst_item_list_model.moc"
