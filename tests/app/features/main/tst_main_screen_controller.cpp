/*
 * Checks the vault browser's controllers without a window, against a real box that each test sets
 * up through its own BrowserFixture. Adding an item raises a box event, which counts a change and
 * reloads the list and the drawer's summary; filters, sort orders and item actions lead to the
 * same reload. Small vaults are built inside the call, so most tests compare rows straight
 * afterwards. Tests that create a ThroughWorker send the building to the list worker instead and
 * must wait until rowsPending or searching turns false.
 */
#include "BrowserFixture.h"
#include "browser/ItemBrowser.h"
#include "features/main/MainScreenBinding.h"
#include "features/main/MainScreenController.h"
#include "features/main/drawer/DrawerMenuController.h"
#include "features/settings/SettingsScreenController.h"
#include "shared/ItemActions.h"
#include "shared/ItemsSearchDelegate.h"
#include "shared/LatestRun.h"
#include "shared/MenuEntry.h"
#include "shell/InactivityLock.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"
#include "shell/WindowSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <optional>

// The vault browser's state against a real box: sort orders, filters, reloads and counting on box changes, item
// actions, search; and the window session and inactivity lock that watch over it.
class TestMainScreenController : public QObject {
    Q_OBJECT

private slots:
    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row, each time with a fresh vault.
    void sortOrders_data();
    void sortOrders();
    void choosingSortTogglesDirection();
    void filtersCombine();
    void trashFilterShowsOnlyTrashedOfGroup();
    void putsCountAndReloadDeletesDoNot();
    void favoriteMovesItemToTopAndCounts();
    void trashAndRestoreRoundTrip();
    void failedActionIsReported();
    void itemMenu_data();
    void itemMenu();
    void emptyListAndClosedBox();
    void protectedItemAsksForPasswordFirst_data();
    void protectedItemAsksForPasswordFirst();
    void searchIgnoresCaseFiltersAndGroups_data();
    void searchIgnoresCaseFiltersAndGroups();
    void searchPageFollowsReloadsWhileOpen();
    void workerShowsWhatInlineShows_data();
    void workerShowsWhatInlineShows();
    void latestLoadWins();
    void listStaysOnScreenWhileRebuilt();
    void latestQueryWins();
    void lockTimerSequence();
    void inactiveWithoutTimeLockStartsNoTimer();
    void lockEmptiesTheBrowser_data();
    void lockEmptiesTheBrowser();
    void closeGuard_data();
    void closeGuard();
    void windowSizeIsStored();
    void reRegistrationListensWithNewController();
};

namespace {

// Titles in row order, so one comparison checks both which items are shown and how they are
// sorted.
QStringList titles(const ItemListModel* model) {
    QStringList result;
    for (const ItemPtr& item : model->items()) {
        result << item->title;
    }
    return result;
}

// The entries arrive as QVariants, the form in which QML gets them, and are unpacked with
// MenuEntry::from.
QStringList menuTitles(const QVariantList& entries) {
    QStringList result;
    for (const QVariant& entry : entries) {
        result << MenuEntry::from(entry).title;
    }
    return result;
}

// Looked up on each call and not kept, because registering the screen again replaces the
// controller. A fixture must be alive, as the pointer is followed unchecked.
MainScreenController& browser() {
    return *MainScreenController::to();
}

// Every list is built on the list worker while it lives, as a large vault's are; small test vaults would otherwise be
// built on the spot.
struct ThroughWorker {
    // A limit of 0 leaves no list small enough to be built inside the call. Declare the object
    // after the BrowserFixture, so that it is destroyed first and the last results still find the
    // controllers alive.
    ThroughWorker() { ListBuild::inlineUpTo = 0; }
    // First the worker finishes, then its queued results are delivered on this thread, and only
    // then does the old limit return. Otherwise a late result could turn up in the next test.
    ~ThroughWorker() {
        listWorker().waitForDone();
        QCoreApplication::processEvents();
        ListBuild::inlineUpTo = kInlineUpTo;
    }
    // Member initialisers run before the constructor's body, so this saves the limit before it is
    // set to 0.
    const size_t kInlineUpTo = ListBuild::inlineUpTo;
};

// Two dozen items over two groups that differ in every attribute a filter, a sort order or the search looks at.
void addVariedVault() {
    // The remainders make the attributes vary independently. Item 12, for example, is "beta 12", a
    // login, a favourite, neither protected nor trashed, in group 1 and tagged home, changed 84 %
    // 11 = 7 days ago and created 60 % 13 = 8 days ago.
    const QStringList categories{"login", "note", "bankAccount"};
    for (int i = 0; i < 24; ++i) {
        BrowserFixture::add(
            QStringLiteral("%1 %2").arg(i % 2 ? QStringLiteral("Alpha") : QStringLiteral("beta")).arg(i),
            categories[i % 3], i % 4 == 0, i % 5 == 0, i % 7 == 0, i % 6 == 0 ? 1 : 0,
            {i % 2 ? QStringLiteral("work") : QStringLiteral("home")}, (i * 7) % 11, (i * 5) % 13);
    }
}

// Compares row by row with the == of ItemPtr, so a different order counts as a difference too.
bool sameRows(const ItemListModel* model, const std::vector<ItemPtr>& expected) {
    return model->items() == expected;
}

InactivityLock& inactivityLock() {
    return *InactivityLock::to();
}

WindowSession& windowSession() {
    return *WindowSession::to();
}

} // namespace

