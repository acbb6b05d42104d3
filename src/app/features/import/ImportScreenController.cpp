/*
 * Restores a vault from a seed phrase and an archive, which is either downloaded from the cloud or
 * picked as a file. One coroutine carries the whole import: it checks the form, derives the key,
 * obtains the archive, has a worker unpack and check it, puts the box in place and opens password
 * creation with the key. Each step runs only if the one before it succeeded, and the box on disk
 * is not touched until the archive has passed its check. The form's errors stay empty until the
 * seed is edited or an import is attempted.
 */
#include "ImportScreenController.h"

#include "archive/VaultImport.h"
#include "archive/VaultUpkeep.h"
#include "box/BoxFileLock.h"
#include "box/HiveManager.h"
#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/FileSystemMoves.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "keys/Bip39.h"
#include "keys/EthAddress.h"
#include "keys/WalletService.h"
#include "s3/S3Service.h"
#include "settings/PersistenceService.h"
#include "shared/SecretText.h"
#include "shared/SeedPhrase.h"
#include "shell/AuthenticationMiddleware.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>

namespace {
const Console console(QStringLiteral("ImportScreenController"));

// Built outside the coroutine: GCC 12 cannot place an initializer list's array in a coroutine frame.
QVariantMap passwordParameters(const QString& keyHex) {
    return {{QStringLiteral("privateKeyHex"), keyHex}};
}
} // namespace

QString ImportScreenController::modeText(bool fileMode) {
    return fileMode ? QStringLiteral("ImportMode.file") : QStringLiteral("ImportMode.orvi");
}

ImportScreenController::ImportScreenController(QObject* parent) : ScreenController(parent) {
    setStatus(Status::Success);
}

void ImportScreenController::setFileMode(bool fileMode) {
    if (fileMode != m_fileMode) {
        m_fileMode = fileMode;
        console.info(QStringLiteral("mode: ") + modeText(fileMode));
        emit changed();
    }
}

// The comparison is made on the cleaned text, so a paste that differs only by line breaks, such as
// "one two" followed by a newline over "one two", emits nothing.
void ImportScreenController::setSeed(const QString& seed) {
    QString cleaned = seed;
    cleaned.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    if (cleaned == m_seed) {
        return;
    }
    m_seed = cleaned;
    // Errors may show from the first edit on; an untouched form stays free of them.
    m_touched = true;
    emit changed();
}

QString ImportScreenController::seedError() const {
    return m_touched ? SeedPhrase::error(m_seed, true) : QString();
}

void ImportScreenController::setFilePath(const QString& path) {
    if (path != m_filePath) {
        m_filePath = path;
        emit changed();
    }
}

// Applies to file mode only, so a cloud import is never held up by a missing path. A path made of
// spaces counts as missing.
QString ImportScreenController::filePathError() const {
    return m_fileMode && m_touched && m_filePath.trimmed().isEmpty() ? QStringLiteral("Import your vault file")
                                                                     : QString();
}

void ImportScreenController::fileChosen(const QUrl& file) {
    setFilePath(file.isLocalFile() ? file.toLocalFile() : file.toString());
}

void ImportScreenController::fileCancelled() {
    console.warning(QStringLiteral("canceled file picker"));
}

void ImportScreenController::idle() {
    setStatus(Status::Success);
}

void ImportScreenController::continuePressed() {
    (void)importVault();
}

// Runs on the screen's thread except for the unpacking. Every exit after the status becomes
// Loading goes through idle, unless the controller itself is gone, since otherwise the form would
// stay blocked.
QCoro::Task<bool> ImportScreenController::importVault() {
    if (busy()) {
        console.warning(QStringLiteral("still busy"));
        co_return false;
    }
    // Must come before the checks below: both error getters return an empty string while the form
    // is untouched, so an empty form would pass.
    m_touched = true;
    emit changed();
    if (!seedError().isEmpty() || !filePathError().isEmpty()) {
        co_return false;
    }
    QPointer<ImportScreenController> self{this};
    setStatus(Status::Loading);
    const WalletService* wallets = ServiceRegistry::global().find<WalletService>();
    // The same phrase is turned into two forms: the raw bytes serve the check of the archive, the
    // hex text goes to password creation as a route parameter.
    auto key = wallets ? wallets->mnemonicToPrivateKey(m_seed)
                       : Result<Botan::secure_vector<uint8_t>>::fail(QStringLiteral("wallet service missing"));
    auto keyHex = wallets ? wallets->mnemonicToPrivateKeyHex(m_seed) : Result<QString>::fail(key.error());
    if (!key || !keyHex) {
        // The key's error comes first; the hex error is read only when the key itself was derived,
        // because a successful result has no error to show.
        UIUtils::showSimpleDialog(QStringLiteral("Error Extracting"), key ? keyHex.error() : key.error());
        idle();
        co_return false;
    }
    // Every attempt gets an empty folder of its own, removed with whatever it holds once the attempt is over.
    QTemporaryDir scratch(OrviPaths::temp() + QStringLiteral("/import-XXXXXX"));
    if (!scratch.isValid()) {
        UIUtils::showSimpleDialog(QStringLiteral("Error Extracting"), scratch.errorString());
        idle();
        co_return false;
    }
    // Another process's sweep of leftovers passes over a folder in use.
    const FileSystem::Fd inUse = VaultUpkeep::holdScratch(scratch.path());
    QString archive = m_filePath;
    if (!m_fileMode) {
        archive = co_await downloadVault(scratch.path());
        // The controller may be destroyed during the download, so the pointer is tested before any
        // member is used again.
        if (!self) {
            co_return false;
        }
        // An empty path means that downloadVault has already shown its dialog; only the status is
        // left to reset.
        if (archive.isEmpty()) {
            idle();
            co_return false;
        }
    }
    // Unpacking and decoding a large vault takes far longer than a frame: a worker does it while the spinner turns.
    QFuture<VaultImport::Outcome> checking =
        QtConcurrent::run([archive, folder = scratch.path(), secret = key.value()]() {
            return VaultImport::unpackAndCheck(archive, folder, secret);
        });
    const VaultImport::Outcome unpacked = co_await checking;
    if (!self) {
        co_return false;
    }
    // A phrase that does not fit the archive gets a title of its own, so that the user corrects
    // the phrase instead of suspecting the file.
    if (unpacked.refusal == VaultImport::Refusal::incorrectSeed) {
        UIUtils::showSimpleDialog(QStringLiteral("Incorrect Seed Phrase"), VaultImport::kIncorrectSeedText);
        idle();
        co_return false;
    }
    if (!unpacked.ok()) {
        UIUtils::showSimpleDialog(QStringLiteral("Error Extracting"),
                                  unpacked.error + QStringLiteral(" > continuePressed()"));
        idle();
        co_return false;
    }
    // Has to happen while the coroutine is still running, because the unpacked box goes away with
    // the scratch folder. A failure here leaves the sync setting and the route as they were.
    if (!installBox(unpacked.boxFile)) {
        idle();
        co_return false;
    }
    AuthenticationMiddleware::ignoreSync = true;
    if (auto* settings = ServiceRegistry::global().find<PersistenceService>()) {
        // A vault that came from the cloud goes on syncing, one that came from a file does not.
        // Failing to store the choice is only logged, since the box is already in place.
        if (auto stored = settings->sync.set(!m_fileMode); !stored) {
            console.error(QStringLiteral("could not store the sync setting: ") + stored.error());
        }
    }
    idle();
    Router::instance().offAndToNamed(QStringLiteral("/create_password"), passwordParameters(keyHex.value()));
    // The next screen has what it needs; this one is on its way out.
    SecretText::wipe(m_seed);
    co_return true;
}

