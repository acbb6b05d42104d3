/*
 * Publishes the vault to an IPFS node and restores it from there. sync compares the stored
 * metadata with the node's, has the node copy its current vault file into the history folder, then
 * uploads a new archive and after it new metadata, both through writeWhole. Settings in
 * m_persistence note what is being published before the move and what was published at the end, so
 * a later pass can recognise an interrupted one. restore checks the path and leaves the work to
 * ArchiveRestore. Neither starts while m_syncing or m_restoring is set, and both watch a QPointer
 * because the service can go during a co_await.
 */
#include "ipfs/IPFSService.h"

#include "archive/ArchiveRestore.h"
#include "archive/OrviManager.h"
#include "box/Box.h"
#include "box/HiveManager.h"
#include "common/FileSystem.h"
#include "common/FileSystemMoves.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/SafeNames.h"
#include "common/ServiceRegistry.h"
#include "common/Sha256.h"
#include "config/ConfigService.h"
#include "keys/Wallet.h"
#include "remote/StoredMetadata.h"
#include "remote/UploadArchive.h"
#include "remote/VaultLayout.h"
#include "settings/PersistenceService.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Its own name, so a publication never shares its archive with an S3 sync running at the same time.
const QString kArchiveName = QStringLiteral("ipfs_temp_vault.orvi");

// Content identifiers in every base the node prints (base58btc, base32, base36) are letters and digits, and far
// shorter than this.
constexpr qsizetype kMaxContentHashLength = 128;

// The metadata is the vault's own record, kept private like every other file of the vault.
Result<void> writeText(const QString& path, const QString& text) {
    if (auto written = FileSystem::writeFileAtomically(path, text.toUtf8(), 0600); !written) {
        return Result<void>::fail(QStringLiteral("cannot write %1: %2").arg(path, written.error()));
    }
    return Result<void>::success();
}

} // namespace

IPFSService* IPFSService::to() {
    return ServiceRegistry::global().find<IPFSService>();
}

IPFSService::IPFSService()
    : IPFSService(ServiceRegistry::global().findShared<ConfigService>(),
                  ServiceRegistry::global().findShared<PersistenceService>()) {}

// A null ipfs selects the process-wide instance; a caller that passes its own gets every command
// of this service sent through that one.
IPFSService::IPFSService(std::shared_ptr<ConfigService> config, std::shared_ptr<PersistenceService> persistence,
                         IPFS* ipfs)
    : m_config(std::move(config)), m_persistence(std::move(persistence)), m_ipfs(ipfs ? ipfs : &IPFS::instance()) {}

IPFSService::~IPFSService() = default;

