#include "S3Service.h"

#include "archive/FileUtils.h"
#include "archive/OrviManager.h"
#include "box/BoxStore.h"
#include "box/HiveManager.h"
#include "common/FileSystem.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ReleaseOnWorker.h"
#include "keys/Wallet.h"
#include "records/HiveMetadata.h"
#include "s3/ItemMerge.h"
#include "s3/ItemMergeWriter.h"
#include "s3/S3Client.h"
#include "settings/PersistenceService.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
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

// Only the item box is taken from the archive, and only under its plain base name: no entry name decides where
// anything is written, and no lock or compaction file of the server's device can stand in for the box.
Result<VaultArchive> serverBoxOnly(const VaultArchive& archive) {
    VaultArchive box;
    for (const VaultArchive::Entry& entry : archive.entries) {
        if (!entry.isDirectory && entry.name.section(QLatin1Char('/'), -1) == kServerBoxFile) {
            box.entries.append(entry);
        }
    }
    if (box.entries.isEmpty()) {
        return Result<VaultArchive>::fail(
            QStringLiteral("The server's vault archive holds no item box (%1).").arg(kServerBoxFile));
    }
    if (box.entries.size() > 1) {
        return Result<VaultArchive>::fail(
            QStringLiteral("The server's vault archive holds %1 item boxes; which one is the vault is unclear.")
                .arg(box.entries.size()));
    }
    return box;
}

QString serverBoxPath(const QString& suffix) {
    return OrviPaths::temp() + QLatin1Char('/') + S3Service::kServerBoxName + suffix;
}

// The items of the server box in the archive at archivePath, which it removes; runs on a worker.
Result<std::vector<ItemPtr>> readServerItems(const QString& archivePath, std::span<const uint8_t> key) {
    using R = Result<std::vector<ItemPtr>>;
    auto archive = OrviManager::readArchive(archivePath);
    (void)FileUtils::remove(archivePath);
    if (!archive) {
        return archive.failure();
    }
    auto boxOnly = serverBoxOnly(archive.value());
    if (!boxOnly) {
        return boxOnly.failure();
    }
    // A box left by an earlier run must never stand in for the one this archive holds.
    for (const QString& suffix : {QStringLiteral(".hive"), QStringLiteral(".hivec")}) {
        if (auto removed = FileSystem::removeFile(serverBoxPath(suffix)); !removed) {
            return removed.failure();
        }
    }
    // Scratch: the box is removed once read.
    auto extracted =
        OrviManager::extractArchive(boxOnly.value(), OrviPaths::temp(), QStringLiteral("temp_"), Durability::scratch);
    if (!extracted) {
        return extracted.failure();
    }
    // A store of its own: this runs on a worker, and the vault's store belongs to the user-interface thread. The
    // items outlive it. Recovery stays off: it would cut a damaged box down to its good frames and the merge would
    // go on with fewer server items, which the upload then makes the only copy.
    BoxStore store;
    (void)store.types().registerVaultRecords();
    auto opened = store.openBox(S3Service::kServerBoxName, key, OrviPaths::temp(), false);
    if (!opened) {
        (void)FileSystem::removeFile(serverBoxPath(QStringLiteral(".hive")));
        return R::fail(QStringLiteral("The server's vault cannot be read: ") + opened.error());
    }
    std::vector<ItemPtr> items = opened.value()->values();
    (void)opened.value()->deleteFromDisk();
    return items;
}

