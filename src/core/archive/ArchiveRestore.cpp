#include "archive/ArchiveRestore.h"

#include "archive/FileUtils.h"
#include "archive/OrviManager.h"
#include "archive/VersionRestore.h"
#include "box/BoxStore.h"
#include "box/HiveManager.h"
#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/SafeNames.h"
#include "keys/Wallet.h"
#include "records/HiveMetadata.h"
#include "settings/PersistenceService.h"

#include <QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <span>

namespace {

const QString kBoxFile = QStringLiteral("items.hive");

// The version's items, read through a store of its own, so nothing of the version stays open or held in memory
// once they are taken. Crash recovery is off: a damaged or foreign box is a failure, never a shorter version.
Result<std::vector<ItemPtr>> readVersionBox(const QString& folder, std::span<const uint8_t> key) {
    using R = Result<std::vector<ItemPtr>>;
    BoxStore store;
    store.init(folder);
    if (auto registered = store.types().registerVaultRecords(); !registered) {
        return registered.failure();
    }
    auto box = store.openBox(QString::fromLatin1(HiveManager::kItemsBox), key, folder, false, BoxAccess::readOnly);
    if (!box) {
        if (box.error() == Box::wrongKeyMessage()) {
            return R::fail(QStringLiteral("The version does not open with this vault's key: it belongs to another "
                                          "vault, or its box is damaged throughout."));
        }
        return R::fail(QStringLiteral("The version's vault box cannot be read: ") + box.error());
    }
    std::vector<ItemPtr> items = box.value()->values();
    box.value()->close();
    return items;
}

// The local box file as it is now, under a dated name in the temp folder, from where the state before the restore
// can be put back by hand.
Result<QString> keepBoxCopy(const Box& box) {
    auto claimed = SafeNames::claimFreePath(OrviPaths::temp(),
                                            kBoxFile + QStringLiteral(".before-restore-") + FileSystem::utcStamp());
    if (!claimed) {
        return claimed;
    }
    if (auto copied = FileUtils::copy(box.filePath(), claimed.value()); !copied) {
        (void)FileUtils::remove(claimed.value());
        return Result<QString>::fail(
            QStringLiteral("Could not keep a copy of the vault's box, so nothing was changed: ") + copied.error());
    }
    return claimed;
}

// The archive's box unpacked into "{folder}/box"; any thread.
Result<QString> extractBox(const QString& archivePath, const QString& folder) {
    using R = Result<QString>;
    const QString boxFolder = folder + QStringLiteral("/box");
    if (auto made = FileSystem::makePrivateDir(boxFolder); !made) {
        return made.failure();
    }
    auto written = OrviManager::extractArchiveFile(archivePath, boxFolder);
    if (!written) {
        return R::fail(QStringLiteral("Error Extracting: ") + written.error());
    }
    // Two boxes in different folders of the archive were refused while unpacking: one file has the name or none.
    if (!written.value().contains(boxFolder + QLatin1Char('/') + kBoxFile)) {
        return R::fail(QStringLiteral("Error Extracting: the archive holds no vault box (items.hive)."));
    }
    return boxFolder;
}

} // namespace

QCoro::Task<Result<std::vector<ItemPtr>>> ArchiveRestore::readArchive(QString archivePath, QString folder,
                                                                      std::shared_ptr<const Wallet> wallet) {
    using R = Result<std::vector<ItemPtr>>;
    if (!wallet) {
        co_return R::fail(QStringLiteral("The vault is locked."));
    }
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    QFuture<R> reading = QtConcurrent::run([archivePath, folder, wallet]() -> R {
        auto boxFolder = extractBox(archivePath, folder);
        if (!boxFolder) {
            return boxFolder.failure();
        }
        return readVersionBox(boxFolder.value(), wallet->privateKey());
    });
    co_return co_await reading;
}

Result<RestoreSummary> ArchiveRestore::apply(const std::vector<ItemPtr>& version,
                                             const std::shared_ptr<const Wallet>& readWith,
                                             PersistenceService* persistence) {
    using R = Result<RestoreSummary>;
    // Looked up again: the vault may have been locked or closed while the version was fetched. From here to the
    // replacement nothing waits, so no change made meanwhile can be lost under it.
    Box* local = HiveManager::items();
    if (!local || !local->isOpen() || local->access() != BoxAccess::readWrite || !Globals::wallet) {
        return R::fail(QStringLiteral("The vault's item box is not open for changes."));
    }
    // Read under another key, the version would be written into a vault it does not belong to.
    if (Globals::wallet != readWith) {
        return R::fail(QStringLiteral("The vault was locked while the version was read; nothing was changed."));
    }
    VersionRestore::Plan plan = VersionRestore::plan(version, local->values(), HiveMetadata::get());
    auto kept = keepBoxCopy(*local);
    if (!kept) {
        return kept.failure();
    }
    if (auto replaced = local->replaceAll(std::move(plan.items)); !replaced) {
        // The vault is as it was, so the copy would only mislead whoever finds it.
        (void)FileUtils::remove(kept.value());
        return R::fail(QStringLiteral("The vault was left as it was: ") + replaced.error());
    }
    if (persistence) {
        // One change for the user to sync, as any edit counts one.
        if (auto counted = persistence->vaultChangesCount.set(persistence->vaultChangesCount.get() + 1); !counted) {
            Console(QStringLiteral("ArchiveRestore")).error(counted.error());
        }
    }
    return RestoreSummary{plan.restored, plan.trashed, kept.value()};
}
