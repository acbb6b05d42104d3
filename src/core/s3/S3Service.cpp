/*
 * Puts the application's storage operations on top of S3Client. An operation normally passes the
 * canSync() gate, gets a client from prepare(), which runs setUp() when there is no usable one,
 * and then awaits the request. m_client and m_initError are the shared state: changing the
 * settings or limits drops the client, and the next operation builds a new one. The service can be
 * destroyed while a coroutine is suspended, so code that touches members after a co_await first
 * tests a QPointer to the service. Object paths start from the address of the current wallet.
 */
#include "S3Service.h"

#include "archive/OrviManager.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "keys/Wallet.h"
#include "records/HiveMetadata.h"
#include "remote/StoredMetadata.h"
#include "s3/ByteSize.h"
#include "s3/S3Client.h"
#include "s3/S3SecretStore.h"
#include "settings/PersistenceService.h"

#include <QCoroTimer>

#include <QDateTime>
#include <QPointer>

#include <algorithm>

namespace {

// What an operation gives when the application stopped the service while it waited.
const QString kStopped = QStringLiteral("the S3 service was stopped");

QMap<QString, QString> clientMetadata(const QString& metadata) {
    QMap<QString, QString> map;
    map.insert(S3Service::kClientMetadata, metadata);
    return map;
}

template <typename T> Result<T> offline() {
    return Result<T>::fail(S3Service::kOffline);
}

} // namespace

S3Service* S3Service::to() {
    return ServiceRegistry::global().find<S3Service>();
}

// Takes both services from the registry. The methods test these pointers before use, so a service
// without them still answers: canSync() is then false and filesPath() uses group 0.
S3Service::S3Service()
    : S3Service(ServiceRegistry::global().findShared<ConfigService>(),
                ServiceRegistry::global().findShared<PersistenceService>()) {}

S3Service::S3Service(std::shared_ptr<ConfigService> config, std::shared_ptr<PersistenceService> persistence)
    : m_config(std::move(config)), m_persistence(std::move(persistence)) {}

S3Service::~S3Service() = default;

void S3Service::onInit() {
    // Starts the set-up without waiting for it. An operation that begins before it ends finds no
    // usable client and runs setUp() itself through prepare(), so two set-ups can overlap; the
    // later one to succeed provides m_client.
    QCoro::connect(setUp(), this, [] {});
}

void S3Service::setRequestTimeout(std::chrono::milliseconds timeout) {
    m_requestTimeout = timeout;
    // The timeout is read only when setUp() builds a client. Dropping the current one makes the
    // next operation build another with the new value.
    m_client.reset();
}

void S3Service::setTransferLimits(const TransferLimits& limits) {
    m_transferLimits = limits;
    // As with the timeout, the limits reach only a newly built client.
    m_client.reset();
}

void S3Service::setConfigRetrySleep(Sleep sleep) {
    // Replaces the pause in setUp(); an empty function brings back the real timer.
    m_configRetrySleep = std::move(sleep);
}

void S3Service::setClock(Clock clock) {
    m_clock = std::move(clock);
}

