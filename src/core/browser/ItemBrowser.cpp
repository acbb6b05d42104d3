/*
 * Filters, sorts, searches and summarizes lists of item pointers without changing the items.
 * Filtering and searching build new lists, while sorting rearranges the list it is given. A sort
 * order is taken apart and put together through its name, an attribute followed by a direction, so
 * the attribute list here has to agree with the names that sortOrderName and sortOrderFromName
 * use. The one thing kept between calls is that constant list.
 */
#include "ItemBrowser.h"

#include <QSet>

#include <algorithm>

namespace {

// Dates are turned into numbers once, so the sort compares integers rather than date objects.
template <typename Key, typename KeyOf, typename Less>
void sortByKey(std::vector<ItemPtr>& items, KeyOf keyOf, Less less) {
    std::vector<std::pair<Key, ItemPtr>> keyed;
    keyed.reserve(items.size());
    for (ItemPtr& item : items) {
        // The std::move is only a cast at this point. The pointer is taken when the pair is built,
        // after keyOf has read the item, so the evaluation order of the arguments does not matter.
        keyed.emplace_back(keyOf(*item), std::move(item));
    }
    std::sort(keyed.begin(), keyed.end(), [&less](const auto& a, const auto& b) { return less(a.first, b.first); });
    // The loop above emptied the slots of items; this one refills them in sorted order. Both have
    // the same length, so no slot is left out.
    for (size_t i = 0; i < keyed.size(); ++i) {
        items[i] = std::move(keyed[i].second);
    }
}

template <typename Key, typename KeyOf> void sortDirected(std::vector<ItemPtr>& items, KeyOf keyOf, bool ascending) {
    if (ascending) {
        sortByKey<Key>(items, keyOf, std::less<Key>());
    } else {
        // A descending sort needs std::greater, not a negated less: the negation would be true for
        // two equal keys, which breaks the strict ordering std::sort requires.
        sortByKey<Key>(items, keyOf, std::greater<Key>());
    }
}

// Texts compare by UTF-16 code units, which QString's own ordering does.
template <typename TextOf> void sortByText(std::vector<ItemPtr>& items, TextOf textOf, bool ascending) {
    std::sort(items.begin(), items.end(), [&](const ItemPtr& a, const ItemPtr& b) {
        // Descending swaps the operands, so two equal texts still compare false both ways.
        return ascending ? textOf(*a) < textOf(*b) : textOf(*b) < textOf(*a);
    });
}

} // namespace

const QStringList& ItemBrowser::sortAttributes() {
    // No entry is a prefix of another, so the first match sortAttribute finds is the only possible
    // one. A new attribute must keep that true.
    static const QStringList attributes{QStringLiteral("title"),        QStringLiteral("category"),
                                        QStringLiteral("dateModified"), QStringLiteral("dateCreated"),
                                        QStringLiteral("favorite"),     QStringLiteral("protected")};
    return attributes;
}

std::vector<ItemPtr> ItemBrowser::filterAndSort(const std::vector<ItemPtr>& items, const BrowserFilter& filter,
                                                OrviItemSortOrder order) {
    // Looked up once for the whole pass; the filter uses it only when a category is chosen.
    const QString categoryFilterName = categoryName(filter.category);
    std::vector<ItemPtr> kept;
    kept.reserve(items.size());
    for (const ItemPtr& item : items) {
        if (filter.matches(*item, categoryFilterName)) {
            kept.push_back(item);
        }
    }
    sort(kept, order);
    return kept;
}