// The hash becomes part of a path in copyToHistory, so '/' and '.' must not pass: "../x" is
// refused, as is an empty string or one of 129 characters. The ranges are plain ASCII, so letters
// of other scripts fail too.
bool IPFSService::isContentHash(const QString& hash) {
    if (hash.isEmpty() || hash.size() > kMaxContentHashLength) {
        return false;
    }
    return std::all_of(hash.cbegin(), hash.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

// Avoids a doubled slash: "/a" and "/a/" joined with "b" both give "/a/b". An empty name leaves
// the folder with a slash at its end.
QString IPFSService::join(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/'))) {
        return folder + name;
    }
    return folder + QLatin1Char('/') + name;
}

// Empty while there is no wallet. init, sync and restore test for that before they use a path,
// since layout would otherwise point at the app's own folder.
QString IPFSService::address() const {
    const auto wallet = Globals::wallet;
    return wallet ? wallet->address() : QString();
}

// A missing config and an empty configured name both fall back to the fixed name, so the path is
// never just "/".
QString IPFSService::appPath() const {
    const QString name = m_config ? m_config->general().app.name : QString();
    return QLatin1Char('/') + (name.isEmpty() ? QStringLiteral("Orvi") : name);
}

// Nothing is cached: each path is worked out from the config and the wallet in force at the moment
// of the call.
VaultLayout IPFSService::layout() const {
    const QString owner = address();
    return VaultLayout(join(appPath(), owner), owner);
}

QString IPFSService::rootPath() const {
    return layout().root();
}

QString IPFSService::vaultPath() const {
    return layout().vault();
}

QString IPFSService::metadataPath() const {
    return layout().metadata();
}

QString IPFSService::historyPath() const {
    return layout().history();
}

QString IPFSService::backupsPath() const {
    return layout().backups();
}

QString IPFSService::filesPath() const {
    return layout().files();
}

void IPFSService::showDialog(const QString& title, const QString& text) {
    emit dialogRequested(title, text);
}

void IPFSService::setSyncing(bool value) {
    if (m_syncing != value) {
        // Stored before the signal goes out, so a handler that calls sync or restore at once
        // already sees the new state.
        m_syncing = value;
        emit syncingChanged();
    }
}

void IPFSService::setRestoring(bool value) {
    if (m_restoring != value) {
        m_restoring = value;
        emit restoringChanged();
    }
}

QCoro::Task<bool> IPFSService::init() {
    const QPointer<IPFSService> self(this);
    m_console.info(QStringLiteral("initializing..."));
    if (m_persistence) {
        // The address is taken from the settings here and not read again per request. Without
        // persistence the client keeps the address it has.
        m_ipfs->client.init(m_persistence->ipfsHost.get(), m_persistence->ipfsPort.get(),
                            m_persistence->ipfsScheme.get());
    }
    m_initialized = true;
    const bool connected = co_await isConnected();
    if (!self || !connected) {
        co_return connected;
    }
    m_console.warning(QStringLiteral("Connected to: ") + baseUrl());
    m_console.info(QStringLiteral("creating directories..."));
    // Without an unlocked vault there is no address, and a folder named after nothing would be the app's folder.
    if (address().isEmpty()) {
        co_return connected;
    }
    const QStringList folders{rootPath(), backupsPath(), historyPath(), filesPath()};
    // The results are dropped because the return value tells only whether the node answered.
    for (const QString& folder : folders) {
        (void)co_await m_ipfs->files.mkdir(folder);
        if (!self) {
            co_return connected;
        }
    }
    co_return connected;
}

// Listing the root serves as the probe. Any failure counts as not connected, an error answer from
// the node included.
QCoro::Task<bool> IPFSService::isConnected() {
    auto listing = co_await m_ipfs->files.ls();
    co_return listing.ok();
}

HiveMetadata IPFSService::obtainLocalMetadata() const {
    return storedOrFreshMetadata(m_persistence.get(), m_console);
}

// Has three outcomes that sync must tell apart: metadata with its text, an empty record when the
// node has none yet (a first publication may go on), and a failure text (the pass stops).
QCoro::Task<IPFSService::ServerMetadata> IPFSService::obtainServerMetadata() {
    m_console.info(QStringLiteral("obtaining server metadata..."));
    auto read = co_await m_ipfs->files.read(metadataPath());
    if (!read) {
        if (read.error().saysDoesNotExist()) {
            m_console.info(QStringLiteral("Server metadata does not exist yet"));
            co_return ServerMetadata{};
        }
        const QString text = read.error().mapText();
        m_console.error(QStringLiteral("Error obtaining metadata from server: ") + text);
        co_return ServerMetadata{std::nullopt, text};
    }
    // A key the record does not know (an earlier build named the published box in it) is passed over.
    auto metadata = HiveMetadata::fromJsonString(read.value());
    if (!metadata) {
        // A file that is no metadata is a failure, not an absent one: publishing over it would be a guess.
        const QString text =
            QStringLiteral("the node's %1 is not vault metadata: %2").arg(VaultLayout::kMetadataFile, metadata.error());
        m_console.error(QStringLiteral("Error obtaining metadata from server: ") + text);
        co_return ServerMetadata{std::nullopt, text};
    }
    m_console.warning(QStringLiteral("metadata sync success"));
    // The node's own text goes along, so sync can store exactly what the node holds when the
    // publication turns out to be this device's.
    co_return ServerMetadata{metadata.value(), std::nullopt, read.value()};
}

// An empty optional is a success and means that the node has no vault file yet; only other errors
// fail.
QCoro::Task<Result<std::optional<FilesStatResponse>>> IPFSService::obtainServerStat() {
    using R = Result<std::optional<FilesStatResponse>>;
    m_console.info(QStringLiteral("obtaining server stat..."));
    auto stat = co_await m_ipfs->files.stat(vaultPath());
    if (stat) {
        co_return std::optional<FilesStatResponse>(stat.value());
    }
    // Absence is recognised either by this wording or by the record's own test; one match is
    // enough.
    if (stat.error().message.contains(QStringLiteral("file does not exist")) || stat.error().saysDoesNotExist()) {
        co_return std::optional<FilesStatResponse>();
    }
    co_return R::fail(QStringLiteral("Error: ") + stat.error().mapText() +
                      QStringLiteral("\nPlease try again. > _getServerHash()"));
}

QCoro::Task<bool> IPFSService::copyToHistory(QString hash) {
    const QPointer<IPFSService> self(this);
    // The name is the node's word: a path in it would put the copy anywhere in the node's files.
    if (!isContentHash(hash)) {
        co_return false;
    }
    m_console.info(QStringLiteral("copying vault to /History..."));
    // The node makes the copy itself, so no vault bytes pass through this device. The hash as name
    // ties each history file to its content.
    auto copied = co_await m_ipfs->files.cp(join(historyPath(), hash + QStringLiteral(".orvi")), vaultPath());
    if (!self) {
        co_return false;
    }
    if (copied) {
        m_console.info(QStringLiteral("successfully copied to /History"));
        co_return true;
    }
    // The same hash means the same content, so a taken name is the very copy that was wanted. No
    // dialog is shown, and false says only that no new copy was made.
    if (copied.error().saysAlreadyHasEntry()) {
        m_console.info(QStringLiteral("already have a copy to /History"));
        co_return false;
    }
    showDialog(QStringLiteral("Error IPFS Sync Preparation"),
               copied.error().mapText() + QStringLiteral(" > _copyToHistory()"));
    co_return false;
}

QCoro::Task<Result<UploadArchive>> IPFSService::archiveOrvi() {
    m_console.info(QStringLiteral("archiving vault..."));
    const Box* box = HiveManager::items();
    if (!box || !box->isOpen()) {
        co_return Result<UploadArchive>::fail(QStringLiteral("There is no open vault to publish."));
    }
    // The box's hash is computed along with the archive because sync later stores it as the mark
    // of what was published.
    auto archive = co_await UploadArchive::make(OrviPaths::temp() + QLatin1Char('/') + kArchiveName, {},
                                                UploadArchive::BoxHash::compute);
    if (!archive) {
        co_return archive.failure();
    }
    co_return *archive.value();
}

// Uploads under a temporary name, checks the size the node reports, runs beforeMove, removes the
// old file and moves the new one into place. An error before the removal leaves the file at path
// untouched.
QCoro::Task<IpfsResult<QString>> IPFSService::writeWhole(QString path, QString fileName, QString localFile,
                                                         BeforeMove beforeMove) {
    const QPointer<IPFSService> self(this);
    // For "/a/b.orvi" the last slash is at 2, so the part becomes "/a/.b.orvi.part", in the same
    // folder as its target.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A dot name: the explorer lists only folders and archives, so a half-written one never shows as a version.
    const QString part = path.left(slash + 1) + QLatin1Char('.') + path.mid(slash + 1) + QStringLiteral(".part");
    // A part left by an interrupted pass is replaced whole.
    auto written = co_await m_ipfs->files.write(part, fileName, localFile);
    if (!self || !written) {
        co_return written;
    }
    // Read from disk after the upload, so localFile must stay in place and unchanged until then;
    // sync deletes its archive only once this method has returned.
    const qint64 expected = QFileInfo(localFile).size();
    auto stat = co_await m_ipfs->files.stat(part);
    if (!self || !stat) {
        // With the service gone this is an empty success that means nothing. Callers must test
        // their own QPointer before they look at the result.
        co_return stat ? IpfsResult<QString>(QString()) : IpfsResult<QString>(stat.error());
    }
    if (stat.value().size != expected) {
        co_return IpfsErrorResponse{QStringLiteral("Error: the node holds %1 of the %2 bytes written to %3")
                                        .arg(stat.value().size)
                                        .arg(expected)
                                        .arg(part),
                                    0, IpfsErrorResponse::kUnknown};
    }
    if (beforeMove) {
        // Runs when the part is known to be complete and before anything is removed, so a hook
        // that fails stops the pass with the old file still there. A move does not alter content,
        // so the hash passed here is also the one the file has at path afterwards.
        if (auto ready = beforeMove(stat.value().hash.value_or(QString())); !ready) {
            co_return IpfsErrorResponse{ready.error(), 0, IpfsErrorResponse::kUnknown};
        }
    }
    // The node does not move onto a taken name. Between the removal and the move the node has no file at path
    // (its previous content is in the history folder by then), never a part of one.
    auto removed = co_await m_ipfs->files.rm(path);
    if (!self) {
        co_return removed;
    }
    // A file that was not there is fine, as in a first publication; any other failure of the
    // removal stops before the move.
    if (!removed && !removed.error().saysDoesNotExist()) {
        co_return removed;
    }
    co_return co_await m_ipfs->files.mv(part, path);
}

QCoro::Task<bool> IPFSService::syncLocalMetadata() {
    const QPointer<IPFSService> self(this);
    m_console.info(QStringLiteral("syncing local metadata..."));
    // Kept as the local metadata too: the very text the node holds.
    const QString text = obtainLocalMetadata().getUpdated().toJsonString();
    const QString local = OrviPaths::temp() + QLatin1Char('/') + VaultLayout::kMetadataFile;
    if (auto stored = writeText(local, text); !stored) {
        showDialog(QStringLiteral("Error Syncing To IPFS"), stored.error() + QStringLiteral(" > syncMetadata()"));
        co_return false;
    }
    // Uploaded from the temporary copy because writeWhole takes a file and compares its size with
    // what the node reports.
    auto written = co_await writeWhole(metadataPath(), VaultLayout::kMetadataFile, local);
    if (!self) {
        co_return false;
    }
    if (!written) {
        showDialog(QStringLiteral("Error Syncing To IPFS"),
                   written.error().mapText() + QStringLiteral(" > syncMetadata()"));
        co_return false;
    }
    // Stored only after the upload, so a failed one leaves the local metadata as it was. If the
    // store itself fails that is only logged, because the node already has the new metadata.
    if (m_persistence) {
        if (auto stored = m_persistence->vaultMetadata.set(text); !stored) {
            m_console.error(stored.error());
        }
    }
    m_console.warning(QStringLiteral("metadata sync success"));
    co_return true;
}

// Compares the hash of the node's vault file with the one noted just before the last move. An
// empty note means that no publication is pending and saves the request; a failed stat counts as
// no. Needs m_persistence, which sync has checked.
QCoro::Task<bool> IPFSService::holdsOwnPublication() {
    const QString publishing = m_persistence->ipfsPublishingVault.get();
    if (publishing.isEmpty()) {
        co_return false;
    }
    auto stat = co_await m_ipfs->files.stat(vaultPath());
    co_return stat&& stat.value().hash&&* stat.value().hash == publishing;
}

QCoro::Task<IPFSService::Outcome> IPFSService::sync() {
    const QPointer<IPFSService> self(this);
    // From here on m_persistence is not null, which holdsOwnPublication and rememberPublished rely
    // on.
    if (!m_persistence || !m_persistence->ipfsSync.get()) {
        m_console.error(QStringLiteral("IPFS Sync is disabled"));
        co_return Outcome::disabled;
    }
    if (m_syncing || m_restoring) {
        m_console.warning(QStringLiteral("a publication or a restore is already running"));
        co_return Outcome::busy;
    }
    if (address().isEmpty()) {
        m_console.error(QStringLiteral("there is no unlocked vault to publish"));
        co_return Outcome::failed;
    }
    // No co_await lies between the busy test and this line, so two calls on the service's thread
    // cannot both get past the test.
    setSyncing(true);
    // The service may be gone when the pass ends; then there is nobody to tell.
    const auto done = qScopeGuard([self] {
        if (self) {
            self->setSyncing(false);
        }
    });
    // The result of init is not needed: a node that cannot be reached shows up as server.failure
    // just below, and that raises the dialog.
    if (!m_initialized) {
        (void)co_await init();
        if (!self) {
            co_return Outcome::failed;
        }
    }
    m_console.info(QStringLiteral("syncing..."));
    HiveMetadata local = obtainLocalMetadata();
    const ServerMetadata server = co_await obtainServerMetadata();
    if (!self) {
        co_return Outcome::failed;
    }
    if (server.failure) {
        m_console.error(*server.failure);
        showDialog(QStringLiteral("IPFS Connection Failed"),
                   QStringLiteral("Failed to connect to: ") + baseUrl() +
                       QStringLiteral("\nPlease make sure your configuration is correct and your IPFS software is up "
                                      "and running. Exception: ") +
                       *server.failure + QStringLiteral(" > sync()"));
        co_return Outcome::failed;
    }
    if (server.metadata && server.metadata->updatedTime > local.updatedTime) {
        // Newer metadata is another device's publication, or this device's own whose last answer never came: then
        // the node's vault file is the very one this device moved into place.
        const bool own = co_await holdsOwnPublication();
        if (!self) {
            co_return Outcome::failed;
        }
        if (own) {
            m_console.info(QStringLiteral("the node holds this device's last publication"));
            // Takes over the node's text, which finishes the step that the interrupted pass did
            // not reach.
            if (auto stored = m_persistence->vaultMetadata.set(server.text); !stored) {
                m_console.error(stored.error());
            }
            // The box hash noted by that pass becomes the published one, and the pending notes are
            // cleared.
            rememberPublished(m_persistence->ipfsPublishingBox.get());
            // Makes the two times equal, so the checks below go on to compare the box hash, and
            // changes made since the interrupted pass are still published.
            local = *server.metadata;
        }
    }
    if (server.metadata) {
        const QDateTime serverTime = server.metadata->updatedTime;
        // Still newer after the check for an own publication, so the metadata is another device's.
        // With local at 10:00 and the node at 10:05 the pass ends here, before anything on the
        // node is replaced.
        if (serverTime > local.updatedTime) {
            m_console.info(QStringLiteral("local is not in sync with server"));
            showDialog(QStringLiteral("Local Not In Sync"),
                       QStringLiteral("Local vault is not in sync with server. Please sync the updated vault from "
                                      "server before you can sync your local changes."));
            co_return Outcome::notInSync;
        }
        if (serverTime == local.updatedTime) {
            // The metadata moves only when this device publishes, so a box changed since then is what says that
            // there is something to publish.
            const Box* box = HiveManager::items();
            // Hashed on a worker: a large vault takes longer than a frame.
            QFuture<std::optional<Result<QByteArray>>> hashing =
                QtConcurrent::run([path = box ? box->filePath() : QString()]() -> std::optional<Result<QByteArray>> {
                    // The path was copied into the lambda, so the worker never touches the Box. No
                    // box gives an empty path and thus a failed result, which the test below
                    // treats as nothing to publish.
                    return path.isEmpty() ? Result<QByteArray>::fail(QString()) : Sha256::fileHex(path);
                });
            std::optional<Result<QByteArray>> hashed = co_await hashing;
            if (!self) {
                co_return Outcome::failed;
            }
            const Result<QByteArray>& boxHash = *hashed;
            const QString published = m_persistence->ipfsPublishedBox.get();
            // Without a hash of the box, or without a recorded one to compare it with, no change
            // can be shown, and equal times alone count as in sync.
            if (!boxHash || published.isEmpty() || QString::fromLatin1(boxHash.value()) == published) {
                m_console.warning(QStringLiteral("local is already in sync with server"));
                co_return Outcome::alreadyInSync;
            }
            m_console.info(QStringLiteral("local has changes since its last publication"));
        }
    }
    // Reached when the node has no metadata, when its metadata is older than the local one, or
    // when the times are equal and the box has changed.
    auto stat = co_await obtainServerStat();
    if (!self) {
        co_return Outcome::failed;
    }
    if (!stat) {
        m_console.error(stat.error());
        showDialog(QStringLiteral("Error Syncing To IPFS"), stat.error());
        co_return Outcome::failed;
    }
    if (stat.value() && stat.value()->hash && !isContentHash(*stat.value()->hash)) {
        // Named after the hash, the history copy could land anywhere in the node's files ("../../x"): nothing goes
        // up over a vault that cannot be set aside.
        const QString text =
            QStringLiteral("The node answered \"%1\" as the content hash of %2, which is no content hash; nothing was "
                           "published.")
                .arg(SafeNames::isPlainText(*stat.value()->hash) ? stat.value()->hash->left(kMaxContentHashLength)
                                                                 : QStringLiteral("(control characters)"),
                     vaultPath());
        m_console.error(text);
        showDialog(QStringLiteral("Error Syncing To IPFS"), text);
        co_return Outcome::failed;
    }
    if (stat.value() && stat.value()->hash && !stat.value()->hash->isEmpty()) {
        (void)co_await copyToHistory(*stat.value()->hash);
        if (!self) {
            co_return Outcome::failed;
        }
    }
    // Made only after the comparisons, so a pass that ends as in sync or not in sync builds no
    // archive.
    auto archive = co_await archiveOrvi();
    if (!self) {
        co_return Outcome::failed;
    }
    if (!archive) {
        showDialog(QStringLiteral("Error IPFS Sync Preparation"),
                   archive.error() + QStringLiteral(" > _archiveOrvi()"));
        co_return Outcome::failed;
    }
    const QString vaultName = VaultLayout::vaultFileName(address());
    // Remembered before the move: should the node apply it (and the metadata's) and the answer be lost, or this
    // process end meanwhile, the next pass finds this vault file in place and knows the publication for its own.
    BeforeMove remember = [persistence = m_persistence, box = archive.value().boxHash](const QString& cid) {
        // The box hash goes first: holdsOwnPublication looks at the vault hash alone, so that one
        // must not be stored before the box hash it stands for. A failure of either store makes
        // writeWhole stop before it removes the old file.
        if (auto stored = persistence->ipfsPublishingBox.set(box); !stored) {
            return stored;
        }
        return persistence->ipfsPublishingVault.set(cid);
    };
    // The temporary archive is deleted right afterwards whether the upload worked or not, and
    // before self is tested, because deleting it needs nothing of the service.
    auto written = co_await writeWhole(vaultPath(), vaultName, archive.value().path, std::move(remember));
    (void)FileSystem::deleteFile(archive.value().path);
    if (!self) {
        co_return Outcome::failed;
    }
    if (!written) {
        showDialog(QStringLiteral("Error Syncing To IPFS"), written.error().mapText() + QStringLiteral(" > sync()"));
        co_return Outcome::failed;
    }
    // Goes up after the vault file, so new metadata never announces a vault that is not there yet.
    // On failure rememberPublished is not reached, and the pending notes stay for the next pass to
    // check against.
    if (!co_await syncLocalMetadata()) {
        co_return Outcome::failed;
    }
    if (!self) {
        co_return Outcome::failed;
    }
    // This is the hash that came with the archive, not one of the box as it is now. An edit saved
    // during the upload therefore differs from it, and the next sync publishes it.
    rememberPublished(archive.value().boxHash);
    m_console.warning(QStringLiteral("synchronization success"));
    co_return Outcome::published;
}

// Takes the service as a QPointer argument because ArchiveRestore calls it later, when the service
// may be gone; the restore then fails with a message instead of touching a dead object.
QCoro::Task<Result<void>> IPFSService::download(QPointer<IPFSService> self, QString path, QString archivePath) {
    if (!self) {
        co_return Result<void>::fail(QStringLiteral("The restore was stopped."));
    }
    auto downloaded = co_await self->m_ipfs->files.readToFile(path, archivePath, OrviManager::kMaxExtractBytes);
    if (!self) {
        co_return Result<void>::fail(QStringLiteral("The restore was stopped."));
    }
    if (!downloaded) {
        co_return Result<void>::fail(QStringLiteral("Error Downloading: ") + downloaded.error().mapText());
    }
    co_return Result<void>::success();
}

void IPFSService::rememberPublished(const QString& boxHash) {
    // Set before the pending notes are cleared, so a process that ends in between still has them.
    // Failures are only logged, since the publication itself is already done.
    if (auto stored = m_persistence->ipfsPublishedBox.set(boxHash); !stored) {
        m_console.error(stored.error());
    }
    for (auto* setting : {&m_persistence->ipfsPublishingBox, &m_persistence->ipfsPublishingVault}) {
        // An empty vault note makes holdsOwnPublication answer no without asking the node.
        if (auto cleared = setting->set(QString()); !cleared) {
            m_console.error(cleared.error());
        }
    }
}

// Without this step the node's metadata could stay newer than the local one after a restore, and
// the next sync would end as notInSync although the vault had just been fetched. If the node's
// metadata cannot be read, the local one stays.
QCoro::Task<void> IPFSService::adoptServerMetadata() {
    const ServerMetadata server = co_await obtainServerMetadata();
    if (server.metadata && m_persistence) {
        if (auto stored = m_persistence->vaultMetadata.set(server.metadata->toJsonString()); !stored) {
            m_console.error(stored.error());
        }
    }
}

QCoro::Task<Result<RestoreSummary>> IPFSService::restore(QString path, ArchiveRestore::TrashGuard trashGuard) {
    using R = Result<RestoreSummary>;
    const QPointer<IPFSService> self(this);
    // The slash at the end matters: for the root "/a/b" it keeps "/a/bc/x.orvi" from passing as a
    // file of that folder.
    const QString root = rootPath() + QLatin1Char('/');
    const QStringList segments = path.split(QLatin1Char('/'));
    if (address().isEmpty() || !path.startsWith(root)) {
        co_return R::fail(
            QStringLiteral("%1 is not in this vault's folder %2; only the vault's own archives can be restored.")
                .arg(path, rootPath()));
    }
    // The prefix test alone would accept "/a/b/../c/x.orvi", which leads out of the folder. Whole
    // segments are compared, so a name such as "x..y.orvi" is still allowed.
    if (segments.contains(QStringLiteral(".")) || segments.contains(QStringLiteral("..")) ||
        !SafeNames::isPlainText(path) || !path.endsWith(QStringLiteral(".orvi"))) {
        co_return R::fail(QStringLiteral("%1 is not a vault archive (.orvi) of this vault.").arg(path));
    }
    if (m_syncing || m_restoring) {
        co_return R::fail(QStringLiteral("A publication or another restore is running; try again once it has ended."));
    }
    m_console.info(QStringLiteral("restore: ") + path + QStringLiteral("..."));
    // As in sync, nothing suspends between the busy test and this line. The guard below clears the
    // flag on each way out, as long as the service still exists.
    setRestoring(true);
    const auto done = qScopeGuard([self] {
        if (self) {
            self->setRestoring(false);
        }
    });
    // Not a coroutine itself: it only hands on to one that holds what it needs, so no capture outlives a suspension.
    // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
    ArchiveRestore::Download fetch = [self, path](QString archivePath) { return download(self, path, archivePath); };
    ArchiveRestore::Progress noProgress;
    auto summary =
        co_await ArchiveRestore::restore(std::move(fetch), std::move(trashGuard), m_persistence.get(), noProgress);
    if (!self) {
        co_return summary;
    }
    if (!summary) {
        m_console.error(QStringLiteral("restore failed: ") + summary.error());
        co_return summary;
    }
    // Only the current vault file belongs to the node's metadata. An archive from history or
    // backups leaves the local metadata as it is.
    if (path == vaultPath()) {
        co_await adoptServerMetadata();
        if (!self) {
            co_return summary;
        }
    }
    m_console.info(QStringLiteral("restored: %1, trashed: %2, kept: %3")
                       .arg(summary.value().restored)
                       .arg(summary.value().trashed)
                       .arg(summary.value().keptCopy));
    // Sent while m_restoring is still set, since the guard runs only as the coroutine ends: a
    // handler that calls sync directly gets busy.
    emit vaultReloadRequested();
    co_return summary;
}
