#include "AppStartup.h"
#include "QuickItems.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "features/main/MainScreenController.h"
#include "features/main/drawer/DrawerMenuController.h"
#include "keys/WalletService.h"
#include "settings/PersistenceService.h"
#include "shell/AuthenticationMiddleware.h"
#include "shell/Router.h"
#include "shell/VaultLock.h"
#include "shell/VaultView.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// The QML module is linked in statically, so its plugin has to be named here; without the import
// the engine could not find the module's types at run time.
Q_IMPORT_QML_PLUGIN(OrviPlugin)

// The vault browser's screen in the real root view: the list over a large vault, the placeholder, the sync button,
// search and the layouts on both sides of the 800-pixel breakpoint. With ORVI_SCREENSHOT_DIR set, each state is
// saved as a picture.
class TestMainScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wideLayoutListsItems();
    void tileRipplesOnlyWhileTouched();
    void searchPageOpensAndCloses();
    void trashFilterHidesAddButtons();
    void drawerClosesUpAroundEmptySections();
    void keyboardReachesTilesAndTheirActions();
    void narrowLayoutSlidesDrawer();
    void largeVaultKeepsFewDelegates();
    void openingTheVaultNeverShowsItEmpty();

private:
    QQuickItem* find(const QString& objectName) const;
    bool waitFor(const QString& objectName) const;
    void click(const QString& objectName);
    void resize(int width, int height);
    void shot(const QString& name) const;

    // QTemporaryDir deletes the directory when the test object goes, which is after
    // cleanupTestCase has shut the services down.
    QTemporaryDir m_dir;
    // Made in initTestCase rather than with the test object, since data directory, style and
    // services have to be in place before any QML is loaded.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Not owned; used only while m_engine exists.
    QQuickWindow* m_window = nullptr;
};

namespace {

// A wait ends as soon as its condition holds, so this generous limit costs time only when
// something fails to turn up.
constexpr int kTimeoutMs = 10000;

// Stores one item whose update time lies daysAgo whole days and two minutes back: 1 gives 86400 +
// 120 = 86520 seconds before now. Even 0 is therefore in the past, and different day counts give a
// fixed order when sorting by date modified. The boxes must be open.
void addItem(const QString& title, const QString& category, bool favorite, bool isProtected, bool trashed,
             QStringList tags, int daysAgo) {
    HiveOrviItem item = HiveOrviItem::create(category, title, {});
    item.favorite = favorite;
    item.isProtected = isProtected;
    item.trashed = trashed;
    item.tags = tags;
    item.metadata.updatedTime = QDateTime::currentDateTimeUtc().addSecs(-daysAgo * 86400 - 120);
    QVERIFY(HiveManager::items()->add(std::move(item)).ok());
}

} // namespace

void TestMainScreen::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Must come before initServices, so that the services start on the temporary directory.
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    // Qt Quick Controls settles its style when QML using the controls is first loaded, so this
    // can't move below loadRootView.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(AppStartup::initServices().ok());
    const WalletService* wallets = ServiceRegistry::global().find<WalletService>();
    // 64 hex digits are the 32 bytes of a private key. The wallet made from them is written to
    // storage and also put in Globals::wallet, so the run starts in the unlocked state.
    auto wallet = wallets->privateKeyHexToWallet(QString(64, QLatin1Char('1')), QStringLiteral("Passw0rd!"));
    QVERIFY(wallet.ok());
    QVERIFY(wallets->writeWallet(*wallet.value()).ok());
    Globals::wallet = wallet.value();
    QVERIFY(HiveManager::openBoxes().ok());
    // One of the six items is trashed, so the unfiltered list shows five. Two are favourites
    // (GitHub, Ledger wallet) and two are protected (My bank, Ledger wallet); the row counts in
    // the tests come from this table.
    addItem("GitHub", "login", true, false, false, {"work", "dev"}, 0);
    addItem("My bank", "bankAccount", false, true, false, {"finance"}, 1);
    addItem("Shopping list", "note", false, false, false, {}, 2);
    addItem("Ledger wallet", "cryptoWallet", true, true, false, {}, 5);
    addItem("Old router password", "password", false, false, true, {}, 3);
    addItem("Home server", "server", false, false, false, {"dev", ""}, 40);
    PersistenceService* settings = ServiceRegistry::global().find<PersistenceService>();
    QVERIFY(settings->syncConfirmed.set(true).ok());
    QVERIFY(settings->sync.set(true).ok());
    // Set after the items are added, because a put into a watched box raises this count and would
    // move it away from 3.
    QVERIFY(settings->vaultChangesCount.set(3).ok());
    AuthenticationMiddleware::ignoreSync = true;

    m_engine = std::make_unique<QQmlApplicationEngine>();
    auto window = AppStartup::loadRootView(*m_engine);
    // The message expression may be evaluated even when the check passes, so error() is asked for
    // only on a failed result.
    QVERIFY2(window.ok(), qPrintable(window.ok() ? QString() : window.error()));
    m_window = window.value();
    resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Key events and active focus need an active window; the shortcut and Tab tests depend on
    // this.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    Router::instance().offAllNamed(QStringLiteral("/"));
    QVERIFY(waitFor(QStringLiteral("mainScreen")));
}

