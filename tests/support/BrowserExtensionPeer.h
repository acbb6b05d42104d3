#pragma once

#include "shell/BrowserIntegration.h"
#include "webfill/BrowserKeyPair.h"
#include "webfill/BrowserMessage.h"
#include "webfill/BrowserPairing.h"
#include "webfill/BrowserSession.h"
#include "webfill/FrameChannel.h"

#include <QLocalSocket>
#include <QProcess>
#include <QtTest>
#include <botan/system_rng.h>
#include <nlohmann/json.hpp>

#include <optional>

// The extension and its host as the app meets them on the browser socket, for tests: connections that speak the
// protocol through the engine's own pairing, session and frame code, straight to the socket or through the real
// orvi-browser-host, and the approval a person gives in the pairing dialog.
namespace ExtensionPeer {

using Json = nlohmann::json;

inline std::span<const uint8_t> bytes(const QByteArray& data) {
    return {reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())};
}

inline std::string base64(std::span<const uint8_t> data) {
    return BrowserMessage::toBase64(data).toStdString();
}

inline QByteArray dump(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

// One connection as the host makes it: its own frame first, then the extension's frames. What the app sends is
// gathered as it arrives on the event loop the app's end runs on, so a frame followed at once by the close is kept.
struct Client {
    QLocalSocket socket;
    QByteArray received;

    Client() {
        QObject::connect(&socket, &QLocalSocket::readyRead, &socket, [this] { received += socket.readAll(); });
    }

    bool connect(bool sendHost = true) {
        socket.connectToServer(BrowserIntegration::socketPath());
        if (!socket.waitForConnected(5000)) {
            return false;
        }
        if (sendHost) {
            send(Json{{"type", "host"},
                      {"v", 1},
                      {"origin", "chrome-extension://cgicfcefjbdfdogcncllemdjgffaofkn/"},
                      {"browser", "chromium"}});
        }
        return true;
    }
    void sendRaw(const QByteArray& raw) {
        socket.write(raw);
        socket.flush();
    }
    void send(const Json& json) { sendRaw(FrameChannel::encode(dump(json)).value()); }

    std::optional<QByteArray> takeFrame() {
        if (received.size() < qsizetype(FrameCodec::headerSize)) {
            return std::nullopt;
        }
        const uint32_t length = FrameCodec::readLength(reinterpret_cast<const unsigned char*>(received.constData()),
                                                       FrameCodec::ByteOrder::little);
        if (received.size() < qsizetype(FrameCodec::headerSize + length)) {
            return std::nullopt;
        }
        QByteArray body = received.mid(qsizetype(FrameCodec::headerSize), qsizetype(length));
        received.remove(0, qsizetype(FrameCodec::headerSize + length));
        return body;
    }

    // The next frame from the app; none when the connection closed first or nothing came in a few seconds.
    std::optional<Json> next() {
        for (int i = 0; i < 500; ++i) {
            if (auto body = takeFrame()) {
                return Json::parse(body->toStdString());
            }
            if (socket.state() == QLocalSocket::UnconnectedState) {
                return std::nullopt;
            }
            QTest::qWait(10);
        }
        return std::nullopt;
    }
    bool closedByApp() {
        for (int i = 0; i < 500 && socket.state() != QLocalSocket::UnconnectedState; ++i) {
            QTest::qWait(10);
        }
        return socket.state() == QLocalSocket::UnconnectedState;
    }
};

// The real orvi-browser-host as the browser starts it: the extension's frames on its stdin, in the browser's native
// byte order (little-endian here, as the socket's), the app's answers on its stdout.
struct HostProcess {
    QProcess process;
    QByteArray received;

    explicit HostProcess(const QString& program) {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this] { received += process.readAllStandardOutput(); });
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {QStringLiteral("chrome-extension://cgicfcefjbdfdogcncllemdjgffaofkn/")});
    }
    ~HostProcess() {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    void sendRaw(const QByteArray& raw) { process.write(raw); }
    void send(const Json& json) { sendRaw(FrameChannel::encode(dump(json)).value()); }
    std::optional<Json> next() {
        for (int i = 0; i < 500; ++i) {
            if (received.size() >= 4) {
                const uint32_t length = FrameCodec::readLength(
                    reinterpret_cast<const unsigned char*>(received.constData()), FrameCodec::ByteOrder::little);
                if (received.size() >= qsizetype(4 + length)) {
                    const QByteArray body = received.mid(4, qsizetype(length));
                    received.remove(0, qsizetype(4 + length));
                    return Json::parse(body.toStdString());
                }
            }
            if (process.state() == QProcess::NotRunning) {
                return std::nullopt;
            }
            QTest::qWait(10);
        }
        return std::nullopt;
    }
};

