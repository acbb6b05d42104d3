#include "archive/ArchiveRestore.h"

#include "archive/VaultImport.h"
#include "archive/VersionRestore.h"
#include "box/HiveManager.h"
#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/FileSystemMoves.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ReleaseOnWorker.h"
#include "common/SafeNames.h"
#include "keys/Wallet.h"
#include "records/HiveMetadata.h"
#include "settings/PersistenceService.h"

#include <QCoroFuture>
#include <QFuture>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <span>
#include <utility>

namespace {

const QString kBoxFile = QStringLiteral("items.hive");

// The version's items, through the one opening every archive reader shares (streamed, bounded, the same words for a
// hostile archive as an import or a sync gives). Crash recovery is off there: a damaged or foreign box is a failure,
// never a shorter version.
Result<std::vector<ItemPtr>> readVersion(const QString& archivePath, const QString& folder,
                                         std::span<const uint8_t> key) {
    using R = Result<std::vector<ItemPtr>>;
    VaultImport::Opened opened = VaultImport::open(archivePath, folder, key);
    switch (opened.outcome.refusal) {
    case VaultImport::Refusal::none:
        break;
    case VaultImport::Refusal::extracting:
        return R::fail(QStringLiteral("Error Extracting: ") + opened.outcome.error);
    case VaultImport::Refusal::incorrectSeed:
        return R::fail(QStringLiteral("The version does not open with this vault's key: it belongs to another "
                                      "vault, or its box is damaged throughout."));
    case VaultImport::Refusal::unreadable:
        return R::fail(QStringLiteral("The version's vault box cannot be read: ") + opened.outcome.error);
    }
    if (opened.items.empty()) {
        return R::fail(QStringLiteral("The version holds no item, so nothing shows that it belongs to this vault (an "
                                      "empty box opens under any key); nothing was changed."));
    }
    return std::move(opened.items);
}

// The local box file as it is now, under a dated name in the temp folder, from where the state before the restore
// can be put back by hand. Any thread.
Result<QString> keepBoxCopy(const QString& boxFile) {
    auto claimed = SafeNames::claimFreePath(OrviPaths::temp(),
                                            kBoxFile + QStringLiteral(".before-restore-") + FileSystem::utcStamp());
    if (!claimed) {
        return claimed;
    }
    if (auto copied = FileSystem::copyFile(boxFile, claimed.value()); !copied) {
        (void)FileSystem::deleteFile(claimed.value());
        return Result<QString>::fail(
            QStringLiteral("Could not keep a copy of the vault's box, so nothing was changed: ") + copied.error());
    }
    return claimed;
}

} // namespace

QCoro::Task<Result<std::vector<ItemPtr>>> ArchiveRestore::readArchive(QString archivePath, QString folder,
                                                                      std::shared_ptr<const Wallet> wallet) {
    using R = Result<std::vector<ItemPtr>>;
    if (!wallet) {
        co_return R::fail(QStringLiteral("The vault is locked."));
    }
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    QFuture<Handed<R>> reading = runHanded(
        [archivePath, folder, wallet]() -> R { return readVersion(archivePath, folder, wallet->privateKey()); });
    const auto handed = co_await reading;
    co_return takeHanded(handed);
}

QCoro::Task<Result<RestoreSummary>> ArchiveRestore::restore(Download download, TrashGuard guard,
                                                            PersistenceService* persistence, Progress progress) {
    using R = Result<RestoreSummary>;
    const Box* box = HiveManager::items();
    if (!box || !box->isOpen() || box->access() != BoxAccess::readWrite || !Globals::wallet) {
        co_return R::fail(QStringLiteral("The vault's item box is not open for changes."));
    }
    // Taken before the download: a version is written back only into the vault whose key read it.
    const auto wallet = Globals::wallet;
    // A private folder of its own: nothing left by an earlier run can stand in for the version.
    QTemporaryDir scratch(OrviPaths::temp() + QStringLiteral("/restore-XXXXXX"));
    if (!scratch.isValid()) {
        co_return R::fail(
            QStringLiteral("Could not make a scratch folder in %1: %2").arg(OrviPaths::temp(), scratch.errorString()));
    }
    const QString archive = scratch.path() + QStringLiteral("/version.orvi");
    QCoro::Task<Result<void>> downloading = download(archive);
    auto downloaded = co_await std::move(downloading);
    if (!downloaded) {
        co_return downloaded.failure();
    }
    if (progress) {
        progress(0.6);
    }
    const QString folder = scratch.path();
    auto version = co_await readArchive(archive, folder, wallet);
    (void)FileSystem::deleteFile(archive);
    if (!version) {
        co_return version.failure();
    }
    if (progress) {
        progress(0.8);
    }
    co_return co_await apply(std::move(version.value()), wallet, persistence, std::move(guard));
}

