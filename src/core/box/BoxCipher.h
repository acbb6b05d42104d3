#pragma once

#include "common/Result.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Botan {
class Cipher_Mode;
class RandomNumberGenerator;
} // namespace Botan

// AES-256-CBC with PKCS#7 padding and a fresh random IV per value, as box frames carry them.
// Keeps Botan's types out of callers; holds the key schedule, not the key.
class BoxCipher {
public:
    static constexpr size_t kKeySize = 32;
    static constexpr size_t kBlockSize = 16;

    // Refuses a key that is not exactly 32 bytes.
    static Result<BoxCipher> create(std::span<const uint8_t> key);

    BoxCipher(BoxCipher&&) noexcept;
    BoxCipher& operator=(BoxCipher&&) noexcept;
    ~BoxCipher();

    // CRC-32 of the SHA-256 of the key: the seed of every frame checksum, so a frame written under one
    // key fails its checksum under any other.
    uint32_t keyCrc() const { return m_keyCrc; }

    // Appends IV + ciphertext of plain to out.
    Result<void> encrypt(std::span<const uint8_t> plain, std::vector<uint8_t>& out);
    // Decrypts IV + ciphertext into plain (replacing its content) and strips the padding.
    Result<void> decrypt(std::span<const uint8_t> ivAndCiphertext, std::vector<uint8_t>& plain);

    static size_t encryptedSize(size_t plainSize) { return kBlockSize + (plainSize / kBlockSize + 1) * kBlockSize; }

private:
    BoxCipher() = default;

    std::unique_ptr<Botan::Cipher_Mode> m_encryption;
    std::unique_ptr<Botan::Cipher_Mode> m_decryption;
    std::unique_ptr<Botan::RandomNumberGenerator> m_rng;
    uint32_t m_keyCrc = 0;
};
