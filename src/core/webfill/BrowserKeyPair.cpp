/*
 * Makes X25519 key pairs and agrees shared secrets with them. Both ways to a pair end in one
 * function, where the public half is computed from the private bytes, so the two halves are made
 * together. Exceptions thrown by Botan's curve calls are caught on the spot and handed back as
 * failed results.
 */
#include "BrowserKeyPair.h"

#include "keys/SecureBytes.h"

#include <botan/curve25519.h>
#include <botan/mem_ops.h>

#include <exception>

Result<BrowserKeyPair> BrowserKeyPair::generate() {
    auto privateKey = SecureBytes::random(keySize);
    if (!privateKey) {
        return privateKey.failure();
    }
    return fromPrivateKey(privateKey.value());
}

Result<BrowserKeyPair> BrowserKeyPair::fromPrivateKey(std::span<const uint8_t> privateKey) {
    if (privateKey.size() != keySize) {
        return Result<BrowserKeyPair>::fail(QStringLiteral("An X25519 private key is 32 bytes"));
    }
    Botan::secure_vector<uint8_t> secret(privateKey.begin(), privateKey.end());
    PublicKey publicKey{};
    try {
        // The call takes bare pointers and no lengths, so the size check above is what keeps it
        // from reading past the secret.
        Botan::curve25519_basepoint(publicKey.data(), secret.data());
    } catch (const std::exception& e) {
        return Result<BrowserKeyPair>::fail(QStringLiteral("The X25519 key could not be made: ") +
                                            QString::fromUtf8(e.what()));
    }
    return BrowserKeyPair(std::move(secret), publicKey);
}

Result<Botan::secure_vector<uint8_t>> BrowserKeyPair::agree(std::span<const uint8_t> peerPublicKey) const {
    using Secret = Result<Botan::secure_vector<uint8_t>>;
    if (peerPublicKey.size() != keySize) {
        return Secret::fail(QStringLiteral("The peer's X25519 public key is not 32 bytes"));
    }
    Botan::secure_vector<uint8_t> shared(keySize);
    try {
        Botan::curve25519_donna(shared.data(), m_private.data(), peerPublicKey.data());
    } catch (const std::exception& e) {
        return Secret::fail(QStringLiteral("The X25519 agreement failed: ") + QString::fromUtf8(e.what()));
    }
    // A small-order peer key gives all zeros whatever our key: a secret an attacker knows in advance.
    uint8_t any = 0;
    // All bytes are folded in with no early exit, so the loop's running time does not tell where
    // the first nonzero byte of the secret lies.
    for (uint8_t byte : shared) {
        any |= byte;
    }
    if (any == 0) {
        return Secret::fail(QStringLiteral("The peer's X25519 public key is a small-order point"));
    }
    return shared;
}
