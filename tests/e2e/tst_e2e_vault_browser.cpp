/*
 * Drives the running application through its window, from adding items to reopening a note after
 * the inactivity lock, and checks each result both on screen and in the stored item box. One vault
 * and one application serve the whole run, so items added by an early case are the data of the
 * later ones, and the order of the cases matters. Small helpers find items in the scene by object
 * name, scroll them into view, wait until they rest and then click; the cases combine these
 * helpers and read the list through its model. Before each case the window is brought back to the
 * unfiltered list of the first vault group. Most checks poll with a timeout, because the list
 * reloads and the dialogs animate after an action has returned.
 */
#include "E2eHarness.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "features/item/ItemScreenController.h"
#include "features/item/fields/FormField.h"
#include "features/main/MainScreenController.h"
#include "features/main/drawer/DrawerMenuController.h"
#include "settings/PersistenceService.h"
#include "shared/ItemListModel.h"
#include "shared/MenuEntry.h"
#include "shell/InactivityLock.h"

#include <QAbstractItemModel>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>

// A statically linked QML plugin has to be named in the executable, or the linker has no reason to
// keep it and its QML module cannot be imported.
Q_IMPORT_QML_PLUGIN(OrviPlugin)

// The vault browser as a user meets it: adding an item of every category from the add menu, editing, the tile's
// actions with the drawer's counts, protected items, the drawer's filters, search, the form's validators, and a
// formatted note that survives the inactivity lock. Runs at the window size of ORVI_SCREENSHOT_SIZE (default
// 1200x800: popup menus, the drawer beside the list; 700x900: bottom sheets, the sliding drawer).
class TestE2eVaultBrowser : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first case, and init before each case and before each data
    // row.
    void initTestCase();
    void init();
    void cleanupTestCase();
    // This case must stay ahead of the others: they look up Ann Identity, Home Wifi, Web Server,
    // Gym Membership and more by the titles added here.
    void addOneItemOfEveryCategory();
    void editedItemMovesToTheTop();
    void changesKeepTheListWhereItIs();
    void menuActsOnTheItemItWasOpenedFor();
    void tileActionsMoveTheDrawerCounts();
    // A tile shows its item's own icon while it loads and once loaded, and a crossed box when it cannot be loaded.
    void tileShowsTheItemsIconOrWhyNot();
    void protectedItemOpensOnlyAfterThePassword();
    void drawerFiltersTheList();
    void searchFindsTitlesAcrossGroupsAndTrash();
    void validatorsRefuseBadInput_data();
    void validatorsRefuseBadInput();
    void formattedNoteSurvivesTheLock();

private:
    // The four numbers of the drawer in one value, so that a case compares them all at once. The
    // drawer reader puts -1 where it finds no number, which no expected count equals.
    struct Counts {
        int all = 0;
        int favorites = 0;
        int isProtected = 0;
        int trash = 0;
        bool operator==(const Counts&) const = default;
        // QCOMPARE finds this overload through the argument's type and prints its text on a
        // mismatch. Qt Test frees the returned text with delete[], hence qstrdup and not a pointer
        // into the temporary byte array.
        friend char* toString(const Counts& c) {
            return qstrdup(QStringLiteral("all %1, favorites %2, protected %3, trash %4")
                               .arg(c.all)
                               .arg(c.favorites)
                               .arg(c.isProtected)
                               .arg(c.trash)
                               .toUtf8()
                               .constData());
        }
    };

    void unlock();
    // Read from the window on each call, not stored. The default width of 1200 gives true and 700
    // gives false, which decides whether the drawer has to be slid in and out around a click.
    bool wide() const { return m_app.window()->width() >= 800; }
    QString shotName(const QString& name) const;

    // Menus: a popup's entries are "menuEntry_<n>", a bottom sheet's "sheetEntry_<n>"; an entry is chosen by its
    // title (or its key) and scrolled into view first, as a user would.
    QQuickItem* menuEntry(const QString& text) const;
    void chooseEntry(const QString& text);
    void waitMenusGone();

    // The item screen (a dialog on wide windows, a page on narrow ones).
    void clickInScreen(const QString& objectName);
    void reveal(const QString& objectName);
    void typeField(const QString& objectName, const QString& text);
    void openNewItem(const QString& category, bool withShortcut = false);
    void saveItem();
    void backOutOfItem();

    // The list of the main screen ("itemList") or of the search page ("searchResults").
    QAbstractItemModel* listModel(const QString& listName) const;
    void tilesShowTheirRows(const QString& listName);
    int rowOf(const QString& listName, const QString& title) const;
    QQuickItem* tile(const QString& listName, const QString& title);
    QStringList titles(const QString& listName) const;
    void tileAction(const QString& listName, const QString& title, const QString& action);

    // The drawer: always shown on wide windows, slid in (and closed by a choice) on narrow ones.
    QObject* slideDrawer() const;
    void openDrawer();
    void closeDrawer();
    void waitDrawerClosed();
    void clickInDrawer(const QString& objectName);
    void expandDrawerSection(const QString& title, const QString& entryName);
    void chooseInDrawer(const QString& objectName);
    Counts shownCounts();

    // Declared before the harness so that it is destroyed after it: members go in reverse order,
    // and the vault's directory must outlive the application that uses it.
    QTemporaryDir m_dir;
    E2eHarness m_app;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kPassword = QStringLiteral("Correct#Horse9");
const QString kMainList = QStringLiteral("itemList");
const QString kResults = QStringLiteral("searchResults");

// One row of the table below. The subtitle is typed into the field with the object name
// subtitleField, and the same text is then expected as the subtitle of the new tile.
struct NewItem {
    const char* category;
    const char* title;
    const char* subtitleField;
    const char* subtitle;
};

// One item of each category, in the add menu's order, with the field its tile shows as subtitle.
const std::vector<NewItem> kEveryCategory = {
    {"cryptoWallet", "Cold Wallet", "field_address", "bc1qwallet"},
    {"login", "Mail Login", "field_website", "mail.example.com"},
    {"password", "Router Password", "field_website", "router.example.com"},
    {"identity", "Ann Identity", "field_first_name", "Ann"},
    {"note", "Shopping Note", "field_note", "Milk and bread"},
    {"cashCard", "Visa Card", "field_holder_name", "Ann Smith"},
    {"bankAccount", "My bank", "field_account_name", "Savings"},
    {"medicalRecord", "Dentist Record", "field_healthcare_professional", "Dr Who"},
    {"passport", "Travel Passport", "field_full_name", "Ann Smith"},
    {"server", "Web Server", "field_url", "srv.example.com"},
    {"softwareLicense", "Editor License", "field_publisher", "Acme"},
    {"apiCredential", "Maps Api", "field_host_name", "api.example.com"},
    {"database", "Orders Database", "field_database", "orders"},
    {"driversLicense", "Driving Licence", "field_full_name", "Ann Smith"},
    {"email", "Work Email", "field_username", "ann"},
    {"membership", "Gym Membership", "field_website", "gym.example.com"},
    {"outdoorLicense", "Fishing Licence", "field_approved_wildlife", "Trout"},
    {"rewardsProgram", "Miles Program", "field_company_name", "Airline"},
    {"socialSecurity", "Social Card", "field_name", "Ann Smith"},
    {"wirelessRouter", "Home Wifi", "field_base_station_name", "HomeNet"},
    {"encryption", "Disk Keys", "field_note", "Recovery keys"},
};
// The imported account is not among the nine, as it opens without a prompt; nor is Web Server,
// whose trashing leaves the count as it was. Cases compare the size of the protected list with
// this number, so a case that trashes or unprotects one of the nine must undo it.
constexpr int kProtectedByDefault = 9; // cryptoWallet, login, cashCard, bankAccount, passport, apiCredential, ...

