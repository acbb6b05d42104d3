/*
 * Derives from one X25519 agreement the key and the six-digit code that both sides of a pairing
 * must share, and makes and checks the proof that ties the key to a pair id. Key and code come
 * from the same secret and salt and differ in their HKDF label and length. A proof is checked by
 * computing it anew with the function that makes it, which needs just the key and the id, not the
 * derived object.
 */
#include "BrowserPairing.h"

#include "webfill/CryptoSupport.h"

#include <botan/mem_ops.h>

#include <algorithm>

namespace {

// The labels keep values drawn from the same secret apart. Changing a byte of one makes this side
// disagree with a peer that still uses the old text.
constexpr std::string_view kPairInfo = "orvi-browser-pair-v1";
constexpr std::string_view kCodeInfo = "orvi-browser-code-v1";
constexpr std::string_view kProofLabel = "orvi-browser-paired-v1";
constexpr uint32_t kCodeModulus = 1000000;

} // namespace

Result<BrowserPairing> BrowserPairing::derive(const BrowserKeyPair& own, std::span<const uint8_t> peerPublicKey,
                                              BrowserSide ownSide) {
    // This also refuses a peer key that is not 32 bytes, which the copies into the 64-byte salt
    // below depend on.
    auto shared = own.agree(peerPublicKey);
    if (!shared) {
        return shared.failure();
    }
    // The salt binds both public keys in one order on both sides: the extension's first.
    std::array<uint8_t, 2 * BrowserKeyPair::keySize> salt{};
    const std::span<const uint8_t> ownPublic(own.publicKey());
    const std::span<const uint8_t> extensionPublic = ownSide == BrowserSide::extension ? ownPublic : peerPublicKey;
    const std::span<const uint8_t> appPublic = ownSide == BrowserSide::extension ? peerPublicKey : ownPublic;
    std::copy(extensionPublic.begin(), extensionPublic.end(), salt.begin());
    std::copy(appPublic.begin(), appPublic.end(), salt.begin() + BrowserKeyPair::keySize);

    auto key = CryptoSupport::hkdf(shared.value(), salt, kPairInfo, 32);
    if (!key) {
        return key.failure();
    }
    auto codeBytes = CryptoSupport::hkdf(shared.value(), salt, kCodeInfo, 4);
    if (!codeBytes) {
        return codeBytes.failure();
    }
    const auto& c = codeBytes.value();
    // Read big-endian; each byte is widened before its shift so that the top one cannot run into
    // an int's sign bit. Bytes 00 0F 42 47 are 1000007, which leaves 7 and gives the code
    // "000007".
    const uint32_t number = uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | uint32_t(c[3]);
    const QString code = QStringLiteral("%1").arg(number % kCodeModulus, 6, 10, QLatin1Char('0'));
    return BrowserPairing(std::move(key).value(), code);
}

QString BrowserPairing::displayCode() const {
    return m_code.left(3) + QLatin1Char(' ') + m_code.mid(3);
}

Result<BrowserPairing::Proof> BrowserPairing::proof(const Botan::secure_vector<uint8_t>& key,
                                                    std::span<const uint8_t> pairId) {
    if (key.size() != 32 || pairId.size() != pairIdSize) {
        return Result<Proof>::fail(QStringLiteral("A pairing proof needs a 32-byte key and a 16-byte pair id"));
    }
    // Label (22 bytes) and id (16) both have fixed lengths, so they can be joined without a
    // separator.
    std::array<uint8_t, kProofLabel.size() + pairIdSize> message{};
    std::copy(kProofLabel.begin(), kProofLabel.end(), message.begin());
    std::copy(pairId.begin(), pairId.end(), message.begin() + kProofLabel.size());
    auto mac = CryptoSupport::hmac(key, message);
    if (!mac) {
        return mac.failure();
    }
    Proof out{};
    std::copy(mac.value().begin(), mac.value().end(), out.begin());
    return out;
}

bool BrowserPairing::proofHolds(const Botan::secure_vector<uint8_t>& key, std::span<const uint8_t> pairId,
                                std::span<const uint8_t> proof) {
    if (proof.size() != proofSize) {
        return false;
    }
    auto expected = BrowserPairing::proof(key, pairId);
    // If the proof cannot be computed, as with a key of the wrong size, the answer is false, the
    // same as for a mismatch.
    return expected && Botan::constant_time_compare(expected.value().data(), proof.data(), proofSize);
}
