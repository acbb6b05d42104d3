#include "MainScreenController.h"

#include "DrawerMenuController.h"
#include "ItemActions.h"
#include "ItemsSearchDelegate.h"
#include "MainScreenBinding.h"
#include "browser/ItemBrowser.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "i18n/Translations.h"
#include "keys/WalletService.h"
#include "s3/S3Service.h"
#include "settings/PersistenceService.h"
#include "shell/AppController.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"
#include "shell/Utils.h"

#include <QGuiApplication>

namespace {

struct SortEntry {
    const char* attribute;
    const char* titleKey;
    char16_t icon;
};

constexpr std::array<SortEntry, 6> kSortEntries{{
    {"title", "title", 0xf031},
    {"category", "category", 0xf02c},
    {"dateModified", "date_modified", 0xf073},
    {"dateCreated", "date_created", 0xf274},
    {"favorite", "favorite", 0xf004},
    {"protected", "protected", 0xf023},
}};

constexpr char16_t kArrowUp = 0xf062;
constexpr char16_t kArrowDown = 0xf063;

} // namespace

MainScreenController::MainScreenController(QObject* parent)
    : ScreenController(parent), m_items(new ItemListModel(this)),
      m_persistence(ServiceRegistry::global().findShared<PersistenceService>()) {
    // A child with a name, so a test can fire it instead of waiting out the lock duration.
    m_lockTimer.setParent(this);
    m_lockTimer.setObjectName(QStringLiteral("lockTimer"));
    m_lockTimer.setSingleShot(true);
    // A coarse timer may fire up to 5% late: half a minute more over a ten-minute lock.
    m_lockTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_lockTimer, &QTimer::timeout, this, &MainScreenController::lock);
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(kResizeSettleMs);
    connect(&m_resizeTimer, &QTimer::timeout, this, &MainScreenController::storeWindowSize);
    if (m_persistence) {
        connect(m_persistence.get(), &PersistenceService::changed, this, [this](const QString& key) {
            if (key == QStringLiteral("sync") || key == QStringLiteral("vault changes count")) {
                emit settingsChanged();
            }
        });
    }
    if (S3Service* s3 = S3Service::to()) {
        connect(s3, &S3Service::syncingChanged, this, &MainScreenController::syncingChanged);
        // The merge and the reopening around an upload change the box while nobody watches it.
        connect(s3, &S3Service::vaultReloadRequested, this, &MainScreenController::load);
    }
    setStatus(Status::Empty);
}

MainScreenController::~MainScreenController() {
    onClose();
}

MainScreenController* MainScreenController::to() {
    return ServiceRegistry::global().find<MainScreenController>();
}

MainScreenController* MainScreenController::create(QQmlEngine*, QJSEngine*) {
    if (!to()) {
        MainScreenBinding::dependencies();
    }
    MainScreenController* controller = to();
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

void MainScreenController::onInit() {
    // The desktop window reports its close button here (App.qml's onClosing) instead of closing.
    m_closeIntercepted = true;
    m_console.info(QStringLiteral("onInit"));
}

void MainScreenController::onReady() {
    if (m_ready) {
        return;
    }
    m_ready = true;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &MainScreenController::onApplicationStateChanged);
    }
    connect(this, &MainScreenController::sortOrderChanged, this, &MainScreenController::load);
    m_console.info(QStringLiteral("onReady"));
}

void MainScreenController::onClose() {
    m_closeIntercepted = false;
    m_lockTimer.stop();
}

QString MainScreenController::sortOrderText() const {
    return sortOrderName(m_sortOrder);
}

void MainScreenController::setSortOrder(OrviItemSortOrder order) {
    if (order == m_sortOrder) {
        return;
    }
    m_sortOrder = order;
    emit sortOrderChanged();
}

QVariantList MainScreenController::menuItemsSort() const {
    const QString current = ItemBrowser::sortAttribute(m_sortOrder);
    const QString arrow = QString(QChar(ItemBrowser::isAscending(m_sortOrder) ? kArrowUp : kArrowDown));
    QVariantList entries;
    for (const SortEntry& sortEntry : kSortEntries) {
        const QString attribute = QLatin1String(sortEntry.attribute);
        entries << QVariantMap{{QStringLiteral("key"), attribute},
                               {QStringLiteral("title"), Translations::lookup(QLatin1String(sortEntry.titleKey))},
                               {QStringLiteral("icon"), QString(QChar(sortEntry.icon))},
                               {QStringLiteral("trailing"), attribute == current ? arrow : QString()},
                               {QStringLiteral("enabled"), true}};
    }
    return entries;
}