// Walks the visual tree depth first, testing an item before its children, and stops at the first
// match; a null root gives null. Visibility is not looked at, so a hidden or fading item is found
// as well. A predicate that returns false for all items turns the search into a visit of the whole
// tree.
template <typename Predicate> QQuickItem* findAny(QQuickItem* root, const Predicate& matches) {
    if (!root) {
        return nullptr;
    }
    if (matches(root)) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findAny(child, matches)) {
            return found;
        }
    }
    return nullptr;
}

// The entry a shown menu row stands for: menus come from C++ as MenuEntry values.
MenuEntry entryOf(const QQuickItem* item) {
    return MenuEntry::from(item->property("modelData"));
}

// Accepts both forms of a menu, so the callers need not know the window's width. An entry matches
// as long as it is in the tree, even after it has faded out.
bool isMenuEntry(const QQuickItem* item) {
    return item->objectName().startsWith(QStringLiteral("menuEntry_")) ||
           item->objectName().startsWith(QStringLiteral("sheetEntry_"));
}

// Climbs from the parent of an entry to the nearest ancestor that can be positioned by row, since
// a view puts its rows under a content item of its own. The method is looked up by its exact
// signature. Null means the item was null or its menu has no such view.
QQuickItem* scrollingView(QQuickItem* item) {
    for (QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->metaObject()->indexOfMethod("positionViewAtIndex(int,int)") >= 0) {
            return up;
        }
    }
    return nullptr;
}

// Calls by name from C++ pass these QML enumeration values as plain integers. Center moves the row
// to the middle of the view; Contain scrolls just far enough to show it and does nothing when it
// is in view already.
constexpr int kListViewCenter = 1;  // ListView.Center
constexpr int kListViewContain = 4; // ListView.Contain

// The stored item of that title, with its key in the item box.
std::pair<BoxKey, ItemPtr> stored(const QString& title) {
    // Keys and values are paired by position, so nothing may change the box between the two calls.
    // The first item with the title wins, which is why the cases keep titles distinct. Without a
    // match the pair holds a default key and a null item, so callers test the item, not the key.
    const std::vector<BoxKey> keys = HiveManager::items()->keys();
    const std::vector<ItemPtr> values = HiveManager::items()->values();
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i]->title == title) {
            return {keys[i], values[i]};
        }
    }
    return {};
}
} // namespace

void TestE2eVaultBrowser::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Set before the application starts, so that it opens this temporary vault and not one of the
    // user's own.
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    // Qt Quick Controls takes its style when the controls are first loaded; a later call would
    // have no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(E2eHarness::createVault(m_dir.path(), kPassword,
                                    {{QStringLiteral("sync confirmed"), QStringLiteral("true")},
                                     {QStringLiteral("sync"), QStringLiteral("false")}}));
    // A PIN with letters cannot be typed; it can only come from elsewhere (an import, a script), and the form must
    // still refuse to save it.
    QVERIFY(E2eHarness::runCli(
        m_dir.path(), {QStringLiteral("add")},
        kPassword + QStringLiteral("\n{\"category\":\"bankAccount\",\"title\":\"Imported Account\",\"fields\":["
                                   "{\"identifier\":\"account_name\",\"type\":\"textField\",\"reserved\":true,"
                                   "\"required\":true,\"data\":{\"label\":\"Account Name\",\"value\":\"Old\"}},"
                                   "{\"identifier\":\"pin\",\"type\":\"pin\",\"reserved\":true,\"required\":false,"
                                   "\"data\":{\"label\":\"PIN\",\"value\":\"12ab\"}}]}\n")));
    // The account above is written while the application is not running. The lock case keeps to
    // the same order when it changes a setting: stop, run the command line, start again.
    m_app.start();
    unlock();
}

void TestE2eVaultBrowser::unlock() {
    // Used for the first start, after a restart and after the inactivity lock, as each of them
    // ends at the same password screen.
    m_app.unlockToMain(kPassword);
    // Window shortcuts (Ctrl+N, Ctrl+F, Ctrl+S) fire only in the active window.
    m_app.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_app.window()));
}

void TestE2eVaultBrowser::init() {
    // A failed case may leave a screen or a menu open; every case starts from the unfiltered list.
    m_app.backToMain();
    // The order matters: open screens are left first, then the search, then the group and the
    // filter are reset. Going through the controllers and not through clicks works on a narrow
    // window too, where the drawer is closed.
    if (MainScreenController::to()->searchDelegate()) {
        MainScreenController::to()->closeSearch();
    }
    DrawerMenuController* drawer = DrawerMenuController::to();
    QVERIFY(drawer);
    if (drawer->groupIndex() != 0) {
        drawer->selectGroup(0);
    }
    if (!drawer->filterAll()) {
        drawer->filterAllItems();
    }
    // The filter is polled, so the case begins once the reset has taken hold. Cases may therefore
    // end right after choosing a filter, without waiting for the list.
    QTRY_VERIFY_WITH_TIMEOUT(drawer->filterAll(), kTimeoutMs);
}

void TestE2eVaultBrowser::cleanupTestCase() {
    // The application is stopped once, at the end, and not after each case; leftovers of a case
    // are cleared by init of the next one.
    m_app.stop();
}

QString TestE2eVaultBrowser::shotName(const QString& name) const {
    // The width keeps the wide and narrow runs from overwriting each other's pictures:
    // browser-main becomes browser-main-1200 on one and browser-main-700 on the other.
    return name + QLatin1Char('-') + QString::number(m_app.window()->width());
}

QQuickItem* TestE2eVaultBrowser::menuEntry(const QString& text) const {
    // Titles serve the tile menus, as with Favorite, and keys serve the add menu, as with
    // bankAccount. Null can also mean that the entry exists in the menu but its row has not been
    // built yet, which is why callers scroll or poll.
    return findAny(m_app.window()->contentItem(), [&](QQuickItem* item) {
        if (!isMenuEntry(item)) {
            return false;
        }
        const MenuEntry entry = entryOf(item);
        return entry.title == text || entry.key.toString() == text;
    });
}

void TestE2eVaultBrowser::waitMenusGone() {
    // Waits until the entries have left the tree, not just until they are invisible. A leftover
    // entry would be taken by the next search for a menu and could be clicked in place of the new
    // one.
    QVERIFY2(QTest::qWaitFor([&] { return !findAny(m_app.window()->contentItem(), isMenuEntry); }, kTimeoutMs),
             "a menu stayed open");
}