void TestMainScreenController::sortOrders_data() {
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("expected");

    // Zeta: note, created 3 days ago, changed 1 day ago, favourite. alpha: bankAccount, created 1, changed 2,
    // protected. Beta: login, created 2, changed now. Texts compare by code unit: upper case first.
    QTest::addRow("title ascending") << "titleAscending" << QStringList{"Beta", "Zeta", "alpha"};
    // By code unit B is 66, Z is 90 and a is 97, so a lower-case title comes after the upper-case
    // ones and leads when descending.
    QTest::addRow("title descending") << "titleDescending" << QStringList{"alpha", "Zeta", "Beta"};
    // Compared by category name: bankAccount, login, note.
    QTest::addRow("category ascending") << "categoryAscending" << QStringList{"alpha", "Beta", "Zeta"};
    QTest::addRow("category descending") << "categoryDescending" << QStringList{"Zeta", "Beta", "alpha"};
    // Ascending means the oldest change first: 2 days ago, 1 day ago, now.
    QTest::addRow("modified ascending") << "dateModifiedAscending" << QStringList{"alpha", "Zeta", "Beta"};
    QTest::addRow("modified descending") << "dateModifiedDescending" << QStringList{"Beta", "Zeta", "alpha"};
    // Creation 3, 2 and 1 days ago gives an order that differs from the one by change, so the two
    // dates can't be mixed up unnoticed.
    QTest::addRow("created ascending") << "dateCreatedAscending" << QStringList{"Zeta", "Beta", "alpha"};
    QTest::addRow("created descending") << "dateCreatedDescending" << QStringList{"alpha", "Beta", "Zeta"};
    // Equal flags compare equal, so only the item with the distinct flag has a known place.
    QTest::addRow("favourite descending") << "favoriteDescending" << QStringList{"Zeta"};
    // False sorts before true, so the flagged item comes last when ascending and first when
    // descending.
    QTest::addRow("favourite ascending") << "favoriteAscending" << QStringList{"", "", "Zeta"};
    QTest::addRow("protected descending") << "protectedDescending" << QStringList{"alpha"};
    QTest::addRow("protected ascending") << "protectedAscending" << QStringList{"", "", "alpha"};
}

void TestMainScreenController::sortOrders() {
    QFETCH(QString, order);
    QFETCH(QStringList, expected);
    BrowserFixture vault;
    QVERIFY(vault.ready);
    // The last two arguments are the days since the change and since the creation, in that order.
    BrowserFixture::add("Zeta", "note", true, false, false, 0, {}, 1, 3);
    BrowserFixture::add("alpha", "bankAccount", false, true, false, 0, {}, 2, 1);
    BrowserFixture::add("Beta", "login", false, false, false, 0, {}, 0, 2);

    // The name must be one that sortOrderFromName knows, since its result is dereferenced
    // unchecked. The list is rebuilt before the call returns.
    browser().setSortOrder(*sortOrderFromName(order));
    const QStringList shown = titles(browser().items());
    QCOMPARE(shown.size(), 3);
    // Runs over the expectation, not the rows: a shorter list checks just the leading rows, and an
    // empty entry leaves its row unchecked.
    for (int i = 0; i < expected.size(); ++i) {
        if (!expected[i].isEmpty()) {
            QCOMPARE(shown[i], expected[i]);
        }
    }
}

void TestMainScreenController::choosingSortTogglesDirection() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    BrowserFixture::add("one");
    MainScreenController& main = browser();
    QCOMPARE(main.sortOrderText(), QStringLiteral("dateModifiedDescending"));
    QCOMPARE(main.selectedSortTitle(), QStringLiteral("Date Modified"));

    // A newly chosen field starts out descending, and choosing the same field again turns the
    // direction round. Title therefore goes from descending to ascending.
    main.chooseSort(QStringLiteral("title"));
    QCOMPARE(main.sortOrderText(), QStringLiteral("titleDescending"));
    main.chooseSort(QStringLiteral("title"));
    QCOMPARE(main.sortOrderText(), QStringLiteral("titleAscending"));
    // The marked entry carries an up arrow for an ascending order, and no other entry carries one.
    const QVariantList entries = main.menuItemsSort();
    QCOMPARE(menuTitles(entries),
             (QStringList{"Title", "Category", "Date Modified", "Date Created", "Favorite", "Protected"}));
    QCOMPARE(MenuEntry::from(entries[0]).trailing, QString(QChar(0xf062)));
    QVERIFY(MenuEntry::from(entries[1]).trailing.isEmpty());
    // The ascending direction of the title order is not carried over: the new field starts
    // descending again.
    main.chooseSort(QStringLiteral("category"));
    QCOMPARE(main.sortOrderText(), QStringLiteral("categoryDescending"));
    // The menu is asked for anew because the list fetched above is a copy from before the change.
    // The descending order is marked with a different arrow.
    QCOMPARE(MenuEntry::from(main.menuItemsSort()[1]).trailing, QString(QChar(0xf063)));
}

