/*
 * Claims a local socket path for one process: under a lock file beside the path it probes what is
 * there, removes a leftover and starts listening. The lock covers only this sequence and is
 * released when claim returns; from then on the listening socket itself marks the path as taken.
 * If the lock or the listen fails, only the message is set and the outcome keeps its default.
 */
#include "LocalSocketClaim.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

LocalSocketClaim LocalSocketClaim::claim(const QString& path, int lockWaitMs, int connectMs,
                                         const std::function<void(QLocalSocket&)>& onLive) {
    LocalSocketClaim result;
    // A lock left by a killed process is taken over once its process is gone.
    QLockFile guard(path + QStringLiteral(".lock"));
    if (!guard.tryLock(lockWaitMs)) {
        result.message = QStringLiteral("the lock of the socket is held: ") + path;
        return result;
    }
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(connectMs)) {
            if (onLive) {
                onLive(probe);
            }
            probe.abort();
            result.outcome = Outcome::held;
            result.message = QStringLiteral("another process listens on ") + path;
            return result;
        }
        // Nothing accepted the connection within connectMs, so the entry is treated as a leftover.
        // It has to go first, since on Unix listen fails while the path exists.
        QLocalServer::removeServer(path);
    }
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        result.message = QStringLiteral("cannot listen on ") + path + QStringLiteral(": ") + server->errorString();
        return result;
    }
    result.outcome = Outcome::listening;
    result.server = std::move(server);
    return result;
}
