#include "VaultReset.h"

#include "HiveManager.h"
#include "common/Console.h"
#include "common/FileSystemMoves.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "common/VaultFilters.h"
#include "keys/BiometricUtils.h"
#include "keys/Wallet.h"
#include "settings/PersistenceService.h"

namespace {
const Console console(QStringLiteral("VaultReset"));

const QString kWalletFileName = QStringLiteral("wallet.json");

// ---- reset ---------------------------------------------------------------------------------------

Result<void> eraseSettings() {
    if (auto* persistence = ServiceRegistry::global().find<PersistenceService>()) {
        return persistence->eraseAll();
    }
    // No service in this process (the command line): the settings are that one file.
    return FileSystem::deleteFile(PersistenceService::storeFilePath(OrviPaths::main()));
}

Result<void> resetSteps() {
    if (auto* filters = ServiceRegistry::global().find<VaultFilters>()) {
        filters->clearFilters();
    }
    for (const QString& secret : {BiometricUtils::passwordEntry, BiometricUtils::seedEntry}) {
        if (auto deleted = BiometricUtils::remove(secret); !deleted) {
            return deleted;
        }
    }
    Globals::wallet.reset();
    // Unlike other deletions this one must not be ignored: a wallet file that survives a reset
    // (for example after too many wrong passwords) would leave the vault in place.
    if (auto deleted = FileSystem::deleteFile(OrviPaths::main() + QLatin1Char('/') + kWalletFileName); !deleted) {
        return deleted;
    }
    if (auto boxes = HiveManager::reset(); !boxes) {
        return boxes;
    }
    return eraseSettings();
}
} // namespace

Result<void> VaultReset::reset() {
    console.info(QStringLiteral("resetting..."));
    if (auto done = resetSteps(); !done) {
        console.error(QStringLiteral("reset(): ") + done.error());
        return done;
    }
    console.info(QStringLiteral("reset!"));
    return Result<void>::success();
}
