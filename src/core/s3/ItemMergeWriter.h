#pragma once

#include "box/Box.h"

#include <vector>

// Makes a box hold exactly the merged line of items, in that order (box order is key order), with as few writes
// as the line allows: the longest head of the line that the box already holds, in order and with equal content,
// keeps its keys; the rest of the line is written after it under new keys; every other old key is deleted.
// The new items are durable before any old one goes, so a crash in between leaves copies, never a loss.
class ItemMergeWriter {
public:
    ItemMergeWriter() = delete;

    // The writes that make a box with these keys and values hold the line. Reads nothing but its arguments, so a
    // worker can make it from a snapshot of the box while the box goes on serving reads.
    struct Plan {
        // Put first, in one write: the in-place replacements and the rest of the line under new keys.
        std::vector<std::pair<BoxKey, HiveOrviItem>> puts;
        // Deleted after.
        std::vector<BoxKey> deletions;
        bool empty() const { return puts.empty() && deletions.empty(); }
    };

    // keys and before are the box's keys and values (both in key order) from which the line was merged.
    static Result<Plan> plan(const std::vector<BoxKey>& keys, const std::vector<ItemPtr>& before,
                             const std::vector<ItemPtr>& merged);
    // Only for the box the plan was made from, unchanged since.
    static Result<void> apply(Box& box, Plan plan);
    // What the box holds once the plan is applied, for writing it whole (Box::prepare) in place of applying it.
    static std::vector<std::pair<BoxKey, ItemPtr>> outcome(const std::vector<BoxKey>& keys,
                                                           const std::vector<ItemPtr>& before, Plan plan);
    // plan and apply in one step.
    static Result<void> write(Box& box, const std::vector<ItemPtr>& before, const std::vector<ItemPtr>& merged);
};