QDateTime S3Service::now() const {
    // backup() names its folders after this time, so a clock set here also decides the keys of new
    // backups. Without one, UTC is used and the names do not depend on the local time zone.
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void S3Service::setConfigRetryDelay(std::chrono::milliseconds delay) {
    m_configRetryDelay = delay;
}

// ---- paths ----------------------------------------------------------------------------------------------------

QString S3Service::address() const {
    const auto wallet = Globals::wallet;
    // Without a wallet the address is empty, and rootPath() is then just "/".
    return wallet ? wallet->address() : QString();
}

QString S3Service::rootPath() const {
    // The closing slash keeps the prefix to one address: "abc/" does not match keys under "abcd/",
    // which "abc" would.
    return address() + QLatin1Char('/');
}

VaultLayout S3Service::layout() const {
    return VaultLayout(address(), address());
}

QString S3Service::vaultPath() const {
    return layout().vault();
}

QString S3Service::vaultPathFor(const QString& address) {
    // Same layout as vaultPath(), but for a given address instead of the current wallet's.
    return VaultLayout(address, address).vault();
}

QString S3Service::backupsPath() const {
    return layout().backups();
}

QString S3Service::historyPath() const {
    return layout().history();
}

QString S3Service::filesPath() const {
    const int group = m_persistence ? m_persistence->groupIndex.get() : 0;
    // The files of group 2 lie under a prefix ending in "/2/". Without the closing slash, a
    // listing for group 2 would also match group 20.
    return VaultLayout::join({layout().files(), QString::number(group)}) + QLatin1Char('/');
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

// Builds m_client from the settings, or leaves the reason in m_initError for prepare() to report.
// It can suspend twice, for the retry pause and for the keyring, and after each the service may be
// gone.
QCoro::Task<void> S3Service::setUp() {
    const QPointer<S3Service> self(this);
    const auto endpoint = [this] { return m_config ? m_config->s3().endpoint : QString(); };
    // Settings are fetched at most twice: at once when no endpoint is known, and again after a
    // pause if there is still none. With an endpoint already known, neither the fetches nor the
    // pause take place.
    if (endpoint().isEmpty() && m_config) {
        m_config->fetch();
    }
    if (endpoint().isEmpty()) {
        if (m_configRetrySleep) {
            co_await m_configRetrySleep(m_configRetryDelay);
        } else {
            co_await QCoro::sleepFor(m_configRetryDelay);
        }
        // Has to come before m_config is read: the pause may have outlived the service, and the
        // members went with it.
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
    // The keyring is asked only if the settings say the secret is there, none is in memory yet and
    // an endpoint is set. This avoids an unlock prompt for a storage that is not configured.
    if (settings.secretInKeyring && settings.secret.isEmpty() && !settings.endpoint.isEmpty()) {
        auto secret = co_await S3SecretStore::read(settings);
        if (!self) {
            co_return;
        }
        if (!secret) {
            // Stops before a client is built, since one with an empty secret would only hide the
            // real cause behind a refused request.
            m_initError =
                QStringLiteral("the secret is kept in the desktop's keyring, which did not give it: ") + secret.error();
            m_console.error(m_initError);
            co_return;
        }
        settings.secret = std::move(secret).value();
        // Kept for this run, as a secret read from the file is: one keyring request per run, not per operation.
        if (m_config) {
            m_config->setS3(settings);
        }
    }
    S3Config config;
    config.endpoint = settings.endpoint;
    config.accessKey = settings.key;
    config.secretKey = settings.secret;
    config.bucket = settings.bucket;
    config.region = settings.region;
    config.timeout = m_requestTimeout;
    config.limits = m_transferLimits;
    auto client = S3Client::create(config);
    // On failure m_client is left as it was and only the reason is recorded.
    if (!client) {
        m_initError = client.error();
        m_console.error(client.error());
        co_return;
    }
    m_client = std::move(client).value();
    // Clears the reason of an earlier failed attempt, so that it is not reported after a good
    // set-up.
    m_initError.clear();
}

void S3Service::useConfig(const ConfigS3& config) {
    if (m_config) {
        const ConfigS3 before = m_config->s3();
        // Another storage may hold another vault, or an older one: nothing goes up to it before a sync has merged
        // what it holds.
        if (before.endpoint != config.endpoint || before.bucket != config.bucket || before.region != config.region) {
            emit storageReplaced();
        }
        m_config->setS3(config);
    }
    // Operations under way keep the client they hold.
    m_client.reset();
    // An old reason does not apply to the new settings; the next prepare() runs setUp() and
    // records its own.
    m_initError.clear();
}

bool S3Service::isConfigured() const {
    // An endpoint of spaces alone counts as not configured.
    return m_config && !m_config->s3().endpoint.trimmed().isEmpty();
}

S3Trouble S3Service::explain(const QString& failure) const {
    return m_config ? S3Trouble::of(failure, m_config->s3().endpoint, m_config->s3().bucket)
                    : S3Trouble::of(failure, QString(), QString());
}

bool S3Service::hasUsableClient() const {
    // A client without an endpoint does not count, so prepare() tries the set-up again and can
    // pick up settings that arrived later.
    return m_client && !m_client->endpoint().isEmpty();
}

// Gives an operation its client, set up on demand. It may suspend, but reports kStopped if the
// service went away meanwhile, so a caller that gets a client may use members until its own next
// co_await.
QCoro::Task<Result<std::shared_ptr<S3Client>>> S3Service::prepare() {
    if (!hasUsableClient()) {
        // The set-up may pause; the service can be shut down meanwhile (the application stops its services).
        const QPointer<S3Service> self(this);
        co_await setUp();
        if (!self) {
            co_return Result<std::shared_ptr<S3Client>>::fail(kStopped);
        }
    }
    if (!m_client) {
        // m_initError holds the reason recorded by a failed set-up, such as a refused keyring
        // request.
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
    const QPointer<S3Service> self(this);
    auto found = co_await client.value()->statObject(content.path);
    // Success and failures other than notFound are returned as they are; only an apparent absence
    // costs a second request. No member is touched up to here, so self need not be tested yet.
    if (found || found.failureKind() != FailureKind::notFound) {
        co_return found;
    }
    // A missing object is where a sync uploads without a merge: the listing, another request that a faulty proxy or
    // cache answers on its own, has to agree before anything takes the answer as absence.
    auto listed = co_await client.value()->listObjects(content.path);
    if (!self) {
        co_return Result<S3ObjectStat>::fail(kStopped);
    }
    if (!listed) {
        // Returns a new failure instead of found, because found carries the kind notFound and a
        // caller would take the object as absent.
        co_return Result<S3ObjectStat>::fail(
            QStringLiteral("stat %1: the object seems missing, but the listing that would confirm it failed: %2")
                .arg(content.path, listed.error()));
    }
    for (const S3ListedObject& object : listed.value().objects) {
        // A listing matches by prefix, so the whole key has to be compared: asking for "a/vault"
        // may also list "a/vault.old", which says nothing about "a/vault".
        if (object.key == content.path) {
            co_return Result<S3ObjectStat>::fail(
                QStringLiteral("stat %1: the server says the object is missing, yet lists it; it is not taken as "
                               "missing (%2)")
                    .arg(content.path, found.error()));
        }
    }
    // Both requests agree, so the original failure with its kind notFound is passed on.
    co_return found;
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
    const QString time = now().toString(kBackupTimeFormat);
    // The key is the backups folder, the time and the last segment of the source path.
    // backupGenerations() recognises backups by this shape and by kBackupTimeFormat, so the two
    // have to change together.
    const QString key = VaultLayout::join({backupsPath(), time, S3Content::lastSegment(content.path)});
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

QCoro::Task<Result<QString>> S3Service::downloadFile(QString localPath, QString key, bool force,
                                                     Durability durability) {
    // force skips the canSync() gate only; a working client is still needed.
    if (!force && !canSync()) {
        co_return offline<QString>();
    }
    const QPointer<S3Service> self(this);
    auto client = co_await prepare();
    if (!client) {
        co_return client.failure();
    }
    m_console.info(QStringLiteral("downloading: ") + client.value()->bucket() + QStringLiteral(" -> ") + key);
    // Every object fetched is a vault archive: one larger than any vault packs into is cut off, whatever size the
    // server announced beforehand, so it cannot fill the disk.
    auto written = co_await client.value()->getObject(key, localPath, durability, OrviManager::kMaxExtractBytes);
    if (!self) {
        // The transfer has ended by now, so a file may already be at localPath although the result
        // says stopped.
        co_return Result<QString>::fail(kStopped);
    }
    if (!written) {
        m_console.error(QStringLiteral("download error: ") + written.error());
        co_return written.failure();
    }
    m_console.info(QStringLiteral("download size: ") + ByteSize::format(written.value()));
    m_console.info(QStringLiteral("downloaded to: ") + localPath);
    co_return localPath;
}

// Refused before a byte is fetched: a vault of 100,000 items packs into a small part of this.
Result<void> S3Service::checkArchiveSize(const QString& key, qint64 bytes) {
    // An archive of exactly the limit is accepted; one byte more is refused.
    if (bytes > OrviManager::kMaxExtractBytes) {
        return Result<void>::fail(
            QStringLiteral("%1 takes %2, more than the %3 a vault archive may.")
                .arg(key, ByteSize::format(bytes), ByteSize::format(OrviManager::kMaxExtractBytes)));
    }
    return Result<void>::success();
}

bool S3Service::isNotFound(const Failure& failure) {
    return failure.kind == FailureKind::notFound;
}

// Asks for the size first and downloads only if it fits. The client's statObject is used rather
// than stat(), which would refuse a forced call while offline and add the confirming listing for a
// missing object.
QCoro::Task<Result<QString>> S3Service::downloadArchive(QString localPath, QString key, bool force) {
    using R = Result<QString>;
    if (!force && !canSync()) {
        co_return R::fail(kOffline);
    }
    const QPointer<S3Service> self(this);
    auto client = co_await prepare();
    if (!client) {
        co_return client.failure();
    }
    auto found = co_await client.value()->statObject(key);
    if (!self) {
        co_return R::fail(kStopped);
    }
    if (!found) {
        co_return found.failure();
    }
    // This tests the size the server reports. The object may change before it is fetched, so
    // downloadFile() applies the same limit to the bytes that arrive.
    if (auto fits = checkArchiveSize(key, found.value().size); !fits) {
        co_return fits.failure();
    }
    co_return co_await downloadFile(localPath, key, force);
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
    // The value is never false: a removal that did not work comes back as a failure, so callers
    // have to test the Result itself.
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
    QString key = VaultLayout::join({parentPath, name});
    // A folder is an empty object whose key ends in a slash: "Photos" gives a key ending in
    // "Photos/". fetch() shows such objects as directories by their zero size and missing
    // extension.
    if (!key.endsWith(QLatin1Char('/'))) {
        key += QLatin1Char('/');
    }
    co_return co_await client.value()->putObject(key, QByteArray(), clientMetadata(metadata));
}

QCoro::Task<Result<qint64>> S3Service::folderSize(QString prefix) {
    if (!canSync()) {
        co_return offline<qint64>();
    }
    const QPointer<S3Service> self(this);
    auto client = co_await prepare();
    if (!client) {
        co_return client.failure();
    }
    m_console.info(QStringLiteral("folder size: ") + prefix + QStringLiteral("..."));
    // No delimiter is passed, unlike in fetch(), so objects in nested folders are counted too.
    auto listing = co_await client.value()->listObjects(prefix);
    // The application may stop its services while a listing is under way (a test starts the next run meanwhile).
    if (!self) {
        co_return Result<qint64>::fail(kStopped);
    }
    if (!listing) {
        co_return listing.failure();
    }
    m_console.info(QStringLiteral("prefixes: %1, objects: %2")
                       .arg(listing.value().prefixes.size())
                       .arg(listing.value().objects.size()));
    // Sums the listed sizes: objects of 100, 0 and 250 bytes give 350. Folder markers add nothing,
    // and an empty listing gives 0.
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
    // On failure the size shown before stays, rather than falling to 0.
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
    const QPointer<S3Service> self(this);
    auto client = co_await prepare();
    if (!client) {
        co_return client.failure();
    }
    m_console.info(QStringLiteral("fetch: ") + prefix + QStringLiteral("..."));
    // With "/" as delimiter S3 lists one level: deeper keys are folded into prefixes, which become
    // the folders below.
    auto listing = co_await client.value()->listObjects(prefix, QStringLiteral("/"));
    if (!self) {
        co_return Result<QList<S3Content>>::fail(kStopped);
    }
    if (!listing) {
        co_return listing.failure();
    }
    m_console.info(QStringLiteral("prefixes: %1, objects: %2")
                       .arg(listing.value().prefixes.size())
                       .arg(listing.value().objects.size()));
    const QString root = rootPath();
    QList<S3Content> contents;
    // Folders come first in the result and are not subject to the extension filter.
    for (const QString& folder : listing.value().prefixes) {
        contents.append(S3Content{S3Content::lastSegment(folder), folder, 0, S3ContentType::directory, std::nullopt});
    }
    for (const S3ListedObject& object : listing.value().objects) {
        // Listing a folder can return the folder's own marker, whose key equals the prefix; it
        // would otherwise appear inside itself. Keys without the wallet's root path are left out
        // as well.
        if (object.key == prefix || !object.key.contains(root)) {
            continue;
        }
        S3Content content{S3Content::lastSegment(object.key), object.key, object.size, S3ContentType::file, object};
        // An empty list lets everything through. The filter runs before the marker test below, so
        // with extensions given, a marker without one is dropped unless the list holds an empty
        // string.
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
    // Escaped to ASCII: S3 keeps only printable US-ASCII in metadata, and a device name may hold anything.
    return QString::fromStdString(
        storedOrFreshMetadata(m_persistence.get(), m_console).getUpdated().toJson().dump(-1, ' ', true));
}

void S3Service::setStorageSize(qint64 value) {
    // An unchanged size emits nothing. The member is set before the signal, so a slot that reads
    // it back gets the new value.
    if (m_storageSize != value) {
        m_storageSize = value;
        emit storageSizeChanged();
    }
}

// Picks the vault backups out of a listing, in the order given, by taking apart the keys that
// backup() builds.
QList<S3ListedObject> S3Service::backupGenerations(const QList<S3ListedObject>& objects) const {
    const QString folder = backupsPath() + QLatin1Char('/');
    const auto vaultName = OrviManager::vaultFilename();
    QList<S3ListedObject> generations;
    // Without a vault file name no key can be matched, so the list stays empty.
    if (!vaultName) {
        return generations;
    }
    for (const S3ListedObject& object : objects) {
        const QStringList parts = object.key.mid(folder.size()).split(QLatin1Char('/'));
        // The prefix test guards the split above, which cuts any key at the folder's length, even
        // an unrelated one. The count is tested before parts[1] is read: time and vault name make
        // two parts, while a file one level deeper makes three and is skipped.
        if (object.key.startsWith(folder) && parts.size() == 2 && parts[1] == vaultName.value() &&
            QDateTime::fromString(parts[0], kBackupTimeFormat).isValid()) {
            generations.append(object);
        }
    }
    return generations;
}
