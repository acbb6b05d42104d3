/*
 * Runs each new query, or a reload, through process(), which hands a snapshot of the box to the
 * search and puts what it finds into the results model. The searching flag follows the pending
 * run.
 */
#include "ItemsSearchDelegate.h"

#include "box/HiveManager.h"
#include "browser/ItemBrowser.h"
#include "i18n/Translations.h"

ItemsSearchDelegate::ItemsSearchDelegate(QObject* parent)
    : QObject(parent), m_results(new ItemListModel(this)), m_search(this) {}

void ItemsSearchDelegate::setQuery(const QString& query) {
    if (query == m_query) {
        return;
    }
    m_query = query;
    // Before the signal, so a small vault's results are already in place when queryChanged goes
    // out.
    process();
    emit queryChanged();
}

QString ItemsSearchDelegate::searchFieldLabel() const {
    return Translations::lookup(QStringLiteral("search_by_title"));
}

void ItemsSearchDelegate::reload() {
    process();
}

void ItemsSearchDelegate::process() {
    const Box* box = HiveManager::items();
    if (!box || m_query.isEmpty()) {
        // Nothing to look through: the results empty at once, and a search still under way is forgotten.
        m_search.cancel();
        m_results->setItems({});
        updateSearching();
        return;
    }
    m_search.start(
        size_t(box->length()), [all = box->snapshot(), query = m_query] { return ItemBrowser::search(*all, query); },
        [this](std::vector<ItemPtr> found) {
            m_results->refill(std::move(found));
            updateSearching();
        });
    // After a search done on the spot nothing is pending any more; after one sent to the worker
    // this turns the flag on, and the delivery above turns it off.
    updateSearching();
}

void ItemsSearchDelegate::updateSearching() {
    if (m_search.pending() != m_searching) {
        m_searching = m_search.pending();
        emit searchingChanged();
    }
}
