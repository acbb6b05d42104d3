#include "s3/S3Sync.h"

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

// The merge of S3Sync: the server's items read from its archive and merged into the local box.

namespace {

// What an operation gives when the application stopped the service while it waited.
const QString kStopped = QStringLiteral("the S3 service was stopped");

const QString kServerBoxFile = QStringLiteral("items.hive");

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

QCoro::Task<Result<void>> S3Sync::mergeItems(QString archivePath) {
    using R = Result<void>;
    const QPointer<S3Sync> self(this);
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
