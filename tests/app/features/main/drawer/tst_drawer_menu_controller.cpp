/*
 * Checks how the drawer's filters act on each other and how its counts, categories and tags follow
 * the stored items. Each case builds its own BrowserFixture and must find it ready before touching
 * the drawer, which is looked up afresh on every call. Favourites, protected and trash replace one
 * another, while category, tag and group are kept beside them under their own rules. Some cases
 * also read the main screen's item list, to see that a filter change reaches it.
 */
#include "BrowserFixture.h"
#include "common/VaultFilters.h"
#include "config/ConfigService.h"
#include "features/main/MainScreenController.h"
#include "features/main/drawer/DrawerMenuController.h"
#include "s3/ByteSize.h"

// The drawer's filters (which exclude each other, which combine), its per-group counts, categories and tags.
class TestDrawerMenuController : public QObject {
    Q_OBJECT

private slots:
    void exclusiveFilters_data();
    void exclusiveFilters();
    void categoryAndTagFilters();
    void groupKeepsOtherFilters();
    void countsExcludeTrash();
    void closedBoxCountsNothing();
    void resetClearsFiltersButKeepsGroup();
    void storageText();
};

namespace {

// Dereferences the lookup without a check, so a ready BrowserFixture must be alive whenever this
// is called.
DrawerMenuController& drawer() {
    return *DrawerMenuController::to();
}

// "F" favourites, "P" protected, "T" trash; lower case for a filter that is off.
QString flags() {
    return QString(drawer().favoritesFilter() ? "F" : "f") + (drawer().protectedFilter() ? "P" : "p") +
           (drawer().trashFilter() ? "T" : "t");
}

} // namespace

// The choices are applied from left to right. Trash and then favourites goes from "fpt" to "fpT"
// to "Fpt", and choosing the same filter twice returns to "fpt".
void TestDrawerMenuController::exclusiveFilters_data() {
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QString>("expected");

    QTest::addRow("favourites on") << QStringList{"favorites"} << "Fpt";
    QTest::addRow("favourites twice is off") << QStringList{"favorites", "favorites"} << "fpt";
    QTest::addRow("favourites ends trash") << QStringList{"trash", "favorites"} << "Fpt";
    QTest::addRow("protected ends favourites") << QStringList{"favorites", "protected"} << "fPt";
    QTest::addRow("trash ends protected") << QStringList{"protected", "trash"} << "fpT";
    QTest::addRow("all clears") << QStringList{"trash", "all"} << "fpt";
}

void TestDrawerMenuController::exclusiveFilters() {
    QFETCH(QStringList, choices);
    QFETCH(QString, expected);
    BrowserFixture vault;
    QVERIFY(vault.ready);
    // Sets a tag before any choice is made, so the check at the end shows that the choices removed
    // it and not that it was never there.
    drawer().filterByTag(QStringLiteral("t"));
    for (const QString& choice : choices) {
        if (choice == "favorites") {
            drawer().filterFavoriteItems();
        } else if (choice == "protected") {
            drawer().filterProtectedItems();
        } else if (choice == "trash") {
            drawer().filterTrashedItems();
        } else {
            // Any other word lands here, so a misspelt choice in a data row would act as "all".
            drawer().filterAllItems();
        }
    }
    QCOMPARE(flags(), expected);
    // Every one of these choices empties the tag filter.
    QVERIFY(drawer().tagFilter().isEmpty());
    // No category is chosen in this test, so filterAll depends on the three flags alone and is
    // true exactly for "fpt".
    QCOMPARE(drawer().filterAll(), expected == "fpt");
}

void TestDrawerMenuController::categoryAndTagFilters() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    drawer().filterFavoriteItems();
    drawer().filterByTag(QStringLiteral("work"));
    // Choosing a category drops the tag but leaves favourites on. The reverse does not hold: a tag
    // chosen below keeps the category, so the order of the two choices matters.
    drawer().filterByCategory(QStringLiteral("login"));
    QCOMPARE(drawer().categoryFilter(), QStringLiteral("login"));
    QVERIFY(drawer().favoritesFilter());
    QVERIFY(drawer().tagFilter().isEmpty());

    drawer().filterByTag(QStringLiteral("work"));
    QCOMPARE(drawer().tagFilter(), QStringLiteral("work"));
    QCOMPARE(drawer().categoryFilter(), QStringLiteral("login"));
    // The same tag a second time switches it off; the category further down behaves alike.
    drawer().filterByTag(QStringLiteral("work"));
    QVERIFY(drawer().tagFilter().isEmpty());

    drawer().filterByCategory(QStringLiteral("login"));
    // A category that is off reads "none", whereas a tag that is off is an empty text.
    QCOMPARE(drawer().categoryFilter(), QStringLiteral("none"));
    QVERIFY(drawer().favoritesFilter());
}