namespace {

// What a worker makes of a restore: the summary, the copy of the box before it, and the new box ready to install.
// When the restore would trash most of the vault and was not yet agreed to, nothing is written: consent says how
// much it would take.
struct Written {
    Result<RestoreSummary> summary = RestoreSummary{};
    std::shared_ptr<Box::Prepared> box;
    std::optional<std::pair<qsizetype, qsizetype>> consent;
};

Written writeRestore(const std::vector<ItemPtr>& version, const std::vector<ItemPtr>& local, const HiveMetadata& change,
                     const QString& boxFile, const TypeRegistry& types, std::span<const uint8_t> key,
                     bool trashAgreed) {
    VersionRestore::Plan plan = VersionRestore::plan(version, local, change);
    if (!trashAgreed && VersionRestore::trashesMost(plan)) {
        return {Failure{QStringLiteral("The restore would move %1 of the vault's %2 items to the trash, more than "
                                       "half of them, and that was not agreed to; nothing was changed.")
                            .arg(plan.trashed)
                            .arg(plan.live)},
                nullptr, std::pair{plan.trashed, plan.live}};
    }
    auto kept = keepBoxCopy(boxFile);
    if (!kept) {
        return {kept.failure(), nullptr, std::nullopt};
    }
    std::vector<std::pair<BoxKey, ItemPtr>> entries;
    entries.reserve(plan.items.size());
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const BoxKey key(static_cast<quint32>(i));
        plan.items[i].key = key;
        entries.emplace_back(key, std::make_shared<const HiveOrviItem>(std::move(plan.items[i])));
    }
    auto prepared = Box::prepare(boxFile, types, key, std::move(entries));
    if (!prepared) {
        // The vault is as it was, so the copy would only mislead whoever finds it.
        (void)FileSystem::deleteFile(kept.value());
        return {Failure{QStringLiteral("The vault was left as it was: ") + prepared.error()}, nullptr, std::nullopt};
    }
    return {RestoreSummary{plan.restored, plan.trashed, kept.value()},
            std::make_shared<Box::Prepared>(std::move(prepared.value())), std::nullopt};
}

// A written restore that will not be installed: its copy of the box and its new box file go now, its items on a worker.
void abandon(Written& written) {
    if (written.summary) {
        (void)FileSystem::deleteFile(written.summary.value().keptCopy);
    }
    if (written.box) {
        written.box->discard();
    }
    releaseOnWorker(std::move(written.box));
}

} // namespace

QCoro::Task<Result<RestoreSummary>> ArchiveRestore::apply(std::vector<ItemPtr> version,
                                                          std::shared_ptr<const Wallet> readWith,
                                                          PersistenceService* persistence, TrashGuard guard) {
    using R = Result<RestoreSummary>;
    const auto release = qScopeGuard([&version] { releaseOnWorker(std::move(version)); });
    // Copying the box and writing the new one take a large vault far longer than a frame, so a worker does them from
    // a snapshot of the box; the box is replaced here only if it is still that snapshot, else the restore is made
    // again over the changed box, and on the last try here, where nothing can change it meanwhile.
    constexpr int kTries = 3;
    bool trashAgreed = false;
    for (int attempt = 1;; ++attempt) {
        // Looked up again each time: the vault may have been locked or closed while the version was fetched.
        Box* local = HiveManager::items();
        if (!local || !local->isOpen() || local->access() != BoxAccess::readWrite || !Globals::wallet) {
            co_return R::fail(QStringLiteral("The vault's item box is not open for changes."));
        }
        // Read under another key, the version would be written into a vault it does not belong to.
        if (Globals::wallet != readWith) {
            co_return R::fail(QStringLiteral("The vault was locked while the version was read; nothing was changed."));
        }
        std::shared_ptr<const std::vector<ItemPtr>> snapshot = local->snapshot();
        const HiveMetadata change = HiveMetadata::get();
        const QString boxFile = local->filePath();
        const TypeRegistry& types = HiveManager::store().types();
        Written written;
        if (attempt < kTries) {
            QFuture<Handed<Written>> writing = runHanded([&version, snapshot, change, boxFile, &types, readWith,
                                                          trashAgreed] {
                return writeRestore(version, *snapshot, change, boxFile, types, readWith->privateKey(), trashAgreed);
            });
            const auto handed = co_await writing;
            written = takeHanded(handed);
            local = HiveManager::items();
            if (!local || !local->isOpen() || local->access() != BoxAccess::readWrite || Globals::wallet != readWith) {
                abandon(written);
                co_return R::fail(QStringLiteral("The vault was locked during the restore; nothing was changed."));
            }
            if (written.summary && local->snapshot() != snapshot) {
                abandon(written);
                continue;
            }
        } else {
            written = writeRestore(version, *snapshot, change, boxFile, types, readWith->privateKey(), trashAgreed);
        }
        if (written.consent) {
            if (!guard || !guard(written.consent->first, written.consent->second)) {
                co_return written.summary;
            }
            // Asked once: the next pass writes, and does not count as a retry.
            trashAgreed = true;
            --attempt;
            continue;
        }
        if (!written.summary) {
            co_return written.summary;
        }
        auto installed = local->install(std::move(*written.box));
        // The box no longer holds the items it held: this may be the last hold on them.
        releaseOnWorker(std::move(snapshot), std::move(written.box));
        if (!installed) {
            (void)FileSystem::deleteFile(written.summary.value().keptCopy);
            co_return R::fail(QStringLiteral("The vault was left as it was: ") + installed.error());
        }
        if (persistence) {
            // One change for the user to sync, as any edit counts one.
            if (auto counted = persistence->vaultChangesCount.set(persistence->vaultChangesCount.get() + 1); !counted) {
                Console(QStringLiteral("ArchiveRestore")).error(counted.error());
            }
        }
        co_return written.summary;
    }
}