void ItemBrowser::sort(std::vector<ItemPtr>& items, OrviItemSortOrder order) {
    const bool ascending = isAscending(order);
    switch (order) {
    case OrviItemSortOrder::titleAscending:
    case OrviItemSortOrder::titleDescending:
        // The explicit reference return type matters: without it the lambda would return a new
        // QString for both sides of every comparison.
        sortByText(
            items, [](const HiveOrviItem& item) -> const QString& { return item.title; }, ascending);
        return;
    case OrviItemSortOrder::categoryAscending:
    case OrviItemSortOrder::categoryDescending:
        sortByText(
            items, [](const HiveOrviItem& item) -> const QString& { return item.category; }, ascending);
        return;
    case OrviItemSortOrder::dateModifiedAscending:
    case OrviItemSortOrder::dateModifiedDescending:
        sortDirected<qint64>(
            items, [](const HiveOrviItem& item) { return item.metadata.updatedTime.toMSecsSinceEpoch(); }, ascending);
        return;
    case OrviItemSortOrder::dateCreatedAscending:
    case OrviItemSortOrder::dateCreatedDescending:
        sortDirected<qint64>(
            items, [](const HiveOrviItem& item) { return item.metadata.createdTime.toMSecsSinceEpoch(); }, ascending);
        return;
    case OrviItemSortOrder::favoriteAscending:
    case OrviItemSortOrder::favoriteDescending:
        // False counts as 0 and true as 1, so ascending puts the favourites last and descending
        // puts them first. The protected flag below works the same way.
        sortDirected<int>(
            items, [](const HiveOrviItem& item) { return int(item.favorite); }, ascending);
        return;
    case OrviItemSortOrder::protectedAscending:
    case OrviItemSortOrder::protectedDescending:
        sortDirected<int>(
            items, [](const HiveOrviItem& item) { return int(item.isProtected); }, ascending);
        return;
    }
}

std::vector<ItemPtr> ItemBrowser::search(const std::vector<ItemPtr>& items, const QString& query) {
    std::vector<ItemPtr> found;
    // Every title contains the empty string, so without this return an empty query would find all
    // items.
    if (query.isEmpty()) {
        return found;
    }
    // QString's lower-case mapping is Unicode's and ignores the locale.
    const QString needle = query.toLower();
    for (const ItemPtr& item : items) {
        // Both sides are lower-cased, so the query "AB" finds the title "Cab".
        if (item->title.toLower().contains(needle)) {
            found.push_back(item);
        }
    }
    return found;
}

GroupSummary ItemBrowser::summarize(const std::vector<ItemPtr>& items, int groupIndex) {
    GroupSummary summary;
    QSet<QString> seenCategories;
    QSet<QString> seenTags;
    for (const ItemPtr& item : items) {
        if (item->group != groupIndex) {
            continue;
        }
        if (item->trashed) {
            ++summary.trashedCount;
        } else {
            ++summary.itemsCount;
            summary.favoriteCount += item->favorite ? 1 : 0;
            summary.protectedCount += item->isProtected ? 1 : 0;
        }
        // The set answers whether a name was seen; the list keeps the order. Tags a, b, a give a,
        // b. An empty category is listed like any other, whereas empty tags are skipped below.
        if (!seenCategories.contains(item->category)) {
            seenCategories.insert(item->category);
            summary.categories.append(item->category);
        }
        for (const QString& tag : item->tags) {
            if (!tag.isEmpty() && !seenTags.contains(tag)) {
                seenTags.insert(tag);
                summary.tags.append(tag);
            }
        }
    }
    return summary;
}

// "dateModifiedDescending" yields "dateModified". A name that starts with none of the attributes
// yields an empty string.
QString ItemBrowser::sortAttribute(OrviItemSortOrder order) {
    const QString name = sortOrderName(order);
    for (const QString& attribute : sortAttributes()) {
        if (name.startsWith(attribute)) {
            return attribute;
        }
    }
    return {};
}

bool ItemBrowser::isAscending(OrviItemSortOrder order) {
    return sortOrderName(order).contains(QStringLiteral("Ascending"));
}

OrviItemSortOrder ItemBrowser::nextSortOrder(OrviItemSortOrder current, const QString& attribute) {
    // True only when the same attribute is now descending. From titleDescending, "title" gives
    // titleAscending, and choosing it again gives titleDescending; "category" gives
    // categoryDescending from either.
    const bool flip = sortAttribute(current) == attribute && !isAscending(current);
    const QString direction = flip ? QStringLiteral("Ascending") : QStringLiteral("Descending");
    // An attribute that forms no known order name leaves the current order in place.
    return sortOrderFromName(attribute + direction).value_or(current);
}
