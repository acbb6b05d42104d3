#pragma once

#include "box/Box.h"

#include <vector>

// The vault as an earlier version held it, in the form the next sync keeps: the merge keeps the later copy of each
// item, so every item the restore writes carries the time of the restore.
class VersionRestore {
public:
    struct Plan {
        // The box's new content, in order: the version's items (its box order), then the local items it lacks.
        std::vector<HiveOrviItem> items;
        qsizetype restored = 0;
        qsizetype trashed = 0;
        // Local items that were not in the trash before the restore.
        qsizetype live = 0;
    };

    VersionRestore() = delete;

    // Each item of the version comes back as the version had it, trashed or not; each local item whose identifier
    // the version lacks goes to the trash, and one already there stays as it is. Every item that changes takes the
    // application, device and updatedTime of change (createdTime stays), so its trash countdown starts afresh too.
    static Plan plan(const std::vector<ItemPtr>& version, const std::vector<ItemPtr>& local,
                     const HiveMetadata& change);
    // Whether the restore takes more than half of the vault's live items away: one the user must agree to first,
    // as an empty or nearly empty version looks just like that.
    static bool trashesMost(const Plan& plan) { return plan.trashed > 0 && plan.trashed * 2 > plan.live; }
};
