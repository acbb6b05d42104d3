#pragma once

#include "BrowserExtensionPeer.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTest>
#include <QtEndian>

#include <botan/auto_rng.h>
#include <botan/curve25519.h>
#include <botan/kdf.h>
#include <botan/pubkey.h>

#include <memory>

// A browser's extension behind its native host, as far as the screens need one: it connects to the app's socket
// (through the protocol tests' own connection), says which browser it is, asks to be paired and reads the app's
// answers, in plain frames. Its pairing code is worked out on its own side, with Botan rather than the engine, from the
// keys exchanged, as the extension's popup does: the screens' tests then check the code the app shows independently.
class ExtensionStandIn {
public:
    static constexpr int kTimeoutMs = 15000;

    // The socket the app listens on while browser integration is on.
    static QString socketPath() { return BrowserIntegration::socketPath(); }

    // Connects and sends the host's frame for that browser program ("chromium", "firefox-esr"); false when the app
    // does not answer the socket.
    bool connectAs(const QString& browser) {
        m_client = std::make_unique<ExtensionPeer::Client>();
        if (!m_client->connect(false)) {
            return false;
        }
        return send(QJsonObject{{QStringLiteral("type"), QStringLiteral("host")},
                                {QStringLiteral("v"), 1},
                                {QStringLiteral("origin"), QStringLiteral("chrome-extension://orvitest/")},
                                {QStringLiteral("browser"), browser}});
    }

    // Sends the pairing request with a fresh key; the app's answer ("pair-code" with its key) follows.
    bool askToPair() {
        m_key = std::make_unique<Botan::Curve25519_PrivateKey>(m_rng);
        const std::vector<uint8_t> own = m_key->public_value();
        m_ownPublic = QByteArray(reinterpret_cast<const char*>(own.data()), int(own.size()));
        return send(QJsonObject{{QStringLiteral("type"), QStringLiteral("pair")},
                                {QStringLiteral("v"), 1},
                                {QStringLiteral("publicKey"), QString::fromLatin1(m_ownPublic.toBase64())}});
    }

    // The code the popup would show for the app's "pair-code" answer: "123 456"; empty when the answer is not one.
    QString codeFor(const QJsonObject& pairCode) const {
        const QByteArray appPublic =
            QByteArray::fromBase64(pairCode.value(QStringLiteral("publicKey")).toString().toLatin1());
        if (!m_key || appPublic.size() != 32) {
            return {};
        }
        Botan::PK_Key_Agreement agreement(*m_key, m_rng, "Raw");
        const Botan::SymmetricKey shared =
            agreement.derive_key(0, reinterpret_cast<const uint8_t*>(appPublic.constData()), appPublic.size());
        const QByteArray salt = m_ownPublic + appPublic;
        const std::string info = "orvi-browser-code-v1";
        const Botan::secure_vector<uint8_t> secret = shared.bits_of();
        const Botan::secure_vector<uint8_t> bytes =
            Botan::get_kdf("HKDF(SHA-256)")
                ->derive_key(4, secret.data(), secret.size(), reinterpret_cast<const uint8_t*>(salt.constData()),
                             size_t(salt.size()), reinterpret_cast<const uint8_t*>(info.data()), info.size());
        const quint32 number = qFromBigEndian<quint32>(bytes.data()) % 1000000;
        const QString digits = QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
        return digits.left(3) + QLatin1Char(' ') + digits.mid(3);
    }

    bool send(const QJsonObject& message) {
        m_client->send(ExtensionPeer::Json::parse(QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString()));
        return m_client->socket.state() == QLocalSocket::ConnectedState;
    }

    // The app's next frame, waited for on the event loop (the app answers from this process); empty when none comes
    // in time or the connection closed first.
    QJsonObject next() {
        std::optional<QByteArray> body;
        QTest::qWaitFor(
            [this, &body] {
                body = m_client->takeFrame();
                return body || m_client->socket.state() == QLocalSocket::UnconnectedState;
            },
            kTimeoutMs);
        return body ? QJsonDocument::fromJson(*body).object() : QJsonObject{};
    }

    // The app closed its end.
    bool waitClosed() {
        return QTest::qWaitFor([this] { return m_client->socket.state() == QLocalSocket::UnconnectedState; },
                               kTimeoutMs);
    }

    void disconnect() {
        if (m_client) {
            m_client->socket.disconnectFromServer();
        }
    }

private:
    mutable Botan::AutoSeeded_RNG m_rng;
    std::unique_ptr<ExtensionPeer::Client> m_client;
    std::unique_ptr<Botan::Curve25519_PrivateKey> m_key;
    QByteArray m_ownPublic;
};
