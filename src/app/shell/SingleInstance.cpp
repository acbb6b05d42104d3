#include "SingleInstance.h"

#include "common/FileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>

namespace {
// A running instance answers on its own event loop; one that is busy for longer than this is taken for gone.
constexpr int kConnectMs = 2000;
constexpr int kWriteMs = 2000;
// A request is one short line; anything longer is not ours and is dropped unread.
constexpr qint64 kMaxRequest = 64;

QString runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime;
    }
    // Without a runtime folder, one of ours that no other user can enter (makePrivateDir makes it 0700).
    const QString own = QDir::tempPath() + QStringLiteral("/orvi-%1").arg(::getuid());
    if (!FileSystem::makePrivateDir(own)) {
        return {};
    }
    // Another user may have made the folder first, to answer in our place: only our own private folder will do.
    const QFileInfo made(own);
    const bool ours = made.ownerId() == ::getuid() && !made.isSymLink() &&
                      (made.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::WriteOther | QFile::ExeOther)) == 0;
    return ours ? own : QString();
}
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath(const QString& dataDir) {
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) {
        return {};
    }
    const QString canonical = QDir::cleanPath(QDir(dataDir).absolutePath());
    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/orvi-%1-%2.socket").arg(::getuid()).arg(QString::fromLatin1(digest));
}

SingleInstance::Claim SingleInstance::claim(const QString& dataDir) {
    const QString path = socketPath(dataDir);
    if (path.isEmpty()) {
        m_console.error(QStringLiteral("no private folder for the instance socket"));
        return Claim::failed;
    }
    // Two starts at the same moment would both find no one listening, and the second would then remove the socket
    // the first just made: the look and the listen happen under a lock file. A lock left by a killed process is
    // taken over once its process is gone.
    QLockFile guard(path + QStringLiteral(".lock"));
    if (!guard.tryLock(kConnectMs + kWriteMs)) {
        m_console.error(QStringLiteral("the instance lock is held: ") + path);
        return Claim::failed;
    }
    if (askRunning(path)) {
        return Claim::another;
    }
    // No one answered: a socket file still there was left by a process that is gone (a connect to a live one
    // succeeds), so it may go.
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        m_console.error(QStringLiteral("cannot listen on ") + path + QStringLiteral(": ") + m_server->errorString());
        m_server.reset();
        return Claim::failed;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return Claim::first;
}

bool SingleInstance::askRunning(const QString& path) const {
    if (!QFileInfo::exists(path)) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs)) {
        m_console.warning(QStringLiteral("no instance answers on ") + path + QStringLiteral(": ") +
                          socket.errorString());
        return false;
    }
    socket.write(kRaiseRequest);
    const bool sent = socket.waitForBytesWritten(kWriteMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kWriteMs);
    }
    // Even an unsent request means a live listener: it is never replaced.
    if (!sent) {
        m_console.warning(QStringLiteral("the running instance did not take the raise request"));
    }
    return true;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray request = socket->read(kMaxRequest);
            if (request.startsWith(kRaiseRequest.trimmed())) {
                m_console.info(QStringLiteral("raise requested"));
                emit raiseRequested();
            }
            socket->disconnectFromServer();
        });
    }
}