void TestDrawerMenuController::groupKeepsOtherFilters() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    drawer().filterProtectedItems();
    drawer().filterByCategory(QStringLiteral("note"));
    // Comes last on purpose of the check: the protected filter and the category set before it must
    // both survive the change of group.
    drawer().selectGroup(2);
    QCOMPARE(drawer().groupIndex(), 2);
    QVERIFY(drawer().protectedFilter());
    QCOMPARE(drawer().categoryFilter(), QStringLiteral("note"));
    const QVariantList tiles = drawer().groupTiles();
    QCOMPARE(tiles.size(), 4);
    // A tile's position in the list is its group index, so tile 2 is the one selected above.
    QCOMPARE(tiles[2].toMap().value("name").toString(), QStringLiteral("Family"));
    QVERIFY(tiles[2].toMap().value("selected").toBool());
    QVERIFY(!tiles[0].toMap().value("selected").toBool());
}

void TestDrawerMenuController::countsExcludeTrash() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    // The three booleans are favourite, protected and trashed, followed by the group index and the
    // tags.
    BrowserFixture::add("fav", "login", true, false, false, 0, {"work", ""});
    BrowserFixture::add("protected", "note", false, true, false, 0, {"home", "work"});
    BrowserFixture::add("trashed favourite", "server", true, true, true, 0, {"old"});
    BrowserFixture::add("other group", "email", true, true, false, 1, {"elsewhere"});

    // Group 0 holds three items, and the trashed one is left out of all counts but its own. It is
    // also favourite and protected, so counting it would give 3, 2 and 2 here. The item in group 1
    // counts nowhere.
    QCOMPARE(drawer().itemsCount(), 2);
    QCOMPARE(drawer().favoriteCount(), 1);
    QCOMPARE(drawer().protectedCount(), 1);
    QCOMPARE(drawer().trashedCount(), 1);
    // Trashed items still contribute their category and tags; an empty tag contributes nothing.
    QCOMPARE(drawer().categories(), (QStringList{"login", "note", "server"}));
    // Tags come in the order they are first met, and "work" is listed once although two items
    // carry it. "elsewhere" belongs to the other group and is absent.
    QCOMPARE(drawer().tags(), (QStringList{"work", "home", "old"}));

    // A category whose only item is trashed lists nothing until the trash filter is on.
    drawer().filterByCategory(QStringLiteral("server"));
    QCOMPARE(MainScreenController::to()->items()->count(), 0);
    // Switching to trash keeps the category, so the list now shows the trashed server item alone.
    drawer().filterTrashedItems();
    QCOMPARE(MainScreenController::to()->items()->count(), 1);
}

void TestDrawerMenuController::closedBoxCountsNothing() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    BrowserFixture::add("one", "login", false, false, false, 0, {"tag"});
    QCOMPARE(drawer().itemsCount(), 1);
    HiveManager::closeBoxes();
    // Runs a filter change on the closed box as well: the drawer must answer with zero and empty
    // lists instead of failing.
    drawer().filterAllItems();
    QCOMPARE(drawer().itemsCount(), 0);
    QVERIFY(drawer().categories().isEmpty());
    QVERIFY(drawer().tags().isEmpty());
}

void TestDrawerMenuController::resetClearsFiltersButKeepsGroup() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    drawer().selectGroup(3);
    drawer().filterTrashedItems();
    drawer().filterByCategory(QStringLiteral("note"));
    // The vault reset reaches the filters through the registry, not through the screens.
    VaultFilters* filters = ServiceRegistry::global().find<VaultFilters>();
    // The cast gives both sides the same pointer type and adjusts the address to the base class
    // part, which may differ from that of the whole object.
    QCOMPARE(filters, static_cast<VaultFilters*>(&drawer()));
    filters->clearFilters();
    QVERIFY(drawer().filterAll());
    // Trash and category are gone, but the chosen group is not a filter in this sense and stays at
    // 3.
    QCOMPARE(drawer().groupIndex(), 3);
}

void TestDrawerMenuController::storageText() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    // Read from the configuration, so the expected text follows the configured limit.
    const qint64 maximum = ServiceRegistry::global().find<ConfigService>()->app().settings.maxStorageSize;
    QCOMPARE(drawer().storageText(), QStringLiteral("0 B / ") + ByteSize::format(maximum, 0));
    // Both sizes are formatted without decimals, so no point may appear anywhere in the text.
    QVERIFY(!drawer().storageText().contains(QLatin1Char('.')));
}

QTEST_MAIN(TestDrawerMenuController)
#include "tst_drawer_menu_controller.moc"