QString MainScreenController::selectedSortTitle() const {
    const QString order = sortOrderText().toLower();
    for (const QVariant& entry : menuItemsSort()) {
        const QString title = entry.toMap().value(QStringLiteral("title")).toString();
        if (order.contains(title.toLower().remove(QLatin1Char(' ')))) {
            return title;
        }
    }
    return {};
}

QVariantList MainScreenController::menuItemsCategory() const {
    QVariantList entries;
    for (int index = 0; index < kCategoryCount; ++index) {
        const auto category = static_cast<OrviItemCategory>(index);
        if (category == OrviItemCategory::none) {
            continue;
        }
        const QString name = categoryName(category);
        entries << QVariantMap{{QStringLiteral("key"), name},
                               {QStringLiteral("title"), Translations::lookup(name)},
                               {QStringLiteral("icon"), Utils::categoryIcon(name)},
                               {QStringLiteral("enabled"), true}};
    }
    return entries;
}

bool MainScreenController::syncing() const {
    const S3Service* s3 = S3Service::to();
    return s3 && s3->syncing();
}

bool MainScreenController::syncEnabled() const {
    return m_persistence && m_persistence->sync.get();
}

int MainScreenController::vaultChangesCount() const {
    return m_persistence ? m_persistence->vaultChangesCount.get() : 0;
}

DrawerMenuController* MainScreenController::drawer() const {
    return DrawerMenuController::to();
}

void MainScreenController::load() {
    const Box* box = HiveManager::items();
    if (!box || !box->isOpen()) {
        m_console.warning(QStringLiteral("box is not open"));
        return;
    }
    setStatus(Status::Loading);
    const DrawerMenuController* filters = drawer();
    const BrowserFilter filter = filters ? filters->filter() : BrowserFilter{};
    m_items->setItems(ItemBrowser::filterAndSort(box->values(), filter, m_sortOrder));
    setStatus(m_items->count() > 0 ? Status::Success : Status::Empty);
    if (m_searchDelegate) {
        m_searchDelegate->reload();
    }
    if (DrawerMenuController* menu = drawer()) {
        menu->refresh();
    }
    m_console.info(QStringLiteral("load"));
}

void MainScreenController::onBoxChanged(const BoxEvent& event) {
    m_console.info(QStringLiteral("box changed"));
    if (event.deleted()) {
        return;
    }
    if (m_persistence) {
        if (auto counted = m_persistence->vaultChangesCount.set(m_persistence->vaultChangesCount.get() + 1); !counted) {
            m_console.error(QStringLiteral("vault changes count: ") + counted.error());
        }
    }
    load();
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

QCoro::Task<void> MainScreenController::syncAsync() {
    QPointer self{this};
    UIUtils::showSnackBar(QStringLiteral("Syncing to ") + AppController::instance().name() + QStringLiteral(" Cloud"),
                          QStringLiteral("Please wait..."), UIUtils::kInfoIcon, 4);
    S3Service* s3 = S3Service::to();
    if (!s3) {
        co_return;
    }
    const auto synced = co_await s3->sync();
    if (!self) {
        co_return;
    }
    if (!synced.ok()) {
        m_console.error(QStringLiteral("sync: ") + synced.error());
    }
    load();
}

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
    ItemsSearchDelegate* closing = m_searchDelegate;
    m_searchDelegate = nullptr;
    emit searchDelegateChanged();
    closing->deleteLater();
}

QVariantList MainScreenController::itemMenu(const QString& hiveKey) const {
    const ItemPtr item = ItemActions::find(hiveKey);
    return item ? ItemActions::menu(*item) : QVariantList();
}

void MainScreenController::itemAction(const QString& hiveKey, const QString& action) {
    if (action == ItemActions::kDetails) {
        (void)detailsAsync(hiveKey);
        return;
    }
    Result<void> done;
    if (action == ItemActions::kFavorite) {
        done = ItemActions::favorite(hiveKey);
    } else if (action == ItemActions::kTrash) {
        done = ItemActions::trash(hiveKey);
    } else if (action == ItemActions::kRestore) {
        done = ItemActions::restore(hiveKey);
    } else if (action == ItemActions::kDelete) {
        done = ItemActions::remove(hiveKey);
        // A deletion event reloads nothing, so the list is rebuilt here.
        load();
    } else {
        m_console.error(QStringLiteral("unknown item action: ") + action);
        return;
    }
    if (!done.ok()) {
        // The tile stays as it was; without a word the user would take the action for done.
        m_console.error(action + QStringLiteral(": ") + done.error());
        UIUtils::showError(QStringLiteral("Item not changed"), done.error());
    }
}

