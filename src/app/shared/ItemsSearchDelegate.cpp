#include "ItemsSearchDelegate.h"

#include "box/HiveManager.h"
#include "browser/ItemBrowser.h"
#include "i18n/Translations.h"

ItemsSearchDelegate::ItemsSearchDelegate(QObject* parent) : QObject(parent), m_results(new ItemListModel(this)) {}

void ItemsSearchDelegate::setQuery(const QString& query) {
    if (query == m_query) {
        return;
    }
    m_query = query;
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
    m_results->setItems(box ? ItemBrowser::search(box->values(), m_query) : std::vector<ItemPtr>{});
}
