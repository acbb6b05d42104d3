#pragma once

#include "ItemListModel.h"
#include "LatestRun.h"

#include <QObject>
#include <QQmlEngine>

// The search page's logic while it is open: the query and every item of the vault whose title contains it, ignoring
// case, the drawer's group and filters; in box order, unsorted. A large vault is searched on the list worker, so
// typing never waits for it; the results always end up those of the latest query.
class ItemsSearchDelegate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by MainScreenController.search()")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(ItemListModel* results READ results CONSTANT)
    Q_PROPERTY(QString searchFieldLabel READ searchFieldLabel CONSTANT)
    Q_PROPERTY(QString emptyQueryText READ emptyQueryText CONSTANT)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)

public:
    explicit ItemsSearchDelegate(QObject* parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    ItemListModel* results() const { return m_results; }
    QString searchFieldLabel() const;
    QString emptyQueryText() const { return QStringLiteral("Search items by title."); }

    // Recomputes the results from the item box (after the vault browser's list was rebuilt).
    Q_INVOKABLE void reload();
    Q_INVOKABLE void clear() { setQuery(QString()); }
    // Whether the results of the latest query are still being computed; the results shown are an older query's.
    bool searching() const { return m_searching; }

signals:
    void queryChanged();
    void searchingChanged();

private:
    void process();
    void updateSearching();

    QString m_query;
    ItemListModel* m_results;
    LatestRun<std::vector<ItemPtr>> m_search;
    bool m_searching = false;
};
