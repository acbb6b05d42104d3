#pragma once

#include "BrowserFilter.h"
#include "GroupSummary.h"
#include "box/Box.h"
#include "records/OrviEnums.h"

#include <QString>

#include <vector>

// The vault browser's list logic, free of any view: filtering, the twelve sort orders, the title search and the
// drawer's per-group summary. Pure functions of their inputs.
class ItemBrowser {
public:
    ItemBrowser() = delete;

    // The six sort attributes, as they appear in the order names.
    static const QStringList& sortAttributes();

    // The items that pass the filter, in the given order (not stable: equal items come in any order).
    static std::vector<ItemPtr> filterAndSort(const std::vector<ItemPtr>& items, const BrowserFilter& filter,
                                              OrviItemSortOrder order);
    static void sort(std::vector<ItemPtr>& items, OrviItemSortOrder order);
    // Items whose lower-cased title contains the lower-cased query, in the given order; empty for an empty query.
    // Group, filters and trash are ignored.
    static std::vector<ItemPtr> search(const std::vector<ItemPtr>& items, const QString& query);
    static GroupSummary summarize(const std::vector<ItemPtr>& items, int groupIndex);

    // "title", "category", "dateModified", "dateCreated", "favorite" or "protected".
    static QString sortAttribute(OrviItemSortOrder order);
    static bool isAscending(OrviItemSortOrder order);
    // Choosing an attribute: another attribute starts descending; the same attribute flips its direction.
    static OrviItemSortOrder nextSortOrder(OrviItemSortOrder current, const QString& attribute);
};
