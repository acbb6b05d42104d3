#pragma once

#include "common/Result.h"
#include "webfill/BrowserKeyPair.h"
#include "webfill/BrowserSide.h"

#include <QString>
#include <botan/secmem.h>

#include <array>
#include <cstdint>
#include <span>

// What one pairing of a browser profile with the app derives from the two X25519 keys: the pairing key K, the
// six-digit code both sides show, and the proof of the approved pairing.
class BrowserPairing {
public:
    static constexpr size_t pairIdSize = 16;
    static constexpr size_t proofSize = 32;
    using Proof = std::array<uint8_t, proofSize>;

    // Both sides' derivation: shared = X25519(own, peer); salt = extension public ‖ app public;
    // K = HKDF-SHA256(shared, salt, "orvi-browser-pair-v1", 32) and the code from HKDF(…, "orvi-browser-code-v1", 4).
    static Result<BrowserPairing> derive(const BrowserKeyPair& own, std::span<const uint8_t> peerPublicKey,
                                         BrowserSide ownSide);

    // K (secret): what the app keeps sealed at rest and the extension in its storage.
    const Botan::secure_vector<uint8_t>& key() const { return m_key; }
    // The code as six digits with leading zeros, "012345".
    const QString& code() const { return m_code; }
    // The code as shown to the person: "012 345".
    QString displayCode() const;

    // HMAC-SHA256(K, "orvi-browser-paired-v1" ‖ pairId). K must be 32 bytes and pairId 16.
    static Result<Proof> proof(const Botan::secure_vector<uint8_t>& key, std::span<const uint8_t> pairId);
    // The proof checked in constant time; false for any size but the right one.
    static bool proofHolds(const Botan::secure_vector<uint8_t>& key, std::span<const uint8_t> pairId,
                           std::span<const uint8_t> proof);

private:
    BrowserPairing(Botan::secure_vector<uint8_t> key, QString code) : m_key(std::move(key)), m_code(std::move(code)) {}

    Botan::secure_vector<uint8_t> m_key;
    QString m_code;
};