void TestE2eVaultBrowser::chooseEntry(const QString& text) {
    // A sheet builds only the rows in view: scroll down through it until the entry exists.
    QVERIFY2(
        QTest::qWaitFor([&] { return findAny(m_app.window()->contentItem(), isMenuEntry) != nullptr; }, kTimeoutMs),
        "no menu open");
    // Any built entry leads to the view that holds them all. A menu without such a view gives zero
    // rows, so the scrolling below is skipped and the entry is just waited for.
    QQuickItem* view = scrollingView(findAny(m_app.window()->contentItem(), isMenuEntry));
    const int rows = view ? view->property("count").toInt() : 0;
    // Rows are visited one at a time and the walk ends as soon as the wanted entry exists. Rows
    // already in view do not move the sheet; the first row past its lower edge scrolls it and
    // makes the view build more.
    for (int row = 0; row < rows && !menuEntry(text); ++row) {
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, kListViewContain));
        (void)QTest::qWaitFor(
            [&] {
                // Rows are built some time after the scroll, so each one is waited for before the
                // next step; otherwise the walk could run past the wanted entry before it was
                // created. A row that never appears costs one timeout, and the walk goes on.
                QQuickItem* built = nullptr;
                QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, built), Q_ARG(int, row));
                return built != nullptr;
            },
            kTimeoutMs);
    }
    if (!QTest::qWaitFor([&] { return menuEntry(text) != nullptr; }, kTimeoutMs)) {
        QStringList shown;
        // The predicate collects the titles and returns false, so the whole tree is visited and
        // the failure message names all entries built at that moment.
        findAny(m_app.window()->contentItem(), [&](QQuickItem* item) {
            if (isMenuEntry(item)) {
                shown << entryOf(item).title;
            }
            return false;
        });
        QFAIL(qPrintable(QStringLiteral("no entry \"%1\" in [%2]").arg(text, shown.join(QStringLiteral(", ")))));
    }
    // Popup and sheet open with a transition; entries fade in.
    QQuickItem* entry = menuEntry(text);
    QVERIFY(entry);
    if (QQuickItem* view = scrollingView(entry)) {
        // An entry may have been built just outside the visible part, where a click would miss it,
        // so it is scrolled in even though it exists.
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, entry->property("index").toInt()),
                                  Q_ARG(int, kListViewContain));
        // Scrolling may destroy and rebuild rows, so the pointer from before the scroll is
        // replaced by a fresh lookup.
        QVERIFY(QTest::qWaitFor([&] { return (entry = menuEntry(text)) != nullptr; }, kTimeoutMs));
    }
    // A click goes to a point in the window, so the entry has to be at rest, opaque and enabled
    // first. Each condition is checked apart, so that a failure says which one did not hold.
    QVERIFY2(m_app.waitStill(entry), qPrintable(text + " never comes to rest"));
    QVERIFY2(entry->isVisible() && entry->opacity() > 0.99, qPrintable(text + " not shown"));
    QVERIFY2(entry->isEnabled(), qPrintable(text + " disabled"));
    clickCentre(m_app.window(), entry);
}

void TestE2eVaultBrowser::clickInScreen(const QString& objectName) {
    // The search is limited to the item screen because names repeat between screens: the password
    // prompt has a backButton too.
    m_app.clickWithin(QStringLiteral("itemScreen"), objectName);
}

void TestE2eVaultBrowser::reveal(const QString& objectName) {
    m_app.revealInForm(QStringLiteral("itemForm"), objectName);
}

void TestE2eVaultBrowser::typeField(const QString& objectName, const QString& text) {
    // Long forms reach below the window, so the field is scrolled in before the keys are sent.
    // Typing adds to the text already there and does not replace it: typing ette into a field
    // holding Ann leaves Annette.
    reveal(objectName);
    m_app.type(objectName, text);
}

void TestE2eVaultBrowser::openNewItem(const QString& category, bool withShortcut) {
    // The root view reuses its one route dialog; one still closing would swallow the next route.
    QVERIFY(m_app.waitGone(QStringLiteral("itemScreen")));
    waitMenusGone();
    // Both ways lead to the same add menu, and the entry is then chosen by the category's key,
    // which does not depend on the displayed title.
    if (withShortcut) {
        m_app.key(Qt::Key_N, Qt::ControlModifier);
    } else {
        m_app.click(QStringLiteral("addButton"));
    }
    chooseEntry(category);
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    QVERIFY(m_app.waitStill(QStringLiteral("titleField"))); // the route dialog scales in
}

void TestE2eVaultBrowser::saveItem() {
    // Expects the save to succeed. A case about a refused save clicks the button itself, since
    // here the wait for the main route would fail.
    clickInScreen(QStringLiteral("saveItemButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    // The route changes before the dialog has finished closing, so both are waited for; until then
    // the dialog may still cover the list.
    QVERIFY(m_app.waitGone(QStringLiteral("itemScreen")));
}

void TestE2eVaultBrowser::backOutOfItem() {
    // Leaves without saving, even with text typed in: the main route has to follow directly, with
    // no question in between.
    clickInScreen(QStringLiteral("backButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitGone(QStringLiteral("itemScreen")));
}

QAbstractItemModel* TestE2eVaultBrowser::listModel(const QString& listName) const {
    QQuickItem* list = m_app.find(listName);
    // Null when no list of that name is in the scene. The two readers below treat that as no rows,
    // so an absent list and an empty one both give an empty list of titles and row -1.
    return list ? list->property("model").value<QAbstractItemModel*>() : nullptr;
}

int TestE2eVaultBrowser::rowOf(const QString& listName, const QString& title) const {
    const QAbstractItemModel* model = listModel(listName);
    // Reads the model and not the tiles, so rows scrolled out of view are found too. With equal
    // titles the first row is returned.
    for (int row = 0; model && row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(ItemListModel::TitleRole).toString() == title) {
            return row;
        }
    }
    return -1;
}

QStringList TestE2eVaultBrowser::titles(const QString& listName) const {
    QStringList shown;
    const QAbstractItemModel* model = listModel(listName);
    for (int row = 0; model && row < model->rowCount(); ++row) {
        shown << model->index(row, 0).data(ItemListModel::TitleRole).toString();
    }
    return shown;
}

// Every tile the list has built shows, and opens, the item at its row of the model.
void TestE2eVaultBrowser::tilesShowTheirRows(const QString& listName) {
    QQuickItem* list = m_app.find(listName);
    QVERIFY(list);
    QVERIFY(m_app.waitStill(list));
    const QAbstractItemModel* model = listModel(listName);
    int built = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        QQuickItem* shown = nullptr;
        QVERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, shown), Q_ARG(int, row)));
        // The view builds tiles for the rows in and near its visible part, so a missing tile is no
        // error and the row is passed over.
        if (!shown) {
            continue;
        }
        ++built;
        const QModelIndex index = model->index(row, 0);
        QCOMPARE(shown->property("title").toString(), index.data(ItemListModel::TitleRole).toString());
        // Title and key are compared separately: a reused tile could show the right title and
        // still open the item it was bound to before.
        QCOMPARE(shown->property("hiveKey").value<ItemKey>().text(),
                 index.data(ItemListModel::HiveKeyRole).value<ItemKey>().text());
    }
    // Without this, a list that had built no tile at all would pass, as the loop would have
    // compared nothing.
    QVERIFY(built > 0);
}

// The tile of that title, scrolled into view and at rest; null when the list does not show it. A reload may rebuild
// the rows while the tile is being brought into view: then it is looked up again.
QQuickItem* TestE2eVaultBrowser::tile(const QString& listName, const QString& title) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A shorter wait than elsewhere, because null is a valid answer here: a title that is not
        // listed costs 3 seconds and not the full timeout.
        if (!QTest::qWaitFor([&] { return rowOf(listName, title) >= 0; }, 3000)) {
            return nullptr;
        }
        QQuickItem* list = m_app.find(listName);
        // The row is taken anew on each attempt. If a reload moves the item after this line, the
        // title check below does not match, the wait runs out, and the next attempt starts from
        // the new row.
        const int row = rowOf(listName, title);
        // Centred, clear of the floating add button at the bottom (the list's footer leaves room for the last one).
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, kListViewCenter));
        QQuickItem* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(int, row));
                // The tile at the row may exist already but still show the item that was there
                // before, so its title has to match as well.
                return found && found->isVisible() && found->property("title").toString() == title;
            },
            kTimeoutMs);
        if (found && m_app.waitStill(found)) {
            return found;
        }
    }
    return nullptr;
}

void TestE2eVaultBrowser::tileAction(const QString& listName, const QString& title, const QString& action) {
    // A menu that is still closing would satisfy the search for an open menu, and the action could
    // then be chosen from the wrong one.
    waitMenusGone();
    QQuickItem* shown = tile(listName, title);
    QVERIFY2(shown, qPrintable(title));
    // Searched inside the tile, because each tile names its button the same.
    auto* button = shown->findChild<QQuickItem*>(QStringLiteral("tileMenuButton"));
    QVERIFY(button);
    clickCentre(m_app.window(), button);
    chooseEntry(action);
    waitMenusGone();
}

