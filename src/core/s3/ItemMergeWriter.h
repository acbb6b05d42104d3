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

    // before is the box's values (in key order) from which the line was merged.
    static Result<void> write(Box& box, const std::vector<ItemPtr>& before, const std::vector<ItemPtr>& merged);
};
