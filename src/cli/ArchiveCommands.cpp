/*
 * Commands that move a whole vault or its wallet file out of and into the data folder. Both
 * exports follow one path: take the flag out of the arguments, refuse a bad target, unlock with
 * the password, then write, keeping the old file under another name. Import reads the seed phrase
 * and then the new password, works in a scratch folder, and hands over to installArchive, which
 * checks the archive against the phrase before it swaps wallet and box in together. Results go to
 * m_out and notices to m_err, so a script can read the output alone.
 */
#include "CliCommands.h"
#include "CliSupport.h"

#include "archive/ExportTarget.h"
#include "archive/OrviManager.h"
#include "archive/VaultImport.h"
#include "archive/VaultSwap.h"
#include "archive/VaultUpkeep.h"
#include "box/BoxFileLock.h"
#include "box/HiveManager.h"
#include "common/FileSystemMoves.h"
#include "common/OrviPaths.h"
#include "common/PasswordRules.h"
#include "keys/Bip39.h"
#include "keys/Wallet.h"
#include "keys/WalletService.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <iostream>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using CliSupport::fail;
using CliSupport::toStd;

namespace {

// ORVI_TEST_KILL_AFTER_SWAP_STEP=N makes the process die by SIGKILL right after step N of the vault's replacement,
// so a test can look at the folder a crash at that instant leaves.
std::function<void(VaultSwap::Step)> stopAfterStepForTests() {
    bool given = false;
    // given stays false when the variable is unset or is not a whole number, and the empty
    // function returned then means no hook at all.
    const int step = qEnvironmentVariableIntValue("ORVI_TEST_KILL_AFTER_SWAP_STEP", &given);
    if (!given) {
        return {};
    }
    return [step](VaultSwap::Step done) {
        // With the variable at 2, the call for step 1 returns normally and the one for step 2
        // kills the process. SIGKILL cannot be caught, so no destructor or cleanup runs, just as
        // in a real crash.
        if (int(done) == step) {
            ::kill(::getpid(), SIGKILL);
        }
    };
}

} // namespace

// Writes the archive of the hive folder to the target and prints its path. The target is checked
// before the password is read, so a refused name costs the user no typing.
Result<void> CliCommands::exportVault(const QStringList& arguments) {
    QStringList operands = arguments;
    // The flag may stand before or after the file name; once it is removed, first() is the file.
    // run() has already checked the count, so one operand is certain to be there.
    const bool overwrite = takeFlag(operands, QStringLiteral("--overwrite"));
    const QString target = operands.first();
    if (auto refused = refuseTarget(target, overwrite, QStringLiteral("export")); !refused) {
        return refused;
    }
    // Opened to read, the box keeps writers out while the archive is made, and the folder stays as it is.
    auto box = openVault(BoxAccess::readOnly);
    // The box itself is not read here. It is opened to prove the password and to stay open during
    // the archiving; run() closes it after the handler returns.
    if (!box) {
        return box.failure();
    }
    // Reached with an existing file only when --overwrite was given, since refuseTarget turned
    // back the other case. The copy comes first, so a failure to keep the old file ends the
    // command before the archive is begun.
    if (QFileInfo::exists(target)) {
        const QString kept = ExportTarget::keptName(target);
        if (auto copied = FileSystem::copyFilePrivately(target, kept); !copied) {
            return fail(QStringLiteral("could not keep a copy of %1 as %2; nothing was written. %3")
                            .arg(target, kept, copied.error()));
        }
        m_err << "orvi-cli: the file that was at " << toStd(target) << " is kept as " << toStd(kept) << "\n";
    }
    auto archive = OrviManager::createArchive(OrviPaths::hive(), target);
    if (!archive) {
        return archive.failure();
    }
    m_out << toStd(archive.value()) << "\n";
    return Result<void>::success();
}

