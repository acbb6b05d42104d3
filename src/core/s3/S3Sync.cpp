#include "s3/S3Sync.h"

#include "common/ServiceRegistry.h"
#include "s3/S3Service.h"

#include "archive/OrviManager.h"
#include "archive/VaultImport.h"
#include "archive/VaultUpkeep.h"
#include "box/BoxStore.h"
#include "box/HiveManager.h"
#include "common/FileSystem.h"
#include "common/FileSystemMoves.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ReleaseOnWorker.h"
#include "keys/Wallet.h"
#include "records/HiveMetadata.h"
#include "remote/UploadArchive.h"
#include "s3/BackupSchedule.h"
#include "s3/ItemMerge.h"
#include "s3/ItemMergeWriter.h"
#include "s3/S3Client.h"
#include "settings/PersistenceService.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <optional>

// S3Sync: its state and progress, the rounds of download, merge and upload, and the way
// past a vault object that cannot be read. The merge is in S3Merge.cpp, the checked upload in S3Upload.cpp.

namespace {

// What an operation gives when the application stopped the service while it waited.
const QString kStopped = QStringLiteral("the S3 service was stopped");

// Unlinking a vault-sized file takes tens of milliseconds. The file is renamed out of the way here, so its name is
// free at once for the next download, and a worker unlinks it.
void removeOnWorker(const QString& path) {
    const QString gone =
        path + QStringLiteral(".gone-") + QString::number(QRandomGenerator::global()->generate64(), 16);
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(gone).constData()) != 0) {
        (void)FileSystem::deleteFile(path);
        return;
    }
    (void)QtConcurrent::run([gone, path] {
        (void)FileSystem::removeFile(gone);
        // A crash between a rename and its unlink leaves such a file behind, as large as the vault: the next one
        // takes it away. The names are this function's own, so nothing else is touched.
        const QFileInfo file(path);
        const QDir folder = file.dir();
        const QStringList left =
            folder.entryList({file.fileName() + QStringLiteral(".gone-*")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : left) {
            (void)FileSystem::removeFile(folder.filePath(name));
        }
    });
}

// Rounds of download, merge and upload a sync makes while other devices keep replacing the vault object.
constexpr int kSyncRounds = 3;

bool isServerChange(const QString& failure) {
    return S3Client::isPreconditionFailure(failure) || failure.startsWith(S3Sync::kServerChanged);
}

} // namespace

// ---- synchronisation ------------------------------------------------------------------------------------------

void S3Sync::reportSyncProgress(double value) {
    if (qFuzzyCompare(m_progressValue, value)) {
        return;
    }
    m_progressValue = value;
    emit progressValueChanged();
}

S3Sync* S3Sync::to() {
    return ServiceRegistry::global().find<S3Sync>();
}

S3Sync::S3Sync(std::shared_ptr<S3Service> storage) : m_storage(std::move(storage)) {
    // Nothing goes up to another storage before a sync has merged what it holds.
    connect(m_storage.get(), &S3Service::storageReplaced, this, [this] { setInSync(false); });
}

S3Sync::~S3Sync() = default;

void S3Sync::setSyncing(bool value) {
    if (m_syncing != value) {
        m_syncing = value;
        m_storage->setActivity(value ? S3Service::Activity::syncing : S3Service::Activity::none);
        emit syncingChanged();
    }
}

void S3Sync::setInSync(bool value) {
    if (m_inSync != value) {
        m_inSync = value;
        emit inSyncChanged();
    }
}

QCoro::Task<Result<bool>> S3Sync::sync(Backup backup) {
    if (!m_storage->canSync()) {
        co_return false;
    }
    if (m_syncing) {
        m_console.warning(QStringLiteral("already down syncing"));
        co_return false;
    }
    if (m_storage->activity() == S3Service::Activity::restoring) {
        m_console.warning(QStringLiteral("a restore is running"));
        co_return false;
    }
    m_console.info(QStringLiteral("syncing..."));
    setSyncing(true);
    bool vaultTouched = false;
    // The application may stop its services while a request is under way: every step after an await checks.
    const QPointer<S3Sync> self(this);
    // Every way out, a failure, an error thrown or a dropped task, ends the sync.
    const auto finish = qScopeGuard([this, self, &vaultTouched] {
        if (!self) {
            return;
        }
        setSyncing(false);
        releaseOnWorker(std::move(m_downloaded));
        if (vaultTouched) {
            emit vaultReloadRequested();
        }
    });
    reportSyncProgress(0.1);

    const Box* box = HiveManager::items();
    if (!box || !box->isOpen()) {
        co_return Result<bool>::fail(QStringLiteral("The vault's item box is not open."));
    }
    // What the upload must still hold however the exchange goes.
    const std::vector<ItemPtr> baseline = box->values();

    // Another device may replace the vault object between this one's download and its upload: the upload is then
    // refused, and the next round merges what that device uploaded.
    for (int round = 1;; ++round) {
        auto synced = co_await syncRound(baseline, backup, vaultTouched);
        if (!self) {
            co_return Result<bool>::fail(kStopped);
        }
        if (synced || !isServerChange(synced.error())) {
            co_return synced;
        }
        if (round == kSyncRounds) {
            co_return Result<bool>::fail(QStringLiteral("The vault on the server kept changing while this device "
                                                        "synced (%1 tries); nothing was uploaded. Try again. (%2)")
                                             .arg(kSyncRounds)
                                             .arg(synced.error()));
        }
        m_console.warning(QStringLiteral("the vault on the server changed during the sync; merging again"));
    }
}

