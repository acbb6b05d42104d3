#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// Takes a per-user local socket path to listen on, the one way both of the app's sockets are taken. The look and the
// listen happen under a lock file beside the path: two starts at once would each find no listener, and the second
// would remove the socket the first just made. A socket file is replaced only when a connect to it fails (a process
// that is gone left it); a live listener is never replaced. The socket is made with the user's access only.
struct LocalSocketClaim {
    enum class Outcome { listening, held, failed };

    Outcome outcome = Outcome::failed;
    // While listening.
    std::unique_ptr<QLocalServer> server;
    // Why it failed, or who holds it, for the log.
    QString message;

    // lockWaitMs: how long another start's lock is waited for; connectMs: how long a listener has to answer. onLive is
    // given the connected socket of a live listener found at the path (to send it a request), under the lock.
    static LocalSocketClaim claim(const QString& path, int lockWaitMs, int connectMs,
                                  const std::function<void(QLocalSocket&)>& onLive = {});
};