void TestMainScreen::cleanupTestCase() {
    // The engine goes first, so that no QML is left bound to services that shutdown takes away.
    m_engine.reset();
    AppStartup::shutdown();
}

// Null stands for "not to be seen": the tests use it both to wait for a control and to prove that
// one is gone.
QQuickItem* TestMainScreen::find(const QString& objectName) const {
    return findVisible(m_window->contentItem(), objectName);
}

// Returns false on a timeout instead of failing, so that the caller's QVERIFY reports the line of
// the test that waited.
bool TestMainScreen::waitFor(const QString& objectName) const {
    return QTest::qWaitFor([&] { return find(objectName) != nullptr; }, kTimeoutMs);
}

void TestMainScreen::click(const QString& objectName) {
    QQuickItem* item = find(objectName);
    QVERIFY2(item, qPrintable(objectName));
    // The click is sent to a point in the window. An item still sliding into place could have left
    // that point by the time the event is handled.
    QVERIFY2(waitStill(m_window, item, kTimeoutMs), qPrintable(objectName + " never comes to rest"));
    clickCentre(m_window, item);
}

void TestMainScreen::resize(int width, int height) {
    // The minimum is lowered first so that it can't hold the window above the requested size: 700
    // x 900 and 1280 x 800 both give a minimum of 400 x 600.
    m_window->setMinimumSize(QSize(std::min(width, 400), std::min(height, 600)));
    m_window->resize(width, height);
    QTRY_COMPARE(m_window->width(), width);
    // The first call comes from initTestCase before it routes to the main screen, so there may be
    // no screen to wait for. Otherwise the screen must take the new width and come to rest before
    // a test looks at its layout.
    if (QQuickItem* screen = find(QStringLiteral("mainScreen"))) {
        QTRY_COMPARE(screen->width(), qreal(width));
        QVERIFY(waitStill(m_window, screen, kTimeoutMs));
    }
}

