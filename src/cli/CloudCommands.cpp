/*
 * Runs the terminal commands that sync the vault with an S3 bucket, replace the bucket's copy,
 * list and restore its versions, and fetch a vault for an import. The commands that change the
 * vault start in openVaultForCloud, which checks the sync settings, opens the box for writing and
 * only then builds the service. The listing takes a lighter route that opens no box, and the
 * download works from a phrase alone. The S3 work is asynchronous and is driven to its end by
 * runToCompletion, so each command reads as a plain sequence ending in a printed line or a
 * failure.
 */
#include "CliCommands.h"
#include "CliSupport.h"

#include "archive/ArchiveRestore.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "config/DefaultS3Config.h"
#include "keys/EthAddress.h"
#include "keys/WalletService.h"
#include "s3/S3Service.h"
#include "s3/S3Sync.h"
#include "s3/S3Versions.h"
#include "settings/PersistenceService.h"

#include <iostream>

using CliSupport::fail;
using CliSupport::runToCompletion;
using CliSupport::toStd;
using CliSupport::trashRefusal;

namespace {

// The commands that talk to the bucket about the vault ask what the application's sync asks: the user turned
// synchronisation on and confirmed it. Listing is harmless to the bucket, but it still sends the vault's address
// and the installation's credentials out, which is what the confirmation is about.
Result<void> requireSyncSettings(const PersistenceService& settings, const QString& command) {
    // Both settings are looked at before refusing, so a user with both off is told about both in
    // one message instead of meeting the second after fixing the first.
    QStringList off;
    for (const Setting<bool>* setting : {&settings.sync, &settings.syncConfirmed}) {
        if (!setting->get()) {
            // One arg() call fills both %1 markers, so the setting's key appears in the
            // explanation and in the command to type.
            off.append(QStringLiteral("\"%1\" is off (turn it on with: set \"%1\" true)").arg(setting->key()));
        }
    }
    if (!off.isEmpty()) {
        return fail(QStringLiteral("%1 needs the settings \"sync\" and \"sync confirmed\" on; ").arg(command) +
                    off.join(QStringLiteral("; ")) + QLatin1Char('.'));
    }
    return Result<void>::success();
}

// A service over the installation's S3 configuration and these settings; neither is registered by it, so a command
// that only reads stays one.
Result<std::shared_ptr<S3Service>> cloudService(std::shared_ptr<PersistenceService> settings) {
    // The configuration is registered when none is there because syncWith and replaceServer later
    // look it up in the registry, without a null check, to print the bucket's name.
    auto& registry = ServiceRegistry::global();
    if (!registry.find<ConfigService>()) {
        registry.put<ConfigService>(std::make_shared<ConfigService>());
    }
    auto config = registry.findShared<ConfigService>();
    // An empty endpoint alone counts as having no configuration; the other S3 fields are not
    // checked here.
    if (config->s3().endpoint.isEmpty()) {
        return Result<std::shared_ptr<S3Service>>::fail(
            QStringLiteral("there is no S3 configuration: set one up with \"s3 set --endpoint ENDPOINT --bucket "
                           "BUCKET --key KEY\" (the secret on standard input), or point %1 at a JSON file with "
                           "\"key\", \"secret\", \"bucket\" and \"endpoint\", or install one as %2.")
                .arg(QString::fromLatin1(DefaultS3Config::kEnvironmentVariable), DefaultS3Config::kRelativePath));
    }
    return std::make_shared<S3Service>(std::move(config), std::move(settings));
}

} // namespace

// The settings must already be registered, since the pointer is dereferenced at once. They are
// checked before the box is opened, so a refusal costs no unlocking; a missing S3 configuration
// shows only after the box is open.
Result<std::shared_ptr<S3Service>> CliCommands::openVaultForCloud(const QString& command) {
    auto settings = ServiceRegistry::global().findShared<PersistenceService>();
    if (auto on = requireSyncSettings(*settings, command); !on) {
        return on.failure();
    }
    auto box = openVault(BoxAccess::readWrite);
    if (!box) {
        return box.failure();
    }
    return cloudService(settings);
}

Result<void> CliCommands::sync(const QStringList& operands) {
    QStringList rest = operands;
    const bool withoutBackup = takeFlag(rest, QStringLiteral("--without-backup"));
    auto s3 = openVaultForCloud(QStringLiteral("sync"));
    if (!s3) {
        return s3.failure();
    }
    S3Sync sync(s3.value());
    return syncWith(sync, withoutBackup);
}

// Shared by sync and restore. The outcome has three cases: a failure, a value of false when the
// pass ended without an error but did not run, and true, the only one reported as synced.
Result<void> CliCommands::syncWith(S3Sync& s3, bool withoutBackup) {
    auto outcome = runToCompletion(s3.sync(withoutBackup ? S3Sync::Backup::waived : S3Sync::Backup::required));
    if (!outcome) {
        QString failure = QStringLiteral("sync failed: ") + outcome.error();
        // The kind of failure is recognised from the error text, so the tests take the raw error
        // and not the message with its "sync failed" prefix. Other errors are passed on without a
        // suggested command.
        if (S3Sync::isUnreadableServerVault(outcome.error())) {
            failure += QStringLiteral(" No sync can merge with it. To replace it with this device's vault, keeping "
                                      "the unreadable copy in the Backups folder, run: orvi-cli replace-server");
        } else if (S3Sync::isBackupFailure(outcome.error())) {
            failure += QStringLiteral(" To upload without keeping a copy of the server's vault, run: orvi-cli sync "
                                      "--without-backup");
        }
        return fail(failure);
    }
    if (!outcome.value()) {
        return fail(QStringLiteral("sync did not run."));
    }
    m_out << "synced " << HiveManager::items()->length() << " items with s3://"
          << toStd(ServiceRegistry::global().find<ConfigService>()->s3().bucket + QLatin1Char('/') +
                   s3.storage().vaultPath())
          << "\n";
    return Result<void>::success();
}