// Delivers a copy of the sealed wallet file as it is on disk. The box is not opened, so this works
// on the wallet alone.
Result<void> CliCommands::exportWallet(const QStringList& arguments) {
    QStringList operands = arguments;
    const bool overwrite = takeFlag(operands, QStringLiteral("--overwrite"));
    const QString target = operands.first();
    if (auto refused = refuseTarget(target, overwrite, QStringLiteral("export-wallet")); !refused) {
        return refused;
    }
    // Only someone who knows the password takes the sealed key away.
    if (auto wallet = unlock(); !wallet) {
        return wallet.failure();
    }
    // Copied whole beside the target first, so the rename that puts it in place cannot be torn.
    QTemporaryFile part(target + QStringLiteral(".part-XXXXXX"));
    if (!part.open()) {
        return fail(QStringLiteral("could not write beside %1: %2").arg(target, part.errorString()));
    }
    // Closing keeps the temporary file and its name on disk; copyFile then fills it by name. Each
    // early return below lets the destructor remove it.
    part.close();
    if (auto copied = FileSystem::copyFile(WalletService::to()->filePath(), part.fileName()); !copied) {
        return copied;
    }
    auto delivered = ExportTarget::deliver(part.fileName(), target, OrviPaths::main(), overwrite);
    if (!delivered) {
        return delivered.failure();
    }
    // The part file has been delivered by now, so the destructor must no longer delete anything
    // under its name.
    part.setAutoRemove(false);
    if (!delivered.value().isEmpty()) {
        m_err << "orvi-cli: the file that was at " << toStd(target) << " is kept as " << toStd(delivered.value())
              << "\n";
    }
    m_out << toStd(target) << "\n";
    return Result<void>::success();
}

// The check shared by both exports. The location is judged first, so --overwrite cannot excuse a
// target that ExportTarget::check refuses; it only lifts the refusal of an existing file.
Result<void> CliCommands::refuseTarget(const QString& target, bool overwrite, const QString& command) const {
    if (auto checked = ExportTarget::check(target, OrviPaths::main()); !checked) {
        return checked;
    }
    if (QFileInfo::exists(target) && !overwrite) {
        return fail(QStringLiteral("%1 already exists and is left as it is. Run %2 with --overwrite to replace it "
                                   "(the old file is kept with the time appended to its name).")
                        .arg(target, command));
    }
    return Result<void>::success();
}

Result<void> CliCommands::requireNoVault() const {
    const QString boxFile = OrviPaths::hive() + QStringLiteral("/items.hive");
    // Either half counts as a vault: a wallet file without a box, or a box without a wallet.
    // QFileInfo gives size 0 for a missing file, so an absent and an empty items.hive both count
    // as none.
    if (WalletService::to()->fileExists() || QFileInfo(boxFile).size() > 0) {
        return fail(QStringLiteral("a vault already exists in %1").arg(OrviPaths::main()));
    }
    return Result<void>::success();
}