// Unlinking a vault-sized file takes tens of milliseconds. The file is renamed out of the way here, so its name is
// free at once for the next download, and a worker unlinks it.
void removeOnWorker(const QString& path) {
    const QString gone =
        path + QStringLiteral(".gone-") + QString::number(QRandomGenerator::global()->generate64(), 16);
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(gone).constData()) != 0) {
        (void)FileUtils::remove(path);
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

QCoro::Task<Result<bool>> S3Service::sync() {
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
        co_return Result<bool>::fail(QStringLiteral("The server's vault has no readable \"client\" metadata: ") +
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
    auto uploaded = co_await upSyncKeeping(baseline);
    if (self) {
        reportSyncProgress(1);
    }
    co_return uploaded;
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
        co_return server->failure();
    }
    std::vector<ItemPtr> serverItems = std::move(server->value());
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
    co_return co_await upSyncKeeping(std::move(baseline));
}

QCoro::Task<Result<bool>> S3Service::upSyncKeeping(std::vector<ItemPtr> baseline) {
    if (!canSync()) {
        co_return Result<bool>::fail(kOffline);
    }
    if (!m_inSync) {
        co_return Result<bool>::fail(kNotInSync);
    }
    m_console.info(QStringLiteral("syncing..."));
    const QPointer<S3Service> self(this);
    auto copy = co_await backup(orviContent());
    if (!self) {
        co_return Result<bool>::fail(kStopped);
    }
    if (!copy) {
        m_console.warning(QStringLiteral("Failed to backup: ") + copy.error());
    } else {
        m_console.info(QStringLiteral("success! eTag: ") + copy.value().etag + QStringLiteral(", lastModified: ") +
                       copy.value().lastModified.toString(Qt::ISODateWithMs));
    }

    auto archive = co_await archiveVault(std::move(baseline));
    if (!self) {
        co_return Result<bool>::fail(kStopped);
    }
    if (!archive) {
        co_return archive.failure();
    }
    reportSyncProgress(0.7);
    const QString metadata = updatedLocalMetadata();
    auto uploaded = co_await uploadFile(archive.value(), metadata, vaultPath());
    removeOnWorker(archive.value());
    if (!self) {
        co_return Result<bool>::fail(kStopped);
    }
    QCoro::Task<Result<void>> storing = m_persistence->vaultMetadata.setInBackground(metadata);
    const Result<void> stored = co_await std::move(storing);
    if (!self) {
        co_return Result<bool>::fail(kStopped);
    }
    if (!stored) {
        m_console.error(stored.error());
    }
    reportSyncProgress(0.9);
    if (!uploaded) {
        co_return uploaded.failure();
    }
    m_console.info(QStringLiteral("uploaded! eTag: ") + uploaded.value());
    co_await pruneBackups();
    co_return true;
}

QCoro::Task<Result<QString>> S3Service::archiveVault(std::vector<ItemPtr> baseline) {
    const Box* box = HiveManager::items();
    if (!box) {
        co_return Result<QString>::fail(QStringLiteral("There is no vault to upload."));
    }
    // The files and the items at one moment; zipping and checking a large vault take longer than a frame, so a worker
    // does both while the vault stays open to the user.
    auto snapshot = OrviManager::snapshotOpenVault();
    if (!snapshot) {
        co_return snapshot.failure();
    }
    QFuture<std::optional<Result<QString>>> zipping =
        QtConcurrent::run([baseline = std::move(baseline), present = box->values(), snapshot = snapshot.value(),
                           path = OrviManager::tempVaultFilePath()]() -> std::optional<Result<QString>> {
            if (const auto [missing, total] = missingFrom(baseline, present); missing > 0) {
                return Result<QString>::fail(QStringLiteral("Upload refused: the vault to upload lacks %1 of the %2 "
                                                            "items the local vault held.")
                                                 .arg(missing)
                                                 .arg(total));
            }
            return OrviManager::archiveSnapshot(*snapshot, path);
        });
    std::optional<Result<QString>> archived = co_await zipping;
    co_return std::move(*archived);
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
    // Only the generations this service wrote count; anything else the user keeps in the folder stays.
    QStringList generations;
    for (const S3ListedObject& object : backupGenerations(listing.value().objects)) {
        generations.append(object.key);
    }
    std::sort(generations.begin(), generations.end(), std::greater<>());
    for (qsizetype i = kKeptBackups; i < generations.size(); ++i) {
        auto removed = co_await client.value()->removeObject(generations[i]);
        if (!self) {
            co_return;
        }
        if (!removed) {
            m_console.warning(QStringLiteral("Failed to remove an old backup: ") + removed.error());
        }
    }
}