QCoro::Task<Result<bool>> S3Sync::syncRound(Items baseline, Backup backup, bool& vaultTouched) {
    const QPointer<S3Sync> self(this);
    releaseOnWorker(std::move(m_downloaded));
    m_downloaded.reset();
    auto found = co_await m_storage->stat(m_storage->orviContent());
    if (!self) {
        co_return Result<bool>::fail(kStopped);
    }
    if (!found) {
        if (!S3Service::isNotFound(found.failure())) {
            m_console.error(QStringLiteral("Stat Error: ") + found.error());
            co_return found.failure();
        }
        m_console.error(QStringLiteral("New cloud user: upsync current vault"));
        setInSync(true);
        reportSyncProgress(0.5);
        vaultTouched = true;
        auto uploaded = co_await upSyncKeeping(baseline);
        if (self) {
            reportSyncProgress(1);
        }
        co_return uploaded;
    }

    auto serverMetadata = HiveMetadata::fromJsonString(found.value().metadata.value(S3Service::kClientMetadata));
    if (!serverMetadata) {
        co_return Result<bool>::fail(kUnreadableServerVault +
                                     QStringLiteral(": The server's vault has no readable \"client\" metadata: ") +
                                     serverMetadata.error());
    }

    reportSyncProgress(0.2);
    vaultTouched = true;
    auto merged = co_await downSync();
    if (!self) {
        co_return Result<bool>::fail(kStopped);
    }
    if (!merged) {
        co_return merged.failure();
    }
    if (!merged.value()) {
        co_return false; // synchronisation was turned off meanwhile
    }

    setInSync(true);
    {
        // Written on a worker, both in one file write: syncing the settings file here would hold the window up.
        QCoro::Task<Result<void>> resetting = m_storage->persistence()->vaultChangesCount.setInBackground(0);
        QCoro::Task<Result<void>> storing =
            m_storage->persistence()->vaultMetadata.setInBackground(serverMetadata.value().toJsonString());
        const Result<void> reset = co_await std::move(resetting);
        const Result<void> stored = co_await std::move(storing);
        if (!self) {
            co_return Result<bool>::fail(kStopped);
        }
        for (const Result<void>* written : {&reset, &stored}) {
            if (!*written) {
                m_console.error(written->error());
            }
        }
    }

    reportSyncProgress(0.5);
    // An object without a tag cannot be named in a condition: it is replaced without one, as before.
    const S3WriteCondition condition =
        found.value().etag.isEmpty() ? S3WriteCondition{} : S3WriteCondition::matching(found.value().etag);
    auto uploaded = co_await upSyncKeeping(baseline, condition, backup);
    if (self) {
        reportSyncProgress(1);
    }
    co_return uploaded;
}

bool S3Sync::isUnreadableServerVault(const QString& failure) {
    return failure.contains(kUnreadableServerVault);
}

bool S3Sync::isBackupFailure(const QString& failure) {
    return failure.contains(kBackupFailed);
}

QCoro::Task<Result<bool>> S3Sync::downSync() {
    if (!m_storage->canSync()) {
        co_return false;
    }
    m_console.info(QStringLiteral("down syncing..."));
    const QString archivePath = OrviManager::tempVaultFilePath();
    // Scratch: the archive and the box unpacked from it are removed once merged.
    const QPointer<S3Sync> self(this);
    auto downloaded = co_await m_storage->downloadFile(archivePath, m_storage->vaultPath(), false, Durability::scratch);
    if (!self) {
        co_return Result<bool>::fail(kStopped);
    }
    if (!downloaded) {
        co_return downloaded.failure();
    }
    reportSyncProgress(0.3);
    auto mergedItems = co_await mergeItems(archivePath);
    if (!mergedItems) {
        co_return mergedItems.failure();
    }
    co_return true;
}

QCoro::Task<Result<bool>> S3Sync::upSync() {
    // Built before the await: GCC 12 miscompiles a conditional with temporaries inside a co_await expression.
    std::vector<ItemPtr> baseline;
    if (const Box* box = HiveManager::items()) {
        baseline = box->values();
    }
    releaseOnWorker(std::move(m_downloaded));
    m_downloaded.reset();
    co_return co_await upSyncKeeping(std::move(baseline), S3WriteCondition{});
}