// The extension's side of a pairing and of a session.
struct Pairing {
    QByteArray pairId;
    Botan::secure_vector<uint8_t> key;
};

struct Session {
    std::optional<BrowserSession> keys;

    template <typename Peer> bool open(Peer& client, const Pairing& pairing) {
        BrowserMessage::Nonce nonce{};
        Botan::system_rng().randomize(nonce.data(), nonce.size());
        client.send(
            Json{{"type", "open"}, {"v", 1}, {"pairId", base64(bytes(pairing.pairId))}, {"nonce", base64(nonce)}});
        const std::optional<Json> opened = client.next();
        if (!opened || opened->value("type", "") != "opened") {
            return false;
        }
        const auto appNonce = BrowserMessage::fromBase64(opened->at("nonce").get<std::string>());
        if (!appNonce) {
            return false;
        }
        auto derived = BrowserSession::derive(pairing.key, nonce, bytes(*appNonce), BrowserSide::extension);
        if (!derived) {
            return false;
        }
        keys.emplace(std::move(derived.value()));
        return true;
    }

    QByteArray sealedFrame(const Json& request) {
        const std::string plain = request.dump();
        auto sealed =
            keys->seal(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()));
        return dump(Json{{"type", "sealed"}, {"seq", sealed.value().seq}, {"box", base64(bytes(sealed.value().box))}});
    }

    // The app's answer to one request; none when it closed the connection instead.
    template <typename Peer> std::optional<Json> ask(Peer& client, const Json& request) {
        client.sendRaw(FrameChannel::encode(sealedFrame(request)).value());
        const std::optional<Json> answer = client.next();
        if (!answer || answer->value("type", "") != "sealed") {
            return std::nullopt;
        }
        const auto box = BrowserMessage::fromBase64(answer->at("box").get<std::string>());
        auto plain = keys->open(answer->at("seq").get<uint64_t>(), bytes(*box));
        if (!plain) {
            return std::nullopt;
        }
        return Json::parse(plain.value().begin(), plain.value().end());
    }
};

// Pairs a browser through the service, approving (or not) as the person would.
template <typename Peer> std::optional<Pairing> pair(Peer& client, bool approve = true) {
    auto own = BrowserKeyPair::generate();
    client.send(Json{{"type", "pair"}, {"v", 1}, {"publicKey", base64(own.value().publicKey())}});
    const std::optional<Json> code = client.next();
    if (!code || code->value("type", "") != "pair-code") {
        return std::nullopt;
    }
    const auto appPublic = BrowserMessage::fromBase64(code->at("publicKey").get<std::string>());
    auto pairing = BrowserPairing::derive(own.value(), bytes(*appPublic), BrowserSide::extension);
    BrowserIntegration& service = *BrowserIntegration::to();
    if (!pairing || !QTest::qWaitFor([&] { return service.pairingPending(); }) ||
        service.pairingCode() != pairing.value().displayCode()) {
        return std::nullopt;
    }
    if (!approve) {
        return std::nullopt;
    }
    service.approvePairing();
    const std::optional<Json> paired = client.next();
    if (!paired || paired->value("type", "") != "paired") {
        return std::nullopt;
    }
    const auto pairId = BrowserMessage::fromBase64(paired->at("pairId").get<std::string>());
    const auto proof = BrowserMessage::fromBase64(paired->at("proof").get<std::string>());
    if (!pairId || !proof || !BrowserPairing::proofHolds(pairing.value().key(), bytes(*pairId), bytes(*proof))) {
        return std::nullopt;
    }
    return Pairing{*pairId, pairing.value().key()};
}

} // namespace ExtensionPeer