// Expects a registered wallet service, which importVault has established before calling. The
// scratch path is taken by value because the coroutine outlives the call expression. Nothing after
// the download reads a member; the caller tests whether the controller still exists.
QCoro::Task<QString> ImportScreenController::downloadVault(QString scratch) {
    const WalletService* wallets = ServiceRegistry::global().find<WalletService>();
    auto key = wallets->mnemonicToPrivateKey(m_seed);
    // The address derived from the phrase selects the vault's path in the bucket, so the phrase
    // alone is enough to find it.
    auto address = key ? EthAddress::fromPrivateKey(key.value()) : Result<QString>::fail(key.error());
    S3Service* s3 = S3Service::to();
    if (!address || !s3) {
        UIUtils::showSimpleDialog(QStringLiteral("Error Downloading"),
                                  (address ? QStringLiteral("no cloud storage") : address.error()) +
                                      QStringLiteral(" > _downloadVault()"));
        co_return QString();
    }
    const QString target = scratch + QStringLiteral("/cloud.orvi");
    // Forced: there is no vault here yet, so no settings say whether it may sync.
    auto downloaded = co_await s3->downloadArchive(target, S3Service::vaultPathFor(address.value()), true);
    if (!downloaded) {
        // A missing object is told apart from other failures, because it suggests creating a vault
        // rather than trying again.
        if (S3Service::isNotFound(downloaded.failure())) {
            UIUtils::showSimpleDialog(QStringLiteral("Vault Not Found"),
                                      QStringLiteral("It looks like you're a new user. Consider creating a vault "
                                                     "instead and start securing your data."));
        } else {
            UIUtils::showSimpleDialog(QStringLiteral("Error Downloading"),
                                      downloaded.error() + QStringLiteral(" > _downloadVault()"));
        }
        // Removes whatever part of the archive was written; the outcome is ignored because the
        // scratch folder is deleted after the attempt anyway.
        FileSystem::deleteFile(target).ok();
        co_return QString();
    }
    co_return target;
}

// Works in the order lock, backup, move. Any failure shows its own dialog and returns false before
// the move has replaced the box, so the caller only resets the status.
bool ImportScreenController::installBox(const QString& unpackedBox) {
    const QString boxFile = OrviPaths::hive() + QStringLiteral("/items.hive");
    // Held until the new box is in place: no process may be writing the box this import replaces.
    auto held = BoxFileLock::openLocked(boxFile, O_RDONLY, BoxFileLock::Mode::exclusive,
                                        QString::fromLatin1(HiveManager::kItemsBox));
    if (!held) {
        UIUtils::showSimpleDialog(QStringLiteral("File System Error"), held.error());
        return false;
    }
    // A box left by an abandoned password creation, or by anything else: kept, never silently replaced.
    if (QFileInfo(boxFile).size() > 0) {
        const QString folder = OrviPaths::main() + QStringLiteral("/backup-") + FileSystem::utcStamp();
        auto made = FileSystem::makePrivateDir(folder);
        // If the folder could not be made, its failure is carried over into the result, so the
        // single test below covers both steps.
        auto kept = made ? FileSystem::copyFile(boxFile, folder + QStringLiteral("/items.hive")) : made;
        if (!kept) {
            UIUtils::showSimpleDialog(QStringLiteral("File System Error"),
                                      QStringLiteral("Could not keep the box already here (%1) in %2; nothing was "
                                                     "replaced. %3")
                                          .arg(boxFile, folder, kept.error()));
            return false;
        }
        console.warning(QStringLiteral("the box that was here is kept in ") + folder);
    }
    if (auto moved = FileSystem::moveFile(unpackedBox, boxFile); !moved) {
        UIUtils::showSimpleDialog(QStringLiteral("File System Error"), moved.error());
        return false;
    }
    return true;
}
