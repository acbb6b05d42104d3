/*
 * Holds the choice of what the vault browser shows and turns each choice into a reload. The filter
 * methods change m_filter, announce it and end in done, which loads the registered VaultView; that
 * load reads the filter back and returns the counts through setSummary, so the filter must be
 * complete before done runs. clearFilters alone stops short of the reload. Storage figures are
 * read from the services on each call and not kept here.
 */
#include "DrawerMenuController.h"

#include "box/HiveManager.h"
#include "browser/ItemBrowser.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "features/main/MainScreenBinding.h"
#include "s3/ByteSize.h"
#include "s3/S3Service.h"
#include "settings/PersistenceService.h"
#include "shell/Utils.h"
#include "shell/VaultView.h"

#include <algorithm>

DrawerMenuController::DrawerMenuController(QObject* parent)
    : QObject(parent), m_persistence(ServiceRegistry::global().findShared<PersistenceService>()) {
    if (m_persistence) {
        connect(m_persistence.get(), &PersistenceService::changed, this, [this](const QString& key) {
            if (key == QStringLiteral("groups")) {
                emit groupsChanged();
            } else if (key == QStringLiteral("sync")) {
                emit storageChanged();
            }
        });
    }
    // storageChanged notifies three properties, so a new size also makes QML read syncEnabled
    // again.
    if (S3Service* s3 = S3Service::to()) {
        connect(s3, &S3Service::storageSizeChanged, this, &DrawerMenuController::storageChanged);
    }
}

DrawerMenuController* DrawerMenuController::to() {
    return ServiceRegistry::global().find<DrawerMenuController>();
}

DrawerMenuController* DrawerMenuController::create(QQmlEngine*, QJSEngine*) {
    if (!to()) {
        // Registers this controller and MainScreenController together, so whichever QML asks for
        // first brings up both.
        MainScreenBinding::dependencies();
    }
    DrawerMenuController* controller = to();
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

QString DrawerMenuController::categoryFilter() const {
    return categoryName(m_filter.category);
}

QVariantList DrawerMenuController::groupTiles() const {
    QVariantList tiles;
    if (!m_persistence) {
        return tiles;
    }
    for (const QVariant& group : m_persistence->groupsMap()) {
        QVariantMap tile = group.toMap();
        // The mark is added to a copy of the stored group. A group without an "index" reads as 0
        // and so counts as group 0.
        tile.insert(QStringLiteral("selected"), tile.value(QStringLiteral("index")).toInt() == m_filter.groupIndex);
        tiles << tile;
    }
    return tiles;
}

bool DrawerMenuController::syncEnabled() const {
    return m_persistence && m_persistence->sync.get();
}

QString DrawerMenuController::storageText() const {
    const S3Service* s3 = S3Service::to();
    const ConfigService* config = ServiceRegistry::global().find<ConfigService>();
    const qint64 used = s3 ? s3->storageSize() : 0;
    const qint64 maximum = config ? config->app().settings.maxStorageSize : 0;
    return ByteSize::format(used, 0) + QStringLiteral(" / ") + ByteSize::format(maximum, 0);
}

double DrawerMenuController::storageProgress() const {
    const S3Service* s3 = S3Service::to();
    const ConfigService* config = ServiceRegistry::global().find<ConfigService>();
    const qint64 maximum = config ? config->app().settings.maxStorageSize : 0;
    // Without a positive maximum there is nothing to divide by, and the bar stays empty.
    if (!s3 || maximum <= 0) {
        return 0;
    }
    // The casts keep the fraction: 1 of 4 gives 0.25, not 0. Use beyond the maximum, say 3 of 2,
    // is held at 1.
    return std::clamp(double(s3->storageSize()) / double(maximum), 0.0, 1.0);
}

void DrawerMenuController::refresh() {
    const Box* box = HiveManager::items();
    // Counts at once on the calling thread, unlike the summary that comes with a list build.
    m_summary = box && box->isOpen() ? ItemBrowser::summarize(*box->snapshot(), m_filter.groupIndex) : GroupSummary{};
    emit summaryChanged();
}

void DrawerMenuController::setSummary(GroupSummary summary) {
    m_summary = std::move(summary);
    emit summaryChanged();
}

void DrawerMenuController::clearFilters() {
    const int group = m_filter.groupIndex;
    m_filter = BrowserFilter{};
    // The group is put back before the signal, so listeners do not see the default group in
    // between.
    m_filter.groupIndex = group;
    emit filtersChanged();
}

void DrawerMenuController::filterAllItems() {
    clearFilters();
    done();
}

void DrawerMenuController::toggleExclusive(bool BrowserFilter::*flag) {
    // Read before the flags are cleared, otherwise a second click could not switch a filter off.
    // With favourites on, choosing favourites leaves all three off; choosing trash instead leaves
    // just trash on. The category stays.
    const bool on = !(m_filter.*flag);
    m_filter.favorites = false;
    m_filter.protectedOnly = false;
    m_filter.trash = false;
    m_filter.*flag = on;
    m_filter.tag.clear();
    emit filtersChanged();
    done();
}

void DrawerMenuController::filterFavoriteItems() {
    toggleExclusive(&BrowserFilter::favorites);
}

void DrawerMenuController::filterProtectedItems() {
    toggleExclusive(&BrowserFilter::protectedOnly);
}

void DrawerMenuController::filterTrashedItems() {
    toggleExclusive(&BrowserFilter::trash);
}

void DrawerMenuController::filterByCategory(const QString& name) {
    // An unknown name counts as none, which removes the category filter, as does choosing the
    // current category again.
    const OrviItemCategory chosen = categoryFromName(name).value_or(OrviItemCategory::none);
    m_filter.category = chosen == m_filter.category ? OrviItemCategory::none : chosen;
    m_filter.tag.clear();
    emit filtersChanged();
    done();
}

void DrawerMenuController::filterByTag(const QString& tag) {
    // Choosing the active tag again removes it; group, category and flags stay.
    m_filter.tag = tag == m_filter.tag ? QString() : tag;
    emit filtersChanged();
    done();
}

void DrawerMenuController::selectGroup(int index) {
    m_filter.groupIndex = index;
    // The S3 files of the chosen group live under this setting.
    if (m_persistence) {
        // A failed write is just logged: the chosen group still applies to this run.
        if (auto stored = m_persistence->groupIndex.set(index); !stored) {
            m_console.error(QStringLiteral("group index: ") + stored.error());
        }
    }
    emit filtersChanged();
    // The tiles' "selected" mark depends on the filter, but groupTiles is notified by
    // groupsChanged, so both signals are needed.
    emit groupsChanged();
    done();
}

void DrawerMenuController::done() {
    const Box* box = HiveManager::items();
    VaultView* list = ServiceRegistry::global().find<VaultView>();
    // A load returns early on a closed box without touching the drawer, so that case goes to
    // refresh, which empties the counts.
    if (list && box && box->isOpen()) {
        list->load(); // refreshes this drawer too
    } else {
        refresh();
    }
    if (!Utils::isWide(Utils::instance().windowWidth())) {
        emit closeDrawerRequested();
    }
}

void DrawerMenuController::files() {
    Utils::instance().openRoute(QStringLiteral("/s3_explorer"), QStringLiteral("toNamed"),
                                {{QStringLiteral("type"), QStringLiteral("explorer")}});
}
