#include "VaultImport.h"

#include "OrviManager.h"
#include "box/Box.h"
#include "box/BoxStore.h"
#include "box/HiveManager.h"
#include "common/FileSystem.h"

#include <QFileInfo>

VaultImport::Outcome VaultImport::unpackAndCheck(const QString& archive, const QString& scratch,
                                                 std::span<const uint8_t> key) {
    return open(archive, scratch, key).outcome;
}

VaultImport::Opened VaultImport::open(const QString& archive, const QString& scratch, std::span<const uint8_t> key) {
    // A folder of its own: no entry of the archive can land on the archive itself or on anything else in scratch.
    const QString unpacked = scratch + QStringLiteral("/box");
    if (auto made = FileSystem::makePrivateDir(unpacked); !made) {
        return {{Refusal::extracting, {}, made.error()}, {}};
    }
    auto written = OrviManager::extractArchiveFile(archive, unpacked);
    if (!written) {
        return {{Refusal::extracting, {}, written.error()}, {}};
    }
    const QString boxFile = unpacked + QStringLiteral("/items.hive");
    if (!QFileInfo::exists(boxFile)) {
        return {{Refusal::extracting, {}, QStringLiteral("the archive holds no vault box (items.hive).")}, {}};
    }
    // A store of its own: the check runs on a worker thread, and nothing of the box it decodes stays behind once
    // the store is gone.
    BoxStore store;
    store.init(unpacked);
    if (auto registered = store.types().registerVaultRecords(); !registered) {
        return {{Refusal::unreadable, {}, registered.error()}, {}};
    }
    auto box = store.openBox(QString::fromLatin1(HiveManager::kItemsBox), key, unpacked, false, BoxAccess::readOnly);
    if (!box) {
        if (box.error() == Box::wrongKeyMessage()) {
            return {{Refusal::incorrectSeed, {}, kIncorrectSeedText}, {}};
        }
        return {{Refusal::unreadable, {}, box.error()}, {}};
    }
    std::vector<ItemPtr> items = box.value()->values();
    box.value()->forget();
    return {{Refusal::none, boxFile, {}}, std::move(items)};
}