QObject* TestE2eVaultBrowser::slideDrawer() const {
    QQuickItem* screen = m_app.find(QStringLiteral("mainScreen"));
    // A QML Drawer is a popup and not a visual item, so the search through child items cannot
    // reach it; it is found in the object tree under the screen and handed out as a QObject.
    return screen ? screen->findChild<QObject*>(QStringLiteral("slideDrawer")) : nullptr;
}

void TestE2eVaultBrowser::openDrawer() {
    if (wide()) {
        QVERIFY(m_app.find(QStringLiteral("permanentDrawer")));
        return;
    }
    auto* slide = slideDrawer();
    QVERIFY(slide);
    // May be called with the drawer open already. Then the button must not be clicked, because the
    // modal drawer lies over the screen and would take the click.
    if (slide->property("opened").toBool()) {
        return;
    }
    m_app.click(QStringLiteral("drawerButton"));
    QTRY_VERIFY_WITH_TIMEOUT(slide->property("opened").toBool(), kTimeoutMs);
    QVERIFY(m_app.waitFor(QStringLiteral("drawerMenu")));
}

void TestE2eVaultBrowser::closeDrawer() {
    if (wide()) {
        return;
    }
    auto* slide = slideDrawer();
    QVERIFY(slide);
    // Escape is sent just when the drawer is at least partly out; with the drawer shut the key
    // would go to the screen beneath it.
    if (slide->property("position").toReal() > 0) {
        m_app.key(Qt::Key_Escape);
    }
    waitDrawerClosed();
}

// Closed means hidden, not only slid out: until its exit transition has finished, the modal drawer still takes the
// next click for itself.
void TestE2eVaultBrowser::waitDrawerClosed() {
    QObject* slide = slideDrawer();
    QVERIFY(slide);
    QTRY_VERIFY_WITH_TIMEOUT(!slide->property("visible").toBool(), kTimeoutMs);
}

void TestE2eVaultBrowser::clickInDrawer(const QString& objectName) {
    openDrawer();
    QQuickItem* entry = m_app.find(objectName);
    QVERIFY2(entry, qPrintable(objectName));
    // The drawer scrolls; bring the entry into its view first.
    auto* scroll = m_app.find(QStringLiteral("drawerMenu"));
    auto* flick = scroll->property("contentItem").value<QQuickItem*>();
    // Scrolling is left out when the menu's content is not flickable; the click then relies on the
    // entry being in view.
    if (flick && flick->property("contentY").isValid()) {
        auto* content = flick->property("contentItem").value<QQuickItem*>();
        const qreal y = entry->mapToItem(content, QPointF(0, 0)).y();
        // The upper limit is kept at zero or more, since std::clamp needs its lower bound not to
        // exceed its upper one, and content shorter than the view would give a negative
        // difference.
        const qreal maxY = std::max(0.0, flick->property("contentHeight").toReal() - flick->height());
        // Aims to put the entry a third of the way down. With a view of 600 and content of 900 the
        // limit is 300: an entry at 350 scrolls to 150, one at 700 would need 500 and stops at
        // 300, and one at 100 stays at 0.
        flick->setProperty("contentY", std::clamp(y - flick->height() / 3, 0.0, maxY));
    }
    m_app.click(objectName); // once the entry has come to rest
}

void TestE2eVaultBrowser::expandDrawerSection(const QString& title, const QString& entryName) {
    openDrawer();
    // The entries of a folded section are not in the scene. The header is clicked just in that
    // case, so a section that an earlier case left open stays open.
    if (!m_app.find(entryName)) {
        clickInDrawer(QStringLiteral("section_") + title);
    }
    QVERIFY2(m_app.waitFor(entryName), qPrintable(entryName));
}

void TestE2eVaultBrowser::chooseInDrawer(const QString& objectName) {
    clickInDrawer(objectName);
    if (!wide()) {
        // On a narrow window a choice closes the drawer.
        waitDrawerClosed();
    }
}

// The counts beside All, Favorites, Protected and Trash as the drawer shows them (no chip for 0).
TestE2eVaultBrowser::Counts TestE2eVaultBrowser::shownCounts() {
    openDrawer();
    if (!m_app.waitStill(QStringLiteral("filterAllEntry"))) {
        // The checking macros return without a value on failure, which does not compile in a
        // function that returns one; so the failure is recorded by hand and zero counts are
        // returned.
        QTest::qFail("the drawer never comes to rest", __FILE__, __LINE__);
        return {};
    }
    const auto chip = [&](const QString& entryName) {
        QQuickItem* entry = m_app.find(entryName);
        auto* count = entry ? entry->findChild<QQuickItem*>(QStringLiteral("countChip")) : nullptr;
        // A missing entry or a missing chip item gives -1, while a chip with empty text gives 0,
        // because converting an empty text yields 0. A zero count thus still needs the chip item
        // to exist, even when nothing is shown.
        return count ? count->property("text").toString().toInt() : -1;
    };
    const Counts counts{chip(QStringLiteral("filterAllEntry")), chip(QStringLiteral("filterFavoritesEntry")),
                        chip(QStringLiteral("filterProtectedEntry")), chip(QStringLiteral("filterTrashEntry"))};
    // On a narrow window the open drawer covers the list, so it is closed again before the caller
    // clicks a tile.
    closeDrawer();
    return counts;
}

void TestE2eVaultBrowser::addOneItemOfEveryCategory() {
    // The add menu offers every category but none, in the enumeration's order.
    m_app.click(QStringLiteral("addButton"));
    QVERIFY(QTest::qWaitFor([&] { return menuEntry(QStringLiteral("cryptoWallet")) != nullptr; }, kTimeoutMs));
    m_app.shot(shotName(QStringLiteral("browser-add-menu")));
    // The first category's entry leads to the view that is then scrolled through for the others.
    QQuickItem* menuView = scrollingView(menuEntry(QStringLiteral("cryptoWallet")));
    QVERIFY(menuView);
    for (size_t i = 0; i < kEveryCategory.size(); ++i) {
        // A sheet builds only the rows in view.
        QMetaObject::invokeMethod(menuView, "positionViewAtIndex", Q_ARG(int, int(i)), Q_ARG(int, kListViewContain));
        QQuickItem* entry = nullptr;
        (void)QTest::qWaitFor([&] { return (entry = menuEntry(QString::fromLatin1(kEveryCategory[i].category))); },
                              3000);
        QVERIFY2(entry, kEveryCategory[i].category);
        // Ties the order of the table to the order of the menu: a category added to the menu
        // between two others shifts the later indexes and fails here.
        QCOMPARE(entry->property("index").toInt(), int(i));
    }
    // Closes the menu without a choice, so the box is unchanged when its length is taken next.
    m_app.key(Qt::Key_Escape);
    waitMenusGone();

    const int before = HiveManager::items()->length();
    for (size_t i = 0; i < kEveryCategory.size(); ++i) {
        const NewItem& item = kEveryCategory[i];
        const QString title = QString::fromLatin1(item.title);
        // Items at odd positions are opened with Ctrl+N and the others with the button, so the 21
        // items cover both ways.
        openNewItem(QString::fromLatin1(item.category), i % 2 == 1);
        QCOMPARE(m_app.textOf(QStringLiteral("itemScreenTitle")).isEmpty(), false);
        m_app.type(QStringLiteral("titleField"), title);
        typeField(QString::fromLatin1(item.subtitleField), QString::fromLatin1(item.subtitle));
        if (QLatin1String(item.category) == QLatin1String("membership")) {
            typeField(QStringLiteral("field_group"), QStringLiteral("Gold"));
        }
        if (QLatin1String(item.category) == QLatin1String("database")) {
            typeField(QStringLiteral("tagsField"), QStringLiteral("work"));
            // Return turns the typed text into a tag, and the chip proves it before the save. The
            // tag is typed as work and is later expected as Work, on the tile as well as in the
            // drawer's TAGS section.
            m_app.key(Qt::Key_Return);
            QVERIFY(m_app.waitFor(QStringLiteral("tagChip_0")));
        }
        if (QLatin1String(item.category) == QLatin1String("passport")) {
            m_app.shot(shotName(QStringLiteral("browser-item-screen")));
        }
        saveItem();
        // The length is compared without polling, so the item must be stored by the time the
        // screen has gone. The list is polled on the next line because it reloads afterwards.
        QCOMPARE(HiveManager::items()->length(), before + int(i) + 1);
        // The newest change comes first; its tile shows the title and the subtitle field's value.
        QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).value(0), title, kTimeoutMs);
        QQuickItem* shown = tile(kMainList, title);
        QVERIFY2(shown, item.title);
        QCOMPARE(shown->property("subtitle").toString(), QString::fromLatin1(item.subtitle));
        auto* titleLabel = shown->findChild<QQuickItem*>(QStringLiteral("itemTitle"));
        QVERIFY(titleLabel);
        QCOMPARE(titleLabel->property("text").toString(), title);
    }
    // Every one is still listed once the list has grown past the window.
    for (const NewItem& item : kEveryCategory) {
        QVERIFY2(tile(kMainList, QString::fromLatin1(item.title)), item.title);
    }
    QQuickItem* list = m_app.find(kMainList);
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    m_app.shot(shotName(QStringLiteral("browser-main")));
    // With just the imported account in the box beforehand, before is 1 and the drawer has to show
    // 22 in all, no favourites, 9 protected and an empty trash.
    QCOMPARE(shownCounts(), (Counts{before + 21, 0, kProtectedByDefault, 0}));
    QVERIFY(tile(kMainList, QStringLiteral("Orders Database"))->property("tags").toStringList() ==
            QStringList{QStringLiteral("Work")});
}

