#pragma once

#include "box/HiveManager.h"
#include "browser/GroupSummary.h"
#include "records/OrviEnums.h"
#include "shared/ItemActions.h"
#include "shared/ItemListModel.h"
#include "shared/ItemsSearchDelegate.h"
#include "shared/LatestRun.h"
#include "shell/ScreenController.h"
#include "shell/VaultView.h"

#include <QPointer>
#include <QVariantList>
#include <qcoro/qcorotask.h>

class DrawerMenuController;
class PersistenceService;

// The vault browser's state for the whole run: the filtered and sorted item list, the sort order, the search page,
// reloads on every change of the item box (each non-deleting change counts one unsynced change), sync and what the
// item tiles do.
class MainScreenController : public ScreenController, public BoxChangeListener, public VaultView {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ItemListModel* items READ items CONSTANT)
    Q_PROPERTY(QString sortOrder READ sortOrderText NOTIFY sortOrderChanged)
    Q_PROPERTY(QVariantList menuItemsSort READ menuItemsSort NOTIFY sortOrderChanged)
    Q_PROPERTY(QString selectedSortTitle READ selectedSortTitle NOTIFY sortOrderChanged)
    Q_PROPERTY(QVariantList menuItemsCategory READ menuItemsCategory CONSTANT)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(bool syncEnabled READ syncEnabled NOTIFY settingsChanged)
    Q_PROPERTY(int vaultChangesCount READ vaultChangesCount NOTIFY settingsChanged)
    Q_PROPERTY(ItemsSearchDelegate* searchDelegate READ searchDelegate NOTIFY searchDelegateChanged)

public:
    // No default constructor: Qt 6.4 would prefer it to create() and give QML a second, unregistered instance.
    explicit MainScreenController(QObject* parent);

    // The registered controller, or null before MainScreenBinding ran.
    static MainScreenController* to();
    static MainScreenController* create(QQmlEngine*, QJSEngine*);

    // Installs the reload on sort changes.
    void onReady();

    ItemListModel* items() const { return m_items; }
    OrviItemSortOrder sortOrder() const { return m_sortOrder; }
    QString sortOrderText() const;
    void setSortOrder(OrviItemSortOrder order);
    QVariantList menuItemsSort() const;
    QString selectedSortTitle() const;
    QVariantList menuItemsCategory() const;
    bool syncing() const;
    bool syncEnabled() const;
    int vaultChangesCount() const;
    ItemsSearchDelegate* searchDelegate() const { return m_searchDelegate; }

    // Rebuilds the list from the item box through the drawer's filters and the sort order; a closed box changes
    // nothing. Refreshes an open search page and the drawer's counts. A large vault's list is built on the list
    // worker and shown when it is ready (rowsPending() meanwhile); the latest load wins. Another view of the vault (a
    // filter, a sort order) shows from its top.
    Q_INVOKABLE void load() override;
    // The same after the vault changed under the same view: the list stays where the user had scrolled it, and the
    // tiles already built show the items now at their rows.
    void refresh();
    bool rowsPending() const { return m_rows.pending(); }
    void onBoxChanged(const BoxEvent& event) override;

    // The sort menu's entry for an attribute ("title", ...): another attribute starts descending, the same flips.
    Q_INVOKABLE void chooseSort(const QString& attribute);
    // The add menu's entry: a new item of that category.
    Q_INVOKABLE void chooseCategory(const QString& category);

    Q_INVOKABLE void sync();
    QCoro::Task<void> syncAsync();
    Q_INVOKABLE void search();
    Q_INVOKABLE void closeSearch();

    // Item tile actions, by the item's key in the box as text.
    Q_INVOKABLE QVariantList itemMenu(const ItemKey& key) const;
    Q_INVOKABLE void itemAction(const ItemKey& key, ItemAction::Action action);
    // The same from a tile: queued, so the tile that asked is not rebound to another item while its menu is still
    // handling the click.
    Q_INVOKABLE void itemActionLater(const ItemKey& key, ItemAction::Action action);
    Q_INVOKABLE void openItem(const ItemKey& key);
    // The item of that key, after the password prompt when it is protected; null when it is gone or the prompt
    // was refused.
    QCoro::Task<ItemPtr> provenItem(ItemKey key);
    QCoro::Task<void> openItemAsync(ItemKey key);
    QCoro::Task<void> detailsAsync(ItemKey key);

signals:
    void sortOrderChanged();
    void syncingChanged();
    void settingsChanged();
    void searchDelegateChanged();

private:
    // What one load builds: the list's rows and the drawer's summary of the chosen group.
    struct BrowserRows {
        std::vector<ItemPtr> items;
        GroupSummary summary;
    };

    DrawerMenuController* drawer() const;
    void fetchRows();
    void show(BrowserRows rows);
    // On lock: the list, a build under way, the search page's results and the drawer's counts and tags are dropped,
    // so no decrypted row outlives the unlock.
    void forgetRows();

    Console m_console{QStringLiteral("MainScreenController")};
    ItemListModel* m_items;
    LatestRun<BrowserRows> m_rows;
    OrviItemSortOrder m_sortOrder = OrviItemSortOrder::dateModifiedDescending;
    QPointer<ItemsSearchDelegate> m_searchDelegate;
    std::shared_ptr<PersistenceService> m_persistence;
    bool m_ready = false;
    // Set by a load, until its rows are shown: a refresh that overtakes it still shows them from the top.
    bool m_fromTop = true;
};
