/*
 * Runs one browser's connection as a state machine over framed messages. onReadyRead() cuts the
 * socket's bytes into frames, and handle() parses each and passes it to the handler of the current
 * state: the host's frame first, then a pairing or a session, then sealed requests. The owner
 * supplies the pairing store, the dialogs and the unlock window, and answers a pairing through
 * approve() or refuse(). A frame that does not fit the state ends the connection, and every ending
 * goes through close(), which drops the keys and schedules the object's deletion.
 */
#include "BrowserConnection.h"

#include "BrowserPairingStore.h"
#include "BrowserVaultRequests.h"
#include "common/Globals.h"
#include "keys/Wallet.h"
#include "webfill/BrowserKeyPair.h"
#include "webfill/BrowserRequest.h"

#include <QDateTime>
#include <QLocalSocket>
#include <botan/system_rng.h>

namespace {
const QString kPairingRefused = QStringLiteral("pairing refused");
const QString kUnknownBrowser = QStringLiteral("unknown browser");
// The longest browser name shown in the pairing dialog and kept with the pairing.
constexpr qsizetype kMaxBrowserName = 64;

// The process name the host read from /proc, as a person knows the browser.
QString shownName(const QString& process) {
    static const std::pair<const char*, const char*> known[] = {
        {"chromium", "Chromium"}, {"chrome", "Google Chrome"},    {"google-chrome", "Google Chrome"},
        {"firefox", "Firefox"},   {"firefox-esr", "Firefox ESR"}, {"firefox-bin", "Firefox"},
        {"brave", "Brave"},       {"vivaldi-bin", "Vivaldi"},     {"msedge", "Microsoft Edge"},
    };
    // Known process names must match exactly. Any other name comes from the peer's side, so it
    // loses its unprintable characters, is trimmed and then cut to 64; if nothing is left, "A
    // browser" stands in.
    for (const auto& [name, shown] : known) {
        if (process == QLatin1String(name)) {
            return QString::fromLatin1(shown);
        }
    }
    QString name;
    for (const QChar c : process) {
        if (c.isPrint()) {
            name.append(c);
        }
    }
    name = name.trimmed().left(kMaxBrowserName);
    return name.isEmpty() ? QStringLiteral("A browser") : name;
}

QByteArray bytesOf(std::span<const uint8_t> data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}
} // namespace

BrowserConnection::BrowserConnection(QLocalSocket* socket, Owner& owner, QObject* parent)
    : QObject(parent), m_socket(socket), m_owner(owner) {
    m_socket->setParent(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &BrowserConnection::onReadyRead);
    // The empty reason keeps an ordinary hang-up by the peer out of the log.
    connect(m_socket, &QLocalSocket::disconnected, this, [this] { close(QString()); });
    m_handshake.setSingleShot(true);
    m_handshake.setInterval(kHandshakeMs);
    connect(&m_handshake, &QTimer::timeout, this, [this] { close(QStringLiteral("no handshake in time")); });
    m_handshake.start();
    // Bytes may have come with the connection itself.
    QMetaObject::invokeMethod(this, &BrowserConnection::onReadyRead, Qt::QueuedConnection);
}

BrowserConnection::~BrowserConnection() = default;

QString BrowserConnection::pairingCode() const {
    return m_state == State::pairing && m_pairing ? m_pairing->displayCode() : QString();
}

void BrowserConnection::onReadyRead() {
    // One readyRead may bring several frames, so the loop runs until none is complete. The state
    // is tested on each turn because handle() may have closed the connection.
    while (m_state != State::closed) {
        auto frame = m_channel.read(*m_socket);
        if (!frame) {
            close(frame.error());
            return;
        }
        // No whole frame yet: the next readyRead resumes from here.
        if (!frame.value()) {
            return;
        }
        handle(*frame.value());
    }
}

void BrowserConnection::handle(const QByteArray& body) {
    auto message = BrowserMessage::parse(body);
    if (!message) {
        close(QStringLiteral("a malformed frame: ") + message.error());
        return;
    }
    switch (m_state) {
    case State::host:
        onHost(message.value());
        return;
    case State::first:
        onFirst(message.value());
        return;
    case State::pairing:
        // The extension waits for the person's answer; anything it sends meanwhile is out of turn.
        close(QStringLiteral("a frame while the pairing waits"));
        return;
    case State::locked:
        onLocked(message.value());
        return;
    case State::session:
        onSealed(message.value());
        return;
    case State::closed:
        return;
    }
}

// Accepted once, as the first frame. The name kept here is what approve() later stores with the
// pairing. The handshake timer runs on, so the extension's own first frame must come within the
// same limit.
void BrowserConnection::onHost(const BrowserMessage::Incoming& message) {
    const auto* host = std::get_if<BrowserMessage::Host>(&message);
    if (!host) {
        close(QStringLiteral("the host's own frame did not come first"));
        return;
    }
    m_browser = shownName(host->browser);
    m_state = State::first;
}