QCoro::Task<Result<bool>> S3Sync::upSyncKeeping(std::vector<ItemPtr> baseline, S3WriteCondition condition,
                                                Backup backup) {
    if (!m_storage->canSync()) {
        co_return Result<bool>::fail(S3Service::kOffline);
    }
    if (!m_inSync) {
        co_return Result<bool>::fail(kNotInSync);
    }
    m_console.info(QStringLiteral("syncing..."));
    const QPointer<S3Sync> self(this);
    auto archive = co_await archiveVault(std::move(baseline));
    if (!self) {
        co_return Result<bool>::fail(kStopped);
    }
    if (!archive) {
        co_return archive.failure();
    }
    if (!archive.value()) {
        // Another copy of the same content would only push a real earlier version out of the backups folder.
        m_console.info(QStringLiteral("the server holds these items already: nothing to upload"));
        co_return true;
    }
    const QString archivePath = *archive.value();
    const auto dropArchive = qScopeGuard([archivePath] { removeOnWorker(archivePath); });
    reportSyncProgress(0.7);
    if (condition.kind != S3WriteCondition::Kind::absent) {
        auto kept = co_await keepServerCopy(condition.etag);
        if (!self) {
            co_return Result<bool>::fail(kStopped);
        }
        if (!kept && backup == Backup::required) {
            co_return Result<bool>::fail(kBackupFailed + QStringLiteral(" (") + kept.error() +
                                         QStringLiteral("), so nothing was uploaded."));
        }
        if (!kept) {
            m_console.warning(QStringLiteral("uploading without a copy of the server's vault, as agreed: ") +
                              kept.error());
        }
    }
    const QString metadata = m_storage->updatedLocalMetadata();
    auto uploaded = co_await putVault(archivePath, metadata, condition);
    if (!self) {
        co_return Result<bool>::fail(kStopped);
    }
    reportSyncProgress(0.9);
    if (!uploaded) {
        co_return uploaded.failure();
    }
    QCoro::Task<Result<void>> storing = m_storage->persistence()->vaultMetadata.setInBackground(metadata);
    const Result<void> stored = co_await std::move(storing);
    if (!self) {
        co_return Result<bool>::fail(kStopped);
    }
    if (!stored) {
        m_console.error(stored.error());
    }
    m_console.info(QStringLiteral("uploaded! eTag: ") + uploaded.value());
    co_await pruneBackups();
    co_return true;
}

QCoro::Task<Result<bool>> S3Sync::replaceServerVault() {
    using R = Result<bool>;
    if (!m_storage->canSync()) {
        co_return false;
    }
    if (m_storage->activity() != S3Service::Activity::none) {
        m_console.warning(QStringLiteral("a sync or a restore is running"));
        co_return false;
    }
    const Box* box = HiveManager::items();
    if (!box || !box->isOpen()) {
        co_return R::fail(QStringLiteral("The vault's item box is not open."));
    }
    setSyncing(true);
    const QPointer<S3Sync> self(this);
    const auto finish = qScopeGuard([this, self] {
        if (self) {
            setSyncing(false);
        }
    });
    releaseOnWorker(std::move(m_downloaded));
    m_downloaded.reset();
    reportSyncProgress(0.1);
    const std::vector<ItemPtr> baseline = box->values();
    auto found = co_await m_storage->stat(m_storage->orviContent());
    if (!self) {
        co_return R::fail(kStopped);
    }
    if (!found && !S3Service::isNotFound(found.failure())) {
        co_return found.failure();
    }
    S3WriteCondition condition = S3WriteCondition::absent();
    if (found) {
        condition = found.value().etag.isEmpty() ? S3WriteCondition{} : S3WriteCondition::matching(found.value().etag);
        // Unreadable here is not unreadable for good (another version of the application, a repair by hand): the
        // object is kept, whatever the user says.
        auto kept = co_await keepServerCopy(found.value().etag);
        if (!self) {
            co_return R::fail(kStopped);
        }
        if (!kept) {
            co_return R::fail(kBackupFailed + QStringLiteral(" (") + kept.error() +
                              QStringLiteral("), so it was not replaced."));
        }
    }
    reportSyncProgress(0.5);
    auto archive = co_await archiveVault(baseline);
    if (!self) {
        co_return R::fail(kStopped);
    }
    if (!archive) {
        co_return archive.failure();
    }
    const QString archivePath = archive.value().value_or(QString());
    const auto dropArchive = qScopeGuard([archivePath] { removeOnWorker(archivePath); });
    reportSyncProgress(0.7);
    const QString metadata = m_storage->updatedLocalMetadata();
    auto uploaded = co_await putVault(archivePath, metadata, condition);
    if (!self) {
        co_return R::fail(kStopped);
    }
    if (!uploaded) {
        if (isServerChange(uploaded.error())) {
            co_return R::fail(QStringLiteral("Another device replaced the vault on the server meanwhile, so it was "
                                             "left as it is; sync again. (%1)")
                                  .arg(uploaded.error()));
        }
        co_return uploaded.failure();
    }
    setInSync(true);
    QCoro::Task<Result<void>> storing = m_storage->persistence()->vaultMetadata.setInBackground(metadata);
    const Result<void> stored = co_await std::move(storing);
    if (!self) {
        co_return R::fail(kStopped);
    }
    if (!stored) {
        m_console.error(stored.error());
    }
    reportSyncProgress(0.9);
    co_await pruneBackups();
    if (self) {
        reportSyncProgress(1);
    }
    co_return true;
}
