#include "S3Service.h"

#include "archive/FileUtils.h"
#include "archive/OrviManager.h"
#include "box/HiveManager.h"
#include "common/FileSystem.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "keys/Wallet.h"
#include "records/HiveMetadata.h"
#include "s3/ByteSize.h"
#include "s3/ItemMerge.h"
#include "s3/ItemMergeWriter.h"
#include "s3/S3Client.h"
#include "settings/PersistenceService.h"

#include <QCoroTimer>

#include <QDateTime>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace {

const QString kServerBoxFile = QStringLiteral("items.hive");
const QString kNotFound = QStringLiteral("Not Found");
const QString kClientMetadata = QStringLiteral("client");

QMap<QString, QString> clientMetadata(const QString& metadata) {
    QMap<QString, QString> map;
    map.insert(kClientMetadata, metadata);
    return map;
}

template <typename T> Result<T> offline() {
    return Result<T>::fail(S3Service::kOffline);
}

// Segments joined by single "/" separators, every "\" turned into "/", as keys always are.
QString joinKey(std::initializer_list<QString> segments) {
    QString key;
    for (const QString& segment : segments) {
        if (segment.isEmpty()) {
            continue;
        }
        if (!key.isEmpty() && !key.endsWith(QLatin1Char('/')) && !segment.startsWith(QLatin1Char('/'))) {
            key += QLatin1Char('/');
        }
        key += segment;
    }
    return key.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QSet<QString> identifiersOf(const Box& box) {
    QSet<QString> identifiers;
    identifiers.reserve(box.length());
    for (const ItemPtr& item : box.values()) {
        identifiers.insert(item->identifier);
    }
    return identifiers;
}

qsizetype missingFrom(const QSet<QString>& baseline, const Box& box) {
    const QSet<QString> present = identifiersOf(box);
    return std::count_if(baseline.cbegin(), baseline.cend(),
                         [&present](const QString& identifier) { return !present.contains(identifier); });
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

} // namespace

S3Service* S3Service::to() {
    return ServiceRegistry::global().find<S3Service>();
}

S3Service::S3Service()
    : m_config(ServiceRegistry::global().findShared<ConfigService>()),
      m_persistence(ServiceRegistry::global().findShared<PersistenceService>()) {}

S3Service::~S3Service() = default;

void S3Service::onInit() {
    QCoro::connect(setUp(), this, [] {});
}

void S3Service::setRequestTimeout(std::chrono::milliseconds timeout) {
    m_requestTimeout = timeout;
    m_client.reset();
}

void S3Service::setConfigRetrySleep(Sleep sleep) {
    m_configRetrySleep = std::move(sleep);
}

void S3Service::setConfigRetryDelay(std::chrono::milliseconds delay) {
    m_configRetryDelay = delay;
}

// ---- paths ----------------------------------------------------------------------------------------------------

QString S3Service::address() const {
    const auto wallet = Globals::wallet;
    return wallet ? wallet->address() : QString();
}

QString S3Service::rootPath() const {
    return address() + QLatin1Char('/');
}

QString S3Service::vaultPath() const {
    const auto name = OrviManager::vaultFilename();
    return joinKey({address(), name ? name.value() : QString()});
}

QString S3Service::backupsPath() const {
    return joinKey({rootPath(), QStringLiteral("Backups")});
}

QString S3Service::historyPath() const {
    return joinKey({rootPath(), QStringLiteral("History")});
}

QString S3Service::filesPath() const {
    const int group = m_persistence ? m_persistence->groupIndex.get() : 0;
    return joinKey({rootPath(), QStringLiteral("Files"), QString::number(group)}) + QLatin1Char('/');
}

S3Content S3Service::orviContent() const {
    S3Content content;
    content.path = vaultPath();
    content.type = S3ContentType::directory;
    return content;
}

// ---- set-up ---------------------------------------------------------------------------------------------------

bool S3Service::canSync() const {
    return m_persistence && m_persistence->canSync();
}

QCoro::Task<void> S3Service::setUp() {
    const QPointer<S3Service> self(this);
    const auto endpoint = [this] { return m_config ? m_config->s3().endpoint : QString(); };
    if (endpoint().isEmpty() && m_config) {
        m_config->fetch();
    }
    if (endpoint().isEmpty()) {
        if (m_configRetrySleep) {
            co_await m_configRetrySleep(m_configRetryDelay);
        } else {
            co_await QCoro::sleepFor(m_configRetryDelay);
        }
        if (!self) {
            co_return;
        }
        if (m_config) {
            m_config->fetch();
        }
    }
    m_console.info(QStringLiteral("init..."));
    ConfigS3 settings;
    if (m_config) {
        settings = m_config->s3();
    }
    S3Config config;
    config.endpoint = settings.endpoint;
    config.accessKey = settings.key;
    config.secretKey = settings.secret;
    config.bucket = settings.bucket;
    config.timeout = m_requestTimeout;
    auto client = S3Client::create(config);
    if (!client) {
        m_initError = client.error();
        m_console.error(client.error());
        co_return;
    }
    m_client = std::move(client).value();
    m_initError.clear();
}

bool S3Service::hasUsableClient() const {
    return m_client && !m_client->endpoint().isEmpty();
}

QCoro::Task<Result<std::shared_ptr<S3Client>>> S3Service::prepare() {
    if (!hasUsableClient()) {
        co_await setUp();
    }
    if (!m_client) {
        co_return Result<std::shared_ptr<S3Client>>::fail(QStringLiteral("S3 is not set up: ") + m_initError);
    }
    // The operation keeps its client even if a concurrent set-up replaces the service's. A copy made explicitly:
    // GCC 12 moves from a data member named in a co_return.
    std::shared_ptr<S3Client> client = m_client;
    co_return client;
}

// ---- storage operations ---------------------------------------------------------------------------------------

QCoro::Task<Result<S3ObjectStat>> S3Service::stat(S3Content content) {
    if (!canSync()) {
        co_return offline<S3ObjectStat>();
    }
    auto client = co_await prepare();
    if (!client) {
        co_return client.failure();
    }
    m_console.info(QStringLiteral("stat: ") + S3Content::lastSegment(content.path) + QStringLiteral("..."));
    co_return co_await client.value()->statObject(content.path);
}

QCoro::Task<Result<S3CopyResult>> S3Service::backup(S3Content content) {
    if (!canSync()) {
        co_return offline<S3CopyResult>();
    }
    auto client = co_await prepare();
    if (!client) {
        co_return client.failure();
    }
    m_console.info(QStringLiteral("backup: ") + content.path + QStringLiteral("..."));
    const QString time = QDateTime::currentDateTimeUtc().toString(kBackupTimeFormat);
    const QString key = joinKey({backupsPath(), time, S3Content::lastSegment(content.path)});
    co_return co_await client.value()->copyObject(content.path, key);
}

QCoro::Task<Result<QString>> S3Service::uploadFile(QString filePath, QString metadata, QString key) {
    if (!canSync()) {
        co_return offline<QString>();
    }
    auto client = co_await prepare();
    if (!client) {
        co_return client.failure();
    }
    m_console.info(QStringLiteral("uploading..."));
    // Streamed from the file rather than read whole into memory; the content sent is the same.
    co_return co_await client.value()->putFile(key, filePath, clientMetadata(metadata));
}

QCoro::Task<Result<QString>> S3Service::downloadFile(QString localPath, QString key, bool force) {
    if (!force && !canSync()) {
        co_return offline<QString>();
    }
    auto client = co_await prepare();
    if (!client) {
        co_return client.failure();
    }
    m_console.info(QStringLiteral("downloading: ") + client.value()->bucket() + QStringLiteral(" -> ") + key);
    auto written = co_await client.value()->getObject(key, localPath);
    if (!written) {
        m_console.error(QStringLiteral("download error: ") + written.error());
        co_return written.failure();
    }
    m_console.info(QStringLiteral("download size: ") + ByteSize::format(written.value()));
    m_console.info(QStringLiteral("downloaded to: ") + localPath);
    co_return localPath;
}

QCoro::Task<Result<bool>> S3Service::remove(S3Content content) {
    if (!canSync()) {
        co_return offline<bool>();
    }
    auto client = co_await prepare();
    if (!client) {
        co_return client.failure();
    }
    m_console.info(QStringLiteral("removing: ") + content.path + QStringLiteral("..."));
    auto removed = co_await client.value()->removeObject(content.path);
    if (!removed) {
        co_return removed.failure();
    }
    co_return true;
}

QCoro::Task<Result<QString>> S3Service::createFolder(QString name, QString metadata, QString parentPath) {
    if (!canSync()) {
        co_return offline<QString>();
    }
    auto client = co_await prepare();
    if (!client) {
        co_return client.failure();
    }
    m_console.info(QStringLiteral("creating folder..."));
    if (S3Content::lastSegment(name).isEmpty()) {
        co_return Result<QString>::fail(QStringLiteral("A folder needs a name."));
    }
    QString key = joinKey({parentPath, name});
    if (!key.endsWith(QLatin1Char('/'))) {
        key += QLatin1Char('/');
    }
    co_return co_await client.value()->putObject(key, QByteArray(), clientMetadata(metadata));
}

QCoro::Task<Result<qint64>> S3Service::folderSize(QString prefix) {
    if (!canSync()) {
        co_return offline<qint64>();
    }
    auto client = co_await prepare();
    if (!client) {
        co_return client.failure();
    }
    m_console.info(QStringLiteral("folder size: ") + prefix + QStringLiteral("..."));
    auto listing = co_await client.value()->listObjects(prefix);
    if (!listing) {
        co_return listing.failure();
    }
    m_console.info(QStringLiteral("prefixes: %1, objects: %2")
                       .arg(listing.value().prefixes.size())
                       .arg(listing.value().objects.size()));
    qint64 total = 0;
    for (const S3ListedObject& object : listing.value().objects) {
        total += object.size;
    }
    m_console.info(QStringLiteral("total size: ") + QString::number(total));
    co_return total;
}

QCoro::Task<void> S3Service::fetchStorageSize() {
    const QPointer<S3Service> self(this);
    auto total = co_await folderSize(rootPath());
    if (!self) {
        co_return;
    }
    if (!total) {
        m_console.error(QStringLiteral("fetchStorageSize: ") + total.error());
        co_return;
    }
    setStorageSize(total.value());
}

QCoro::Task<Result<QList<S3Content>>> S3Service::fetch(QStringList extensions, QString prefix) {
    if (!canSync()) {
        co_return offline<QList<S3Content>>();
    }
    auto client = co_await prepare();
    if (!client) {
        co_return client.failure();
    }
    m_console.info(QStringLiteral("fetch: ") + prefix + QStringLiteral("..."));
    auto listing = co_await client.value()->listObjects(prefix, QStringLiteral("/"));
    if (!listing) {
        co_return listing.failure();
    }
    m_console.info(QStringLiteral("prefixes: %1, objects: %2")
                       .arg(listing.value().prefixes.size())
                       .arg(listing.value().objects.size()));
    const QString root = rootPath();
    QList<S3Content> contents;
    for (const QString& folder : listing.value().prefixes) {
        contents.append(S3Content{S3Content::lastSegment(folder), folder, 0, S3ContentType::directory, std::nullopt});
    }
    for (const S3ListedObject& object : listing.value().objects) {
        if (object.key == prefix || !object.key.contains(root)) {
            continue;
        }
        S3Content content{S3Content::lastSegment(object.key), object.key, object.size, S3ContentType::file, object};
        if (!extensions.isEmpty() && !extensions.contains(content.fileExtension())) {
            continue;
        }
        // A zero-length object without an extension is a folder marker.
        if (content.fileExtension().isEmpty() && object.size == 0) {
            content.type = S3ContentType::directory;
        }
        contents.append(std::move(content));
    }
    co_return contents;
}

QString S3Service::updatedLocalMetadata() const {
    const QString stored = m_persistence ? m_persistence->vaultMetadata.get() : QString();
    HiveMetadata local = HiveMetadata::get();
    if (!stored.isEmpty()) {
        auto decoded = HiveMetadata::fromJsonString(stored);
        if (decoded) {
            local = decoded.value();
        } else {
            m_console.warning(QStringLiteral("vault metadata unreadable, starting afresh: ") + decoded.error());
        }
    }
    // Escaped to ASCII: S3 keeps only printable US-ASCII in metadata, and a device name may hold anything.
    return QString::fromStdString(local.getUpdated().toJson().dump(-1, ' ', true));
}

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
    m_console.info(QStringLiteral("syncing..."));
    setSyncing(true);
    bool vaultTouched = false;
    // Every way out, a failure, an error thrown or a dropped task, ends the sync.
    const auto finish = qScopeGuard([this, &vaultTouched] {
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
    const QSet<QString> baseline = identifiersOf(*box);

    auto found = co_await stat(orviContent());
    if (!found) {
        if (!found.error().contains(kNotFound)) {
            m_console.error(QStringLiteral("Stat Error: ") + found.error());
            co_return found.failure();
        }
        m_console.error(QStringLiteral("New cloud user: upsync current vault"));
        setInSync(true);
        reportSyncProgress(0.5);
        vaultTouched = true;
        auto uploaded = co_await upSyncKeeping(baseline);
        reportSyncProgress(1);
        co_return uploaded;
    }

    auto serverMetadata = HiveMetadata::fromJsonString(found.value().metadata.value(kClientMetadata));
    if (!serverMetadata) {
        co_return Result<bool>::fail(QStringLiteral("The server's vault has no readable \"client\" metadata: ") +
                                     serverMetadata.error());
    }

    reportSyncProgress(0.2);
    vaultTouched = true;
    auto merged = co_await downSync();
    if (!merged) {
        co_return merged.failure();
    }
    if (!merged.value()) {
        co_return false; // synchronisation was turned off meanwhile
    }

    setInSync(true);
    if (auto reset = m_persistence->vaultChangesCount.set(0); !reset) {
        m_console.error(reset.error());
    }
    if (auto stored = m_persistence->vaultMetadata.set(serverMetadata.value().toJsonString()); !stored) {
        m_console.error(stored.error());
    }

    reportSyncProgress(0.5);
    auto uploaded = co_await upSyncKeeping(baseline);
    reportSyncProgress(1);
    co_return uploaded;
}

QCoro::Task<Result<bool>> S3Service::downSync() {
    if (!canSync()) {
        co_return false;
    }
    m_console.info(QStringLiteral("down syncing..."));
    const QString archivePath = OrviManager::tempVaultFilePath();
    auto downloaded = co_await downloadFile(archivePath, vaultPath());
    if (!downloaded) {
        co_return downloaded.failure();
    }
    reportSyncProgress(0.3);
    if (auto extracted = extractServerBox(archivePath); !extracted) {
        co_return extracted.failure();
    }

    HiveManager::unwatchBoxes(); // the merge's writes are not the user's changes
    const auto rewatch = qScopeGuard([] { HiveManager::watchBoxes(); });
    reportSyncProgress(0.4);
    if (auto mergedItems = mergeItems(); !mergedItems) {
        co_return mergedItems.failure();
    }
    co_return true;
}

Result<void> S3Service::extractServerBox(const QString& archivePath) {
    auto archive = OrviManager::readArchive(archivePath);
    (void)FileUtils::remove(archivePath);
    if (!archive) {
        return archive.failure();
    }
    auto box = serverBoxOnly(archive.value());
    if (!box) {
        return box.failure();
    }
    // A box left by an earlier run must never stand in for the one this archive holds.
    for (const QString& suffix : {QStringLiteral(".hive"), QStringLiteral(".hivec")}) {
        if (auto removed = FileSystem::removeFile(serverBoxPath(suffix)); !removed) {
            return removed;
        }
    }
    return OrviManager::extractArchive(box.value(), OrviPaths::temp(), QStringLiteral("temp_"));
}

Result<void> S3Service::mergeItems() {
    Box* local = HiveManager::items();
    if (!local || !local->isOpen() || !Globals::wallet) {
        return Result<void>::fail(QStringLiteral("The vault's item box is not open."));
    }
    // Recovery would cut a damaged box down to its good frames and the merge would go on with fewer server items,
    // which the upload then makes the only copy.
    auto opened = HiveManager::store().openBox(kServerBoxName, Globals::wallet->privateKey(), OrviPaths::temp(), false);
    if (!opened) {
        (void)FileSystem::removeFile(serverBoxPath(QStringLiteral(".hive")));
        return Result<void>::fail(QStringLiteral("The server's vault cannot be read: ") + opened.error());
    }
    Box* server = opened.value();
    const auto discard = qScopeGuard([server] { (void)server->deleteFromDisk(); });
    if (server->length() == 0) {
        m_console.warning(QStringLiteral("temp items is empty"));
        return Result<void>::success();
    }

    const std::vector<ItemPtr> serverItems = server->values();
    const std::vector<ItemPtr> localItems = local->values();
    m_console.warning(QStringLiteral("server items: ") + QString::number(serverItems.size()));
    m_console.warning(QStringLiteral("local items: ") + QString::number(localItems.size()));
    const ItemMerge::Outcome outcome = ItemMerge::merge(serverItems, localItems);
    m_console.info(QStringLiteral("merged: ") + QString::number(outcome.lined));
    m_console.info(QStringLiteral("least updated duplicates: ") + QString::number(outcome.dropped));
    return ItemMergeWriter::write(*local, localItems, outcome.items);
}

QCoro::Task<Result<bool>> S3Service::upSync() {
    // Built before the await: GCC 12 miscompiles a conditional with temporaries inside a co_await expression.
    QSet<QString> baseline;
    if (const Box* box = HiveManager::items()) {
        baseline = identifiersOf(*box);
    }
    co_return co_await upSyncKeeping(std::move(baseline));
}

QCoro::Task<Result<bool>> S3Service::upSyncKeeping(QSet<QString> baseline) {
    if (!canSync()) {
        co_return Result<bool>::fail(kOffline);
    }
    if (!m_inSync) {
        co_return Result<bool>::fail(kNotInSync);
    }
    m_console.info(QStringLiteral("syncing..."));
    auto copy = co_await backup(orviContent());
    if (!copy) {
        m_console.warning(QStringLiteral("Failed to backup: ") + copy.error());
    } else {
        m_console.info(QStringLiteral("success! eTag: ") + copy.value().etag + QStringLiteral(", lastModified: ") +
                       copy.value().lastModified.toString(Qt::ISODateWithMs));
    }

    auto archive = archiveVault(baseline);
    if (!archive) {
        co_return archive.failure();
    }
    reportSyncProgress(0.7);
    const QString metadata = updatedLocalMetadata();
    auto uploaded = co_await uploadFile(archive.value(), metadata, vaultPath());
    (void)FileUtils::remove(archive.value());
    if (auto stored = m_persistence->vaultMetadata.set(metadata); !stored) {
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

Result<QString> S3Service::archiveVault(const QSet<QString>& baseline) {
    HiveManager::closeBoxes(); // the box file is quiescent while it is zipped
    auto reopen = qScopeGuard([] { (void)HiveManager::openBoxes(); });
    const Box* box = HiveManager::items();
    if (!box) {
        return Result<QString>::fail(QStringLiteral("There is no vault to upload."));
    }
    if (const qsizetype missing = missingFrom(baseline, *box); missing > 0) {
        return Result<QString>::fail(QStringLiteral("Upload refused: the vault to upload lacks %1 of the %2 items "
                                                    "the local vault held.")
                                         .arg(missing)
                                         .arg(baseline.size()));
    }
    auto archive = OrviManager::createArchive(OrviPaths::hive(), OrviManager::tempVaultFilePath());
    reopen.dismiss();
    if (auto reopened = HiveManager::openBoxes(); !reopened) {
        return Result<QString>::fail(QStringLiteral("The vault could not be opened again: ") + reopened.error());
    }
    return archive;
}

QCoro::Task<void> S3Service::pruneBackups() {
    const QPointer<S3Service> self(this);
    auto client = co_await prepare();
    if (!self || !client) {
        co_return;
    }
    const QString folder = backupsPath() + QLatin1Char('/');
    const auto vaultName = OrviManager::vaultFilename();
    auto listing = co_await client.value()->listObjects(folder);
    if (!self || !vaultName) {
        co_return;
    }
    if (!listing) {
        m_console.warning(QStringLiteral("Failed to list backups: ") + listing.error());
        co_return;
    }
    // Only the generations this service wrote count; anything else the user keeps in the folder stays.
    QStringList generations;
    for (const S3ListedObject& object : listing.value().objects) {
        const QStringList parts = object.key.mid(folder.size()).split(QLatin1Char('/'));
        if (object.key.startsWith(folder) && parts.size() == 2 && parts[1] == vaultName.value() &&
            QDateTime::fromString(parts[0], kBackupTimeFormat).isValid()) {
            generations.append(object.key);
        }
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
