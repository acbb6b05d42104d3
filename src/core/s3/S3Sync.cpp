#include "S3Service.h"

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
#include <tuple>

// The synchronisation half of S3Service: comparing the vault with the server's, merging the server's items into
// the local box, uploading the archive and keeping the dated backups of what it replaces.

namespace {

// What an operation gives when the application stopped the service while it waited.
const QString kStopped = QStringLiteral("the S3 service was stopped");

const QString kServerBoxFile = QStringLiteral("items.hive");

// How many of the identifiers of baseline none of present has, and how many identifiers baseline has.
std::pair<qsizetype, qsizetype> missingFrom(const std::vector<ItemPtr>& baseline, const std::vector<ItemPtr>& present) {
    QSet<QString> identifiers;
    identifiers.reserve(qsizetype(present.size()));
    for (const ItemPtr& item : present) {
        identifiers.insert(item->identifier);
    }
    QSet<QString> missing;
    QSet<QString> all;
    all.reserve(qsizetype(baseline.size()));
    for (const ItemPtr& item : baseline) {
        all.insert(item->identifier);
        if (!identifiers.contains(item->identifier)) {
            missing.insert(item->identifier);
        }
    }
    return {missing.size(), all.size()};
}

// The items of the server box in the archive at archivePath, which it removes; runs on a worker. The archive is
// unpacked the way an import unpacks one, streamed to disk in a scratch folder of its own and bounded, so a small
// archive that would inflate into all of memory or disk is refused while its entries are planned or streamed. Crash
// recovery stays off: it would cut a damaged box down to its good frames and the merge would go on with fewer server
// items, which the upload then makes the only copy.
Result<std::vector<ItemPtr>> readServerItems(const QString& archivePath, std::span<const uint8_t> key) {
    using R = Result<std::vector<ItemPtr>>;
    QTemporaryDir scratch(OrviPaths::temp() + QStringLiteral("/sync-XXXXXX"));
    if (!scratch.isValid()) {
        (void)FileSystem::deleteFile(archivePath);
        return R::fail(
            QStringLiteral("Could not make a scratch folder in %1: %2").arg(OrviPaths::temp(), scratch.errorString()));
    }
    const FileSystem::Fd inUse = VaultUpkeep::holdScratch(scratch.path());
    VaultImport::Opened opened = VaultImport::open(archivePath, scratch.path(), key);
    (void)FileSystem::deleteFile(archivePath);
    switch (opened.outcome.refusal) {
    case VaultImport::Refusal::none:
        return std::move(opened.items);
    case VaultImport::Refusal::extracting:
        return R::fail(QStringLiteral("The server's vault archive is refused: ") + opened.outcome.error);
    case VaultImport::Refusal::incorrectSeed:
        return R::fail(QStringLiteral("The server's vault cannot be read: ") + Box::wrongKeyMessage());
    case VaultImport::Refusal::unreadable:
        break;
    }
    return R::fail(QStringLiteral("The server's vault cannot be read: ") + opened.outcome.error);
}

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

// Uploads wait under this folder of the vault's address until they are checked and copied into place.
const QString kUploadsFolder = QStringLiteral("Uploads");
// A conditional copy into place refused, or the vault object found replaced before an unconditional one.
const QString kServerChanged = QStringLiteral("The vault on the server changed during the sync");
// Rounds of download, merge and upload a sync makes while other devices keep replacing the vault object.
constexpr int kSyncRounds = 3;
// No object has this entity tag (an S3 tag is a quoted hex digest), so a copy that must match it is always refused
// by a server that evaluates If-Match.
const QString kImpossibleEtag = QStringLiteral("orvi-precondition-probe");

bool isServerChange(const QString& failure) {
    return S3Client::isPreconditionFailure(failure) || failure.startsWith(kServerChanged);
}

// Whether the items are the same vault content: every identifier once on both sides, with equal content.
bool sameItems(const std::vector<ItemPtr>& a, const std::vector<ItemPtr>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto byIdentifier = [](const ItemPtr& x, const ItemPtr& y) { return x->identifier < y->identifier; };
    std::vector<ItemPtr> left = a;
    std::vector<ItemPtr> right = b;
    std::sort(left.begin(), left.end(), byIdentifier);
    std::sort(right.begin(), right.end(), byIdentifier);
    for (size_t i = 0; i < left.size(); ++i) {
        if (left[i]->identifier != right[i]->identifier || !left[i]->sameContent(*right[i]) ||
            (i > 0 && left[i]->identifier == left[i - 1]->identifier)) {
            return false;
        }
    }
    return true;
}

// What an upload must arrive as: the file's length and its MD5 (lower-case hexadecimal).
struct UploadedFile {
    qint64 size = -1;
    QByteArray md5;
};

Result<UploadedFile> describeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Result<UploadedFile>::fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!md5.addData(&file)) {
        return Result<UploadedFile>::fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    return UploadedFile{file.size(), md5.result().toHex()};
}

