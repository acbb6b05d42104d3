#include "S3Service.h"

#include "archive/FileUtils.h"
#include "archive/OrviManager.h"
#include "box/BoxStore.h"
#include "box/HiveManager.h"
#include "common/FileSystem.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/SafeNames.h"
#include "keys/Wallet.h"
#include "records/HiveMetadata.h"
#include "s3/ByteSize.h"
#include "s3/S3Client.h"
#include "s3/S3Content.h"
#include "s3/VersionRestore.h"
#include "settings/PersistenceService.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>

// The time machine half of S3Service: the vault's earlier versions in the bucket, and bringing one of them back.

namespace {

const QString kBoxFile = QStringLiteral("items.hive");
// S3 takes keys of at most 1024 bytes: a longer one names nothing in the bucket.
constexpr qsizetype kMaxKeyBytes = 1024;

// A key that could break a line of output apart or read as another on screen is no version to show or restore.
bool isVaultObject(const S3ListedObject& object) {
    return SafeNames::isPlainText(object.key) &&
           S3Content{S3Content::lastSegment(object.key), object.key, object.size, S3ContentType::file, object}
               .isVaultFile();
}

bool newestFirst(const VaultVersion& a, const VaultVersion& b) {
    return a.time != b.time ? a.time > b.time : a.key > b.key;
}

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

} // namespace

void S3Service::setRestoring(bool value) {
    if (m_restoring != value) {
        m_restoring = value;
        emit restoringChanged();
    }
}

void S3Service::reportRestoreProgress(double value) {
    if (!qFuzzyCompare(m_restoreProgress, value)) {
        m_restoreProgress = value;
        emit restoreProgressChanged();
    }
}

QList<S3ListedObject> S3Service::backupGenerations(const QList<S3ListedObject>& objects) const {
    const QString folder = backupsPath() + QLatin1Char('/');
    const auto vaultName = OrviManager::vaultFilename();
    QList<S3ListedObject> generations;
    if (!vaultName) {
        return generations;
    }
    for (const S3ListedObject& object : objects) {
        const QStringList parts = object.key.mid(folder.size()).split(QLatin1Char('/'));
        if (object.key.startsWith(folder) && parts.size() == 2 && parts[1] == vaultName.value() &&
            QDateTime::fromString(parts[0], kBackupTimeFormat).isValid()) {
            generations.append(object);
        }
    }
    return generations;
}

QCoro::Task<Result<QList<VaultVersion>>> S3Service::vaultVersions() {
    using R = Result<QList<VaultVersion>>;
    if (!canSync()) {
        co_return R::fail(kOffline);
    }
    auto client = co_await prepare();
    if (!client) {
        co_return client.failure();
    }
    m_console.info(QStringLiteral("versions..."));
    auto backups = co_await client.value()->listObjects(backupsPath() + QLatin1Char('/'));
    if (!backups) {
        co_return backups.failure();
    }
    auto history = co_await client.value()->listObjects(historyPath() + QLatin1Char('/'));
    if (!history) {
        co_return history.failure();
    }
    // In the backups folder, what this service writes there: the generations each sync sets aside and the copies
    // backup() makes ("{UTC time}/{name}.orvi"; those keep their own name, so pruning, which takes only the sync's
    // generations, never removes them). In the history folder, every archive.
    const QString backupsFolder = backupsPath() + QLatin1Char('/');
    QList<S3ListedObject> objects;
    std::copy_if(backups.value().objects.cbegin(), backups.value().objects.cend(), std::back_inserter(objects),
                 [&](const S3ListedObject& object) {
                     const QStringList parts = object.key.mid(backupsFolder.size()).split(QLatin1Char('/'));
                     return parts.size() == 2 && QDateTime::fromString(parts[0], kBackupTimeFormat).isValid() &&
                            isVaultObject(object);
                 });
    std::copy_if(history.value().objects.cbegin(), history.value().objects.cend(), std::back_inserter(objects),
                 isVaultObject);
    // The time is the listed LastModified, not the stamp in a backup's key nor the uploader's metadata: the bucket's
    // one clock orders versions that devices with differing clocks wrote, it comes with the listing (no request per
    // version), and every object has it wherever it lies. A backup's is when the sync set the vault object aside,
    // which is when that version stopped being the current one: the vault looked like it up to then.
    QList<VaultVersion> versions;
    versions.reserve(objects.size());
    for (const S3ListedObject& object : objects) {
        versions.append(VaultVersion{object.key, object.lastModified.toUTC(), object.size});
    }
    std::sort(versions.begin(), versions.end(), newestFirst);
    m_console.info(QStringLiteral("versions: ") + QString::number(versions.size()));
    co_return versions;
}

Result<void> S3Service::checkVersionKey(const QString& key) const {
    const QString root = rootPath();
    if (key.toUtf8().size() > kMaxKeyBytes) {
        return Result<void>::fail(QStringLiteral("An object key takes at most %1 bytes; this one names no version of "
                                                 "the vault.")
                                      .arg(kMaxKeyBytes));
    }
    if (address().isEmpty() || !key.startsWith(root)) {
        return Result<void>::fail(
            QStringLiteral("%1 is not in this vault's folder %2; only the vault's own versions can be restored.")
                .arg(key, root));
    }
    // Some clients and servers resolve such segments, which would reach outside the vault's folder.
    const QStringList segments = key.split(QLatin1Char('/'));
    if (segments.contains(QStringLiteral(".")) || segments.contains(QStringLiteral(".."))) {
        return Result<void>::fail(QStringLiteral("%1 holds a \".\" or \"..\" segment and is refused.").arg(key));
    }
    if (!SafeNames::isPlainText(key)) {
        return Result<void>::fail(QStringLiteral("The key holds control characters and is refused."));
    }
    if (!isVaultObject(S3ListedObject{key, 0, {}, {}})) {
        return Result<void>::fail(QStringLiteral("%1 is not a vault archive (.orvi).").arg(key));
    }
    return Result<void>::success();
}

