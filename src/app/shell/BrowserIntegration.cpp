#include "BrowserIntegration.h"

#include "BrowserConnection.h"
#include "BrowserHostManifests.h"
#include "BrowserPairingStore.h"
#include "LocalSocketClaim.h"
#include "Router.h"
#include "common/FileSystem.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "keys/Wallet.h"
#include "keys/WalletService.h"
#include "settings/PersistenceService.h"
#include "webfill/BrowserMessage.h"
#include "webfill/BrowserSocketPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <botan/system_rng.h>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A live listener answers a connect at once; one that does not within this time is taken for gone.
constexpr int kConnectMs = 1000;
// lastUsed is written at most this often per browser: a page load may open a session, and each is no disk write.
constexpr qint64 kUsedResolutionSecs = 60;
const QString kUnlockRoute = QStringLiteral("/unlock");

// Whether the folder is ours alone: owned by this user, no link, nothing for group or others.
bool isPrivateFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid() &&
           (info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                  QFile::WriteOther | QFile::ExeOther)) == 0;
}

// The peer's uid from the kernel (SO_PEERCRED), which no peer can choose; none when it cannot be read.
std::optional<uid_t> peerUid(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials)) {
        return std::nullopt;
    }
    return credentials.uid;
}

QString pairIdText(const QByteArray& pairId) {
    return QString::fromLatin1(pairId.toBase64());
}
} // namespace

struct BrowserIntegration::Private : BrowserConnection::Owner {
    explicit Private(BrowserIntegration& owner) : q(owner), pairings(BrowserIntegration::storePath()) {
        pairingTimer.setSingleShot(true);
    }

    BrowserPairingStore& store() override { return pairings; }

    bool beginPairing(BrowserConnection& connection) override {
        if (pending || !pairings.writable() ||
            pairings.browsers().size() >= size_t(BrowserPairingStore::kMaxBrowsers)) {
            return false;
        }
        pending = &connection;
        pairingTimer.start(pairingTimeout);
        emit q.pairingChanged();
        emit q.pairingRequested();
        return true;
    }

    Result<QByteArray> keepPairing(const QString& browser, const Botan::secure_vector<uint8_t>& key) override {
        const std::shared_ptr<const Wallet> wallet = Globals::wallet;
        if (!wallet) {
            return Result<QByteArray>::fail(QStringLiteral("the vault was locked meanwhile"));
        }
        QByteArray pairId(qsizetype(BrowserPairingStore::kPairIdSize), '\0');
        Botan::system_rng().randomize(reinterpret_cast<uint8_t*>(pairId.data()), size_t(pairId.size()));
        if (auto kept = pairings.add(pairId, browser, key, wallet->privateKey(), QDateTime::currentDateTimeUtc());
            !kept) {
            return kept.failure();
        }
        emit q.pairedBrowsersChanged();
        return pairId;
    }

    void used(const QByteArray& pairId) override {
        const BrowserPairingStore::Browser* browser = pairings.find(pairId);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (!browser || (browser->lastUsed.isValid() && browser->lastUsed.secsTo(now) < kUsedResolutionSecs)) {
            return;
        }
        if (auto touched = pairings.touch(pairId, now); !touched) {
            q.m_console.warning(QStringLiteral("the last use of a browser was not stored: ") + touched.error());
            return;
        }
        emit q.pairedBrowsersChanged();
    }

    void showUnlock() override {
        emit q.raiseRequested();
        const WalletService* wallets = ServiceRegistry::global().find<WalletService>();
        if (!Globals::wallet && wallets && wallets->fileExists() && Router::instance().currentRoute() != kUnlockRoute) {
            Router::instance().offAllNamed(kUnlockRoute);
        }
    }

    void closing(BrowserConnection& connection) override {
        connections.removeAll(&connection);
        if (pending == &connection) {
            pending = nullptr;
            pairingTimer.stop();
            emit q.pairingChanged();
        }
    }

    BrowserIntegration& q;
    BrowserPairingStore pairings;
    std::unique_ptr<QLocalServer> server;
    QList<QPointer<BrowserConnection>> connections;
    QPointer<BrowserConnection> pending;
    QTimer pairingTimer;
    std::chrono::milliseconds pairingTimeout = kPairingTimeout;
};