// An entity tag that is a plain MD5 of the content, as S3 gives for an object stored in one part (a multipart one
// ends in "-N", and some servers give other tags): only such a tag can be checked against the file.
bool isPlainMd5(const QString& etag) {
    static const QRegularExpression md5(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return md5.match(etag).hasMatch();
}

// The object at key holds what was sent: its size, and its MD5 where its tag is one.
QCoro::Task<Result<void>> checkUpload(std::shared_ptr<S3Client> client, QString key, UploadedFile sent) {
    auto found = co_await client->statObject(key);
    if (!found) {
        co_return Result<void>::fail(QStringLiteral("The upload could not be checked: ") + found.error());
    }
    if (found.value().size != sent.size) {
        co_return Result<void>::fail(QStringLiteral("The upload arrived incomplete: the server holds %1 of its %2 "
                                                    "bytes. The vault on the server was left as it was.")
                                         .arg(found.value().size)
                                         .arg(sent.size));
    }
    if (isPlainMd5(found.value().etag) && found.value().etag.toLower().toLatin1() != sent.md5) {
        co_return Result<void>::fail(QStringLiteral("The upload arrived damaged: its MD5 on the server (%1) is not "
                                                    "that of the vault sent (%2). The vault on the server was left as "
                                                    "it was.")
                                         .arg(found.value().etag, QString::fromLatin1(sent.md5)));
    }
    co_return Result<void>::success();
}

QString randomName() {
    return QString::number(QRandomGenerator::global()->generate64(), 16);
}

// Up to this many puts are appended to the box on its thread, a write as small as a user's edit; more, and the whole
// merged box is written to a new file by the worker and installed in one rename, so the box's thread never encodes,
// writes or syncs a large vault (a merge that moves the first item rewrites every item).
constexpr size_t kAppendedPutsAtMost = 256;

struct MergePlan {
    ItemMerge::Outcome outcome;
    Result<ItemMergeWriter::Plan> writes = ItemMergeWriter::Plan();
    // The merged box, written whole; when set it replaces writes, which are then left empty.
    std::shared_ptr<Box::Prepared> rewrite;
};

} // namespace

// ---- synchronisation ------------------------------------------------------------------------------------------

void S3Service::reportSyncProgress(double value) {
    if (qFuzzyCompare(m_progressValue, value)) {
        return;
    }
    m_progressValue = value;
    emit progressValueChanged();
}

void S3Service::setSyncing(bool value) {
    if (m_syncing != value) {
        m_syncing = value;
        emit syncingChanged();
    }
}

void S3Service::setInSync(bool value) {
    if (m_inSync != value) {
        m_inSync = value;
        emit inSyncChanged();
    }
}

void S3Service::setStorageSize(qint64 value) {
    if (m_storageSize != value) {
        m_storageSize = value;
        emit storageSizeChanged();
    }
}

