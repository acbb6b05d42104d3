#include "s3/S3Versions.h"

#include "common/ServiceRegistry.h"
#include "s3/S3Service.h"

#include <QPointer>

#include "archive/ArchiveRestore.h"
#include "archive/OrviManager.h"
#include "box/HiveManager.h"
#include "common/FileSystem.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/SafeNames.h"
#include "records/HiveMetadata.h"
#include "s3/ByteSize.h"
#include "s3/S3Client.h"
#include "s3/S3Content.h"
#include "settings/PersistenceService.h"

#include <QScopeGuard>

#include <algorithm>

// S3Versions, the time machine: the vault's earlier versions in the bucket, and bringing one of them back.

namespace {

// What an operation gives when the application stopped the service while it waited.
const QString kStopped = QStringLiteral("the S3 service was stopped");

// S3 takes keys of at most 1024 bytes: a longer one names nothing in the bucket.
constexpr qsizetype kMaxKeyBytes = 1024;

// A key that could break a line of output apart or read as another on screen is no version to show or restore.
bool isVaultObject(const S3ListedObject& object) {
    return SafeNames::isPlainText(object.key) &&
           S3Content{S3Content::lastSegment(object.key), object.key, object.size, S3ContentType::file, object}
               .isVaultFile();
}

// Keys come from the server, which may make any up: one is the vault's own only when it lies under the folder that
// was listed and holds no segment that a client or server might resolve ("." and "..") or collapse (an empty one).
bool liesIn(const S3ListedObject& object, const QString& folder) {
    if (!object.key.startsWith(folder)) {
        return false;
    }
    const QStringList segments = object.key.split(QLatin1Char('/'));
    return std::none_of(segments.cbegin(), segments.cend(), [](const QString& segment) {
        return segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..");
    });
}

bool newestFirst(const VaultVersion& a, const VaultVersion& b) {
    return a.time != b.time ? a.time > b.time : a.key > b.key;
}

} // namespace

S3Versions* S3Versions::to() {
    return ServiceRegistry::global().find<S3Versions>();
}

S3Versions::S3Versions(std::shared_ptr<S3Service> storage) : m_storage(std::move(storage)) {}

S3Versions::~S3Versions() = default;

void S3Versions::setRestoring(bool value) {
    if (m_restoring != value) {
        m_restoring = value;
        m_storage->setActivity(value ? S3Service::Activity::restoring : S3Service::Activity::none);
        emit restoringChanged();
    }
}

void S3Versions::reportRestoreProgress(double value) {
    if (!qFuzzyCompare(m_restoreProgress, value)) {
        m_restoreProgress = value;
        emit restoreProgressChanged();
    }
}

QCoro::Task<Result<QList<VaultVersion>>> S3Versions::vaultVersions() {
    using R = Result<QList<VaultVersion>>;
    if (!m_storage->canSync()) {
        co_return R::fail(S3Service::kOffline);
    }
    const QPointer<S3Versions> self(this);
    auto client = co_await m_storage->prepare();
    if (!client) {
        co_return client.failure();
    }
    m_console.info(QStringLiteral("versions..."));
    auto backups = co_await client.value()->listObjects(m_storage->backupsPath() + QLatin1Char('/'));
    if (!self) {
        co_return R::fail(kStopped);
    }
    if (!backups) {
        co_return backups.failure();
    }
    auto history = co_await client.value()->listObjects(m_storage->historyPath() + QLatin1Char('/'));
    if (!self) {
        co_return R::fail(kStopped);
    }
    if (!history) {
        co_return history.failure();
    }
    // In the backups folder, what this service writes there: the generations each sync sets aside and the copies
    // S3Service::backup() makes ("{UTC time}/{name}.orvi"; those keep their own name, so pruning, which takes only the
    // sync's generations, never removes them). In the history folder, every archive.
    const QString backupsFolder = m_storage->backupsPath() + QLatin1Char('/');
    const QString historyFolder = m_storage->historyPath() + QLatin1Char('/');
    QList<S3ListedObject> objects;
    std::copy_if(backups.value().objects.cbegin(), backups.value().objects.cend(), std::back_inserter(objects),
                 [&](const S3ListedObject& object) {
                     const QStringList parts = object.key.mid(backupsFolder.size()).split(QLatin1Char('/'));
                     return liesIn(object, backupsFolder) && parts.size() == 2 &&
                            QDateTime::fromString(parts[0], S3Service::kBackupTimeFormat).isValid() &&
                            isVaultObject(object);
                 });
    std::copy_if(history.value().objects.cbegin(), history.value().objects.cend(), std::back_inserter(objects),
                 [&](const S3ListedObject& object) { return liesIn(object, historyFolder) && isVaultObject(object); });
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

Result<void> S3Versions::checkVersionKey(const QString& key) const {
    const QString root = m_storage->rootPath();
    if (key.toUtf8().size() > kMaxKeyBytes) {
        return Result<void>::fail(QStringLiteral("An object key takes at most %1 bytes; this one names no version of "
                                                 "the vault.")
                                      .arg(kMaxKeyBytes));
    }
    if (m_storage->address().isEmpty() || !key.startsWith(root)) {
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

QCoro::Task<Result<RestoreSummary>> S3Versions::restoreVersion(QString key,
                                                               std::function<bool(qsizetype, qsizetype)> trashGuard) {
    using R = Result<RestoreSummary>;
    if (!m_storage->canSync()) {
        co_return R::fail(S3Service::kOffline);
    }
    if (auto valid = checkVersionKey(key); !valid) {
        co_return valid.failure();
    }
    if (m_storage->activity() != S3Service::Activity::none) {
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
    // Not coroutines themselves: each only hands on to a member, so no capture has to outlive a suspension. Named,
    // not temporaries of the co_await expression: GCC 12 destroys those twice.
    ArchiveRestore::Download download = [this, key](QString archivePath) { return downloadVersion(key, archivePath); };
    ArchiveRestore::Progress progress = [this](double value) { reportRestoreProgress(value); };
    auto summary = co_await ArchiveRestore::restore(std::move(download), std::move(trashGuard),
                                                    m_storage->persistence(), std::move(progress));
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

QCoro::Task<Result<void>> S3Versions::downloadVersion(QString key, QString archivePath) {
    using R = Result<void>;
    S3Content content;
    content.path = key;
    auto found = co_await m_storage->stat(content);
    if (!found) {
        co_return R::fail(QStringLiteral("Error Downloading: ") + found.error());
    }
    if (auto fits = m_storage->checkArchiveSize(key, found.value().size); !fits) {
        co_return R::fail(QStringLiteral("Error Downloading: ") + fits.error());
    }
    reportRestoreProgress(0.2);
    auto downloaded = co_await m_storage->downloadFile(archivePath, key);
    if (!downloaded) {
        co_return R::fail(QStringLiteral("Error Downloading: ") + downloaded.error());
    }
    co_return R::success();
}