// Installs a vault from a file or, with --cloud, from the download. Standard input must hold the
// seed phrase on the first line and the new password on the second.
Result<void> CliCommands::importVault(const QStringList& arguments) {
    QStringList operands = arguments;
    const bool replace = takeFlag(operands, QStringLiteral("--replace"));
    const bool cloud = takeFlag(operands, QStringLiteral("--cloud"));
    // With a vault present and no --replace this ends before a secret is read. With --replace the
    // failure is passed over and the old vault stays in place until the swap.
    if (auto absent = requireNoVault(); !absent && !replace) {
        return fail(absent.error() +
                    QStringLiteral("; import leaves it as it is. Run import with --replace to replace "
                                   "it (the current wallet and box are kept in a dated backup folder)."));
    }
    auto phrase = readSecretLine(QStringLiteral("the seed phrase"));
    if (!phrase) {
        return phrase.failure();
    }
    // The phrase is checked before the password is asked for, and both before the scratch folder
    // is made or a download starts.
    if (!Bip39::validate(phrase.value())) {
        return fail(QStringLiteral("the seed phrase is not a valid BIP-39 phrase."));
    }
    auto password = readSecretLine(QStringLiteral("the new vault password"));
    if (!password) {
        return password.failure();
    }
    if (auto problem = PasswordRules::validate(password.value())) {
        return fail(*problem);
    }
    // A private scratch folder, gone whatever happens, so a refused import leaves nothing behind.
    QTemporaryDir scratch(OrviPaths::temp() + QStringLiteral("/import-XXXXXX"));
    if (!scratch.isValid()) {
        return fail(
            QStringLiteral("could not make a scratch folder in %1: %2").arg(OrviPaths::temp(), scratch.errorString()));
    }
    // Another command's sweep of leftovers passes over a folder in use.
    const FileSystem::Fd inUse = VaultUpkeep::holdScratch(scratch.path());
    // With --cloud there is no file operand, so first() must not be called on that path; the
    // downloaded file's path takes its place.
    if (!cloud) {
        return installArchive(operands.first(), scratch.path(), phrase.value(), password.value());
    }
    auto downloaded = downloadCloudVault(phrase.value(), scratch.path());
    if (!downloaded) {
        return downloaded.failure();
    }
    return installArchive(downloaded.value(), scratch.path(), phrase.value(), password.value());
}

// Unpacks into the scratch folder, seals a wallet under the new password and swaps the pair in.
// The steps that can refuse the archive or phrase come before the lock and the swap.
Result<void> CliCommands::installArchive(const QString& archive, const QString& scratch, const QString& phrase,
                                         const QString& password) {
    auto& wallets = *WalletService::to();
    auto keyHex = wallets.mnemonicToPrivateKeyHex(phrase);
    if (!keyHex) {
        return keyHex.failure();
    }
    auto key = wallets.mnemonicToPrivateKey(phrase);
    if (!key) {
        return key.failure();
    }
    const VaultImport::Outcome unpacked = VaultImport::unpackAndCheck(archive, scratch, key.value());
    // Only none goes on to the install. The other cases return with their own wording, so the user
    // can tell a broken archive from a wrong phrase.
    switch (unpacked.refusal) {
    case VaultImport::Refusal::none:
        break;
    case VaultImport::Refusal::extracting:
        return fail(QStringLiteral("Error Extracting: ") + unpacked.error);
    case VaultImport::Refusal::incorrectSeed:
        return fail(QStringLiteral("Incorrect Seed Phrase: ") + unpacked.error);
    case VaultImport::Refusal::unreadable:
        return fail(QStringLiteral("the archive's vault box cannot be read: ") + unpacked.error);
    }
    auto wallet = wallets.privateKeyHexToWallet(keyHex.value(), password);
    if (!wallet) {
        return wallet.failure();
    }
    auto sealed = wallets.sealedFile(*wallet.value());
    if (!sealed) {
        return sealed.failure();
    }
    const QString boxFile = OrviPaths::hive() + QStringLiteral("/items.hive");
    // Held until the new pair is in place: no process may be writing the box this import replaces.
    auto held = BoxFileLock::openLocked(boxFile, O_RDONLY, BoxFileLock::Mode::exclusive,
                                        QString::fromLatin1(HiveManager::kItemsBox));
    // The result is not read again, but it must live to the end of the function: the lock has to
    // span the install below.
    if (!held) {
        return held.failure();
    }
    auto installed = VaultSwap::install(sealed.value(), unpacked.boxFile, stopAfterStepForTests());
    if (!installed) {
        return installed.failure();
    }
    // An empty path means there is no kept vault to report, so a first import prints just the
    // address.
    if (!installed.value().isEmpty()) {
        m_err << "orvi-cli: the vault that was here is kept in " << toStd(installed.value()) << "\n";
    }
    m_out << toStd(wallet.value()->address()) << "\n";
    return Result<void>::success();
}
