#pragma once

#include "common/Result.h"

#include <QString>
#include <botan/secmem.h>

#include <cstdint>
#include <vector>

// BIP-32 hierarchical deterministic private keys on secp256k1: master key, child keys, paths.
class Bip32 {
public:
    static constexpr uint32_t hardenedOffset = 0x80000000u;

    // A private key with its chain code, 32 bytes each. Secret.
    struct ExtendedKey {
        Botan::secure_vector<uint8_t> privateKey;
        Botan::secure_vector<uint8_t> chainCode;
    };

    // HMAC-SHA512 keyed "Bitcoin seed" over the seed. Refuses a seed outside 16..64 bytes and the (astronomically
    // unlikely) seed whose left half is not a valid key.
    static Result<ExtendedKey> masterKey(const Botan::secure_vector<uint8_t>& seed);

    // Private child derivation; indices from hardenedOffset up are hardened. Fails for an index whose child key is
    // invalid (left half not below n, or a zero key), as BIP-32 requires, instead of skipping to the next index.
    static Result<ExtendedKey> deriveChild(const ExtendedKey& parent, uint32_t index);

    // "m" followed by "/index" segments; an index followed by ', h or H is hardened. Indices are decimal below 2^31.
    static Result<std::vector<uint32_t>> parsePath(const QString& path);

    static Result<ExtendedKey> derivePath(const ExtendedKey& master, const QString& path);

    // The private key at path below the master key of seed.
    static Result<Botan::secure_vector<uint8_t>> privateKeyAt(const Botan::secure_vector<uint8_t>& seed,
                                                              const QString& path);
};
