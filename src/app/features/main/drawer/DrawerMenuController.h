#pragma once

#include "browser/BrowserFilter.h"
#include "browser/GroupSummary.h"
#include "common/Console.h"
#include "common/VaultFilters.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <memory>

class PersistenceService;

// The drawer's state for the whole run: the chosen group and the list filters (favourites, protected and trash
// exclude each other; category and tag combine with them), the per-group counts, categories and tags, the sections'
// expansion and the remote storage used. Every filter change reloads the vault browser's list.
class DrawerMenuController : public QObject, public VaultFilters {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int groupIndex READ groupIndex NOTIFY filtersChanged)
    Q_PROPERTY(bool favoritesFilter READ favoritesFilter NOTIFY filtersChanged)
    Q_PROPERTY(bool protectedFilter READ protectedFilter NOTIFY filtersChanged)
    Q_PROPERTY(bool trashFilter READ trashFilter NOTIFY filtersChanged)
    Q_PROPERTY(QString categoryFilter READ categoryFilter NOTIFY filtersChanged)
    Q_PROPERTY(QString tagFilter READ tagFilter NOTIFY filtersChanged)
    Q_PROPERTY(bool filterAll READ filterAll NOTIFY filtersChanged)
    Q_PROPERTY(QVariantList groupTiles READ groupTiles NOTIFY groupsChanged)
    Q_PROPERTY(int itemsCount READ itemsCount NOTIFY summaryChanged)
    Q_PROPERTY(int favoriteCount READ favoriteCount NOTIFY summaryChanged)
    Q_PROPERTY(int protectedCount READ protectedCount NOTIFY summaryChanged)
    Q_PROPERTY(int trashedCount READ trashedCount NOTIFY summaryChanged)
    Q_PROPERTY(QStringList categories READ categories NOTIFY summaryChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY summaryChanged)
    Q_PROPERTY(bool vaultsExpanded MEMBER m_vaultsExpanded NOTIFY sectionsChanged)
    Q_PROPERTY(bool categoriesExpanded MEMBER m_categoriesExpanded NOTIFY sectionsChanged)
    Q_PROPERTY(bool tagsExpanded MEMBER m_tagsExpanded NOTIFY sectionsChanged)
    Q_PROPERTY(bool toolsExpanded MEMBER m_toolsExpanded NOTIFY sectionsChanged)
    Q_PROPERTY(bool syncEnabled READ syncEnabled NOTIFY storageChanged)
    Q_PROPERTY(QString storageText READ storageText NOTIFY storageChanged)
    Q_PROPERTY(double storageProgress READ storageProgress NOTIFY storageChanged)

public:
    // No default constructor: Qt 6.4 would prefer it to create() and give QML a second, unregistered instance.
    explicit DrawerMenuController(QObject* parent);

    // The registered controller, or null before MainScreenBinding ran.
    static DrawerMenuController* to();
    static DrawerMenuController* create(QQmlEngine*, QJSEngine*);

    const BrowserFilter& filter() const { return m_filter; }
    int groupIndex() const override { return m_filter.groupIndex; }
    bool favoritesFilter() const override { return m_filter.favorites; }
    bool protectedFilter() const override { return m_filter.protectedOnly; }
    bool trashFilter() const { return m_filter.trash; }
    // A category name, or "none".
    QString categoryFilter() const;
    QString tagFilter() const { return m_filter.tag; }
    bool filterAll() const { return m_filter.isAll(); }
    QVariantList groupTiles() const;
    const GroupSummary& summary() const { return m_summary; }
    int itemsCount() const { return m_summary.itemsCount; }
    int favoriteCount() const { return m_summary.favoriteCount; }
    int protectedCount() const { return m_summary.protectedCount; }
    int trashedCount() const { return m_summary.trashedCount; }
    QStringList categories() const { return m_summary.categories; }
    QStringList tags() const { return m_summary.tags; }
    bool syncEnabled() const;
    // "used / maximum" with whole units, as "12 MB / 1 GB".
    QString storageText() const;
    double storageProgress() const;

    // Recounts from the item box; all zero and empty while the box is closed.
    Q_INVOKABLE void refresh();
    // Takes a summary counted elsewhere (by the list's build, off the user-interface thread).
    void setSummary(GroupSummary summary);
    void clearFilters() override;
    Q_INVOKABLE void filterAllItems();
    Q_INVOKABLE void filterFavoriteItems();
    Q_INVOKABLE void filterProtectedItems();
    Q_INVOKABLE void filterTrashedItems();
    Q_INVOKABLE void filterByCategory(const QString& name);
    Q_INVOKABLE void filterByTag(const QString& tag);
    // The other filters stay.
    Q_INVOKABLE void selectGroup(int index);
    // Reloads the list; on a narrow window the drawer closes.
    Q_INVOKABLE void done();
    Q_INVOKABLE void files();

signals:
    void filtersChanged();
    void groupsChanged();
    void summaryChanged();
    void sectionsChanged();
    void storageChanged();
    void closeDrawerRequested();

private:
    // Favourites, protected and trash exclude each other; choosing one empties the tag filter.
    void toggleExclusive(bool BrowserFilter::*flag);

    Console m_console{QStringLiteral("DrawerMenuController")};
    std::shared_ptr<PersistenceService> m_persistence;
    BrowserFilter m_filter;
    GroupSummary m_summary;
    bool m_vaultsExpanded = false;
    bool m_categoriesExpanded = false;
    bool m_tagsExpanded = false;
    bool m_toolsExpanded = false;
};