void TestE2eVaultBrowser::editedItemMovesToTheTop() {
    const QString title = QStringLiteral("Ann Identity");
    // An item already at the top could not be seen to move, so a position below it is required
    // first.
    QVERIFY(titles(kMainList).indexOf(title) > 0);
    QQuickItem* shown = tile(kMainList, title);
    QVERIFY(shown);
    m_app.click(shown->objectName());
    // Identities are not protected, so the click leads straight to the item screen with no
    // password prompt in between.
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    QVERIFY(m_app.waitStill(QStringLiteral("field_first_name")));
    QCOMPARE(m_app.textOf(QStringLiteral("titleField")), title);
    QCOMPARE(m_app.textOf(QStringLiteral("field_first_name")), QStringLiteral("Ann"));
    typeField(QStringLiteral("field_first_name"), QStringLiteral("ette"));
    saveItem();
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).value(0), title, kTimeoutMs);
    QCOMPARE(tile(kMainList, title)->property("subtitle").toString(), QStringLiteral("Annette"));
}

void TestE2eVaultBrowser::changesKeepTheListWhereItIs() {
    QQuickItem* list = m_app.find(kMainList);
    QVERIFY(list);
    // The top of a ListView need not be at zero, since its origin can shift as rows change;
    // positions are therefore compared with originY and not with 0.
    const qreal top = list->property("originY").toReal();
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QVERIFY(m_app.waitStill(list));
    const qreal scrolled = list->property("contentY").toReal();
    // Without real scrolling the later comparison would hold even if the list had jumped to its
    // top, so at least 100 pixels are required.
    QVERIFY2(scrolled > top + 100, "the list is not long enough to scroll");

    // A change to the vault, here one that moves the last item to the top, leaves the list where the user had it,
    // its tiles showing the items now at their rows.
    const QString title = titles(kMainList).constLast();
    const auto [key, item] = stored(title);
    QVERIFY(item);
    // A copy is changed and stored under the same key, so the item from the lookup keeps its old
    // title and time for the restoring at the end.
    HiveOrviItem renamed = *item;
    renamed.title = title + QStringLiteral(" Renamed");
    // The list is sorted by the time of the last change, newest first, so the current time sends
    // the item from the last row to the first.
    renamed.metadata.updatedTime = QDateTime::currentDateTimeUtc();
    QVERIFY(HiveManager::items()->put(key, renamed).ok());
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).value(0), renamed.title, kTimeoutMs);
    QVERIFY(m_app.waitStill(list));
    QCOMPARE(list->property("contentY").toReal(), scrolled);
    tilesShowTheirRows(kMainList);

    // Another view of the vault starts at its top.
    chooseInDrawer(QStringLiteral("filterProtectedEntry"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).size(), kProtectedByDefault, kTimeoutMs);
    QVERIFY(m_app.waitStill(list));
    QCOMPARE(list->property("contentY").toReal(), list->property("originY").toReal());
    chooseInDrawer(QStringLiteral("filterAllEntry"));
    // The full list is longer than the protected one, so a size above nine shows that the filter
    // has been lifted and the position can be judged.
    QTRY_VERIFY_WITH_TIMEOUT(titles(kMainList).size() > kProtectedByDefault, kTimeoutMs);
    QVERIFY(m_app.waitStill(list));
    QCOMPARE(list->property("contentY").toReal(), list->property("originY").toReal());
    tilesShowTheirRows(kMainList);

    // Puts back the original title and time, which also returns the item to its old row; later
    // cases look items up by title.
    QVERIFY(HiveManager::items()->put(key, *item).ok());
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(kMainList, title) >= 0, kTimeoutMs);
}

void TestE2eVaultBrowser::menuActsOnTheItemItWasOpenedFor() {
    const QString title = QStringLiteral("Home Wifi");
    QQuickItem* shown = tile(kMainList, title);
    QVERIFY(shown);
    const int row = rowOf(kMainList, title);
    // The tile has to have a neighbour above it, since that neighbour is what moves into this row.
    QVERIFY(row > 0);
    auto* button = shown->findChild<QQuickItem*>(QStringLiteral("tileMenuButton"));
    QVERIFY(button);
    clickCentre(m_app.window(), button);
    QVERIFY(QTest::qWaitFor([&] { return menuEntry(QStringLiteral("Favorite")) != nullptr; }, kTimeoutMs));

    // While the menu is open, another item moves to the top: every row below it shifts, and this tile now shows the
    // item that was above it.
    const QString other = titles(kMainList).constLast();
    const auto [otherKey, otherItem] = stored(other);
    HiveOrviItem moved = *otherItem;
    moved.metadata.updatedTime = QDateTime::currentDateTimeUtc();
    QVERIFY(HiveManager::items()->put(otherKey, moved).ok());
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).value(0), other, kTimeoutMs);
    // Say Home Wifi was at row 2: the moved item takes row 0, Home Wifi goes to row 3, and row 2
    // now shows what was at row 1. A menu tied to the row and not to the item would act on that
    // one.
    QCOMPARE(rowOf(kMainList, title), row + 1);
    const QString below = titles(kMainList).value(row);
    // Checked before the choice as well, so that the same check afterwards proves the choice did
    // not touch this item.
    QVERIFY(!stored(below).second->favorite);

    chooseEntry(QStringLiteral("Favorite"));
    waitMenusGone();
    QTRY_VERIFY_WITH_TIMEOUT(stored(title).second->favorite, kTimeoutMs);
    QVERIFY(!stored(below).second->favorite);

    // Takes the mark off again, since the next case starts by requiring that there are no
    // favourites.
    tileAction(kMainList, title, QStringLiteral("Unfavorite"));
    QTRY_VERIFY_WITH_TIMEOUT(!stored(title).second->favorite, kTimeoutMs);
    if (wide()) {
        return;
    }

    // On a narrow window a tile swipes open to its actions; they close once the tile shows another item.
    QQuickItem* swiped = tile(kMainList, title);
    QVERIFY(swiped);
    auto* swipe = swiped->property("swipe").value<QObject*>();
    QVERIFY(swipe);
    // The side is a QML enumeration value, so the swipe is opened by an expression evaluated in
    // the tile's own context, where that name is known.
    QQmlExpression open(qmlContext(swiped), swiped, QStringLiteral("swipe.open(SwipeDelegate.Left)"));
    open.evaluate();
    QVERIFY2(!open.hasError(), qPrintable(open.error().toString()));
    QTRY_COMPARE_WITH_TIMEOUT(swipe->property("position").toReal(), 1.0, kTimeoutMs);
    const QString last = titles(kMainList).constLast();
    const auto [lastKey, lastItem] = stored(last);
    moved = *lastItem;
    moved.metadata.updatedTime = QDateTime::currentDateTimeUtc();
    QVERIFY(HiveManager::items()->put(lastKey, moved).ok());
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).value(0), last, kTimeoutMs);
    // The same tile object is watched on purpose, and not looked up by title again: the question
    // is what it does once it is bound to another item.
    QTRY_VERIFY_WITH_TIMEOUT(swiped->property("title").toString() != title, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(swipe->property("position").toReal(), 0.0, kTimeoutMs);
}