BrowserIntegration::BrowserIntegration(QObject* parent) : QObject(parent), d(std::make_unique<Private>(*this)) {
    connect(&d->pairingTimer, &QTimer::timeout, this, [this] {
        m_console.warning(QStringLiteral("a pairing was not answered in time"));
        refusePairing();
    });
}

BrowserIntegration::~BrowserIntegration() {
    stopListening();
}

BrowserIntegration* BrowserIntegration::to() {
    return ServiceRegistry::global().find<BrowserIntegration>();
}

BrowserIntegration* BrowserIntegration::create(QQmlEngine*, QJSEngine*) {
    BrowserIntegration* service = to();
    if (!service) {
        // Only reached when QML runs without start-up (a component test): register one so every reader agrees.
        ServiceRegistry::global().put<BrowserIntegration>(std::make_shared<BrowserIntegration>(nullptr));
        service = to();
    }
    QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);
    return service;
}

void BrowserIntegration::onInit() {
    d->pairings.load();
    if (auto* settings = ServiceRegistry::global().find<PersistenceService>()) {
        connect(settings, &PersistenceService::changed, this, [this, settings](const QString& key) {
            if (key == settings->browserIntegration.key()) {
                apply(true);
                emit enabledChanged();
            }
        });
    }
    apply(false);
}

bool BrowserIntegration::enabled() const {
    const auto* store = ServiceRegistry::global().find<PersistenceService>();
    return store && store->browserIntegration.get();
}

void BrowserIntegration::setEnabled(bool on) {
    auto* store = ServiceRegistry::global().find<PersistenceService>();
    if (!store || store->browserIntegration.get() == on) {
        return;
    }
    // The change notice of the settings puts it in force (apply).
    if (auto stored = store->browserIntegration.set(on); !stored) {
        m_console.error(stored.error());
        emit enabledChanged();
    }
}

void BrowserIntegration::apply(bool turned) {
    if (enabled()) {
        startListening();
        // Written at every start too, so they follow the program should it have moved.
        if (auto written = BrowserHostManifests::install(hostPath()); !written) {
            m_console.error(QStringLiteral("host manifests: ") + written.error());
        }
        return;
    }
    stopListening();
    // Only when the user turns it off: a start with the setting off (another data folder, a test's) leaves the
    // manifests to whoever turned it on.
    if (!turned) {
        return;
    }
    if (auto removed = BrowserHostManifests::remove(hostPath()); !removed) {
        m_console.error(QStringLiteral("host manifests: ") + removed.error());
    }
}

void BrowserIntegration::startListening() {
    if (listening()) {
        return;
    }
    const QString path = socketPath();
    if (path.isEmpty()) {
        m_console.error(QStringLiteral("no folder for the browser socket: neither XDG_RUNTIME_DIR nor HOME is set"));
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (auto made = FileSystem::makePrivateDir(folder); !made || !isPrivateFolder(folder)) {
        m_console.error(QStringLiteral("no private folder for the browser socket: ") + folder);
        return;
    }
    // Another process may serve the browsers (an Orvi of another data folder): its socket is never taken.
    LocalSocketClaim claimed = LocalSocketClaim::claim(path, 2 * kConnectMs, kConnectMs);
    if (claimed.outcome != LocalSocketClaim::Outcome::listening) {
        m_console.error(claimed.message);
        return;
    }
    std::unique_ptr<QLocalServer> server = std::move(claimed.server);
    // Qt gives a socket of the user's access 0700; nothing is to be executed there. The folder (0700) kept anyone else
    // out in the meantime.
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0) {
        m_console.warning(QStringLiteral("cannot set the browser socket's mode: ") + FileSystem::errnoText(errno));
    }
    connect(server.get(), &QLocalServer::newConnection, this, &BrowserIntegration::onNewConnection);
    d->server = std::move(server);
    m_console.info(QStringLiteral("listening for the browser extension"));
}

void BrowserIntegration::stopListening() {
    const auto open = d->connections;
    for (const QPointer<BrowserConnection>& connection : open) {
        if (connection) {
            connection->close(QStringLiteral("browser integration turned off"));
        }
    }
    d->connections.clear();
    if (d->server) {
        // Removes the socket file it made.
        d->server->close();
        d->server.reset();
    }
}

