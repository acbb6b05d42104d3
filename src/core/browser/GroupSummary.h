#pragma once

#include <QStringList>

// What the drawer shows about one group: the counts beside its filters and the categories and tags present.
struct GroupSummary {
    int itemsCount = 0;     // not trashed
    int favoriteCount = 0;  // favourites, not trashed
    int protectedCount = 0; // protected, not trashed
    int trashedCount = 0;   // trashed, favourites included
    // Distinct names in order of first appearance; trashed items count.
    QStringList categories;
    QStringList tags;
};