void TestE2eVaultBrowser::tileActionsMoveTheDrawerCounts() {
    const QString title = QStringLiteral("Web Server");
    // From 22 items with 9 protected, the counts for all, favourites, protected and trash run 22,
    // 1, 9, 0 after the favourite, 21, 0, 9, 1 in the trash, 22, 1, 9, 0 once restored and 21, 0,
    // 9, 0 after the deletion.
    const Counts start = shownCounts();
    QCOMPARE(start.favorites, 0);

    tileAction(kMainList, title, QStringLiteral("Favorite"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).value(0), title, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(tile(kMainList, title)->property("favorite").toBool(), kTimeoutMs);
    const auto* favoriteMark = tile(kMainList, title)->findChild<QQuickItem*>(QStringLiteral("favoriteMark"));
    QVERIFY(favoriteMark && favoriteMark->isVisible());
    QCOMPARE(shownCounts(), (Counts{start.all, 1, start.isProtected, 0}));

    // A trashed favourite leaves the list and every count but Trash.
    tileAction(kMainList, title, QStringLiteral("Move to trash"));
    QTRY_COMPARE_WITH_TIMEOUT(rowOf(kMainList, title), -1, kTimeoutMs);
    QCOMPARE(shownCounts(), (Counts{start.all - 1, 0, start.isProtected, 1}));

    chooseInDrawer(QStringLiteral("filterTrashEntry"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList), QStringList{title}, kTimeoutMs);
    QVERIFY(!m_app.find(QStringLiteral("addButton"))); // nothing is added to the trash
    QQuickItem* trashed = tile(kMainList, title);
    QVERIFY(trashed);
    auto* daysLeft = trashed->findChild<QQuickItem*>(QStringLiteral("daysLeftLabel"));
    QVERIFY(daysLeft && daysLeft->isVisible());
    QCOMPARE(daysLeft->property("text").toString(), QStringLiteral("10 days left"));
    m_app.shot(shotName(QStringLiteral("browser-trash")));

    tileAction(kMainList, title, QStringLiteral("Restore"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList), QStringList{}, kTimeoutMs);
    QVERIFY(m_app.waitFor(QStringLiteral("noItemsPlaceholder")));
    QVERIFY(!m_app.find(QStringLiteral("addItemButton"))); // not offered in the trash either
    m_app.shot(shotName(QStringLiteral("browser-empty-trash")));
    // The favourite count returns to 1 without a new choice: the mark was kept while the item was
    // in the trash and was just not counted.
    QCOMPARE(shownCounts(), (Counts{start.all, 1, start.isProtected, 0}));

    chooseInDrawer(QStringLiteral("filterAllEntry"));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(kMainList, title) >= 0, kTimeoutMs);
    tileAction(kMainList, title, QStringLiteral("Move to trash"));
    QTRY_COMPARE_WITH_TIMEOUT(rowOf(kMainList, title), -1, kTimeoutMs);
    chooseInDrawer(QStringLiteral("filterTrashEntry"));
    // Taken after the item went to the trash, because a trashed item still counts in the box; just
    // the permanent deletion lowers the number. From here on the name hides the lookup function of
    // the same name.
    const int stored = HiveManager::items()->length();
    tileAction(kMainList, title, QStringLiteral("Delete Permanently"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList), QStringList{}, kTimeoutMs);
    QCOMPARE(HiveManager::items()->length(), stored - 1);
    QCOMPARE(shownCounts(), (Counts{start.all - 1, 0, start.isProtected, 0}));
}

