/*
 * Derives two directional keys from a pairing key and both nonces, then encrypts outgoing frames
 * and decrypts incoming ones with them. One HKDF output is cut in half and each end takes the
 * halves in opposite roles, so what one end seals the other can open. Sending and receiving count
 * separately, but both share m_broken, which stops the two directions together. Frames must be
 * opened in exactly the order they were sealed, since the counter is also the nonce.
 */
#include "BrowserSession.h"

#include "webfill/CryptoSupport.h"

#include <QString>
#include <botan/aead.h>
#include <botan/exceptn.h>

#include <algorithm>
#include <array>
#include <exception>
#include <limits>

namespace {

constexpr std::string_view kSessionInfo = "orvi-browser-session-v1";
// These texts go into the tag as associated data, so both ends must hold the same bytes: after a
// change at one end only, the boxes no longer open at the other.
constexpr std::string_view kFromExtension = "orvi-browser-v1 extension";
constexpr std::string_view kFromApp = "orvi-browser-v1 app";
constexpr size_t kKeySize = 32;
constexpr size_t kAeadNonceSize = 12;

// 4 zero bytes, then seq as 8 bytes big-endian: unique per frame under one direction's key, which is itself new in
// every session.
std::array<uint8_t, kAeadNonceSize> counterNonce(uint64_t seq) {
    std::array<uint8_t, kAeadNonceSize> nonce{};
    for (size_t i = 0; i < 8; ++i) {
        // Fills from the last byte backwards: seq 258 puts 2 in byte 11 and 1 in byte 10, and the
        // rest stay zero.
        nonce[kAeadNonceSize - 1 - i] = static_cast<uint8_t>(seq >> (8 * i));
    }
    return nonce;
}

std::string_view associatedData(BrowserSide sender) {
    return sender == BrowserSide::extension ? kFromExtension : kFromApp;
}

BrowserSide peerOf(BrowserSide side) {
    return side == BrowserSide::extension ? BrowserSide::app : BrowserSide::extension;
}

} // namespace

Result<BrowserSession> BrowserSession::derive(const Botan::secure_vector<uint8_t>& pairingKey,
                                              std::span<const uint8_t> extensionNonce,
                                              std::span<const uint8_t> appNonce, BrowserSide ownSide) {
    // The nonce sizes must be checked before the copies below, because salt has room for exactly
    // 32 bytes.
    if (pairingKey.size() != kKeySize || extensionNonce.size() != nonceSize || appNonce.size() != nonceSize) {
        return Result<BrowserSession>::fail(
            QStringLiteral("A session needs a 32-byte pairing key and two 16-byte nonces"));
    }
    std::array<uint8_t, 2 * nonceSize> salt{};
    // The extension's nonce comes first whichever side is running; ordering them as own and peer
    // would give the two ends different keys.
    std::copy(extensionNonce.begin(), extensionNonce.end(), salt.begin());
    std::copy(appNonce.begin(), appNonce.end(), salt.begin() + nonceSize);
    auto keys = CryptoSupport::hkdf(pairingKey, salt, kSessionInfo, 2 * kKeySize);
    if (!keys) {
        return keys.failure();
    }
    Botan::secure_vector<uint8_t> fromExtension(keys.value().begin(), keys.value().begin() + kKeySize);
    Botan::secure_vector<uint8_t> fromApp(keys.value().begin() + kKeySize, keys.value().end());
    // The constructor takes the send key first, so the extension passes its half first and the app
    // passes the halves the other way round.
    if (ownSide == BrowserSide::extension) {
        return BrowserSession(std::move(fromExtension), std::move(fromApp), ownSide);
    }
    return BrowserSession(std::move(fromApp), std::move(fromExtension), ownSide);
}

