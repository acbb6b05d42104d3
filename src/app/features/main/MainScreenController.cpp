/*
 * Feeds the vault browser: turns the open item box into the rows of the list and the drawer's
 * summary, and carries out what the user picks in the sort, category and item menus. load() and
 * refresh() both go through fetchRows(), which starts a job on a snapshot of the box, and show()
 * puts the result on screen. Box events, a finished sync and the reload requests of the S3 and
 * IPFS services lead back to refresh(), while locking the vault drops the rows. The actions that
 * wait are coroutines, which check after the wait that the controller still exists.
 */
#include "MainScreenController.h"

#include "MainScreenBinding.h"
#include "browser/ItemBrowser.h"
#include "common/ServiceRegistry.h"
#include "features/main/drawer/DrawerMenuController.h"
#include "i18n/Translations.h"
#include "ipfs/IPFSService.h"
#include "s3/S3Service.h"
#include "s3/S3Sync.h"
#include "s3/S3Versions.h"
#include "settings/PersistenceService.h"
#include "shared/MenuEntry.h"
#include "shell/AppController.h"
#include "shell/Icons.h"
#include "shell/UIUtils.h"
#include "shell/Utils.h"
#include "shell/VaultLock.h"

#include <QMetaEnum>

#include <array>
#include <utility>

namespace {

// attribute is both the menu entry's key and the name compared with ItemBrowser::sortAttribute().
// The title key and the icon function are resolved each time the menu is built, not when the table
// is.
struct SortEntry {
    const char* attribute;
    const char* titleKey;
    QString (*icon)();
};

// The sort menu lists its entries in this order, and selectedSortTitle() takes the first that
// matches.
constexpr std::array<SortEntry, 6> kSortEntries{{
    {"title", "title", &Icons::font},
    {"category", "category", &Icons::tags},
    {"dateModified", "date_modified", &Icons::calendar},
    {"dateCreated", "date_created", &Icons::calendarCheck},
    {"favorite", "favorite", &Icons::heart},
    {"protected", "protected", &Icons::lock},
}};

// Written on a worker: the settings file synced here would add a second wait for the disk to every save.
QCoro::Task<void> countVaultChange(std::shared_ptr<PersistenceService> persistence) {
    // The shared pointer is a by-value parameter, so the coroutine keeps the settings alive until
    // the write has ended, even if the controller is gone by then.
    QCoro::Task<Result<void>> counting =
        persistence->vaultChangesCount.setInBackground(persistence->vaultChangesCount.get() + 1);
    const Result<void> counted = co_await std::move(counting);
    if (!counted) {
        Console(QStringLiteral("MainScreenController"))
            .error(QStringLiteral("vault changes count: ") + counted.error());
    }
}

} // namespace

// Services are looked up once, here. One that is not registered yet is skipped and not connected
// later, so they have to be in the registry before this controller is made.
MainScreenController::MainScreenController(QObject* parent)
    : ScreenController(parent), m_items(new ItemListModel(this)), m_rows(this),
      m_persistence(ServiceRegistry::global().findShared<PersistenceService>()) {
    if (m_persistence) {
        // Only the two settings read by syncEnabled() and vaultChangesCount() are passed on; a
        // change to another key raises no signal here.
        connect(m_persistence.get(), &PersistenceService::changed, this, [this](const QString& key) {
            if (key == QStringLiteral("sync") || key == QStringLiteral("vault changes count")) {
                emit settingsChanged();
            }
        });
    }
    if (S3Sync* s3 = S3Sync::to()) {
        connect(s3, &S3Sync::syncingChanged, this, &MainScreenController::syncingChanged);
        // The merge and the reopening around an upload change the box while nobody watches it.
        connect(s3, &S3Sync::vaultReloadRequested, this, &MainScreenController::refresh);
    }
    if (S3Versions* versions = S3Versions::to()) {
        connect(versions, &S3Versions::vaultReloadRequested, this, &MainScreenController::refresh);
    }
    if (IPFSService* ipfs = IPFSService::to()) {
        // A restore from the node rewrote the box.
        connect(ipfs, &IPFSService::vaultReloadRequested, this, &MainScreenController::refresh);
    }
    connect(&VaultLock::instance(), &VaultLock::locked, this, &MainScreenController::forgetRows);
    setStatus(Status::Empty);
}

