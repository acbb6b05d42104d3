#pragma once

#include "box/Box.h"

#include <vector>

// Merges the server's items into the local ones by identifier and change time, in linear time.
//
// The result is exactly that of the pairwise rule the synchronisation is defined by: line up every server item
// (box order) and then every local item (box order), each object once; for every identifier held by two or more of
// them compare only the first and the last in that line, drop the first when its updatedTime is strictly earlier
// and the last otherwise (so on equal times the server copy stays); keep the rest in line order.
class ItemMerge {
public:
    struct Outcome {
        // The survivors, in line order.
        std::vector<ItemPtr> items;
        // Distinct objects lined up before dropping.
        qsizetype lined = 0;
        qsizetype dropped = 0;
    };

    ItemMerge() = delete;

    static Outcome merge(const std::vector<ItemPtr>& server, const std::vector<ItemPtr>& local);

    // The one ordering the rule uses: a's updatedTime is strictly earlier than b's.
    static bool isEarlier(const HiveOrviItem& a, const HiveOrviItem& b);
};
