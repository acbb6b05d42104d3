/*
 * Builds the archive names and paths without touching the disk. The export path rests on the
 * wallet's address and so fails while the vault is locked; the temporary path is fixed and needs
 * no wallet.
 */
#include "OrviManager.h"

#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "keys/Wallet.h"

namespace {
const QString kVaultExtension = QStringLiteral(".orvi");
const QString kTempVaultFileName = QStringLiteral("temp_vault.orvi");
} // namespace

Result<QString> OrviManager::vaultFilename() {
    const auto wallet = Globals::wallet;
    if (!wallet || wallet->address().isEmpty()) {
        return Result<QString>::fail(QStringLiteral("The vault is locked, so its archive has no name."));
    }
    return wallet->address() + kVaultExtension;
}

QString OrviManager::tempVaultFilePath() {
    return OrviPaths::temp() + QLatin1Char('/') + kTempVaultFileName;
}

Result<QString> OrviManager::exportVaultFilePath() {
    auto name = vaultFilename();
    // The failure is passed on, so no path without a file name gets out.
    if (!name) {
        return name;
    }
    return OrviPaths::temp() + QLatin1Char('/') + name.value();
}
