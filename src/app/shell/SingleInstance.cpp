#include "SingleInstance.h"

#include "LocalSocketClaim.h"
#include "common/FileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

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
    LocalSocketClaim claimed =
        LocalSocketClaim::claim(path, kConnectMs + kWriteMs, kConnectMs, [this](QLocalSocket& running) {
            running.write(kRaiseRequest);
            // Even an unsent request means a live listener: it is never replaced.
            if (!running.waitForBytesWritten(kWriteMs)) {
                m_console.warning(QStringLiteral("the running instance did not take the raise request"));
            }
            running.disconnectFromServer();
            if (running.state() != QLocalSocket::UnconnectedState) {
                running.waitForDisconnected(kWriteMs);
            }
        });
    switch (claimed.outcome) {
    case LocalSocketClaim::Outcome::held:
        return Claim::another;
    case LocalSocketClaim::Outcome::failed:
        m_console.error(claimed.message);
        return Claim::failed;
    case LocalSocketClaim::Outcome::listening:
        break;
    }
    m_server = std::move(claimed.server);
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return Claim::first;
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