void BrowserIntegration::onNewConnection() {
    while (QLocalSocket* socket = d->server->nextPendingConnection()) {
        const auto uid = peerUid(*socket);
        if (!uid || *uid != ::getuid()) {
            m_console.warning(QStringLiteral("a connection of another user refused"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (d->connections.size() >= kMaxConnections) {
            m_console.warning(QStringLiteral("a connection refused: %1 are open").arg(kMaxConnections));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        d->connections.append(new BrowserConnection(socket, *d, this));
    }
}

QVariantList BrowserIntegration::pairedBrowsers() const {
    QVariantList list;
    for (const BrowserPairingStore::Browser& browser : d->pairings.browsers()) {
        list.append(QVariantMap{{QStringLiteral("pairId"), pairIdText(browser.pairId)},
                                {QStringLiteral("name"), browser.name},
                                {QStringLiteral("pairedAt"), browser.pairedAt},
                                {QStringLiteral("lastUsed"), browser.lastUsed}});
    }
    return list;
}

bool BrowserIntegration::pairingPending() const {
    return !d->pending.isNull();
}

QString BrowserIntegration::pairingBrowser() const {
    return d->pending ? d->pending->browser() : QString();
}

QString BrowserIntegration::pairingCode() const {
    return d->pending ? d->pending->pairingCode() : QString();
}

void BrowserIntegration::approvePairing() {
    if (QPointer<BrowserConnection> connection = d->pending) {
        d->pending = nullptr;
        d->pairingTimer.stop();
        connection->approve();
        emit pairingChanged();
    }
}

void BrowserIntegration::refusePairing() {
    if (QPointer<BrowserConnection> connection = d->pending) {
        d->pending = nullptr;
        d->pairingTimer.stop();
        connection->refuse();
        emit pairingChanged();
    }
}

void BrowserIntegration::revoke(const QString& pairId) {
    const QByteArray id = QByteArray::fromBase64(pairId.toLatin1());
    if (!d->pairings.find(id)) {
        return;
    }
    // Its sessions end whatever the disk says: the user has stopped trusting that browser now.
    const auto open = d->connections;
    for (const QPointer<BrowserConnection>& connection : open) {
        if (connection && connection->pairId() == id) {
            connection->close(QStringLiteral("the browser was revoked"));
        }
    }
    if (auto removed = d->pairings.remove(id); !removed) {
        // Still listed, so the user sees it was not forgotten and can try again.
        m_console.error(QStringLiteral("a browser could not be revoked: ") + removed.error());
        return;
    }
    emit pairedBrowsersChanged();
}

QString BrowserIntegration::extensionFolder() const {
    // Installed: <prefix>/bin/orvi beside <prefix>/share/orvi/browser-extension. Otherwise a build tree's own.
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../") +
                                              QStringLiteral(ORVI_BROWSER_EXTENSION_INSTALL_DIR));
    if (QFileInfo(installed).isDir()) {
        return installed;
    }
    return QStringLiteral(ORVI_BROWSER_EXTENSION_BUILD_DIR);
}

QString BrowserIntegration::hostPath() const {
    // Installed, the host sits beside the program; a build tree keeps it in a folder of its own.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/orvi-browser-host");
    if (QFileInfo(beside).isExecutable()) {
        return beside;
    }
    const QString built = QStringLiteral(ORVI_BROWSER_HOST_BUILD_PATH);
    return QFileInfo(built).isExecutable() ? built : beside;
}

QString BrowserIntegration::socketPath() {
    // The host looks where the app listens: one rule, the engine's.
    return QString::fromStdString(BrowserSocketPath::path());
}

QString BrowserIntegration::storePath() {
    return OrviPaths::main() + QLatin1Char('/') + QLatin1String(BrowserPairingStore::kFileName);
}

bool BrowserIntegration::listening() const {
    return d->server && d->server->isListening();
}

void BrowserIntegration::setPairingTimeout(std::chrono::milliseconds timeout) {
    d->pairingTimeout = timeout;
}

int BrowserIntegration::connectionCount() const {
    return int(d->connections.size());
}