MainScreenController* MainScreenController::to() {
    return ServiceRegistry::global().find<MainScreenController>();
}

// The registry shares ownership of the controller, so the engine is told to leave it alone;
// otherwise it would delete an object that others still hold. The binding runs first when nothing
// is registered yet.
MainScreenController* MainScreenController::create(QQmlEngine*, QJSEngine*) {
    if (!to()) {
        MainScreenBinding::dependencies();
    }
    MainScreenController* controller = to();
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

// The guard keeps a second call from connecting again, which would load the list twice for each
// change of order. Until this has run, a new sort order is stored and signalled but reloads
// nothing.
void MainScreenController::onReady() {
    if (m_ready) {
        return;
    }
    m_ready = true;
    connect(this, &MainScreenController::sortOrderChanged, this, &MainScreenController::load);
    m_console.info(QStringLiteral("onReady"));
}

QString MainScreenController::sortOrderText() const {
    return sortOrderName(m_sortOrder);
}

// Setting the same order again sends no signal and so does not reload the list or move it to its
// top.
void MainScreenController::setSortOrder(OrviItemSortOrder order) {
    if (order == m_sortOrder) {
        return;
    }
    m_sortOrder = order;
    emit sortOrderChanged();
}

QVariantList MainScreenController::menuItemsSort() const {
    const QString current = ItemBrowser::sortAttribute(m_sortOrder);
    const QString arrow = ItemBrowser::isAscending(m_sortOrder) ? Icons::arrowUp() : Icons::arrowDown();
    QVariantList entries;
    for (const SortEntry& sortEntry : kSortEntries) {
        MenuEntry entry;
        const QString attribute = QLatin1String(sortEntry.attribute);
        entry.key = attribute;
        entry.title = Translations::lookup(QLatin1String(sortEntry.titleKey));
        entry.icon = sortEntry.icon();
        // Only the entry of the current attribute carries an arrow, up for ascending and down for
        // descending.
        entry.trailing = attribute == current ? arrow : QString();
        entries << entry.toVariant();
    }
    return entries;
}

// Finds the title by text: both sides are lower-cased and the title loses its spaces, so "Date
// Modified" is searched for as "datemodified" inside the order's name. The result is empty when no
// title occurs in it.
QString MainScreenController::selectedSortTitle() const {
    const QString order = sortOrderText().toLower();
    for (const QVariant& entry : menuItemsSort()) {
        const QString title = MenuEntry::from(entry).title;
        if (order.contains(title.toLower().remove(QLatin1Char(' ')))) {
            return title;
        }
    }
    return {};
}

// The loop casts each index to a category, so the enum's values have to run from 0 to
// kCategoryCount - 1 without gaps. The key stays the untranslated name; only the title is looked
// up in the translations.
QVariantList MainScreenController::menuItemsCategory() const {
    QVariantList entries;
    for (int index = 0; index < kCategoryCount; ++index) {
        const auto category = static_cast<OrviItemCategory>(index);
        if (category == OrviItemCategory::none) {
            continue;
        }
        MenuEntry entry;
        const QString name = categoryName(category);
        entry.key = name;
        entry.title = Translations::lookup(name);
        entry.icon = Icons::category(name);
        entries << entry.toVariant();
    }
    return entries;
}

bool MainScreenController::syncing() const {
    const S3Sync* s3 = S3Sync::to();
    return s3 && s3->syncing();
}

// Without the settings service, sync counts as switched off and the number of changes as 0.
bool MainScreenController::syncEnabled() const {
    return m_persistence && m_persistence->sync.get();
}

int MainScreenController::vaultChangesCount() const {
    return m_persistence ? m_persistence->vaultChangesCount.get() : 0;
}

DrawerMenuController* MainScreenController::drawer() const {
    return DrawerMenuController::to();
}

// The flag stays set until show() consumes it, so a refresh() that comes in between does not lose
// the jump to the top. If the box is closed, it waits for the next fetch that delivers.
void MainScreenController::load() {
    m_fromTop = true;
    fetchRows();
}

void MainScreenController::refresh() {
    fetchRows();
}

// With the box closed, the rows and the status stay as they are.
void MainScreenController::fetchRows() {
    const Box* box = HiveManager::items();
    if (!box || !box->isOpen()) {
        m_console.warning(QStringLiteral("box is not open"));
        return;
    }
    // An empty list shows the spinner until its rows come; a list on screen stays there until the new rows replace
    // it, rather than blinking out for the frames a large vault takes to sort.
    if (m_items->count() == 0) {
        setStatus(Status::Loading);
    }
    const DrawerMenuController* filters = drawer();
    const BrowserFilter filter = filters ? filters->filter() : BrowserFilter{};
    const OrviItemSortOrder order = m_sortOrder;
    // The job captures a snapshot and copies of the filter and order, not this object, so later
    // edits or menu choices cannot change its input halfway. Only the second function, which takes
    // the finished rows, touches the controller.
    m_rows.start(
        size_t(box->length()),
        [all = box->snapshot(), filter, order] {
            return BrowserRows{ItemBrowser::filterAndSort(*all, filter, order),
                               ItemBrowser::summarize(*all, filter.groupIndex)};
        },
        [this](BrowserRows rows) { show(std::move(rows)); });
    // An open search has its own results, which would otherwise still show the box as it was.
    if (m_searchDelegate) {
        m_searchDelegate->reload();
    }
    m_console.info(QStringLiteral("load"));
}

void MainScreenController::show(BrowserRows rows) {
    // A reset would also rebuild every tile on screen and throw the list back to its top.
    if (std::exchange(m_fromTop, false)) {
        m_items->setItems(std::move(rows.items));
    } else {
        m_items->refill(std::move(rows.items));
    }
    // The status follows what the list holds now, so a filter that matches nothing ends as Empty
    // just as an empty vault does.
    setStatus(m_items->count() > 0 ? Status::Success : Status::Empty);
    if (DrawerMenuController* menu = drawer()) {
        menu->setSummary(std::move(rows.summary));
    }
}

// Clears what was read from the vault: the rows, the search and the drawer's summary. The running
// job is cancelled too, as its result would fill the list again after the lock.
void MainScreenController::forgetRows() {
    m_rows.cancel();
    m_items->setItems({});
    closeSearch();
    if (DrawerMenuController* menu = drawer()) {
        menu->setSummary({});
    }
    setStatus(Status::Empty);
}

void MainScreenController::onBoxChanged(const BoxEvent& event) {
    m_console.info(QStringLiteral("box changed"));
    // A deletion is neither counted nor followed by a reload; whoever deletes has to refresh the
    // list, as itemAction() does.
    if (event.deleted()) {
        return;
    }
    // The count is written on its own, and the refresh below does not wait for it.
    if (m_persistence) {
        (void)countVaultChange(m_persistence);
    }
    refresh();
}

void MainScreenController::chooseSort(const QString& attribute) {
    setSortOrder(ItemBrowser::nextSortOrder(m_sortOrder, attribute));
}

void MainScreenController::chooseCategory(const QString& category) {
    Utils::instance().openRoute(
        QStringLiteral("/item"), QStringLiteral("toNamed"),
        {{QStringLiteral("mode"), QStringLiteral("add")}, {QStringLiteral("category"), category}});
}

void MainScreenController::sync() {
    (void)syncAsync();
}

// The QPointer turns null if the controller is destroyed during the upload, so it is checked
// before any member is used again. A failed sync is reported and still ends in refresh(), since
// the box may have changed before the failure.
QCoro::Task<void> MainScreenController::syncAsync() {
    QPointer self{this};
    UIUtils::showSnackBar(QStringLiteral("Syncing to ") + AppController::instance().name() + QStringLiteral(" Cloud"),
                          QStringLiteral("Please wait..."), Icons::info(), 4);
    S3Sync* s3 = S3Sync::to();
    if (!s3) {
        co_return;
    }
    const auto synced = co_await s3->sync();
    if (!self) {
        co_return;
    }
    if (!synced.ok()) {
        m_console.error(QStringLiteral("sync: ") + synced.error());
        // The kind of trouble decides where the message's button leads: an unreadable vault or a
        // failed backup to "/syncing", other kinds to "/storage".
        const S3Trouble trouble = s3->storage().explain(synced.error());
        // The storage's vault itself in the way: the syncing screen offers the way on, and asks first.
        const bool vaultTrouble =
            trouble.kind == S3Trouble::Kind::unreadableVault || trouble.kind == S3Trouble::Kind::backupFailed;
        UIUtils::showProblem(QStringLiteral("Sync Failed"), trouble.sentence, trouble.detail,
                             vaultTrouble ? QStringLiteral("Show Options") : QStringLiteral("Storage Settings"),
                             vaultTrouble ? QStringLiteral("/syncing") : QStringLiteral("/storage"));
    }
    refresh();
}

// Does nothing during a sync. A second call while a search is open keeps that search instead of
// starting over.
void MainScreenController::search() {
    if (syncing()) {
        return;
    }
    if (!m_searchDelegate) {
        m_searchDelegate = new ItemsSearchDelegate(this);
        emit searchDelegateChanged();
    }
}

void MainScreenController::closeSearch() {
    if (!m_searchDelegate) {
        return;
    }
    // The member is cleared and the change announced before the object goes, so bindings let go of
    // it first. deleteLater() also allows a call that is still running inside the delegate to
    // finish.
    ItemsSearchDelegate* closing = m_searchDelegate;
    m_searchDelegate = nullptr;
    emit searchDelegateChanged();
    closing->deleteLater();
}

// The item is looked up afresh by its key; if it is gone, the menu is empty.
QVariantList MainScreenController::itemMenu(const ItemKey& key) const {
    const ItemPtr item = ItemActions::find(key);
    return item ? ItemActions::menu(*item) : QVariantList();
}

// Details waits for the user and therefore returns before the shared error check. Favorite, Trash
// and Restore ask for no refresh here and depend on the box's change event, which reaches
// onBoxChanged().
void MainScreenController::itemAction(const ItemKey& key, ItemAction::Action action) {
    Result<void> done;
    switch (action) {
    case ItemAction::Details:
        (void)detailsAsync(key);
        return;
    case ItemAction::Favorite:
        done = ItemActions::favorite(key);
        break;
    case ItemAction::Trash:
        done = ItemActions::trash(key);
        break;
    case ItemAction::Restore:
        done = ItemActions::restore(key);
        break;
    case ItemAction::Delete:
        done = ItemActions::remove(key);
        // A deletion event reloads nothing, so the list is rebuilt here.
        refresh();
        break;
    }
    if (!done.ok()) {
        // The tile stays as it was; without a word the user would take the action for done.
        m_console.error(QString::fromLatin1(QMetaEnum::fromType<ItemAction::Action>().valueToKey(action)) +
                        QStringLiteral(": ") + done.error());
        UIUtils::showError(QStringLiteral("Item not changed"), done.error());
    }
}

// Runs the action once control is back in the event loop, so the tile or menu that asked for it is
// not changed inside its own handler. The key is copied for that reason, and Qt drops the call if
// the controller is destroyed first.
void MainScreenController::itemActionLater(const ItemKey& key, ItemAction::Action action) {
    QMetaObject::invokeMethod(
        this, [this, key, action] { itemAction(key, action); }, Qt::QueuedConnection);
}

void MainScreenController::openItem(const ItemKey& key) {
    (void)openItemAsync(key);
}

// Gives the item once it may be shown: an unprotected one at once, a protected one after
// ItemActions::unlock() succeeds. The pointer is empty when the item is missing, the proof fails
// or the controller has gone meanwhile. The key is passed by value because the coroutine can
// outlast the caller's reference.
QCoro::Task<ItemPtr> MainScreenController::provenItem(ItemKey key) {
    ItemPtr item = ItemActions::find(key);
    if (!item || !item->isProtected) {
        co_return item;
    }
    QPointer self{this};
    const bool proved = co_await ItemActions::unlock();
    co_return self&& proved ? item : ItemPtr();
}

QCoro::Task<void> MainScreenController::openItemAsync(ItemKey key) {
    QPointer self{this};
    const ItemPtr item = co_await provenItem(key);
    // An empty item covers both a missing one and a refused proof, and in either case no screen
    // opens.
    if (!self || !item) {
        co_return;
    }
    Utils::instance().openRoute(QStringLiteral("/item"), QStringLiteral("toNamed"), ItemActions::openParameters(*item));
}

// Takes the same path through provenItem() as opening does, so the details of a protected item
// also need the proof.
QCoro::Task<void> MainScreenController::detailsAsync(ItemKey key) {
    QPointer self{this};
    const ItemPtr item = co_await provenItem(key);
    if (!self || !item) {
        co_return;
    }
    Utils::instance().openRoute(QStringLiteral("/json_viewer"), QStringLiteral("toNamed"),
                                ItemActions::detailsParameters(*item));
}
