#pragma once

#include "common/Result.h"

#include <botan/secmem.h>

#include <cstdint>
#include <vector>

// The few secp256k1 operations the keys need, on one long-lived, randomised library context.
// Private keys are 32 big-endian bytes and stay in secure memory.
class Secp256k1 {
public:
    static constexpr size_t privateKeySize = 32;
    static constexpr size_t compressedSize = 33;
    static constexpr size_t uncompressedSize = 65;

    // True when key is 32 bytes with a value in [1, n-1].
    static bool isValidPrivateKey(const Botan::secure_vector<uint8_t>& key);

    // The public key: 33 bytes compressed (02/03 prefix) or 65 bytes uncompressed (04 prefix).
    static Result<std::vector<uint8_t>> publicKey(const Botan::secure_vector<uint8_t>& privateKey, bool compressed);

    // key := key + tweak (mod n). False when tweak is not below n or the sum is zero; key is then cleared.
    static bool tweakAdd(Botan::secure_vector<uint8_t>& key, const uint8_t* tweak32);
};