void TestMainScreenController::filtersCombine() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    BrowserFixture::add("fav login", "login", true);
    BrowserFixture::add("plain login", "login");
    BrowserFixture::add("fav note", "note", true);
    DrawerMenuController* drawer = DrawerMenuController::to();

    // Category and favourite filters hold together: of two logins and two favourites, just the one
    // item that is both remains.
    drawer->filterByCategory(QStringLiteral("login"));
    drawer->filterFavoriteItems();
    QCOMPARE(titles(browser().items()), QStringList{"fav login"});
    QCOMPARE(drawer->categoryFilter(), QStringLiteral("login"));

    // The second call switches the favourite filter off and leaves the category filter on, so both
    // logins are back.
    drawer->filterFavoriteItems();
    QCOMPARE(titles(browser().items()).size(), 2);
}

void TestMainScreenController::trashFilterShowsOnlyTrashedOfGroup() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    BrowserFixture::add("kept");
    BrowserFixture::add("trashed here", "login", false, false, true);
    BrowserFixture::add("trashed elsewhere", "login", false, false, true, 2);
    DrawerMenuController* drawer = DrawerMenuController::to();

    // Without the trash filter a trashed item is hidden even in its own group.
    QCOMPARE(titles(browser().items()), QStringList{"kept"});
    drawer->filterTrashedItems();
    QCOMPARE(titles(browser().items()), QStringList{"trashed here"});
    // Choosing another group keeps the trash filter on and applies it to the new group.
    drawer->selectGroup(2);
    QCOMPARE(titles(browser().items()), QStringList{"trashed elsewhere"});
    QVERIFY(drawer->trashFilter());
}

void TestMainScreenController::putsCountAndReloadDeletesDoNot() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    PersistenceService* settings = BrowserFixture::settings();
    // The count lives in the stored settings, so it is put to a known value before the puts are
    // counted.
    QVERIFY(settings->vaultChangesCount.set(0).ok());

    const ItemKey key = BrowserFixture::add("first");
    QCOMPARE(settings->vaultChangesCount.get(), 1);
    QCOMPARE(titles(browser().items()), QStringList{"first"});
    QCOMPARE(browser().status(), ScreenController::Status::Success);

    // Deleting directly in the box: a deletion event neither counts nor reloads.
    QVERIFY(BrowserFixture::box()->deleteKey(key.boxKey()).ok());
    QCOMPARE(settings->vaultChangesCount.get(), 1);
    QCOMPARE(titles(browser().items()), QStringList{"first"});

    // The tile's permanent delete reloads the list itself, still without counting.
    const ItemKey second = BrowserFixture::add("second");
    QCOMPARE(settings->vaultChangesCount.get(), 2);
    browser().itemAction(second, ItemAction::Delete);
    QCOMPARE(settings->vaultChangesCount.get(), 2);
    QVERIFY(titles(browser().items()).isEmpty());
    QCOMPARE(browser().status(), ScreenController::Status::Empty);
}

void TestMainScreenController::favoriteMovesItemToTopAndCounts() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    // Changed 5 days ago against 1 day ago, so under the default order, newest change first, "old"
    // starts at the bottom.
    const ItemKey old = BrowserFixture::add("old", "login", false, false, false, 0, {}, 5, 5);
    BrowserFixture::add("recent", "login", false, false, false, 0, {}, 1, 1);
    QVERIFY(BrowserFixture::settings()->vaultChangesCount.set(0).ok());
    QCOMPARE(titles(browser().items()), (QStringList{"recent", "old"}));
    // Read before the action, so that the stored item can be compared with what it was.
    const QDateTime created = BrowserFixture::box()->get(old.boxKey())->metadata.createdTime;

    // Marking a favourite stores the item with the current time as its update time, and that lifts
    // it to the top. It is a single put, hence one counted change; the creation time must survive.
    browser().itemAction(old, ItemAction::Favorite);
    QCOMPARE(titles(browser().items()), (QStringList{"old", "recent"}));
    QCOMPARE(BrowserFixture::settings()->vaultChangesCount.get(), 1);
    const ItemPtr stored = BrowserFixture::box()->get(old.boxKey());
    QVERIFY(stored->favorite);
    QCOMPARE(stored->metadata.createdTime, created);
    // The minute of tolerance covers the time between the action and this check.
    QVERIFY(stored->metadata.updatedTime.secsTo(QDateTime::currentDateTimeUtc()) < 60);
}

void TestMainScreenController::trashAndRestoreRoundTrip() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    const ItemKey key = BrowserFixture::add("item");
    // Trashing keeps the item in the box and only changes its flag, which is why it can still be
    // fetched and restored afterwards.
    browser().itemAction(key, ItemAction::Trash);
    QVERIFY(titles(browser().items()).isEmpty());
    QCOMPARE(DrawerMenuController::to()->trashedCount(), 1);
    // A trashed item changed just now has the full ten days left.
    QCOMPARE(BrowserFixture::box()->get(key.boxKey())->daysLeftToDelete(), 10);

    browser().itemAction(key, ItemAction::Restore);
    QCOMPARE(titles(browser().items()), QStringList{"item"});
    QCOMPARE(DrawerMenuController::to()->trashedCount(), 0);
}