void TestE2eVaultBrowser::tileShowsTheItemsIconOrWhyNot() {
    const QString title = QStringLiteral("Gym Membership");
    const auto [key, item] = stored(title);
    QVERIFY(item);
    QQuickItem* shown = tile(kMainList, title);
    QVERIFY(shown);
    // An item without an icon address has no icon element at all, which makes its later appearance
    // a clear sign that the change has arrived.
    QVERIFY(!shown->findChild<QQuickItem*>(QStringLiteral("tileIcon")));

    // Nothing listens on the discard port: the load fails at once.
    HiveOrviItem withIcon = *item;
    withIcon.iconUrl = QStringLiteral("http://127.0.0.1:9/icon.png");
    QVERIFY(HiveManager::items()->put(key, withIcon).ok());
    QTRY_VERIFY_WITH_TIMEOUT(
        (shown = tile(kMainList, title)) && shown->findChild<QQuickItem*>(QStringLiteral("tileIcon")), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(shown->findChild<QQuickItem*>(QStringLiteral("tileIconBroken")) &&
                                 shown->findChild<QQuickItem*>(QStringLiteral("tileIconBroken"))->isVisible(),
                             kTimeoutMs);
    // After a failed load the icon element still exists and is merely hidden, so its visibility is
    // checked and not its presence.
    QVERIFY(!shown->findChild<QQuickItem*>(QStringLiteral("tileIcon"))->isVisible());
    m_app.shot(shotName(QStringLiteral("browser-icon-failed")));

    // Storing the untouched copy takes the address away and restores the old time, so the item
    // also returns to its former place in the list.
    QVERIFY(HiveManager::items()->put(key, *item).ok());
    QTRY_VERIFY_WITH_TIMEOUT(
        (shown = tile(kMainList, title)) && !shown->findChild<QQuickItem*>(QStringLiteral("tileIcon")), kTimeoutMs);
}

void TestE2eVaultBrowser::protectedItemOpensOnlyAfterThePassword() {
    const QString title = QStringLiteral("Mail Login");
    QQuickItem* shown = tile(kMainList, title);
    QVERIFY(shown);
    const auto* protectedMark = shown->findChild<QQuickItem*>(QStringLiteral("protectedMark"));
    QVERIFY(protectedMark && protectedMark->isVisible());

    // Backing out of the prompt leaves the item closed.
    m_app.click(shown->objectName());
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    QVERIFY(m_app.waitFor(QStringLiteral("unlockPasswordField")));
    // The same route serves the locked vault and this question about a single item; the mode tells
    // them apart.
    QCOMPARE(Router::instance().parameter(QStringLiteral("mode")), QStringLiteral("password_prompt"));
    m_app.click(QStringLiteral("backButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    // The prompt fades in over the list; the list must be seen again once it is gone, and no item screen opened
    // behind it.
    QTRY_COMPARE_WITH_TIMEOUT(m_app.shownOpacity(QStringLiteral("mainScreen")), 1.0, kTimeoutMs);
    QVERIFY(m_app.waitStill(QStringLiteral("mainScreen")));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/"));
    QVERIFY(!m_app.find(QStringLiteral("itemScreen")));

    // The right password opens it for editing.
    shown = tile(kMainList, title);
    m_app.click(shown->objectName());
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    m_app.type(QStringLiteral("unlockPasswordField"), kPassword);
    m_app.click(QStringLiteral("unlockButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    QVERIFY(m_app.waitStill(QStringLiteral("itemMenuButton")));
    QCOMPARE(m_app.textOf(QStringLiteral("titleField")), title);
    QCOMPARE(m_app.textOf(QStringLiteral("field_website")), QStringLiteral("mail.example.com"));
    backOutOfItem();
}

void TestE2eVaultBrowser::drawerFiltersTheList() {
    const QStringList all = titles(kMainList);
    openDrawer();
    m_app.shot(shotName(QStringLiteral("browser-drawer")));
    closeDrawer();

    tileAction(kMainList, QStringLiteral("Orders Database"), QStringLiteral("Favorite"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).value(0), QStringLiteral("Orders Database"), kTimeoutMs);
    // Marking an item updates its time, so the one marked last comes first: Gym Membership stands
    // before Orders Database in the favourites.
    tileAction(kMainList, QStringLiteral("Gym Membership"), QStringLiteral("Favorite"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).value(0), QStringLiteral("Gym Membership"), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(shownCounts().favorites, 2, kTimeoutMs);
    chooseInDrawer(QStringLiteral("filterFavoritesEntry"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList),
                              (QStringList{QStringLiteral("Gym Membership"), QStringLiteral("Orders Database")}),
                              kTimeoutMs);
    QVERIFY(!m_app.find(QStringLiteral("noItemsPlaceholder")));
    // The filters exclude one another.
    chooseInDrawer(QStringLiteral("filterProtectedEntry"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).size(), kProtectedByDefault, kTimeoutMs);
    QVERIFY(titles(kMainList).contains(QStringLiteral("Mail Login")));
    QVERIFY(!titles(kMainList).contains(QStringLiteral("Orders Database")));
    QVERIFY(!DrawerMenuController::to()->favoritesFilter());

    chooseInDrawer(QStringLiteral("filterAllEntry"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).size(), all.size(), kTimeoutMs);

    // A category, from the collapsed CATEGORIES section; choosing it again lifts the filter.
    expandDrawerSection(QStringLiteral("CATEGORIES"), QStringLiteral("categoryEntry_identity"));
    chooseInDrawer(QStringLiteral("categoryEntry_identity"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList), QStringList{QStringLiteral("Ann Identity")}, kTimeoutMs);
    // Choosing a second category replaces the first and does not add to it: the two bank accounts
    // are listed without the identity.
    chooseInDrawer(QStringLiteral("categoryEntry_bankAccount"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).size(), 2, kTimeoutMs);
    QVERIFY(titles(kMainList).contains(QStringLiteral("My bank")));
    QVERIFY(titles(kMainList).contains(QStringLiteral("Imported Account")));
    chooseInDrawer(QStringLiteral("categoryEntry_bankAccount"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).size(), all.size(), kTimeoutMs);

    // A tag, from the TAGS section.
    expandDrawerSection(QStringLiteral("TAGS"), QStringLiteral("tagEntry_Work"));
    chooseInDrawer(QStringLiteral("tagEntry_Work"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList), QStringList{QStringLiteral("Orders Database")}, kTimeoutMs);
    chooseInDrawer(QStringLiteral("filterAllEntry"));
}

void TestE2eVaultBrowser::searchFindsTitlesAcrossGroupsAndTrash() {
    // An item of the second vault group, and a trashed one.
    expandDrawerSection(QStringLiteral("VAULTS"), QStringLiteral("groupEntry_1"));
    chooseInDrawer(QStringLiteral("groupEntry_1"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList), QStringList{}, kTimeoutMs);
    QVERIFY(m_app.waitFor(QStringLiteral("addItemButton"))); // an empty vault offers to add the first item
    m_app.shot(shotName(QStringLiteral("browser-empty")));
    // The item goes into the group that is open, which the checks below confirm: it is listed here
    // and missing from the first group.
    openNewItem(QStringLiteral("bankAccount"));
    m_app.type(QStringLiteral("titleField"), QStringLiteral("Bank of Work"));
    typeField(QStringLiteral("field_account_name"), QStringLiteral("Payroll"));
    saveItem();
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList), QStringList{QStringLiteral("Bank of Work")}, kTimeoutMs);
    chooseInDrawer(QStringLiteral("groupEntry_0"));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(kMainList, QStringLiteral("Visa Card")) >= 0, kTimeoutMs);
    QCOMPARE(rowOf(kMainList, QStringLiteral("Bank of Work")), -1);
    // Put in the trash so that the search has something to find there; it is restored from the
    // results later, and the next cases need it back.
    tileAction(kMainList, QStringLiteral("Imported Account"), QStringLiteral("Move to trash"));
    QTRY_COMPARE_WITH_TIMEOUT(rowOf(kMainList, QStringLiteral("Imported Account")), -1, kTimeoutMs);

    m_app.key(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(m_app.waitFor(QStringLiteral("searchPage")));
    QCOMPARE(m_app.textOf(QStringLiteral("searchHint")), QStringLiteral("Search items by title."));
    // Focus is awaited first, as keys sent before the field has it would go elsewhere.
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("searchField"))->hasActiveFocus(), kTimeoutMs);
    m_app.shot(shotName(QStringLiteral("browser-search-empty")));

    // A letter at a time, each narrowing the results shown before: the tiles already built are bound again to the
    // items now at their rows, so each tile shows, and opens, the item of its row.
    m_app.type(QStringLiteral("searchField"), QStringLiteral("B"));
    // The letter B also matches Gym Membership and Orders Database; adding ANK makes it BANK and
    // leaves My bank and Bank of Work. The match ignores case and spans both groups.
    QTRY_VERIFY_WITH_TIMEOUT(titles(kResults).size() > 2, kTimeoutMs);
    m_app.type(QStringLiteral("searchField"), QStringLiteral("ANK"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(kResults).size(), 2, kTimeoutMs);
    QVERIFY(titles(kResults).contains(QStringLiteral("My bank")));
    QVERIFY(titles(kResults).contains(QStringLiteral("Bank of Work")));
    tilesShowTheirRows(kResults);
    m_app.shot(shotName(QStringLiteral("browser-search")));

    m_app.click(QStringLiteral("searchClearButton"));
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("searchHint")), QStringLiteral("Search items by title."),
                              kTimeoutMs);
    m_app.type(QStringLiteral("searchField"), QStringLiteral("account"));
    // Both other bank accounts have an account name field, but the word is not in their titles, so
    // the single result shows that titles alone are searched.
    QTRY_COMPARE_WITH_TIMEOUT(titles(kResults), QStringList{QStringLiteral("Imported Account")}, kTimeoutMs);
    // The trashed result carries the trash's actions.
    tileAction(kResults, QStringLiteral("Imported Account"), QStringLiteral("Restore"));
    // The restored item stays among the results and just loses its trashed state, so the tile is
    // looked up again and not expected to vanish.
    QTRY_VERIFY_WITH_TIMEOUT(!tile(kResults, QStringLiteral("Imported Account"))->property("trashed").toBool(),
                             kTimeoutMs);
    QVERIFY(m_app.find(QStringLiteral("searchPage")));

    m_app.key(Qt::Key_Escape);
    QVERIFY(m_app.waitGone(QStringLiteral("searchPage")));
    QCOMPARE(MainScreenController::to()->searchDelegate(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(kMainList, QStringLiteral("Imported Account")) >= 0, kTimeoutMs);
}

void TestE2eVaultBrowser::validatorsRefuseBadInput_data() {
    QTest::addColumn<QString>("category");
    // Filled with valid text in each row, so that the field under test is the one that stops the
    // save.
    QTest::addColumn<QString>("requiredField");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addRow("email") << "identity"
                           << "field_first_name"
                           << "field_email"
                           << "ann@example"
                           << "Invalid Email";
    QTest::addRow("phone") << "identity"
                           << "field_first_name"
                           << "field_phone"
                           << "12345"
                           << "Invalid phone number";
    QTest::addRow("url") << "login"
                         << "field_username"
                         << "field_website"
                         << "not-a-url"
                         << "Invalid URL";
    QTest::addRow("passport") << "passport"
                              << "field_full_name"
                              << "field_passport_number"
                              << "000000"
                              << "Invalid Passport";
    // February 2020 had 29 days, so the text has the form of a date but names no real day.
    QTest::addRow("date") << "passport"
                          << "field_full_name"
                          << "field_birth_date"
                          << "31/02/2020"
                          << "Invalid Date";
}

void TestE2eVaultBrowser::validatorsRefuseBadInput() {
    QFETCH(QString, category);
    QFETCH(QString, requiredField);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);

    const int stored = HiveManager::items()->length();
    openNewItem(category);
    // The row's name makes the title tell which input was let through, should one ever be stored.
    m_app.type(QStringLiteral("titleField"), QStringLiteral("Refused ") + QTest::currentDataTag());
    typeField(requiredField, QStringLiteral("Someone"));
    typeField(field, typed);
    // Clicked directly, because saveItem waits for the screen to close and here it has to stay
    // open.
    clickInScreen(QStringLiteral("saveItemButton"));
    QVERIFY(m_app.waitFor(field + QStringLiteral("Error")));
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(field + QStringLiteral("Error")), message, kTimeoutMs);
    QVERIFY(m_app.waitStill(field + QStringLiteral("Error")));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/item"));
    // Compared once after the refusal and again after leaving, so neither the failed save nor the
    // way out may store anything.
    QCOMPARE(HiveManager::items()->length(), stored);
    backOutOfItem();
    QCOMPARE(HiveManager::items()->length(), stored);
}

