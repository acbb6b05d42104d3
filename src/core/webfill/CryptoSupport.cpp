/*
 * Runs HKDF and HMAC over SHA-256 through Botan and turns its exceptions into failed results, so
 * callers check a result instead of catching. Neither function keeps state between calls.
 */
#include "CryptoSupport.h"

#include <botan/kdf.h>
#include <botan/mac.h>

#include <QString>

#include <exception>

namespace CryptoSupport {

Result<Botan::secure_vector<uint8_t>> hkdf(std::span<const uint8_t> ikm, std::span<const uint8_t> salt,
                                           std::string_view info, size_t size) {
    try {
        // Creation throws when the Botan build lacks the algorithm, so it belongs inside the try
        // as much as the derivation does.
        auto kdf = Botan::KDF::create_or_throw("HKDF(SHA-256)");
        // The info text is passed with its length, so no terminating zero enters the derivation.
        return kdf->derive_key(size, ikm.data(), ikm.size(), salt.data(), salt.size(),
                               reinterpret_cast<const uint8_t*>(info.data()), info.size());
    } catch (const std::exception& e) {
        return Result<Botan::secure_vector<uint8_t>>::fail(QStringLiteral("HKDF failed: ") +
                                                           QString::fromUtf8(e.what()));
    }
}

Result<Botan::secure_vector<uint8_t>> hmac(std::span<const uint8_t> key, std::span<const uint8_t> message) {
    try {
        auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
        mac->set_key(key.data(), key.size());
        mac->update(message.data(), message.size());
        // The result is the full 32-byte tag, not shortened.
        return mac->final();
    } catch (const std::exception& e) {
        return Result<Botan::secure_vector<uint8_t>>::fail(QStringLiteral("HMAC failed: ") +
                                                           QString::fromUtf8(e.what()));
    }
}

} // namespace CryptoSupport
