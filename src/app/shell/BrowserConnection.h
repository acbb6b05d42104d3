#pragma once

#include "common/Console.h"
#include "common/Result.h"
#include "webfill/BrowserMessage.h"
#include "webfill/BrowserPairing.h"
#include "webfill/BrowserSession.h"
#include "webfill/FrameChannel.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class BrowserPairingStore;
class QLocalSocket;

// One connection of the native messaging host: its own first frame, then a pairing or a session, each frame bounded
// and read strictly. The first fault (a frame over the bound, malformed JSON, a plain frame in a session, a wrong seq
// or tag) closes this connection and no other; the log names the fault, never the content.
class BrowserConnection : public QObject {
    Q_OBJECT

public:
    // Before the host's frame and the first of the extension's: a peer that sends neither in time is dropped.
    static constexpr int kHandshakeMs = 30'000;

    // What a connection needs of the service that holds it.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual BrowserPairingStore& store() = 0;
        // A browser asks to be paired: false when it cannot be now (another pairing is waiting, the store is full).
        virtual bool beginPairing(BrowserConnection& connection) = 0;
        // The approved pairing kept: its new pair id, or why not.
        virtual Result<QByteArray> keepPairing(const QString& browser, const Botan::secure_vector<uint8_t>& key) = 0;
        // A paired browser opened a session.
        virtual void used(const QByteArray& pairId) = 0;
        // The extension asked for the unlock screen.
        virtual void showUnlock() = 0;
        // The connection is closing (its pairing, if any, is over).
        virtual void closing(BrowserConnection& connection) = 0;
    };

    // Takes the socket (already checked to be this user's).
    BrowserConnection(QLocalSocket* socket, Owner& owner, QObject* parent = nullptr);
    ~BrowserConnection() override;

    // The browser named by the host's frame, as shown to the person.
    const QString& browser() const { return m_browser; }
    // The six digits of a pairing waiting for the person, shown as "123 456"; empty otherwise.
    QString pairingCode() const;
    // The pair id of the browser whose session (or locked session) this is; empty before.
    const QByteArray& pairId() const { return m_pairId; }

    // The person's answer to this connection's pairing.
    void approve();
    void refuse();

    // Closes the connection (revoked, turned off).
    void close(const QString& why);

private:
    enum class State { host, first, pairing, locked, session, closed };

    void onReadyRead();
    void handle(const QByteArray& body);
    void onHost(const BrowserMessage::Incoming& message);
    void onFirst(const BrowserMessage::Incoming& message);
    void onPair(const BrowserMessage::Pair& pair);
    void onOpen(const BrowserMessage::Open& open);
    void onLocked(const BrowserMessage::Incoming& message);
    void onSealed(const BrowserMessage::Incoming& message);
    void answerSealed(Botan::secure_vector<uint8_t> plaintext, std::optional<qint64> id);
    void send(const QByteArray& body);
    void refuseWith(const QString& reason, const QString& why);

    Console m_console{QStringLiteral("BrowserConnection")};
    QLocalSocket* m_socket;
    Owner& m_owner;
    FrameChannel m_channel;
    QTimer m_handshake;
    State m_state = State::host;
    QString m_browser;
    QByteArray m_pairId;
    std::optional<BrowserPairing> m_pairing;
    std::optional<BrowserSession> m_session;
};