void TestMainScreenController::failedActionIsReported() {
    // A sync may take an item away while its menu is open; the choice then changes nothing and must say so.
    BrowserFixture vault;
    QVERIFY(vault.ready);
    const ItemKey key = BrowserFixture::add("gone");
    // The direct deletion doesn't reload the browser, so the action below starts from a key that
    // no longer leads to an item.
    QVERIFY(BrowserFixture::box()->deleteKey(key.boxKey()).ok());
    QSignalSpy shown(&UIUtils::instance(), &UIUtils::snackBarRequested);
    browser().itemAction(key, ItemAction::Favorite);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("Item not changed"));
    QVERIFY(shown.at(0).at(4).toBool()); // shown as an error
    // The failed action must not bring the item back by writing it under its old key.
    QVERIFY(!BrowserFixture::box()->get(key.boxKey()));
}

void TestMainScreenController::itemMenu_data() {
    QTest::addColumn<bool>("favorite");
    QTest::addColumn<bool>("trashed");
    QTest::addColumn<QStringList>("expected");
    // What choosing each entry does: a title over the wrong action would trash what the user meant to keep.
    QTest::addColumn<QList<ItemAction::Action>>("actions");

    // Favorite and Unfavorite share one action, which turns the flag round; only the title depends
    // on the state.
    QTest::addRow("normal") << false << false << QStringList{"Favorite", "Move to trash", "Details"}
                            << QList{ItemAction::Favorite, ItemAction::Trash, ItemAction::Details};
    QTest::addRow("favourite") << true << false << QStringList{"Unfavorite", "Move to trash", "Details"}
                               << QList{ItemAction::Favorite, ItemAction::Trash, ItemAction::Details};
    // Being trashed outweighs being a favourite: the entry for the flag gives way to Restore and
    // Delete Permanently.
    QTest::addRow("trashed favourite") << true << true << QStringList{"Restore", "Delete Permanently", "Details"}
                                       << QList{ItemAction::Restore, ItemAction::Delete, ItemAction::Details};
}

void TestMainScreenController::itemMenu() {
    QFETCH(bool, favorite);
    QFETCH(bool, trashed);
    QFETCH(QStringList, expected);
    QFETCH(QList<ItemAction::Action>, actions);
    BrowserFixture vault;
    QVERIFY(vault.ready);
    const ItemKey key = BrowserFixture::add("x", "login", favorite, false, trashed);
    QCOMPARE(menuTitles(browser().itemMenu(key)), expected);
    QList<ItemAction::Action> chosen;
    for (const QVariant& entry : browser().itemMenu(key)) {
        // Each entry carries its action as its key. Titles and keys are compared in the same
        // order, which ties every title to what it does.
        chosen << MenuEntry::from(entry).key.value<ItemAction::Action>();
    }
    QCOMPARE(chosen, actions);
}

void TestMainScreenController::emptyListAndClosedBox() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    const ItemKey key = BrowserFixture::add("only");
    QCOMPARE(browser().status(), ScreenController::Status::Success);
    // The trashed item was the only one listed, so the status must turn from Success to Empty
    // although the box still holds it.
    browser().itemAction(key, ItemAction::Trash);
    QCOMPARE(browser().status(), ScreenController::Status::Empty);

    BrowserFixture::add("again");
    // With the box closed, choosing the trash filter can't build new rows. The old ones stay,
    // while the drawer's count drops to 0.
    HiveManager::closeBoxes();
    DrawerMenuController::to()->filterTrashedItems();
    // A closed box changes nothing: the list still shows what it showed.
    QCOMPARE(titles(browser().items()), QStringList{"again"});
    QCOMPARE(DrawerMenuController::to()->itemsCount(), 0);
}

void TestMainScreenController::protectedItemAsksForPasswordFirst_data() {
    QTest::addColumn<bool>("details");
    QTest::addColumn<QVariant>("promptResult");
    QTest::addColumn<bool>("opens");

    QTest::addRow("open, right password") << false << QVariant(true) << true;
    // An invalid QVariant is what the waiting action gets when the prompt is left without an
    // answer.
    QTest::addRow("open, backed out") << false << QVariant() << false;
    QTest::addRow("details, right password") << true << QVariant(true) << true;
    QTest::addRow("details, backed out") << true << QVariant() << false;
}

void TestMainScreenController::protectedItemAsksForPasswordFirst() {
    QFETCH(bool, details);
    QFETCH(QVariant, promptResult);
    QFETCH(bool, opens);
    BrowserFixture vault;
    QVERIFY(vault.ready);
    const ItemKey key = BrowserFixture::add("secret", "bankAccount", false, true);
    Router& router = Router::instance();
    // Starting from "/" makes the outcome plain: a refused prompt must lead back exactly there.
    router.offAllNamed(QStringLiteral("/"));

    if (details) {
        browser().itemAction(key, ItemAction::Details);
    } else {
        browser().openItem(key);
    }
    QCOMPARE(router.currentRoute(), QStringLiteral("/unlock"));
    QCOMPARE(router.parameter(QStringLiteral("mode")), QStringLiteral("password_prompt"));
    // Closes the prompt and hands its result to the action that opened it, which then goes on or
    // gives up.
    router.back(promptResult);
    // The prompt's answer reaches the waiting action through the event loop: run what it queued, no fixed wait.
    for (int hop = 0; hop < 3; ++hop) {
        QCoreApplication::processEvents();
    }

    if (details) {
        QCOMPARE(router.currentRoute(), opens ? QStringLiteral("/json_viewer") : QStringLiteral("/"));
        if (opens) {
            // The viewer receives the item as JSON text in a route parameter, so the text is
            // parsed again and compared field by field.
            const auto json = QJsonDocument::fromJson(router.parameter(QStringLiteral("json")).toUtf8()).object();
            QCOMPARE(json.value(QStringLiteral("title")).toString(), QStringLiteral("secret"));
            QCOMPARE(json.value(QStringLiteral("protected")).toBool(), true);
        }
        return;
    }
    QCOMPARE(router.currentRoute(), opens ? QStringLiteral("/item") : QStringLiteral("/"));
    if (opens) {
        QCOMPARE(router.parameter(QStringLiteral("mode")), QStringLiteral("update"));
        QCOMPARE(router.parameter(QStringLiteral("category")), QStringLiteral("bankAccount"));
        // The item screen is given the key as text, not the item itself.
        QCOMPARE(router.parameter(QStringLiteral("hiveKey")), key.text());
    }
}