// Goes through the same settings check and unlocking as sync, but calls replaceServerVault instead
// of merging. The item count printed is that of this device's vault.
Result<void> CliCommands::replaceServer(const QStringList&) {
    auto s3 = openVaultForCloud(QStringLiteral("replace-server"));
    if (!s3) {
        return s3.failure();
    }
    S3Sync sync(s3.value());
    auto outcome = runToCompletion(sync.replaceServerVault());
    if (!outcome) {
        return fail(QStringLiteral("replace-server failed: ") + outcome.error());
    }
    if (!outcome.value()) {
        return fail(QStringLiteral("replace-server did not run."));
    }
    m_out << "replaced s3://"
          << toStd(ServiceRegistry::global().find<ConfigService>()->s3().bucket + QLatin1Char('/') +
                   s3.value()->vaultPath())
          << " with this device's vault of " << HiveManager::items()->length()
          << " items; what it replaced is kept in the Backups folder (see backups)\n";
    return Result<void>::success();
}

Result<void> CliCommands::backups(const QStringList&) {
    // Read where they lie and never registered: registering the settings runs their start-up step, which writes.
    const auto settings = std::make_shared<PersistenceService>();
    if (auto on = requireSyncSettings(*settings, QStringLiteral("backups")); !on) {
        return on;
    }
    // Only the wallet is unlocked, not the box: listing needs the address and no items.
    auto wallet = unlock();
    if (!wallet) {
        return wallet.failure();
    }
    Globals::wallet = wallet.value(); // the vault's folder in the bucket is named after its address
    auto s3 = cloudService(settings);
    if (!s3) {
        return s3.failure();
    }
    S3Versions timeMachine(s3.value());
    auto versions = runToCompletion(timeMachine.vaultVersions());
    if (!versions) {
        return fail(QStringLiteral("could not list the vault's versions: ") + versions.error());
    }
    // One version per line, separated by tabs, with the key first because it is the operand
    // restore takes. An empty list prints nothing and still succeeds.
    for (const VaultVersion& version : versions.value()) {
        m_out << toStd(version.key) << '\t' << toStd(version.time.toString(Qt::ISODateWithMs)) << '\t' << version.bytes
              << '\n';
    }
    return Result<void>::success();
}

Result<void> CliCommands::restore(const QStringList& operands) {
    QStringList rest = operands;
    const bool force = takeFlag(rest, QStringLiteral("--force"));
    // Needs at least one operand besides the flag. As the flag has already been taken out,
    // "--force KEY" and "KEY --force" both leave KEY in front.
    const QString key = rest.first();
    auto s3 = openVaultForCloud(QStringLiteral("restore"));
    if (!s3) {
        return s3.failure();
    }
    // Has to outlive the restore: its guard is consulted while the restore runs, and the object is
    // asked afterwards whether it refused and with what counts.
    const ArchiveRestore::TrashQuestion question(force);
    S3Versions timeMachine(s3.value());
    auto restored = runToCompletion(timeMachine.restoreVersion(key, question.guard()));
    if (!restored) {
        // A refusal also arrives as a failed result, so it is told apart first and answered with
        // the command that would go ahead.
        if (question.refused()) {
            return fail(trashRefusal(question, QStringLiteral("restore ") + key));
        }
        return fail(QStringLiteral("restore failed: ") + restored.error());
    }
    m_out << "restored " << restored.value().restored << " items and moved " << restored.value().trashed
          << " to the trash; the box as it was is kept in " << toStd(restored.value().keptCopy) << "\n";
    // Synced at once, so the other devices take the restored state too, not the version it replaced.
    S3Sync sync(s3.value());
    // The backup stays required here. When this sync fails the command fails too, although the box
    // has already been restored, hence the added sentence.
    if (auto synced = syncWith(sync); !synced) {
        return fail(synced.error() + QStringLiteral(" The restore itself is done; run sync to upload it."));
    }
    return Result<void>::success();
}

// The phrase gives the private key, the key gives the address, and the address names the object in
// the bucket. The path is passed explicitly, so no wallet has to be set in Globals. The file is
// written into the caller's folder and its path returned.
Result<QString> CliCommands::downloadCloudVault(const QString& phrase, const QString& folder) {
    using R = Result<QString>;
    auto key = WalletService::to()->mnemonicToPrivateKey(phrase);
    if (!key) {
        return key.failure();
    }
    auto address = EthAddress::fromPrivateKey(key.value());
    if (!address) {
        return address.failure();
    }
    auto s3 = cloudService(ServiceRegistry::global().findShared<PersistenceService>());
    if (!s3) {
        return s3.failure();
    }
    const QString archive = folder + QStringLiteral("/cloud.orvi");
    // Forced: there is no vault here yet, so no settings say whether it may sync.
    auto downloaded =
        runToCompletion(s3.value()->downloadArchive(archive, S3Service::vaultPathFor(address.value()), true));
    if (!downloaded) {
        // A missing object is separated from other download errors, because it means that this
        // phrase has no vault in the bucket, not that the transfer broke.
        if (S3Service::isNotFound(downloaded.failure())) {
            return R::fail(QStringLiteral("Vault Not Found: It looks like you're a new user. Consider creating a vault "
                                          "instead and start securing your data."));
        }
        return R::fail(QStringLiteral("Error Downloading: ") + downloaded.error());
    }
    return archive;
}