void TestMainScreen::shot(const QString& name) const {
    const QString dir = qEnvironmentVariable("ORVI_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    // Gives running animations time to end before the picture is taken. The early return above
    // spares ordinary runs this wait.
    QTest::qWait(400);
    QDir().mkpath(dir);
    QVERIFY(m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// A large vault's list is built on a worker after its screen is made; meanwhile the screen says the list is on its way,
// and never, not for one frame, that the vault is empty.
void TestMainScreen::openingTheVaultNeverShowsItEmpty() {
    // The controller is registered under its VaultView interface; the cast gets back to the list
    // and status that only the concrete class offers.
    auto* main = dynamic_cast<MainScreenController*>(ServiceRegistry::global().find<VaultView>());
    QVERIFY(main);
    const int listed = main->items()->count();
    QVERIFY(listed > 0);
    emit VaultLock::instance().locked(); // what a lock does to the list
    QCOMPARE(main->items()->count(), 0);
    QList<ScreenController::Status> shown;
    // Connected after the lock signal, so that a status set while the list was being emptied is
    // not recorded as one shown during opening.
    const auto recording = connect(main, &ScreenController::statusChanged, this, [&] { shown << main->status(); });

    Router::instance().offAllNamed(QStringLiteral("/"));
    // Checked without running the event loop in between: Loading has to be set by the time the
    // route call returns, or a first frame could show something else.
    QCOMPARE(main->status(), ScreenController::Status::Loading);
    QTRY_COMPARE(main->status(), ScreenController::Status::Success);
    disconnect(recording);
    QVERIFY(!shown.contains(ScreenController::Status::Empty));
    QCOMPARE(main->items()->count(), listed);
}

void TestMainScreen::wideLayoutListsItems() {
    QVERIFY(waitFor(QStringLiteral("itemList")));
    QQuickItem* list = find(QStringLiteral("itemList"));
    QCOMPARE(list->property("count").toInt(), 5);
    QVERIFY(find(QStringLiteral("permanentDrawer")));
    // At 1280 pixels, above the breakpoint, the drawer stands permanently and needs no button to
    // open it; narrowLayoutSlidesDrawer checks the reverse.
    QVERIFY(!find(QStringLiteral("drawerButton")));
    QVERIFY(find(QStringLiteral("syncButton")));
    QVERIFY(find(QStringLiteral("syncBadge")));
    QVERIFY(find(QStringLiteral("addButton")));
    shot(QStringLiteral("wide_main"));

    click(QStringLiteral("sortButton"));
    QVERIFY(waitFor(QStringLiteral("menuEntry_0")));
    QVERIFY(waitStill(m_window, find(QStringLiteral("menuEntry_0")), kTimeoutMs));
    shot(QStringLiteral("wide_sort_menu"));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!find(QStringLiteral("menuEntry_0")));

    // The tile's menu, then its Details entry: the item's JSON form in the JSON viewer, a dialog on wide windows.
    click(QStringLiteral("tileMenuButton"));
    // Entries are numbered from 0, so menuEntry_2 is the third one, after the favourite and trash
    // entries.
    QVERIFY(waitFor(QStringLiteral("menuEntry_2")));
    shot(QStringLiteral("wide_item_menu"));
    click(QStringLiteral("menuEntry_2"));
    QVERIFY(waitFor(QStringLiteral("jsonNode_title")));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/json_viewer"));
    // GitHub has the newest update time of the listed items, so its tile comes first and the first
    // menu button found is expected to be its own.
    QCOMPARE(find(QStringLiteral("jsonNode_title"))->property("value").toString(), QStringLiteral("GitHub"));
    shot(QStringLiteral("wide_details"));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!find(QStringLiteral("jsonNode_title")));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/"));
}

void TestMainScreen::searchPageOpensAndCloses() {
    QTest::keyClick(m_window, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(waitFor(QStringLiteral("searchPage")));
    QVERIFY(find(QStringLiteral("searchHint")));
    for (const char key : QByteArrayLiteral("BANK")) {
        // Typed in upper case on purpose: "BANK" must still find "My bank".
        QTest::keyClick(m_window, key, Qt::ShiftModifier);
    }
    QTRY_VERIFY(find(QStringLiteral("searchResults")));
    QTRY_COMPARE(find(QStringLiteral("searchResults"))->property("count").toInt(), 1);
    shot(QStringLiteral("wide_search"));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!find(QStringLiteral("searchPage")));
    // Closing the page must also drop the controller's search delegate, or later reloads would go
    // on searching for a page nobody sees.
    QVERIFY(!MainScreenController::to()->searchDelegate());
}

void TestMainScreen::trashFilterHidesAddButtons() {
    click(QStringLiteral("filterTrashEntry"));
    QTRY_COMPARE(find(QStringLiteral("itemList"))->property("count").toInt(), 1);
    QVERIFY(!find(QStringLiteral("addButton")));
    shot(QStringLiteral("wide_trash"));
    click(QStringLiteral("filterProtectedEntry"));
    QTRY_COMPARE(find(QStringLiteral("itemList"))->property("count").toInt(), 2);
    // The favourites entry is a toggle: the first click replaces the protected filter, the second
    // clears it, which brings back the five rows the next tests expect.
    click(QStringLiteral("filterFavoritesEntry"));
    click(QStringLiteral("filterFavoritesEntry"));
    QTRY_COMPARE(find(QStringLiteral("itemList"))->property("count").toInt(), 5);
}

void TestMainScreen::drawerClosesUpAroundEmptySections() {
    DrawerMenuController* drawer = DrawerMenuController::to();
    drawer->setProperty("categoriesExpanded", true);
    drawer->setProperty("tagsExpanded", true);
    QVERIFY(waitFor(QStringLiteral("categoryEntry_login")));
    QQuickItem* categories = find(QStringLiteral("section_CATEGORIES"));
    QQuickItem* tags = find(QStringLiteral("section_TAGS"));
    QVERIFY(categories && tags);
    // The free height between the two sections: the top of TAGS in the coordinates of CATEGORIES,
    // less the height of CATEGORIES. A header 40 high with the next one starting at 48 gives 8,
    // which passes the limit of 10 below.
    const auto gap = [&] { return tags->mapToItem(categories, QPointF(0, 0)).y() - categories->height(); };
    QTRY_VERIFY(gap() > 100); // the categories of the items are listed between the two headers

    // The second vault group holds nothing: no categories, no tags, and no empty space where they were.
    drawer->selectGroup(1);
    QTRY_VERIFY(!find(QStringLiteral("categoryEntry_login")));
    QTRY_VERIFY2(gap() < 10, qPrintable(QString::number(gap()))); // only the spacing between sections
    // Back to the first group with both sections collapsed, as the next test counts the five rows
    // of that group.
    drawer->selectGroup(0);
    QTRY_VERIFY(gap() > 100);
    drawer->setProperty("categoriesExpanded", false);
    drawer->setProperty("tagsExpanded", false);
}

void TestMainScreen::keyboardReachesTilesAndTheirActions() {
    QQuickItem* list = find(QStringLiteral("itemList"));
    QTRY_COMPARE(list->property("count").toInt(), 5);
    // itemAtIndex returns null for a row that has no delegate at the moment, so this works only
    // for rows on or near the screen.
    const auto tileAt = [&](int row) {
        QQuickItem* tile = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, row));
        return tile;
    };
    // Focus may sit on a control inside a tile, so the search climbs from the focused item through
    // its parents to the tile. -1 means that the focus is outside the list.
    const auto focusedRow = [&]() -> int {
        for (QQuickItem* item = m_window->activeFocusItem(); item; item = item->parentItem()) {
            if (item->objectName().startsWith(QStringLiteral("itemTile_"))) {
                return item->property("index").toInt();
            }
        }
        return -1;
    };
    // Tab walks the window's controls until it lands on a tile.
    for (int i = 0; i < 60 && focusedRow() < 0; ++i) {
        // At most 60 presses, so the walk ends even if the focus goes round without meeting a
        // tile.
        QTest::keyClick(m_window, Qt::Key_Tab);
    }
    QVERIFY2(focusedRow() >= 0, "Tab never reached a tile");
    // Up and Down move between the tiles, not out of the list.
    tileAt(0)->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window, Qt::Key_Down);
    QTRY_COMPARE(focusedRow(), 1);
    // From row 1 down to 2 and up again to 1. The two further Ups go to 0 and then have nowhere to
    // go: the focus must stay on row 0.
    QTest::keyClick(m_window, Qt::Key_Down);
    QTest::keyClick(m_window, Qt::Key_Up);
    QTRY_COMPARE(focusedRow(), 1);
    QTest::keyClick(m_window, Qt::Key_Up);
    QTest::keyClick(m_window, Qt::Key_Up);
    QTRY_COMPARE(focusedRow(), 0);
    // The menu key and Shift+F10 offer the focused tile's actions.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}}) {
        QTest::keyClick(m_window, key, modifiers);
        QVERIFY2(waitFor(QStringLiteral("menuEntry_0")), qPrintable(QKeySequence(key | modifiers).toString()));
        // The menu has to be gone before the next key is tried, or the entry found then could be
        // left over from this one.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("menuEntry_0")));
    }
}