void BrowserConnection::onFirst(const BrowserMessage::Incoming& message) {
    if (const auto* pair = std::get_if<BrowserMessage::Pair>(&message)) {
        onPair(*pair);
    } else if (const auto* open = std::get_if<BrowserMessage::Open>(&message)) {
        onOpen(*open);
    } else {
        close(QStringLiteral("neither a pairing nor a session was asked for"));
    }
}

void BrowserConnection::onPair(const BrowserMessage::Pair& pair) {
    // K is kept sealed under the unlocked wallet's key: without it there is nothing to keep a pairing with.
    if (!Globals::wallet) {
        send(BrowserMessage::locked());
        close(QStringLiteral("a pairing asked for while the vault is locked"));
        return;
    }
    // A fresh key pair for each pairing; it lives only in this call, and m_pairing keeps just what
    // was derived from it.
    auto own = BrowserKeyPair::generate();
    if (!own) {
        refuseWith(kPairingRefused, own.error());
        return;
    }
    auto pairing = BrowserPairing::derive(own.value(), pair.publicKey, BrowserSide::app);
    if (!pairing) {
        refuseWith(kPairingRefused, pairing.error());
        return;
    }
    m_pairing.emplace(std::move(pairing.value()));
    m_state = State::pairing;
    // The person may take longer to answer than the handshake limit allows, so the timer must not
    // run while the dialog is open.
    m_handshake.stop();
    // The code goes out before the person is asked, so the popup shows it by the time the dialog does.
    send(BrowserMessage::pairCode(own.value().publicKey()));
    // send() closes the connection when writing fails, so the state is tested again before the
    // owner is asked to show anything.
    if (m_state == State::pairing && !m_owner.beginPairing(*this)) {
        refuseWith(kPairingRefused, QStringLiteral("a pairing cannot be asked for now"));
    }
}

// Called once the person agrees. The pairing is stored first, since the store gives the id that
// both the proof and the reply carry. An answer that comes when no pairing is waiting has no
// effect.
void BrowserConnection::approve() {
    if (m_state != State::pairing || !m_pairing) {
        return;
    }
    auto kept = m_owner.keepPairing(m_browser, m_pairing->key());
    if (!kept) {
        refuseWith(kPairingRefused, QStringLiteral("the pairing could not be kept: ") + kept.error());
        return;
    }
    const QByteArray& pairId = kept.value();
    // A view of the bytes held by kept, not a copy: kept must outlive the proof and the copy into
    // id.
    const auto idBytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pairId.constData()), pairId.size());
    auto proof = BrowserPairing::proof(m_pairing->key(), idBytes);
    if (!proof) {
        refuseWith(kPairingRefused, proof.error());
        return;
    }
    BrowserMessage::PairId id{};
    std::copy(idBytes.begin(), idBytes.end(), id.begin());
    m_pairing.reset();
    send(BrowserMessage::paired(id, proof.value()));
    m_console.info(QStringLiteral("a browser was paired: ") + m_browser);
    // The extension may open its first session on this same connection.
    m_state = State::first;
    m_handshake.start();
}

void BrowserConnection::refuse() {
    if (m_state == State::pairing) {
        refuseWith(kPairingRefused, QStringLiteral("the pairing was refused"));
    }
}

// Reached from the first state and again from the locked one, so an extension can retry on the
// same connection after an unlock. The pairing is looked up before the wallet, so an unknown
// browser is refused and is not told that the vault is locked.
void BrowserConnection::onOpen(const BrowserMessage::Open& open) {
    const QByteArray pairId = bytesOf(open.pairId);
    BrowserPairingStore& store = m_owner.store();
    if (!store.find(pairId)) {
        refuseWith(kUnknownBrowser, QStringLiteral("a session asked for by an unknown or revoked browser"));
        return;
    }
    // Remembered for the locked state, where an unlock must name this same pairing.
    m_pairId = pairId;
    m_handshake.stop();
    // A local shared pointer keeps the wallet alive to the end of this call, even if the global
    // one is reset meanwhile.
    const std::shared_ptr<const Wallet> wallet = Globals::wallet;
    if (!wallet) {
        // The timer is already stopped, so a connection may wait here for the unlock without a
        // time limit.
        m_state = State::locked;
        send(BrowserMessage::locked());
        return;
    }
    auto key = store.key(pairId, wallet->privateKey());
    if (!key) {
        refuseWith(kUnknownBrowser, key.error());
        return;
    }
    // The app's nonce is random for each session and is mixed with the extension's, so two
    // sessions of one pairing do not share keys.
    BrowserMessage::Nonce appNonce{};
    Botan::system_rng().randomize(appNonce.data(), appNonce.size());
    auto session = BrowserSession::derive(key.value(), open.nonce, appNonce, BrowserSide::app);
    if (!session) {
        refuseWith(kUnknownBrowser, session.error());
        return;
    }
    m_session.emplace(std::move(session.value()));
    m_state = State::session;
    send(BrowserMessage::opened(appNonce));
    m_owner.used(pairId);
}

