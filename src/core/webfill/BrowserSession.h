#pragma once

#include "common/Result.h"
#include "webfill/BrowserSide.h"

#include <QByteArray>
#include <botan/secmem.h>

#include <cstdint>
#include <span>

// One session between a paired extension and the app: keys from K and both sides' fresh nonces, then every frame
// sealed with ChaCha20-Poly1305 under a counter nonce that each direction starts at 0 and never reuses.
// The first refusal (a wrong seq, a tag that fails, a box of a wrong size) breaks the session for good: the
// connection is to be closed, and every later seal or open fails too.
class BrowserSession {
public:
    static constexpr size_t nonceSize = 16;
    static constexpr size_t tagSize = 16;
    // The longest plaintext a box holds: its sealed frame, base64 and JSON around it, seq at its largest, then fits
    // in the 65,536 bytes of a frame.
    static constexpr size_t maxPlaintext = 49088;

    // HKDF-SHA256(K, extensionNonce ‖ appNonce, "orvi-browser-session-v1", 64): bytes 0-31 seal what the extension
    // sends, 32-63 what the app sends. K must be 32 bytes, each nonce 16.
    static Result<BrowserSession> derive(const Botan::secure_vector<uint8_t>& pairingKey,
                                         std::span<const uint8_t> extensionNonce, std::span<const uint8_t> appNonce,
                                         BrowserSide ownSide);

    // One session, one set of counters: a copy would seal again under a seq the original used, so there is none.
    BrowserSession(const BrowserSession&) = delete;
    BrowserSession& operator=(const BrowserSession&) = delete;
    BrowserSession(BrowserSession&&) = default;
    BrowserSession& operator=(BrowserSession&&) = default;

    // A sealed frame's content: its seq and box (ciphertext ‖ tag).
    struct Sealed {
        uint64_t seq = 0;
        QByteArray box;
    };

    // The next frame this side sends (plaintext may be secret; the box is not). A plaintext over maxPlaintext is
    // refused, the session going on.
    Result<Sealed> seal(std::span<const uint8_t> plaintext);
    // A frame the peer sent: seq must be the next one expected and the tag must hold. The plaintext is secret.
    Result<Botan::secure_vector<uint8_t>> open(uint64_t seq, std::span<const uint8_t> box);

    bool broken() const { return m_broken; }
    uint64_t nextSendSeq() const { return m_sendSeq; }
    uint64_t nextReceiveSeq() const { return m_receiveSeq; }

    // The two directions' keys (secret), for the fixed test vectors.
    const Botan::secure_vector<uint8_t>& sendKey() const { return m_sendKey; }
    const Botan::secure_vector<uint8_t>& receiveKey() const { return m_receiveKey; }

private:
    BrowserSession(Botan::secure_vector<uint8_t> sendKey, Botan::secure_vector<uint8_t> receiveKey, BrowserSide side)
        : m_sendKey(std::move(sendKey)), m_receiveKey(std::move(receiveKey)), m_side(side) {}

    Botan::secure_vector<uint8_t> m_sendKey;
    Botan::secure_vector<uint8_t> m_receiveKey;
    BrowserSide m_side;
    uint64_t m_sendSeq = 0;
    uint64_t m_receiveSeq = 0;
    bool m_broken = false;
};