// A tile answers a press with Material's ripple, and holds none while nobody touches it: drawn in software, every idle
// ripple cost a list-wide square per tile in each frame that showed new tiles.
void TestMainScreen::tileRipplesOnlyWhileTouched() {
    QQuickItem* list = find(QStringLiteral("itemList"));
    QTRY_VERIFY(list->property("count").toInt() > 2);
    // The tiles' own ripples: those of their backgrounds (the menu buttons on them have ripples of their own).
    const auto ripples = [&] {
        int found = 0;
        for (QQuickItem* row : itemsUnder(list)) {
            if (!row->objectName().startsWith(QStringLiteral("itemTile_"))) {
                continue;
            }
            for (const QQuickItem* item : itemsUnder(row->property("background").value<QQuickItem*>())) {
                found += QByteArray(item->metaObject()->className()).contains("Ripple") ? 1 : 0;
            }
        }
        return found;
    };
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QQuickItem* tile = nullptr;
    QTRY_VERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, 2)) && tile);
    QVERIFY(waitStill(m_window, tile, kTimeoutMs));
    // Nobody near the tiles: the pointer over the drawer, and the focus not shown on any (the list holds it).
    list->forceActiveFocus();
    QTest::mouseMove(m_window, QPoint(100, 400));
    QTRY_COMPARE(ripples(), 0);

    const QPoint centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
    QTest::mouseMove(m_window, centre);
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, centre);
    QTRY_COMPARE(ripples(), 1);
    QVERIFY(tile->property("pressed").toBool());
    // The press given up (as when a flick takes it over), so it opens nothing; the ripple fades, then goes.
    tile->ungrabMouse();
    QTest::mouseMove(m_window, QPoint(100, 400));
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 400));
    QVERIFY(!tile->property("pressed").toBool());
    QTRY_COMPARE(ripples(), 0);
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/"));
    list->forceActiveFocus();
}

