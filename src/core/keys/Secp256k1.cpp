#include "Secp256k1.h"

#include <botan/system_rng.h>
#include <secp256k1.h>

#include <algorithm>
#include <array>
#include <exception>

namespace {

// Created once for the process. Functions that take a const context are safe to call from any thread, so the
// wallet loader's worker shares it with the user-interface thread; only randomisation writes to it, here, once.
const secp256k1_context* context() {
    static secp256k1_context* const ctx = [] {
        secp256k1_context* created = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        std::array<uint8_t, 32> blinding{};
        try {
            Botan::system_rng().randomize(blinding.data(), blinding.size());
            // Blinding only hardens against side channels; results are the same without it.
            [[maybe_unused]] const int blinded = secp256k1_context_randomize(created, blinding.data());
        } catch (const std::exception&) {
        }
        std::fill(blinding.begin(), blinding.end(), uint8_t{0});
        return created;
    }();
    return ctx;
}

} // namespace

bool Secp256k1::isValidPrivateKey(const Botan::secure_vector<uint8_t>& key) {
    return key.size() == privateKeySize && secp256k1_ec_seckey_verify(context(), key.data()) == 1;
}

Result<std::vector<uint8_t>> Secp256k1::publicKey(const Botan::secure_vector<uint8_t>& privateKey, bool compressed) {
    if (!isValidPrivateKey(privateKey)) {
        return Result<std::vector<uint8_t>>::fail(QStringLiteral("The private key is not a valid secp256k1 key."));
    }
    secp256k1_pubkey pubkey;
    if (secp256k1_ec_pubkey_create(context(), &pubkey, privateKey.data()) != 1) {
        return Result<std::vector<uint8_t>>::fail(QStringLiteral("Could not compute the public key."));
    }
    std::vector<uint8_t> out(compressed ? compressedSize : uncompressedSize);
    size_t size = out.size();
    const unsigned flags = compressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED;
    (void)secp256k1_ec_pubkey_serialize(context(), out.data(), &size, &pubkey, flags);
    out.resize(size);
    return out;
}

bool Secp256k1::tweakAdd(Botan::secure_vector<uint8_t>& key, const uint8_t* tweak32) {
    if (key.size() != privateKeySize || secp256k1_ec_seckey_tweak_add(context(), key.data(), tweak32) != 1) {
        std::fill(key.begin(), key.end(), uint8_t{0});
        return false;
    }
    return true;
}
