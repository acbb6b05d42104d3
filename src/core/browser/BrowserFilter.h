#pragma once

#include "records/HiveOrviItem.h"
#include "records/OrviEnums.h"

#include <QString>

// The vault browser's filters as the drawer sets them; an item passes when it meets every filter that is on.
struct BrowserFilter {
    int groupIndex = 0;
    bool favorites = false;
    bool protectedOnly = false;
    // On: only trashed items; off: only items that are not trashed.
    bool trash = false;
    OrviItemCategory category = OrviItemCategory::none;
    QString tag;

    // Tested in a fixed order: group, favourites, protected, trash, category, tag.
    bool matches(const HiveOrviItem& item, const QString& categoryFilterName) const {
        if (item.group != groupIndex) {
            return false;
        }
        if (favorites && !item.favorite) {
            return false;
        }
        if (protectedOnly && !item.isProtected) {
            return false;
        }
        if (item.trashed != trash) {
            return false;
        }
        if (category != OrviItemCategory::none && item.category != categoryFilterName) {
            return false;
        }
        return tag.isEmpty() || item.tags.contains(tag);
    }

    bool isAll() const {
        return !favorites && !protectedOnly && !trash && tag.isEmpty() && category == OrviItemCategory::none;
    }
};