void TestMainScreenController::searchIgnoresCaseFiltersAndGroups_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("empty") << "" << QStringList{};
    QTest::addRow("upper case") << "BANK" << QStringList{"My bank"};
    // The query is not trimmed: "bank " with its blank does not occur in "My bank".
    QTest::addRow("trailing blank") << "bank " << QStringList{};
    // Results come in the order of the box, not in the chosen sort order. "Old router" is trashed
    // and "Work mail" is in group 1, yet both are found.
    QTest::addRow("trashed and other group, box order") << "r" << QStringList{"Old router", "Work mail"};
    // Case is ignored beyond ASCII as well, so É matches é.
    QTest::addRow("accented") << "ÉTÉ" << QStringList{"Notes d'été"};
}

void TestMainScreenController::searchIgnoresCaseFiltersAndGroups() {
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    BrowserFixture vault;
    QVERIFY(vault.ready);
    BrowserFixture::add("My bank", "bankAccount");
    BrowserFixture::add("Old router", "password", false, false, true);
    BrowserFixture::add("Work mail", "email", false, false, false, 1);
    BrowserFixture::add("Notes d'été", "note");
    // None of the four items is a favourite, so the list itself is empty; whatever the search
    // finds must come from the whole box.
    DrawerMenuController::to()->filterFavoriteItems();

    browser().search();
    ItemsSearchDelegate* search = browser().searchDelegate();
    QVERIFY(search);
    search->setQuery(query);
    QCOMPARE(titles(search->results()), expected);
}

void TestMainScreenController::searchPageFollowsReloadsWhileOpen() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    const ItemKey key = BrowserFixture::add("Alpha");
    browser().search();
    // A QPointer turns null when the delegate is destroyed, which lets the end of the test see the
    // deletion without touching a dead object.
    QPointer<ItemsSearchDelegate> search = browser().searchDelegate();
    search->setQuery(QStringLiteral("alpha"));
    QVERIFY(!search->results()->items().front()->favorite);

    // The put triggers a reload, and the open search has to run its query again to show the item
    // as it is now stored.
    browser().itemAction(key, ItemAction::Favorite);
    QVERIFY(search->results()->items().front()->favorite);

    browser().closeSearch();
    // The controller lets go of the delegate at once, but the object itself is deleted later
    // through the event loop, hence the polling on the next line.
    QVERIFY(!browser().searchDelegate());
    QTRY_VERIFY(search.isNull());
    // Later reloads leave the closed page alone and still refresh the drawer.
    BrowserFixture::add("Beta");
    QCOMPARE(DrawerMenuController::to()->itemsCount(), 2);
}

void TestMainScreenController::workerShowsWhatInlineShows_data() {
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("query");

    // Each row pairs a sort order with a filter and a query, so that the list and the search are
    // compared in seven different settings.
    QTest::addRow("modified, all") << "dateModifiedDescending"
                                   << "all"
                                   << "alpha";
    QTest::addRow("title, favourites") << "titleAscending"
                                       << "favorites"
                                       << "BETA 1";
    QTest::addRow("category, protected") << "categoryDescending"
                                         << "protected"
                                         << "2";
    QTest::addRow("created, trash") << "dateCreatedAscending"
                                    << "trash"
                                    << "a";
    QTest::addRow("favourite, category") << "favoriteDescending"
                                         << "note"
                                         << "nothing like it";
    QTest::addRow("protected, tag") << "protectedAscending"
                                    << "work"
                                    << "Alpha 2";
    QTest::addRow("title descending, other group") << "titleDescending"
                                                   << "group 1"
                                                   << "beta";
}