void TestMainScreen::narrowLayoutSlidesDrawer() {
    resize(700, 900);
    QTRY_VERIFY(find(QStringLiteral("drawerButton")));
    QVERIFY(!find(QStringLiteral("permanentDrawer")));
    shot(QStringLiteral("narrow_main"));
    click(QStringLiteral("tileMenuButton"));
    // Below the breakpoint the same tile button opens a sheet instead of the menu.
    QVERIFY(waitFor(QStringLiteral("contextMenuSheetList")));
    QVERIFY(waitStill(m_window, find(QStringLiteral("contextMenuSheetList")), kTimeoutMs));
    shot(QStringLiteral("narrow_item_sheet"));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!find(QStringLiteral("contextMenuSheetList")));
    click(QStringLiteral("drawerButton"));
    QTRY_VERIFY(find(QStringLiteral("drawerMenu")));
    QVERIFY(waitStill(m_window, find(QStringLiteral("drawerMenu")), kTimeoutMs));
    shot(QStringLiteral("narrow_drawer"));
    // A filter choice on a narrow window closes the drawer.
    click(QStringLiteral("filterFavoritesEntry"));
    QTRY_VERIFY(!find(QStringLiteral("drawerMenu")));
    QTRY_COMPARE(find(QStringLiteral("itemList"))->property("count").toInt(), 2);
    // Takes the favourites filter off again; largeVaultKeepsFewDelegates counts on an unfiltered
    // list.
    DrawerMenuController::to()->filterAllItems();
    resize(1280, 800);
}

void TestMainScreen::largeVaultKeepsFewDelegates() {
    std::vector<std::pair<BoxKey, HiveOrviItem>> many;
    for (int i = 0; i < 10000; ++i) {
        HiveOrviItem item = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Item %1").arg(i), {});
        // Keys run from 1000 to 10999. The total of 10005 expected below holds only if none of
        // them replaces an item already listed.
        many.emplace_back(BoxKey(quint32(1000 + i)), std::move(item));
    }
    // Written unwatched, as a sync merge writes: one reload for the lot rather than one per item.
    HiveManager::unwatchBoxes();
    QVERIFY(HiveManager::items()->putMany(std::move(many)).ok());
    HiveManager::watchBoxes();
    // The puts were not watched, so nothing has asked for a reload yet.
    MainScreenController::to()->load();
    QQuickItem* list = find(QStringLiteral("itemList"));
    QTRY_COMPARE(list->property("count").toInt(), 10005);
    // Only the rows on screen (and a small cache) exist as items.
    QQuickItem* content = qvariant_cast<QQuickItem*>(list->property("contentItem"));
    QVERIFY(content->childItems().size() < 60);
    // Mode 0 is ListView.Beginning, which puts row 9000 at the top of the view.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 9000), Q_ARG(int, 0));
    // Row 9000 has a delegate only once the view has moved there, so a non-null item proves the
    // jump. The child count is then checked again to show that the delegates left behind were not
    // kept.
    QTRY_VERIFY([&] {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 9000));
        return row != nullptr;
    }());
    QVERIFY(content->childItems().size() < 60);
    shot(QStringLiteral("wide_large_vault"));
}

// The Q_OBJECT class is defined in this source file, so moc's output has to be included after it.
QTEST_MAIN(TestMainScreen)
#include "tst_main_screen.moc"