Result<BrowserSession::Sealed> BrowserSession::seal(std::span<const uint8_t> plaintext) {
    if (m_broken) {
        return Result<Sealed>::fail(QStringLiteral("The session is closed"));
    }
    // Refused before the counter or m_broken changes, so a shorter message can still go out under
    // the same seq.
    if (plaintext.size() > maxPlaintext) {
        return Result<Sealed>::fail(
            QStringLiteral("A message of %1 bytes does not fit in one frame").arg(plaintext.size()));
    }
    // The largest seq is given up unused, so the increment below can never wrap to 0 and repeat a
    // nonce under the same key.
    if (m_sendSeq == std::numeric_limits<uint64_t>::max()) {
        m_broken = true;
        return Result<Sealed>::fail(QStringLiteral("The session has used all its counters"));
    }
    try {
        auto cipher = Botan::AEAD_Mode::create_or_throw("ChaCha20Poly1305", Botan::ENCRYPTION);
        cipher->set_key(m_sendKey);
        const std::string_view ad = associatedData(m_side);
        cipher->set_associated_data(reinterpret_cast<const uint8_t*>(ad.data()), ad.size());
        const auto nonce = counterNonce(m_sendSeq);
        cipher->start(nonce.data(), nonce.size());
        // The cipher works in place and appends the tag, so it needs its own copy of the
        // plaintext: 10 bytes in become a 26-byte box.
        Botan::secure_vector<uint8_t> buffer(plaintext.begin(), plaintext.end());
        cipher->finish(buffer);
        // The seq is stored before the increment, since the receiver must rebuild the nonce from
        // the very number used here.
        Sealed out{m_sendSeq, QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size()))};
        ++m_sendSeq;
        return out;
    } catch (const std::exception& e) {
        m_broken = true;
        return Result<Sealed>::fail(QStringLiteral("Sealing failed: ") + QString::fromUtf8(e.what()));
    }
}

Result<Botan::secure_vector<uint8_t>> BrowserSession::open(uint64_t seq, std::span<const uint8_t> box) {
    using Plain = Result<Botan::secure_vector<uint8_t>>;
    if (m_broken) {
        return Plain::fail(QStringLiteral("The session is closed"));
    }
    // Any refusal ends the session: a peer that sends one bad frame gets no second try under the same keys.
    m_broken = true;
    // A repeated frame and a skipped one both stop here, before any decryption. The counter starts
    // at 0, so the first frame must carry 0.
    if (seq != m_receiveSeq) {
        return Plain::fail(QStringLiteral("A sealed frame came out of order"));
    }
    // A box of exactly 16 bytes passes: it is the tag of an empty plaintext.
    if (box.size() < tagSize) {
        return Plain::fail(QStringLiteral("A sealed frame is shorter than its tag"));
    }
    try {
        auto cipher = Botan::AEAD_Mode::create_or_throw("ChaCha20Poly1305", Botan::DECRYPTION);
        cipher->set_key(m_receiveKey);
        // The tag was made with the sender's text, so opening uses the peer's text where seal uses
        // this side's own.
        const std::string_view ad = associatedData(peerOf(m_side));
        cipher->set_associated_data(reinterpret_cast<const uint8_t*>(ad.data()), ad.size());
        const auto nonce = counterNonce(seq);
        cipher->start(nonce.data(), nonce.size());
        Botan::secure_vector<uint8_t> buffer(box.begin(), box.end());
        // Throws when the tag does not match, so the lines after it run only for an authentic box;
        // on success the buffer has lost the tag and holds just the plaintext.
        cipher->finish(buffer);
        // The one place that lifts the mark set on entry; every other way out leaves the session
        // broken.
        m_broken = false;
        ++m_receiveSeq;
        return buffer;
    } catch (const Botan::Invalid_Authentication_Tag&) {
        return Plain::fail(QStringLiteral("A sealed frame failed its authentication"));
    } catch (const std::exception& e) {
        return Plain::fail(QStringLiteral("Opening a sealed frame failed: ") + QString::fromUtf8(e.what()));
    }
}