void TestMainScreenController::workerShowsWhatInlineShows() {
    QFETCH(QString, order);
    QFETCH(QString, filter);
    QFETCH(QString, query);
    BrowserFixture vault;
    QVERIFY(vault.ready);
    addVariedVault();
    DrawerMenuController* drawer = DrawerMenuController::to();
    // The filter word picks the drawer call. "note" and "work" also serve as the category and the
    // tag passed on, and "all" meets no branch, which leaves the drawer unfiltered.
    if (filter == QLatin1String("favorites")) {
        drawer->filterFavoriteItems();
    } else if (filter == QLatin1String("protected")) {
        drawer->filterProtectedItems();
    } else if (filter == QLatin1String("trash")) {
        drawer->filterTrashedItems();
    } else if (filter == QLatin1String("note")) {
        drawer->filterByCategory(filter);
    } else if (filter == QLatin1String("work")) {
        drawer->filterByTag(filter);
    } else if (filter == QLatin1String("group 1")) {
        drawer->selectGroup(1);
    }
    browser().setSortOrder(*sortOrderFromName(order));
    browser().search();
    ItemsSearchDelegate* search = browser().searchDelegate();
    search->setQuery(query);
    // Copies, since the model and the results are rebuilt below. They were built inside the calls
    // and are the reference for the worker's lists.
    const std::vector<ItemPtr> rows = browser().items()->items();
    const GroupSummary summary = drawer->summary();
    const std::vector<ItemPtr> found = search->results()->items();
    // Guards against a comparison of two empty lists, which would prove nothing.
    QVERIFY(!rows.empty());

    // The same lists again, built on the worker this time: the same rows in the same order, the same counts.
    ThroughWorker worker;
    // Clears the drawer's counts, so that matching figures afterwards can only come from the
    // worker's run.
    drawer->setSummary({});
    browser().load();
    // Nothing can have arrived yet, because the worker's results are delivered by the event loop,
    // which has not run since load.
    QVERIFY(browser().rowsPending());
    QVERIFY(search->searching());
    QTRY_VERIFY(!browser().rowsPending() && !search->searching());
    QVERIFY(sameRows(browser().items(), rows));
    QVERIFY(sameRows(search->results(), found));
    QCOMPARE(drawer->itemsCount(), summary.itemsCount);
    QCOMPARE(drawer->favoriteCount(), summary.favoriteCount);
    QCOMPARE(drawer->protectedCount(), summary.protectedCount);
    QCOMPARE(drawer->trashedCount(), summary.trashedCount);
    QCOMPARE(drawer->categories(), summary.categories);
    QCOMPARE(drawer->tags(), summary.tags);
}

void TestMainScreenController::latestLoadWins() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    addVariedVault();
    DrawerMenuController* drawer = DrawerMenuController::to();
    ThroughWorker worker;
    // Created after the vault was filled, so the resets caused by adding those items are not
    // counted.
    QSignalSpy resets(browser().items(), &QAbstractItemModel::modelReset);

    // Three reloads in a row, each asked for before the last one's rows came, and a change to the box on top.
    browser().setSortOrder(OrviItemSortOrder::titleAscending);
    // In group 0 the favourites are items 4, 8, 16 and 20. With the favourite added below the
    // final list has five rows.
    drawer->filterFavoriteItems();
    browser().setSortOrder(OrviItemSortOrder::dateCreatedAscending);
    BrowserFixture::add("added meanwhile", "login", true);
    QTRY_VERIFY(!browser().rowsPending());

    // Four reloads were asked for, but the model may be reset just once: outdated results are
    // dropped before they reach the screen.
    QCOMPARE(resets.count(), 1);
    // The expectation is calculated here directly from the box with the last filter and order, so
    // a result of an earlier request would not match.
    QVERIFY(sameRows(browser().items(), ItemBrowser::filterAndSort(BrowserFixture::box()->values(), drawer->filter(),
                                                                   OrviItemSortOrder::dateCreatedAscending)));
    QVERIFY(titles(browser().items()).contains(QStringLiteral("added meanwhile")));
    QCOMPARE(drawer->favoriteCount(), int(browser().items()->items().size()));
}

void TestMainScreenController::listStaysOnScreenWhileRebuilt() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    addVariedVault();
    DrawerMenuController* drawer = DrawerMenuController::to();
    // A copy, to be compared with the model while the new rows are still being built.
    const std::vector<ItemPtr> shown = browser().items()->items();
    ThroughWorker worker;

    // A list on screen stays there, not busy, until the new rows replace it.
    browser().setSortOrder(OrviItemSortOrder::titleAscending);
    QVERIFY(browser().rowsPending());
    QVERIFY(sameRows(browser().items(), shown));
    QCOMPARE(browser().status(), ScreenController::Status::Success);
    QTRY_VERIFY(!browser().rowsPending());
    // The code unit order puts "Alpha" before "beta", and "Alpha 1" before longer titles that
    // begin the same, such as "Alpha 11".
    QCOMPARE(titles(browser().items()).first(), QStringLiteral("Alpha 1"));

    // An empty list is busy until its rows come, then shows them or says there are none.
    drawer->filterByTag(QStringLiteral("no such tag"));
    QTRY_COMPARE(browser().status(), ScreenController::Status::Empty);
    // The new tag replaces the old one. As the list is empty at this point, there are no old rows
    // to keep on screen and the controller reports busy.
    drawer->filterByTag(QStringLiteral("home"));
    QVERIFY(browser().busy());
    QTRY_COMPARE(browser().status(), ScreenController::Status::Success);
    const QStringList home = titles(browser().items());
    QVERIFY(!home.isEmpty());
    for (const QString& title : home) {
        // The tag home goes to the even numbers, which are the ones titled beta, so one Alpha row
        // would show that the filter had not been applied.
        QVERIFY2(title.startsWith(QLatin1String("beta")), qPrintable(title));
    }
}