void MainScreenController::itemActionLater(const QString& hiveKey, const QString& action) {
    QMetaObject::invokeMethod(
        this, [this, hiveKey, action] { itemAction(hiveKey, action); }, Qt::QueuedConnection);
}

void MainScreenController::openItem(const QString& hiveKey) {
    (void)openItemAsync(hiveKey);
}

QCoro::Task<ItemPtr> MainScreenController::provenItem(QString hiveKey) {
    ItemPtr item = ItemActions::find(hiveKey);
    if (!item || !item->isProtected) {
        co_return item;
    }
    QPointer self{this};
    const bool proved = co_await ItemActions::unlock();
    co_return self&& proved ? item : ItemPtr();
}

QCoro::Task<void> MainScreenController::openItemAsync(QString hiveKey) {
    QPointer self{this};
    const ItemPtr item = co_await provenItem(hiveKey);
    if (!self || !item) {
        co_return;
    }
    Utils::instance().openRoute(QStringLiteral("/item"), QStringLiteral("toNamed"), ItemActions::openParameters(*item));
}

QCoro::Task<void> MainScreenController::detailsAsync(QString hiveKey) {
    QPointer self{this};
    const ItemPtr item = co_await provenItem(hiveKey);
    if (!self || !item) {
        co_return;
    }
    emit detailsRequested(item->title, ItemActions::detailsText(*item));
}

void MainScreenController::onWindowResized(int width, int height) {
    m_pendingSize = QSize(width, height);
    m_resizeTimer.start();
}

void MainScreenController::storeWindowSize() {
    if (!m_persistence || !m_pendingSize.isValid()) {
        return;
    }
    m_console.warning(
        QStringLiteral("window resized: Size(%1, %2)").arg(m_pendingSize.width()).arg(m_pendingSize.height()));
    const auto width = m_persistence->windowWidth.set(m_pendingSize.width());
    const auto height = m_persistence->windowHeight.set(m_pendingSize.height());
    if (!width.ok() || !height.ok()) {
        m_console.error(QStringLiteral("window size not stored"));
    }
}

bool MainScreenController::onWindowClose(bool dialogOpen) {
    if (!m_closeIntercepted || m_forceClose || dialogOpen || vaultChangesCount() < 1 || !syncEnabled()) {
        return true;
    }
    emit closeGuardRequested(QStringLiteral("Unsynced Changes"), closeGuardText());
    return false;
}

void MainScreenController::forceClose() {
    m_forceClose = true;
    emit windowCloseRequested();
}

QString MainScreenController::closeGuardText() const {
    return QStringLiteral("There are ") + QString::number(vaultChangesCount()) +
           QStringLiteral(" unsynced changes you may want to sync first before exiting.");
}

void MainScreenController::onApplicationStateChanged(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        onAppLifecycleMessage(kResumed);
        return;
    case Qt::ApplicationInactive:
        onAppLifecycleMessage(kInactive);
        return;
    case Qt::ApplicationHidden:
        onAppLifecycleMessage(QStringLiteral("AppLifecycleState.hidden"));
        return;
    case Qt::ApplicationSuspended:
        onAppLifecycleMessage(QStringLiteral("AppLifecycleState.paused"));
        return;
    }
}

QString MainScreenController::onAppLifecycleMessage(const QString& message) {
    m_console.warning(message);
    if (message == kResumed) {
        m_lockTimer.stop();
        const WalletService* wallets = ServiceRegistry::global().find<WalletService>();
        // A second unlock screen over the first would only have to be dismissed again.
        if (wallets && wallets->fileExists() && !Globals::wallet &&
            Router::instance().currentRoute() != QStringLiteral("/unlock")) {
            Router::instance().toNamed(QStringLiteral("/unlock"));
        }
        return message;
    }
    if (message == kInactive && Globals::timeLockEnabled) {
        const int seconds = m_persistence ? m_persistence->timeLockDuration.get() : 30;
        m_lockTimer.start(std::max(0, seconds) * 1000);
    }
    return message;
}

void MainScreenController::lock() {
    m_console.warning(QStringLiteral("time lock"));
    Globals::wallet.reset();
}