// Two frames are allowed here: an unlock naming the pairing that was opened, which only brings up
// the unlock window, and a new open. The state does not change by itself when the vault is
// unlocked; the extension has to open again.
void BrowserConnection::onLocked(const BrowserMessage::Incoming& message) {
    if (const auto* unlock = std::get_if<BrowserMessage::Unlock>(&message);
        unlock && bytesOf(unlock->pairId) == m_pairId) {
        m_owner.showUnlock();
        send(BrowserMessage::unlockShown());
        return;
    }
    if (const auto* open = std::get_if<BrowserMessage::Open>(&message)) {
        onOpen(*open);
        return;
    }
    close(QStringLiteral("a frame a locked session does not allow"));
}

void BrowserConnection::onSealed(const BrowserMessage::Incoming& message) {
    const auto* sealed = std::get_if<BrowserMessage::Sealed>(&message);
    if (!sealed) {
        close(QStringLiteral("a plain frame in a session"));
        return;
    }
    const auto box =
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(sealed->box.constData()), size_t(sealed->box.size()));
    auto plaintext = m_session->open(sealed->seq, box);
    // A box that does not open ends the connection, whereas a box that opens but holds a bad
    // request gets an error answer and the session goes on.
    if (!plaintext) {
        close(plaintext.error());
        return;
    }
    const BrowserRequestRead read = BrowserRequests::read(plaintext.value());
    if (!read.request) {
        m_console.warning(QStringLiteral("a request refused: ") + read.refusal);
        answerSealed(BrowserAnswer::error(read.id, BrowserAnswer::Error::badRequest), read.id);
        return;
    }
    const BrowserRequest& request = *read.request;
    if (request.action == BrowserAction::unlock) {
        m_owner.showUnlock();
        answerSealed(BrowserAnswer::shown(request.id), request.id);
        return;
    }
    answerSealed(BrowserVaultRequests::answer(request, QDateTime::currentDateTimeUtc()), request.id);
}

void BrowserConnection::answerSealed(Botan::secure_vector<uint8_t> plaintext, std::optional<qint64> id) {
    // m_session is filled only in this state and close() empties it, so this test also guards the
    // use of m_session below.
    if (m_state != State::session) {
        return;
    }
    // The answers are made to fit in one box; should one not, it is refused before it is sealed, since a seq once
    // spent cannot be taken back.
    if (plaintext.size() > BrowserSession::maxPlaintext) {
        m_console.warning(QStringLiteral("an answer of %1 bytes is over the bound").arg(plaintext.size()));
        // The replacement carries the same id, so the extension can still match the error to its
        // request.
        plaintext = BrowserAnswer::error(id, BrowserAnswer::Error::tooLarge);
    }
    auto sealed = m_session->seal(plaintext);
    if (!sealed) {
        close(sealed.error());
        return;
    }
    send(BrowserMessage::sealed(sealed.value()));
}

// A failed write closes the connection from in here, so a caller that goes on afterwards has to
// look at m_state again. Once closed, frames are dropped silently.
void BrowserConnection::send(const QByteArray& body) {
    if (m_state == State::closed) {
        return;
    }
    if (auto written = FrameChannel::write(*m_socket, body); !written) {
        close(written.error());
    }
}

// reason goes to the peer and why only to the log: the peer gets the same short text whichever
// step failed. The frame must be sent before close(), after which send() drops everything.
void BrowserConnection::refuseWith(const QString& reason, const QString& why) {
    send(BrowserMessage::refused(reason));
    close(why);
}

void BrowserConnection::close(const QString& why) {
    if (m_state == State::closed) {
        return;
    }
    if (!why.isEmpty()) {
        m_console.warning(QStringLiteral("closed: ") + why);
    }
    // Set before anything else: the owner's callback or the socket's disconnected signal may lead
    // back into close(), and that second call must return at once.
    m_state = State::closed;
    m_handshake.stop();
    m_pairing.reset();
    m_session.reset();
    m_owner.closing(*this);
    // What was written (a refusal) still goes out before the socket closes; the object goes once it has.
    m_socket->flush();
    m_socket->disconnectFromServer();
    // With nothing left to write, the socket is already unconnected here and its signal has
    // passed, so waiting for it would leave the object undeleted. Otherwise the deletion follows
    // the signal. It is deferred in both cases because close() may be running inside onReadyRead()
    // or one of the socket's own signals.
    if (m_socket->state() == QLocalSocket::UnconnectedState) {
        deleteLater();
    } else {
        connect(m_socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
        // A peer that never reads cannot hold the connection open.
        QTimer::singleShot(kHandshakeMs, this, [this] { m_socket->abort(); });
    }
}