void TestMainScreenController::latestQueryWins() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    for (const char* title : {"Alpine hut", "Alps pass", "Alpha key", "Beta"}) {
        BrowserFixture::add(QString::fromUtf8(title));
    }
    ThroughWorker worker;
    browser().search();
    ItemsSearchDelegate* search = browser().searchDelegate();
    QSignalSpy resets(search->results(), &QAbstractItemModel::modelReset);

    // Typed letter by letter, faster than the searches end: only the whole query's results are ever shown.
    for (const char* typed : {"a", "al", "alp", "alpi"}) {
        search->setQuery(QString::fromUtf8(typed));
    }
    QVERIFY(search->searching());
    QTRY_VERIFY(!search->searching());
    // "alp" alone would also find "Alps pass" and "Alpha key"; a single row shows that the results
    // belong to "alpi".
    QCOMPARE(titles(search->results()), QStringList{"Alpine hut"});
    QCOMPARE(resets.count(), 1);

    // Clearing the query empties the results at once, and a search still under way never shows up.
    search->setQuery(QStringLiteral("beta"));
    QVERIFY(search->searching());
    search->clear();
    QVERIFY(!search->searching());
    QVERIFY(titles(search->results()).isEmpty());
    // Lets the abandoned search for "beta" finish and delivers anything it queued. The results
    // must stay empty even then.
    listWorker().waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(titles(search->results()).isEmpty());
}

void TestMainScreenController::lockTimerSequence() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    QVERIFY(BrowserFixture::settings()->timeLockDuration.set(60).ok());
    Router::instance().offAllNamed(QStringLiteral("/"));
    InactivityLock& lock = inactivityLock();
    // The timer is a private child of the lock and is reached by its object name.
    auto* timer = lock.findChild<QTimer*>(QStringLiteral("lockTimer"));
    QVERIFY(timer);

    // Each inactive starts the full duration again.
    QCOMPARE(lock.onAppLifecycleMessage(InactivityLock::kInactive), InactivityLock::kInactive);
    QVERIFY(lock.lockTimerActive());
    // The setting is in seconds and the timer in milliseconds: 60 becomes 60000.
    QCOMPARE(timer->interval(), 60 * 1000);
    const int first = timer->remainingTime();
    // Waits until at least 200 ms have run off. If the next inactive message did not restart the
    // timer, the remaining time would stay at or below first - 200.
    QTRY_VERIFY(timer->remainingTime() <= first - 200);
    lock.onAppLifecycleMessage(InactivityLock::kInactive);
    QVERIFY2(timer->remainingTime() > first - 200, qPrintable(QString::number(timer->remainingTime())));

    // Resumed in time: nothing is locked.
    lock.onAppLifecycleMessage(InactivityLock::kResumed);
    QVERIFY(!lock.lockTimerActive());
    QVERIFY(Globals::wallet);
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/"));

    // The duration runs out (the timer is fired rather than waited for) while a screen is open over the list.
    Router::instance().toNamed(QStringLiteral("/settings"));
    QCOMPARE(Router::instance().depth(), 2);
    lock.onAppLifecycleMessage(InactivityLock::kInactive);
    QVERIFY(lock.lockTimerActive());
    // Stopped first, so that it can't fire a second time by itself. timeout is a private signal of
    // QTimer and can't be emitted from here, so it is invoked by name.
    timer->stop();
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QVERIFY(!Globals::wallet);
    // The window may still be in sight: the unlock screen takes its place at once, with nothing of the vault's
    // screens kept under it, and the next resumed asks for nothing more.
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/unlock"));
    // The depth was 2 with the settings over the list; 1 means that both were replaced, not
    // covered.
    QCOMPARE(Router::instance().depth(), 1);
    QCOMPARE(lock.onAppLifecycleMessage(QStringLiteral("AppLifecycleState.paused")),
             QStringLiteral("AppLifecycleState.paused"));
    lock.onAppLifecycleMessage(InactivityLock::kResumed);
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/unlock"));
    QCOMPARE(Router::instance().depth(), 1);
}

void TestMainScreenController::inactiveWithoutTimeLockStartsNoTimer() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    Globals::timeLockEnabled = false;
    inactivityLock().onAppLifecycleMessage(InactivityLock::kInactive);
    const bool started = inactivityLock().lockTimerActive();
    // Put back before the check, because a failing QVERIFY leaves the function at once and would
    // keep the time lock off for the tests that follow.
    Globals::timeLockEnabled = true;
    QVERIFY(!started);
}

void TestMainScreenController::lockEmptiesTheBrowser_data() {
    QTest::addColumn<bool>("timeLock");
    QTest::addColumn<bool>("rebuilding");

    // clang-format off
    QTest::addRow("lock from the settings") << false << false;
    QTest::addRow("time lock") << true << false;
    // Rows and results still on the list worker when the lock comes must never arrive afterwards.
    QTest::addRow("lock from the settings while rebuilt") << false << true;
    QTest::addRow("time lock while rebuilt") << true << true;
    // clang-format on
}