QCoro::Task<Result<RestoreSummary>> S3Service::restoreVersion(QString key) {
    using R = Result<RestoreSummary>;
    if (!canSync()) {
        co_return R::fail(kOffline);
    }
    if (auto valid = checkVersionKey(key); !valid) {
        co_return valid.failure();
    }
    if (m_syncing || m_restoring) {
        co_return R::fail(QStringLiteral("A sync or another restore is running; try again once it has ended."));
    }
    const Box* box = HiveManager::items();
    if (!box || !box->isOpen() || box->access() != BoxAccess::readWrite) {
        co_return R::fail(QStringLiteral("The vault's item box is not open for changes."));
    }
    m_console.info(QStringLiteral("restore: ") + key + QStringLiteral("..."));
    setRestoring(true);
    reportRestoreProgress(0);
    const auto finish = qScopeGuard([this] {
        setRestoring(false);
        reportRestoreProgress(1);
    });
    // A private folder of its own: nothing left by an earlier run can stand in for the version, and it goes,
    // with everything downloaded or unpacked into it, however the restore ends.
    QTemporaryDir scratch(OrviPaths::temp() + QStringLiteral("/restore-XXXXXX"));
    if (!scratch.isValid()) {
        co_return R::fail(
            QStringLiteral("Could not make a scratch folder in %1: %2").arg(OrviPaths::temp(), scratch.errorString()));
    }
    auto boxFolder = co_await downloadVersion(key, scratch.path());
    if (!boxFolder) {
        co_return boxFolder.failure();
    }
    reportRestoreProgress(0.8);
    auto summary = applyVersion(boxFolder.value());
    if (!summary) {
        m_console.error(QStringLiteral("restore failed: ") + summary.error());
        co_return summary;
    }
    m_console.info(QStringLiteral("restored: %1, trashed: %2, kept: %3")
                       .arg(summary.value().restored)
                       .arg(summary.value().trashed)
                       .arg(summary.value().keptCopy));
    emit vaultReloadRequested();
    co_return summary;
}

QCoro::Task<Result<QString>> S3Service::downloadVersion(QString key, QString folder) {
    using R = Result<QString>;
    S3Content content;
    content.path = key;
    auto found = co_await stat(content);
    if (!found) {
        co_return R::fail(QStringLiteral("Error Downloading: ") + found.error());
    }
    if (auto fits = checkArchiveSize(key, found.value().size); !fits) {
        co_return R::fail(QStringLiteral("Error Downloading: ") + fits.error());
    }
    reportRestoreProgress(0.2);
    const QString archive = folder + QStringLiteral("/version.orvi");
    auto downloaded = co_await downloadFile(archive, key);
    if (!downloaded) {
        co_return R::fail(QStringLiteral("Error Downloading: ") + downloaded.error());
    }
    reportRestoreProgress(0.6);
    const QString boxFolder = folder + QStringLiteral("/box");
    if (auto made = FileSystem::makePrivateDir(boxFolder); !made) {
        co_return made.failure();
    }
    auto written = OrviManager::extractArchiveFile(archive, boxFolder);
    (void)FileUtils::remove(archive);
    if (!written) {
        co_return R::fail(QStringLiteral("Error Extracting: ") + written.error());
    }
    // Two boxes in different folders of the archive were refused while unpacking: one file has the name or none.
    if (!written.value().contains(boxFolder + QLatin1Char('/') + kBoxFile)) {
        co_return R::fail(QStringLiteral("Error Extracting: the archive holds no vault box (items.hive)."));
    }
    co_return boxFolder;
}

Result<RestoreSummary> S3Service::applyVersion(const QString& boxFolder) {
    using R = Result<RestoreSummary>;
    // Looked up again: the vault may have been locked or closed while the version downloaded. From here to the
    // replacement nothing waits, so no change made meanwhile can be lost under it.
    Box* local = HiveManager::items();
    const auto wallet = Globals::wallet;
    if (!local || !local->isOpen() || local->access() != BoxAccess::readWrite || !wallet) {
        return R::fail(QStringLiteral("The vault's item box is not open for changes."));
    }
    auto version = readVersionBox(boxFolder, wallet->privateKey());
    if (!version) {
        return version.failure();
    }
    VersionRestore::Plan plan = VersionRestore::plan(version.value(), local->values(), HiveMetadata::get());
    auto kept = keepBoxCopy(*local);
    if (!kept) {
        return kept.failure();
    }
    if (auto replaced = local->replaceAll(std::move(plan.items)); !replaced) {
        // The vault is as it was, so the copy would only mislead whoever finds it.
        (void)FileUtils::remove(kept.value());
        return R::fail(QStringLiteral("The vault was left as it was: ") + replaced.error());
    }
    if (m_persistence) {
        // One change for the user to sync, as any edit counts one.
        if (auto counted = m_persistence->vaultChangesCount.set(m_persistence->vaultChangesCount.get() + 1); !counted) {
            m_console.error(counted.error());
        }
    }
    return RestoreSummary{plan.restored, plan.trashed, kept.value()};
}
