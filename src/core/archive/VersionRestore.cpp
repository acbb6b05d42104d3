/*
 * Works out in memory what the box holds after a restore, without writing anything. The version's
 * items come first, then the local items it lacks, and the counts gathered on the way let
 * trashesMost decide whether to ask the user.
 */
#include "VersionRestore.h"

#include <QSet>

namespace {

HiveOrviItem stamped(const HiveOrviItem& item, const HiveMetadata& change) {
    HiveOrviItem copy = item;
    // Keys from the version and from the local box can coincide, so no copy carries its old one.
    copy.key.reset();
    copy.metadata.app = change.app;
    copy.metadata.device = change.device;
    copy.metadata.updatedTime = change.updatedTime;
    return copy;
}

} // namespace

VersionRestore::Plan VersionRestore::plan(const std::vector<ItemPtr>& version, const std::vector<ItemPtr>& local,
                                          const HiveMetadata& change) {
    Plan plan;
    plan.items.reserve(version.size() + local.size());
    QSet<QString> inVersion;
    inVersion.reserve(qsizetype(version.size()));
    for (const ItemPtr& item : version) {
        inVersion.insert(item->identifier);
        plan.items.push_back(stamped(*item, change));
    }
    plan.restored = qsizetype(version.size());
    for (const ItemPtr& item : local) {
        // Counted before the skip below, so live items the version also holds are included.
        plan.live += item->trashed ? 0 : 1;
        if (inVersion.contains(item->identifier)) {
            continue;
        }
        if (item->trashed) {
            HiveOrviItem kept = *item;
            kept.key.reset();
            plan.items.push_back(std::move(kept));
            continue;
        }
        HiveOrviItem trashed = stamped(*item, change);
        trashed.trashed = true;
        plan.items.push_back(std::move(trashed));
        ++plan.trashed;
    }
    return plan;
}
