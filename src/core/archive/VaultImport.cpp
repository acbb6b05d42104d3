#include "VaultImport.h"

#include "OrviManager.h"
#include "box/Box.h"
#include "box/HiveManager.h"
#include "common/FileSystem.h"

#include <QFileInfo>

VaultImport::Outcome VaultImport::unpackAndCheck(const QString& archive, const QString& scratch,
                                                 std::span<const uint8_t> key) {
    // A folder of its own: no entry of the archive can land on the archive itself or on anything else in scratch.
    const QString unpacked = scratch + QStringLiteral("/box");
    if (auto made = FileSystem::makePrivateDir(unpacked); !made) {
        return {Refusal::extracting, {}, made.error()};
    }
    auto written = OrviManager::extractArchiveFile(archive, unpacked);
    if (!written) {
        return {Refusal::extracting, {}, written.error()};
    }
    const QString boxFile = unpacked + QStringLiteral("/items.hive");
    if (!QFileInfo::exists(boxFile)) {
        return {Refusal::extracting, {}, QStringLiteral("the archive holds no vault box (items.hive).")};
    }
    if (auto checked = HiveManager::checkEncryptionKey(key, unpacked); !checked) {
        if (checked.error() == Box::wrongKeyMessage()) {
            return {Refusal::incorrectSeed, {}, kIncorrectSeedText};
        }
        return {Refusal::unreadable, {}, checked.error()};
    }
    return {Refusal::none, boxFile, {}};
}
