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

// The upload of S3Sync: the archive to upload, the copy of the vault it replaces, and the checked upload
// under a temporary key copied into place on the condition that the server still holds the vault the sync merged.

namespace {

// What an operation gives when the application stopped the service while it waited.
const QString kStopped = QStringLiteral("the S3 service was stopped");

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

// Uploads wait under this folder of the vault's address until they are checked and copied into place.
const QString kUploadsFolder = QStringLiteral("Uploads");
// No object has this entity tag (an S3 tag is a quoted hex digest), so a copy that must match it is always refused
// by a server that evaluates If-Match.
const QString kImpossibleEtag = QStringLiteral("orvi-precondition-probe");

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

} // namespace

QCoro::Task<Result<std::optional<QString>>> S3Sync::archiveVault(std::vector<ItemPtr> baseline) {
    using R = Result<std::optional<QString>>;
    const Box* box = HiveManager::items();
    if (!box) {
        co_return R::fail(QStringLiteral("There is no vault to upload."));
    }
    // The items of the moment the files are taken, checked by the worker that zips them.
    UploadArchive::Gate gate = [baseline = std::move(baseline), present = box->values(),
                                downloaded = m_downloaded]() -> Result<bool> {
        if (const auto [missing, total] = missingFrom(baseline, present); missing > 0) {
            return Result<bool>::fail(QStringLiteral("Upload refused: the vault to upload lacks %1 of the %2 "
                                                     "items the local vault held.")
                                          .arg(missing)
                                          .arg(total));
        }
        // Only the item box is what other devices take from the server's archive: the same items are the same
        // vault to them.
        return !(downloaded && sameItems(*downloaded, present));
    };
    auto archived = co_await UploadArchive::make(OrviManager::tempVaultFilePath(), std::move(gate));
    if (!archived) {
        co_return archived.failure();
    }
    co_return archived.value() ? R(std::optional<QString>(archived.value()->path)) : R(std::optional<QString>());
}

QCoro::Task<Result<void>> S3Sync::keepServerCopy(QString etag) {
    using R = Result<void>;
    const QPointer<S3Sync> self(this);
    auto client = co_await m_storage->prepare();
    if (!self) {
        co_return R::fail(kStopped);
    }
    if (!client) {
        co_return client.failure();
    }
    if (etag.isEmpty()) {
        // Not known yet: there may be nothing to keep.
        auto found = co_await client.value()->statObject(m_storage->vaultPath());
        if (!self) {
            co_return R::fail(kStopped);
        }
        if (!found && S3Service::isNotFound(found.failure())) {
            co_return R::success();
        }
        if (!found) {
            co_return found.failure();
        }
        etag = found.value().etag;
    }
    if (!etag.isEmpty()) {
        auto listing = co_await client.value()->listObjects(m_storage->backupsPath() + QLatin1Char('/'));
        if (!self) {
            co_return R::fail(kStopped);
        }
        if (!listing) {
            co_return listing.failure();
        }
        // The stamp in the key sorts as it reads: the greatest is the newest generation.
        const QList<S3ListedObject> generations = m_storage->backupGenerations(listing.value().objects);
        const auto newest =
            std::max_element(generations.cbegin(), generations.cend(),
                             [](const S3ListedObject& a, const S3ListedObject& b) { return a.key < b.key; });
        if (newest != generations.cend() && newest->etag == etag) {
            m_console.info(QStringLiteral("the server's vault is kept already: ") + newest->key);
            co_return R::success();
        }
    }
    auto copy = co_await m_storage->backup(m_storage->orviContent());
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

QCoro::Task<Result<QString>> S3Sync::putVault(QString archivePath, QString metadata, S3WriteCondition condition) {
    using R = Result<QString>;
    const QPointer<S3Sync> self(this);
    auto prepared = co_await m_storage->prepare();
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
    const QString key = m_storage->vaultPath();
    // A sync cut off midway leaves at most this object behind, never a partial vault object.
    const QString temporary =
        m_storage->rootPath() + kUploadsFolder + QLatin1Char('/') + randomName() + QStringLiteral(".part");
    m_console.info(QStringLiteral("uploading..."));
    QMap<QString, QString> userMetadata;
    userMetadata.insert(S3Service::kClientMetadata, metadata);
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
        const bool absent = !current && S3Service::isNotFound(current.failure());
        if (!current && !absent) {
            placed = current.failure();
        } else if (!condition.heldBy(absent ? std::optional<QString>()
                                            : std::optional<QString>(current.value().etag))) {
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
QCoro::Task<Result<bool>> S3Sync::honoursConditions(std::shared_ptr<S3Client> client, QString probeSource) {
    if (m_probedClient.lock() == client) {
        co_return m_honoursConditions;
    }
    const QPointer<S3Sync> self(this);
    const QString probe =
        m_storage->rootPath() + kUploadsFolder + QLatin1Char('/') + randomName() + QStringLiteral(".probe");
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
    } else if (S3Client::isPreconditionFailure(copied.error()) || copied.error().contains(QLatin1String("(HTTP 404"))) {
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

QCoro::Task<void> S3Sync::pruneBackups() {
    const QPointer<S3Sync> self(this);
    auto client = co_await m_storage->prepare();
    if (!self || !client) {
        co_return;
    }
    auto listing = co_await client.value()->listObjects(m_storage->backupsPath() + QLatin1Char('/'));
    if (!self) {
        co_return;
    }
    if (!listing) {
        m_console.warning(QStringLiteral("Failed to list backups: ") + listing.error());
        co_return;
    }
    // Only the generations this service wrote count; anything else the user keeps in the folder stays. A generation's
    // time is the stamp its key carries, which is when the sync set it aside.
    const QList<S3ListedObject> generations = m_storage->backupGenerations(listing.value().objects);
    const QString folder = m_storage->backupsPath() + QLatin1Char('/');
    QList<QDateTime> times;
    times.reserve(generations.size());
    for (const S3ListedObject& object : generations) {
        QDateTime time = QDateTime::fromString(object.key.mid(folder.size()).section(QLatin1Char('/'), 0, 0),
                                               S3Service::kBackupTimeFormat);
        time.setTimeSpec(Qt::UTC);
        times.append(time);
    }
    for (const qsizetype index : BackupSchedule::toRemove(times, m_storage->now())) {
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
    auto uploads = co_await client.value()->listObjects(m_storage->rootPath() + kUploadsFolder + QLatin1Char('/'));
    if (!self || !uploads) {
        co_return;
    }
    const QDateTime stale = m_storage->now().addDays(-1);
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