QCoro::Task<Result<bool>> S3Service::sync(Backup backup) {
    if (!canSync()) {
        co_return false;
    }
    if (m_syncing) {
        m_console.warning(QStringLiteral("already down syncing"));
        co_return false;
    }
    if (m_restoring) {
        m_console.warning(QStringLiteral("a restore is running"));
        co_return false;
    }
    m_console.info(QStringLiteral("syncing..."));
    setSyncing(true);
    bool vaultTouched = false;
    // The application may stop its services while a request is under way: every step after an await checks.
    const QPointer<S3Service> self(this);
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

QCoro::Task<Result<bool>> S3Service::syncRound(std::vector<ItemPtr> baseline, Backup backup, bool& vaultTouched) {
    const QPointer<S3Service> self(this);
    releaseOnWorker(std::move(m_downloaded));
    m_downloaded.reset();
    auto found = co_await stat(orviContent());
    if (!self) {
        co_return Result<bool>::fail(kStopped);
    }
    if (!found) {
        if (!isNotFound(found.failure())) {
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
        QCoro::Task<Result<void>> resetting = m_persistence->vaultChangesCount.setInBackground(0);
        QCoro::Task<Result<void>> storing =
            m_persistence->vaultMetadata.setInBackground(serverMetadata.value().toJsonString());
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

bool S3Service::isUnreadableServerVault(const QString& failure) {
    return failure.contains(kUnreadableServerVault);
}

bool S3Service::isBackupFailure(const QString& failure) {
    return failure.contains(kBackupFailed);
}

QCoro::Task<Result<bool>> S3Service::downSync() {
    if (!canSync()) {
        co_return false;
    }
    m_console.info(QStringLiteral("down syncing..."));
    const QString archivePath = OrviManager::tempVaultFilePath();
    // Scratch: the archive and the box unpacked from it are removed once merged.
    const QPointer<S3Service> self(this);
    auto downloaded = co_await downloadFile(archivePath, vaultPath(), false, Durability::scratch);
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

QCoro::Task<Result<void>> S3Service::mergeItems(QString archivePath) {
    using R = Result<void>;
    const QPointer<S3Service> self(this);
    // The wallet is held by the worker, so a lock meanwhile cannot pull the key from under it.
    const auto wallet = Globals::wallet;
    if (!HiveManager::items() || !HiveManager::items()->isOpen() || !wallet) {
        co_return R::fail(QStringLiteral("The vault's item box is not open."));
    }
    // Unpacking and decoding the server's box, merging and planning the writes take a large vault longer than a
    // frame: workers do them, from a snapshot of the local box; only the writes run here, on the box's thread.
    // Named futures: GCC 12 destroys a temporary of a co_await expression twice.
    QFuture<Handed<std::optional<Result<std::vector<ItemPtr>>>>> reading =
        runHanded([archivePath, wallet]() -> std::optional<Result<std::vector<ItemPtr>>> {
            return readServerItems(archivePath, wallet->privateKey());
        });
    const auto read = co_await reading;
    std::optional<Result<std::vector<ItemPtr>>> server = takeHanded(read);
    if (!self) {
        co_return R::fail(QStringLiteral("The sync was stopped."));
    }
    if (!*server) {
        co_return R::fail(kUnreadableServerVault + QStringLiteral(": ") + server->error());
    }
    std::vector<ItemPtr> serverItems = std::move(server->value());
    // What the upload compares the vault with: when they hold the same items there is nothing to upload.
    m_downloaded = std::make_shared<const std::vector<ItemPtr>>(serverItems);
    std::optional<MergePlan> planned;
    const auto release =
        qScopeGuard([&serverItems, &planned] { releaseOnWorker(std::move(serverItems), std::move(planned)); });
    if (serverItems.empty()) {
        m_console.warning(QStringLiteral("temp items is empty"));
        co_return R::success();
    }

    // The user may change the box while a plan is made; a plan made from an older box is made again, and after a
    // few tries made here, where nothing can change the box meanwhile.
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        Box* local = HiveManager::items();
        if (!local || !local->isOpen() || Globals::wallet != wallet) {
            co_return R::fail(QStringLiteral("The vault was locked during the sync."));
        }
        // The snapshot is made anew on every change of the box, so an unchanged pointer is an unchanged box.
        std::shared_ptr<const std::vector<ItemPtr>> localItems = local->snapshot();
        std::vector<BoxKey> keys = local->keys();
        if (attempt == 1) {
            m_console.warning(QStringLiteral("server items: ") + QString::number(serverItems.size()));
            m_console.warning(QStringLiteral("local items: ") + QString::number(localItems->size()));
        }
        const auto makePlan = [&serverItems, &localItems, &keys] {
            MergePlan made;
            made.outcome = ItemMerge::merge(serverItems, *localItems);
            made.writes = ItemMergeWriter::plan(keys, *localItems, made.outcome.items);
            return made;
        };
        if (attempt < kTries) {
            const QString boxFile = local->filePath();
            const TypeRegistry& types = HiveManager::store().types();
            QFuture<Handed<MergePlan>> planning = runHanded([&makePlan, &keys, &localItems, &types, boxFile, wallet] {
                MergePlan made = makePlan();
                if (!made.writes || made.writes.value().puts.size() <= kAppendedPutsAtMost) {
                    return made;
                }
                auto prepared =
                    Box::prepare(boxFile, types, wallet->privateKey(),
                                 ItemMergeWriter::outcome(keys, *localItems, std::move(made.writes.value())));
                made.writes = ItemMergeWriter::Plan();
                if (!prepared) {
                    made.writes = prepared.failure();
                } else {
                    made.rewrite = std::make_shared<Box::Prepared>(std::move(prepared.value()));
                }
                return made;
            });
            const auto handed = co_await planning;
            planned = takeHanded(handed);
            if (!self) {
                co_return R::fail(QStringLiteral("The sync was stopped."));
            }
            local = HiveManager::items();
            if (!local || !local->isOpen() || Globals::wallet != wallet) {
                co_return R::fail(QStringLiteral("The vault was locked during the sync."));
            }
            if (local->snapshot() != localItems) {
                m_console.warning(QStringLiteral("the vault changed during the merge; merging again"));
                if (planned->rewrite) {
                    planned->rewrite->discard();
                }
                releaseOnWorker(std::move(planned));
                continue;
            }
        } else {
            planned = makePlan();
        }
        m_console.info(QStringLiteral("merged: ") + QString::number(planned->outcome.lined));
        m_console.info(QStringLiteral("least updated duplicates: ") + QString::number(planned->outcome.dropped));
        if (!planned->writes) {
            co_return planned->writes.failure();
        }
        HiveManager::unwatchBoxes(); // the merge's writes are not the user's changes
        const auto rewatch = qScopeGuard([] { HiveManager::watchBoxes(); });
        reportSyncProgress(0.4);
        Result<void> written = planned->rewrite ? local->install(std::move(*planned->rewrite))
                                                : ItemMergeWriter::apply(*local, std::move(planned->writes.value()));
        // The box no longer holds most of the items it held: this may be the last hold on them.
        releaseOnWorker(std::move(localItems));
        co_return written;
    }
}

QCoro::Task<Result<bool>> S3Service::upSync() {
    // Built before the await: GCC 12 miscompiles a conditional with temporaries inside a co_await expression.
    std::vector<ItemPtr> baseline;
    if (const Box* box = HiveManager::items()) {
        baseline = box->values();
    }
    releaseOnWorker(std::move(m_downloaded));
    m_downloaded.reset();
    co_return co_await upSyncKeeping(std::move(baseline), S3WriteCondition{});
}

QCoro::Task<Result<bool>> S3Service::upSyncKeeping(std::vector<ItemPtr> baseline, S3WriteCondition condition,
                                                   Backup backup) {
    if (!canSync()) {
        co_return Result<bool>::fail(kOffline);
    }
    if (!m_inSync) {
        co_return Result<bool>::fail(kNotInSync);
    }
    m_console.info(QStringLiteral("syncing..."));
    const QPointer<S3Service> self(this);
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
    const QString metadata = updatedLocalMetadata();
    auto uploaded = co_await putVault(archivePath, metadata, condition);
    if (!self) {
        co_return Result<bool>::fail(kStopped);
    }
    reportSyncProgress(0.9);
    if (!uploaded) {
        co_return uploaded.failure();
    }
    QCoro::Task<Result<void>> storing = m_persistence->vaultMetadata.setInBackground(metadata);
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

QCoro::Task<Result<bool>> S3Service::replaceServerVault() {
    using R = Result<bool>;
    if (!canSync()) {
        co_return false;
    }
    if (m_syncing || m_restoring) {
        m_console.warning(QStringLiteral("a sync or a restore is running"));
        co_return false;
    }
    const Box* box = HiveManager::items();
    if (!box || !box->isOpen()) {
        co_return R::fail(QStringLiteral("The vault's item box is not open."));
    }
    setSyncing(true);
    const QPointer<S3Service> self(this);
    const auto finish = qScopeGuard([this, self] {
        if (self) {
            setSyncing(false);
        }
    });
    releaseOnWorker(std::move(m_downloaded));
    m_downloaded.reset();
    reportSyncProgress(0.1);
    const std::vector<ItemPtr> baseline = box->values();
    auto found = co_await stat(orviContent());
    if (!self) {
        co_return R::fail(kStopped);
    }
    if (!found && !isNotFound(found.failure())) {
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
    const QString metadata = updatedLocalMetadata();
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
    QCoro::Task<Result<void>> storing = m_persistence->vaultMetadata.setInBackground(metadata);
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

QCoro::Task<Result<std::optional<QString>>> S3Service::archiveVault(std::vector<ItemPtr> baseline) {
    using R = Result<std::optional<QString>>;
    const Box* box = HiveManager::items();
    if (!box) {
        co_return R::fail(QStringLiteral("There is no vault to upload."));
    }
    // The files and the items at one moment; zipping and checking a large vault take longer than a frame, so a worker
    // does both while the vault stays open to the user.
    auto snapshot = OrviManager::snapshotOpenVault();
    if (!snapshot) {
        co_return snapshot.failure();
    }
    QFuture<std::optional<R>> zipping =
        QtConcurrent::run([baseline = std::move(baseline), present = box->values(), snapshot = snapshot.value(),
                           downloaded = m_downloaded, path = OrviManager::tempVaultFilePath()]() -> std::optional<R> {
            if (const auto [missing, total] = missingFrom(baseline, present); missing > 0) {
                return R::fail(QStringLiteral("Upload refused: the vault to upload lacks %1 of the %2 "
                                              "items the local vault held.")
                                   .arg(missing)
                                   .arg(total));
            }
            // Only the item box is what other devices take from the server's archive: the same items are the same
            // vault to them.
            if (downloaded && sameItems(*downloaded, present)) {
                return R(std::optional<QString>());
            }
            auto archived = OrviManager::archiveSnapshot(*snapshot, path);
            if (!archived) {
                return archived.failure();
            }
            return R(std::optional<QString>(archived.value()));
        });
    std::optional<R> archived = co_await zipping;
    co_return std::move(*archived);
}

QCoro::Task<Result<void>> S3Service::keepServerCopy(QString etag) {
    using R = Result<void>;
    const QPointer<S3Service> self(this);
    auto client = co_await prepare();
    if (!self) {
        co_return R::fail(kStopped);
    }
    if (!client) {
        co_return client.failure();
    }
    if (etag.isEmpty()) {
        // Not known yet: there may be nothing to keep.
        auto found = co_await client.value()->statObject(vaultPath());
        if (!self) {
            co_return R::fail(kStopped);
        }
        if (!found && isNotFound(found.failure())) {
            co_return R::success();
        }
        if (!found) {
            co_return found.failure();
        }
        etag = found.value().etag;
    }
    if (!etag.isEmpty()) {
        auto listing = co_await client.value()->listObjects(backupsPath() + QLatin1Char('/'));
        if (!self) {
            co_return R::fail(kStopped);
        }
        if (!listing) {
            co_return listing.failure();
        }
        // The stamp in the key sorts as it reads: the greatest is the newest generation.
        const QList<S3ListedObject> generations = backupGenerations(listing.value().objects);
        const auto newest =
            std::max_element(generations.cbegin(), generations.cend(),
                             [](const S3ListedObject& a, const S3ListedObject& b) { return a.key < b.key; });
        if (newest != generations.cend() && newest->etag == etag) {
            m_console.info(QStringLiteral("the server's vault is kept already: ") + newest->key);
            co_return R::success();
        }
    }
    auto copy = co_await backup(orviContent());
    if (!self) {
        co_return R::fail(kStopped);
    }
    if (!copy) {
        m_console.warning(QStringLiteral("Failed to backup: ") + copy.error());
        co_return copy.failure();
    }
    m_console.info(QStringLiteral("success! eTag: ") + copy.value().etag + QStringLiteral(", lastModified: ") +
                   copy.value().lastModified.toString(Qt::ISODateWithMs));
    co_return R::success();
}

QCoro::Task<Result<QString>> S3Service::putVault(QString archivePath, QString metadata, S3WriteCondition condition) {
    using R = Result<QString>;
    const QPointer<S3Service> self(this);
    auto prepared = co_await prepare();
    if (!self) {
        co_return R::fail(kStopped);
    }
    if (!prepared) {
        co_return prepared.failure();
    }
    const std::shared_ptr<S3Client> client = prepared.value();
    QFuture<std::optional<Result<UploadedFile>>> describing =
        QtConcurrent::run([archivePath]() -> std::optional<Result<UploadedFile>> { return describeFile(archivePath); });
    std::optional<Result<UploadedFile>> sent = co_await describing;
    if (!self) {
        co_return R::fail(kStopped);
    }
    if (!*sent) {
        co_return sent->failure();
    }
    const QString key = vaultPath();
    // A sync cut off midway leaves at most this object behind, never a partial vault object.
    const QString temporary = rootPath() + kUploadsFolder + QLatin1Char('/') + randomName() + QStringLiteral(".part");
    m_console.info(QStringLiteral("uploading..."));
    QMap<QString, QString> userMetadata;
    userMetadata.insert(kClientMetadata, metadata);
    auto put = co_await client->putFile(temporary, archivePath, userMetadata);
    if (!self) {
        co_return R::fail(kStopped);
    }
    std::optional<R> placed;
    if (!put) {
        placed = put.failure();
    } else {
        auto checked = co_await checkUpload(client, temporary, sent->value());
        if (!self) {
            co_return R::fail(kStopped);
        }
        if (!checked) {
            placed = checked.failure();
        }
    }
    std::optional<Result<bool>> honoured;
    if (!placed) {
        honoured = co_await honoursConditions(client, temporary);
        if (!self) {
            co_return R::fail(kStopped);
        }
        if (!*honoured) {
            placed = honoured->failure();
        }
    }
    if (!placed && !honoured->value() && condition.kind != S3WriteCondition::Kind::any) {
        // The server would copy over whatever is there: the vault object is looked at just before, which leaves a
        // window of one request instead of the whole sync.
        auto current = co_await client->statObject(key);
        if (!self) {
            co_return R::fail(kStopped);
        }
        const bool absent = !current && isNotFound(current.failure());
        if (!current && !absent) {
            placed = current.failure();
        } else if (condition.kind == S3WriteCondition::Kind::absent
                       ? !absent
                       : absent || current.value().etag != condition.etag) {
            placed = R::fail(kServerChanged + QLatin1Char('.'));
        }
    }
    if (!placed) {
        // Built before the await: GCC 12 miscompiles a conditional with temporaries inside a co_await expression.
        const S3WriteCondition asked = honoured->value() ? condition : S3WriteCondition{};
        auto copied = co_await client->copyObject(temporary, key, asked);
        if (!self) {
            co_return R::fail(kStopped);
        }
        if (copied) {
            placed = R(copied.value().etag);
        } else {
            placed = R(copied.failure());
        }
    }
    if (put) {
        auto removed = co_await client->removeObject(temporary);
        if (self && !removed) {
            m_console.warning(QStringLiteral("Failed to remove the upload's temporary object: ") + removed.error());
        }
    }
    co_return std::move(*placed);
}

// A server that ignores If-Match answers a conditional write as an unconditional one, and nothing in a success says
// whether the condition was looked at. So the server is asked once per client: a copy that must match a tag no object
// has, onto a key that does not exist. One that evaluates it refuses (412, or 404 for the missing destination: the
// source was just stored, so that cannot be about the source); one that ignores it makes the copy, which is removed.
// A server found to ignore conditions gets unconditional copies, each after a look at the vault object.
QCoro::Task<Result<bool>> S3Service::honoursConditions(std::shared_ptr<S3Client> client, QString probeSource) {
    if (m_probedClient.lock() == client) {
        co_return m_honoursConditions;
    }
    const QPointer<S3Service> self(this);
    const QString probe = rootPath() + kUploadsFolder + QLatin1Char('/') + randomName() + QStringLiteral(".probe");
    auto copied = co_await client->copyObject(probeSource, probe, S3WriteCondition::matching(kImpossibleEtag));
    if (!self) {
        co_return Result<bool>::fail(kStopped);
    }
    bool honours = false;
    if (copied) {
        (void)co_await client->removeObject(probe);
        if (!self) {
            co_return Result<bool>::fail(kStopped);
        }
        m_console.warning(QStringLiteral("the server ignores conditional writes; checking the vault before replacing"));
    } else if (S3Client::isPreconditionFailure(copied.error()) || isNotFound(copied.failure())) {
        honours = true;
    } else if (copied.error().contains(QLatin1String("(HTTP 501")) ||
               copied.error().contains(QLatin1String("(HTTP 400"))) {
        // A server that refuses the header outright does not evaluate it either; the copy without it shows whether
        // anything else is wrong.
        m_console.warning(QStringLiteral("the server refuses conditional copies: ") + copied.error());
    } else {
        co_return copied.failure();
    }
    m_probedClient = client;
    m_honoursConditions = honours;
    co_return honours;
}

QCoro::Task<void> S3Service::pruneBackups() {
    const QPointer<S3Service> self(this);
    auto client = co_await prepare();
    if (!self || !client) {
        co_return;
    }
    auto listing = co_await client.value()->listObjects(backupsPath() + QLatin1Char('/'));
    if (!self) {
        co_return;
    }
    if (!listing) {
        m_console.warning(QStringLiteral("Failed to list backups: ") + listing.error());
        co_return;
    }
    // Only the generations this service wrote count; anything else the user keeps in the folder stays. A generation's
    // time is the stamp its key carries, which is when the sync set it aside.
    const QList<S3ListedObject> generations = backupGenerations(listing.value().objects);
    const QString folder = backupsPath() + QLatin1Char('/');
    QList<QDateTime> times;
    times.reserve(generations.size());
    for (const S3ListedObject& object : generations) {
        QDateTime time =
            QDateTime::fromString(object.key.mid(folder.size()).section(QLatin1Char('/'), 0, 0), kBackupTimeFormat);
        time.setTimeSpec(Qt::UTC);
        times.append(time);
    }
    for (const qsizetype index : BackupSchedule::toRemove(times, QDateTime::currentDateTimeUtc())) {
        auto removed = co_await client.value()->removeObject(generations[index].key);
        if (!self) {
            co_return;
        }
        if (!removed) {
            m_console.warning(QStringLiteral("Failed to remove an old backup: ") + removed.error());
        }
    }
    // A sync cut off between its upload and the removal of the temporary object leaves that object behind; a day on,
    // no sync still uses it.
    auto uploads = co_await client.value()->listObjects(rootPath() + kUploadsFolder + QLatin1Char('/'));
    if (!self || !uploads) {
        co_return;
    }
    const QDateTime stale = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const S3ListedObject& object : uploads.value().objects) {
        if (object.lastModified.isValid() && object.lastModified < stale) {
            auto removed = co_await client.value()->removeObject(object.key);
            if (!self) {
                co_return;
            }
            if (!removed) {
                m_console.warning(QStringLiteral("Failed to remove a stale upload: ") + removed.error());
            }
        }
    }
}
