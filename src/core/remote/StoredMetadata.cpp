#include "remote/StoredMetadata.h"

#include "common/Console.h"
#include "settings/PersistenceService.h"

HiveMetadata storedOrFreshMetadata(const PersistenceService* persistence, const Console& console) {
    const QString stored = persistence ? persistence->vaultMetadata.get() : QString();
    if (!stored.isEmpty()) {
        auto decoded = HiveMetadata::fromJsonString(stored);
        if (decoded) {
            return decoded.value();
        }
        console.warning(QStringLiteral("vault metadata unreadable, starting afresh: ") + decoded.error());
    }
    return HiveMetadata::get();
}