// Fills the list, the drawer and an open search, locks in one of two ways and checks that nothing
// of the vault is left in any of them.
void TestMainScreenController::lockEmptiesTheBrowser() {
    QFETCH(bool, timeLock);
    QFETCH(bool, rebuilding);
    BrowserFixture vault;
    QVERIFY(vault.ready);
    addVariedVault();
    Router::instance().offAllNamed(QStringLiteral("/"));
    browser().search();
    QPointer<ItemsSearchDelegate> search = browser().searchDelegate();
    search->setQuery(QStringLiteral("alpha"));
    QVERIFY(browser().items()->count() > 0);
    QVERIFY(search->results()->count() > 0);
    DrawerMenuController* drawer = DrawerMenuController::to();
    QVERIFY(!drawer->tags().isEmpty());

    // Optional because two of the four rows run without it, and so that it can be ended in the
    // middle of the test.
    std::optional<ThroughWorker> worker;
    if (rebuilding) {
        worker.emplace();
        // Puts both a list and a search on the worker, so the lock below meets results that are
        // still on their way.
        browser().setSortOrder(OrviItemSortOrder::titleAscending);
        search->setQuery(QStringLiteral("beta"));
        QVERIFY(browser().rowsPending());
        QVERIFY(search->searching());
    }
    if (timeLock) {
        QVERIFY(BrowserFixture::settings()->timeLockDuration.set(60).ok());
        inactivityLock().onAppLifecycleMessage(InactivityLock::kInactive);
        auto* timer = inactivityLock().findChild<QTimer*>(QStringLiteral("lockTimer"));
        QVERIFY(timer && timer->isActive());
        // Stands in for the 60 seconds running out, as in lockTimerSequence.
        timer->stop();
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    } else {
        SettingsScreenController settingsScreen;
        settingsScreen.lock();
    }
    QVERIFY(!Globals::wallet);
    // Ending the helper waits for the worker and delivers its queued results, so anything that
    // slipped past the lock would be in the lists before the checks below.
    worker.reset();

    QCOMPARE(browser().items()->count(), 0);
    QVERIFY(!browser().rowsPending());
    QCOMPARE(browser().status(), ScreenController::Status::Empty);
    QVERIFY(!browser().searchDelegate());
    QTRY_VERIFY(search.isNull());
    QCOMPARE(drawer->itemsCount(), 0);
    QCOMPARE(drawer->favoriteCount(), 0);
    QVERIFY(drawer->tags().isEmpty());
    QVERIFY(drawer->categories().isEmpty());
}

void TestMainScreenController::closeGuard_data() {
    QTest::addColumn<int>("changes");
    QTest::addColumn<bool>("sync");
    QTest::addColumn<bool>("dialogOpen");
    QTest::addColumn<bool>("closes");

    // Closing is refused in just this one case: there are changes, sync is on and no dialog is
    // open. Each further row alters one of the three and the window closes.
    QTest::addRow("unsynced changes, sync on") << 3 << true << false << false;
    QTest::addRow("no changes") << 0 << true << false << true;
    QTest::addRow("sync off") << 3 << false << false << true;
    QTest::addRow("a dialog is open") << 3 << true << true << true;
}

void TestMainScreenController::closeGuard() {
    QFETCH(int, changes);
    QFETCH(bool, sync);
    QFETCH(bool, dialogOpen);
    QFETCH(bool, closes);
    BrowserFixture vault;
    QVERIFY(vault.ready);
    QVERIFY(BrowserFixture::settings()->vaultChangesCount.set(changes).ok());
    QVERIFY(BrowserFixture::settings()->sync.set(sync).ok());
    QSignalSpy asked(&windowSession(), &WindowSession::closeGuardRequested);

    QCOMPARE(windowSession().onWindowClose(dialogOpen), closes);
    // The question is asked exactly when the close is refused, so a refusal never goes unexplained
    // and a permitted close shows nothing.
    QCOMPARE(asked.size(), closes ? 0 : 1);
    if (closes) {
        return;
    }
    QCOMPARE(asked[0][0].toString(), QStringLiteral("Unsynced Changes"));
    // The 3 comes from the changes column; the refusing row is the only one that gets this far.
    QCOMPARE(asked[0][1].toString(),
             QStringLiteral("There are 3 unsynced changes you may want to sync first before exiting."));
    QSignalSpy closing(&windowSession(), &WindowSession::windowCloseRequested);
    // Closing anyway asks the window to close once more. The second attempt has to pass even
    // though the 3 changes are still unsynced, or the user would be asked again and again.
    windowSession().forceClose();
    QCOMPARE(closing.size(), 1);
    QVERIFY(windowSession().onWindowClose(false));
}

void TestMainScreenController::windowSizeIsStored() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    windowSession().onWindowResized(900, 700);
    windowSession().onWindowResized(1000, 760);
    // Two sizes follow each other without the event loop running in between, and the later one
    // must be what is stored. Storing may happen afterwards, hence the polling; the height is
    // expected along with the width.
    QTRY_COMPARE(BrowserFixture::settings()->windowWidth.get(), 1000.0);
    QCOMPARE(BrowserFixture::settings()->windowHeight.get(), 760.0);
}

void TestMainScreenController::reRegistrationListensWithNewController() {
    BrowserFixture vault;
    QVERIFY(vault.ready);
    QPointer<MainScreenController> first = MainScreenController::to();
    MainScreenBinding::dependencies();
    // Checked without polling: the old controller must be destroyed before dependencies returns,
    // or both would react to the next box event.
    QVERIFY(first.isNull());
    QVERIFY(MainScreenController::to());
    // Nobody calls load here, so the title can reach the list only if the new controller listens
    // to the box.
    BrowserFixture::add("seen by the new controller");
    QCOMPARE(titles(MainScreenController::to()->items()), QStringList{"seen by the new controller"});
}

// All slots run in one process, so static state such as ListBuild::inlineUpTo and
// Globals::timeLockEnabled carries over from one test to the next unless it is restored.
QTEST_MAIN(TestMainScreenController)
#include "tst_main_screen_controller.moc"
