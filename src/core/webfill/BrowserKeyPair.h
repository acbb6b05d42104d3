#pragma once

#include "common/Result.h"

#include <botan/secmem.h>

#include <array>
#include <cstdint>
#include <span>

// A fresh X25519 key pair for one pairing; the private half lives in secure memory and never leaves this object.
class BrowserKeyPair {
public:
    static constexpr size_t keySize = 32;
    using PublicKey = std::array<uint8_t, keySize>;

    // A new pair from the system's random source.
    static Result<BrowserKeyPair> generate();
    // The pair of a given private key (secret; 32 bytes, clamped as X25519 clamps it), for fixed test vectors.
    static Result<BrowserKeyPair> fromPrivateKey(std::span<const uint8_t> privateKey);

    const PublicKey& publicKey() const { return m_public; }

    // X25519(own private, peer public): the shared secret (secret). Fails on a peer key that is not 32 bytes and on
    // one of the small-order points that make the secret all zeros, whatever this side's key.
    Result<Botan::secure_vector<uint8_t>> agree(std::span<const uint8_t> peerPublicKey) const;

private:
    BrowserKeyPair(Botan::secure_vector<uint8_t> privateKey, const PublicKey& publicKey)
        : m_private(std::move(privateKey)), m_public(publicKey) {}

    Botan::secure_vector<uint8_t> m_private;
    PublicKey m_public{};
};
