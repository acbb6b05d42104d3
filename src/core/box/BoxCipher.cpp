/*
 * Encrypts and decrypts single values with two Botan CBC objects that create keys once and each
 * call restarts with that value's IV. encrypt pads, encrypts in place and appends; decrypt
 * reverses this and checks the padding. Both calls change the state of those shared objects, so
 * one BoxCipher must not run two calls at the same time. Exceptions from Botan end here and become
 * failed results.
 */
#include "BoxCipher.h"

#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/system_rng.h>
#include <zlib.h>

#include <cstring>

namespace {
const QString kBadKey = QStringLiteral("The encryption key has to be a 32 byte (256 bit) array.");
const QString kBadPad = QStringLiteral("Invalid or corrupted pad block");
} // namespace

// Defined here, where Botan's classes are complete: the header only declares them, and unique_ptr
// needs the full type to delete one.
BoxCipher::BoxCipher(BoxCipher&&) noexcept = default;
BoxCipher& BoxCipher::operator=(BoxCipher&&) noexcept = default;
BoxCipher::~BoxCipher() = default;

Result<BoxCipher> BoxCipher::create(std::span<const uint8_t> key) {
    if (key.size() != kKeySize) {
        return Result<BoxCipher>::fail(kBadKey);
    }
    try {
        BoxCipher cipher;
        // Padding is handled here rather than by Botan so one mode object serves every frame in place.
        cipher.m_encryption = Botan::Cipher_Mode::create_or_throw("AES-256/CBC/NoPadding", Botan::ENCRYPTION);
        cipher.m_decryption = Botan::Cipher_Mode::create_or_throw("AES-256/CBC/NoPadding", Botan::DECRYPTION);
        cipher.m_encryption->set_key(key.data(), key.size());
        cipher.m_decryption->set_key(key.data(), key.size());
        cipher.m_rng = std::make_unique<Botan::System_RNG>();
        const auto digest = Botan::HashFunction::create_or_throw("SHA-256")->process(key.data(), key.size());
        cipher.m_keyCrc = static_cast<uint32_t>(::crc32(0L, digest.data(), static_cast<uInt>(digest.size())));
        return cipher;
    } catch (const std::exception& e) {
        return Result<BoxCipher>::fail(QStringLiteral("Could not set up the box cipher: ") +
                                       QString::fromUtf8(e.what()));
    }
}

// plain must not point into out, since growing out can move its memory. On failure out may already
// be longer than before.
Result<void> BoxCipher::encrypt(std::span<const uint8_t> plain, std::vector<uint8_t>& out) {
    try {
        const size_t start = out.size();
        // There is at least one byte of padding: 20 bytes become 32 with a pad of 12, 16 become 32
        // with a pad of 16, and an empty value becomes 16.
        const size_t padded = (plain.size() / kBlockSize + 1) * kBlockSize;
        const uint8_t pad = static_cast<uint8_t>(padded - plain.size());
        out.resize(start + kBlockSize + padded);
        uint8_t* iv = out.data() + start;
        uint8_t* body = iv + kBlockSize;
        m_rng->randomize(iv, kBlockSize);
        // An empty span may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!plain.empty()) {
            std::memcpy(body, plain.data(), plain.size());
        }
        std::memset(body + plain.size(), pad, pad);
        m_encryption->start(iv, kBlockSize);
        m_encryption->process(body, padded);
        return Result<void>::success();
    } catch (const std::exception& e) {
        return Result<void>::fail(QStringLiteral("Could not encrypt: ") + QString::fromUtf8(e.what()));
    }
}

Result<void> BoxCipher::decrypt(std::span<const uint8_t> ivAndCiphertext, std::vector<uint8_t>& plain) {
    const size_t size = ivAndCiphertext.size();
    // The IV plus one block is the least encrypt produces: 32 or 48 bytes pass, 16 or 40 do not.
    if (size < 2 * kBlockSize || size % kBlockSize != 0) {
        return Result<void>::fail(kBadPad);
    }
    try {
        const size_t bodySize = size - kBlockSize;
        plain.resize(bodySize);
        std::memcpy(plain.data(), ivAndCiphertext.data() + kBlockSize, bodySize);
        m_decryption->start(ivAndCiphertext.data(), kBlockSize);
        m_decryption->process(plain.data(), bodySize);
    } catch (const std::exception& e) {
        return Result<void>::fail(QStringLiteral("Could not decrypt: ") + QString::fromUtf8(e.what()));
    }
    // The body has at least one block, so back() is valid, and a pad of at most 16 cannot reach
    // before the start of plain.
    const uint8_t pad = plain.back();
    if (pad == 0 || pad > kBlockSize) {
        return Result<void>::fail(kBadPad);
    }
    for (size_t i = plain.size() - pad; i < plain.size(); ++i) {
        if (plain[i] != pad) {
            return Result<void>::fail(kBadPad);
        }
    }
    // A block of sixteen 16s is removed whole, which gives back the empty value.
    plain.resize(plain.size() - pad);
    return Result<void>::success();
}