void TestE2eVaultBrowser::formattedNoteSurvivesTheLock() {
    // The PIN field drops letters as they are typed, and refuses a stored PIN with letters on save.
    QQuickItem* imported = tile(kMainList, QStringLiteral("Imported Account"));
    QVERIFY(imported);
    // This account came from the command line and is not protected, so it opens without the
    // password, unlike bank accounts added in the form.
    m_app.click(imported->objectName());
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    QVERIFY(m_app.waitStill(QStringLiteral("field_pin")));
    // Kept to show that the refused save did not even touch the item's time, which would have
    // moved it to the top of the list.
    const QDateTime updated = stored(QStringLiteral("Imported Account")).second->metadata.updatedTime;
    clickInScreen(QStringLiteral("saveItemButton"));
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("field_pinError")), QStringLiteral("Not a numeric PIN"),
                              kTimeoutMs);
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/item"));
    QCOMPARE(stored(QStringLiteral("Imported Account")).second->metadata.updatedTime, updated);
    backOutOfItem();
    openNewItem(QStringLiteral("bankAccount"));
    typeField(QStringLiteral("field_pin"), QStringLiteral("12ab34"));
    // Of 12ab34 the field keeps 1234: the letters are dropped and the digits on both sides of them
    // stay.
    QCOMPARE(m_app.find(QStringLiteral("field_pin"))->property("text").toString(), QStringLiteral("1234"));
    backOutOfItem();

    // A note formatted from the toolbar.
    openNewItem(QStringLiteral("note"));
    m_app.type(QStringLiteral("titleField"), QStringLiteral("Formatted Note"));
    typeField(QStringLiteral("field_note"), QStringLiteral("Agenda"));
    // The heading applies to the line that holds the cursor, so it can be set after the text.
    // Return carries it on to the new line, where the second click takes it off.
    m_app.click(QStringLiteral("field_noteHeading1"));
    m_app.key(Qt::Key_Return);
    m_app.click(QStringLiteral("field_noteHeading1")); // the next line is body text again
    // The keys are sent to the window and land in the focused editor, so the text goes in where
    // the cursor stands. The clicks on the toolbar must therefore leave the focus in the editor.
    for (const QChar c : QStringLiteral("urgent")) {
        QTest::keyClick(m_app.window(), c.toLatin1());
    }
    m_app.click(QStringLiteral("field_noteBold"));
    m_app.key(Qt::Key_Return);
    for (const QChar c : QStringLiteral("first")) {
        QTest::keyClick(m_app.window(), c.toLatin1());
    }
    // Works on the whole line that holds the cursor, so the word typed before the click becomes
    // the list item.
    m_app.click(QStringLiteral("field_noteBulletList"));
    m_app.shot(shotName(QStringLiteral("browser-note-formatted")));
    saveItem();
    QTRY_COMPARE_WITH_TIMEOUT(titles(kMainList).value(0), QStringLiteral("Formatted Note"), kTimeoutMs);
    const auto [noteKey, noteItem] = stored(QStringLiteral("Formatted Note"));
    QVERIFY(noteItem);
    // The numeric key is kept as text to compare it with the tile after two unlocks. std::get
    // throws if the key is held as another type, which would end the case here.
    const QString key = QString::number(std::get<quint32>(noteKey));

    // Inactive for longer than the lock duration, then back: the unlock screen.
    m_app.stop();
    QVERIFY(E2eHarness::runCli(m_dir.path(),
                               {QStringLiteral("set"), QStringLiteral("time lock duration"), QStringLiteral("1")}, {}));
    m_app.start();
    unlock();
    InactivityLock* lock = InactivityLock::to();
    QVERIFY(lock);
    // Shows that the restarted application has read the new value; otherwise the wait below could
    // fail for a reason unrelated to the lock.
    QCOMPARE(ServiceRegistry::global().find<PersistenceService>()->timeLockDuration.get(), 1);
    m_app.switchAway();
    QVERIFY(lock->lockTimerActive());
    // The wallet is dropped while the window is still away, not on return, so this wait has to
    // come before switching back.
    QTRY_VERIFY_WITH_TIMEOUT(!Globals::wallet, 5000);
    m_app.switchBack();
    unlock();

    QQuickItem* note = tile(kMainList, QStringLiteral("Formatted Note"));
    QVERIFY(note);
    QCOMPARE(note->property("hiveKey").value<ItemKey>().text(), key);
    m_app.click(note->objectName());
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    QVERIFY(m_app.waitStill(QStringLiteral("field_note")));
    auto* screen = m_app.find(QStringLiteral("itemScreen"));
    auto* controller = screen->findChild<ItemScreenController*>();
    QVERIFY(controller);
    FormField* editor = nullptr;
    // The fields arrive as plain objects, so each is cast and compared by its identifier. The form
    // shows the same field under the object name field_note.
    for (QObject* field : controller->formFields()) {
        auto* formField = qobject_cast<FormField*>(field);
        if (formField && formField->identifier() == QStringLiteral("note")) {
            editor = formField;
        }
    }
    QVERIFY(editor);
    // The value is JSON text, and the checks look for its compact spelling with no space after the
    // colon. They prove that each format is present somewhere in the note, not which word carries
    // it.
    const QString delta = editor->value().toString();
    QVERIFY2(delta.contains(QStringLiteral("\"bold\":true")), qPrintable(delta));
    QVERIFY2(delta.contains(QStringLiteral("\"header\":1")), qPrintable(delta));
    QVERIFY2(delta.contains(QStringLiteral("\"list\":\"bullet\"")), qPrintable(delta));
    QVERIFY2(delta.contains(QStringLiteral("Agenda")) && delta.contains(QStringLiteral("urgent")) &&
                 delta.contains(QStringLiteral("first")),
             qPrintable(delta));
    m_app.shot(shotName(QStringLiteral("browser-note-reopened")));
    backOutOfItem();
}

// Supplies main with a GUI application around the test object. The generated moc file is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestE2eVaultBrowser)
#include "tst_e2e_vault_browser.moc"
