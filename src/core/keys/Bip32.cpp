/*
 * Derives secp256k1 private keys from a seed by repeated HMAC-SHA512. privateKeyAt runs the whole
 * route: masterKey turns the seed into a first key and chain code, parsePath turns the text into
 * indices, and derivePath feeds each result of deriveChild back in as the next parent. Nothing is
 * kept between calls. An exception thrown during a derivation step is turned into a failed Result,
 * so callers test the Result before using its value.
 */
#include "Bip32.h"

#include "Secp256k1.h"

#include <QStringList>
#include <botan/mac.h>

#include <exception>

namespace {

using Key = Bip32::ExtendedKey;

constexpr size_t minSeedBytes = 16;
constexpr size_t maxSeedBytes = 64;

// I = HMAC-SHA512(key, data); the left half becomes the key (or tweak), the right half the chain code.
Botan::secure_vector<uint8_t> hmacSha512(const uint8_t* key, size_t keySize,
                                         const Botan::secure_vector<uint8_t>& data) {
    // Throws when the algorithm is not available; masterKey and deriveChild both call this inside
    // a try block and report it as a failure.
    auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-512)");
    mac->set_key(key, keySize);
    mac->update(data);
    return mac->final();
}

// Needs the full 64 bytes of an HMAC-SHA512 output: bytes 0..31 and 32..63 become the two halves.
Key split(const Botan::secure_vector<uint8_t>& i) {
    return Key{Botan::secure_vector<uint8_t>(i.begin(), i.begin() + 32),
               Botan::secure_vector<uint8_t>(i.begin() + 32, i.end())};
}

// Most significant byte first, as the HMAC input requires: index 0x8000002C is appended as 80 00
// 00 2C.
void appendIndex(Botan::secure_vector<uint8_t>& data, uint32_t index) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        data.push_back(static_cast<uint8_t>(index >> shift));
    }
}

Result<Botan::secure_vector<uint8_t>> childData(const Key& parent, uint32_t index) {
    Botan::secure_vector<uint8_t> data;
    // Both branches end at 37 bytes: 33 for the key part and 4 for the index.
    data.reserve(37);
    if (index >= Bip32::hardenedOffset) {
        // The zero byte pads the 32-byte private key to the 33 bytes that a compressed public key
        // takes in the other branch.
        data.push_back(0);
        data.insert(data.end(), parent.privateKey.begin(), parent.privateKey.end());
    } else {
        auto pub = Secp256k1::publicKey(parent.privateKey, true);
        if (!pub) {
            return Result<Botan::secure_vector<uint8_t>>(pub.failure());
        }
        data.insert(data.end(), pub.value().begin(), pub.value().end());
    }
    appendIndex(data, index);
    return data;
}

QString libraryFailure(const std::exception& e) {
    return QStringLiteral("Key derivation failed: ") + QString::fromUtf8(e.what());
}

} // namespace

Result<Key> Bip32::masterKey(const Botan::secure_vector<uint8_t>& seed) {
    if (seed.size() < minSeedBytes || seed.size() > maxSeedBytes) {
        return Result<Key>::fail(QStringLiteral("A BIP-32 seed has 16 to 64 bytes, not %1.").arg(seed.size()));
    }
    try {
        static const char hmacKey[] = "Bitcoin seed";
        // The size minus one leaves out the terminating zero of the literal, so the HMAC key is
        // exactly 12 bytes. Including it would change every derived key.
        Key master = split(hmacSha512(reinterpret_cast<const uint8_t*>(hmacKey), sizeof hmacKey - 1, seed));
        if (!Secp256k1::isValidPrivateKey(master.privateKey)) {
            return Result<Key>::fail(QStringLiteral("This seed gives no valid master key."));
        }
        return master;
    } catch (const std::exception& e) {
        return Result<Key>::fail(libraryFailure(e));
    }
}

Result<Key> Bip32::deriveChild(const Key& parent, uint32_t index) {
    // HMAC also takes keys of other lengths, so a chain code of the wrong size would give a
    // plausible but wrong child if it were not refused here.
    if (!Secp256k1::isValidPrivateKey(parent.privateKey) || parent.chainCode.size() != 32) {
        return Result<Key>::fail(QStringLiteral("The parent key is not a valid extended private key."));
    }
    try {
        auto data = childData(parent, index);
        if (!data) {
            return Result<Key>(data.failure());
        }
        Key tweak = split(hmacSha512(parent.chainCode.data(), parent.chainCode.size(), data.value()));
        // Starts as a copy of the parent key because tweakAdd changes its argument in place; the
        // parent itself stays as it was.
        Key child{parent.privateKey, std::move(tweak.chainCode)};
        if (!Secp256k1::tweakAdd(child.privateKey, tweak.privateKey.data())) {
            return Result<Key>::fail(
                QStringLiteral("Child key %1 is invalid; BIP-32 says to use the next index.").arg(index));
        }
        return child;
    } catch (const std::exception& e) {
        return Result<Key>::fail(libraryFailure(e));
    }
}

Result<std::vector<uint32_t>> Bip32::parsePath(const QString& path) {
    using R = Result<std::vector<uint32_t>>;
    const QStringList segments = path.split(QLatin1Char('/'));
    // Splitting keeps empty parts, so even an empty path has a first segment to compare. A plain
    // "m" gives no indices, and derivePath then returns the master key itself.
    if (segments.first() != QLatin1String("m")) {
        return R::fail(QStringLiteral("A derivation path starts with \"m\": ") + path);
    }
    std::vector<uint32_t> indices;
    for (qsizetype i = 1; i < segments.size(); ++i) {
        QStringView segment = segments[i];
        const bool hardened = segment.endsWith(QLatin1Char('\'')) || segment.endsWith(QLatin1Char('h')) ||
                              segment.endsWith(QLatin1Char('H'));
        // One marker is removed at most: "0''" leaves "0'", which fails the digit test below.
        if (hardened) {
            segment.chop(1);
        }
        // Ten digits are enough for 2147483647, the highest index, and even 9999999999 fits 64
        // bits, so the conversion below cannot overflow. An empty segment, as in "m/" or "m//0",
        // is refused.
        bool digitsOnly = !segment.isEmpty() && segment.size() <= 10;
        for (QChar c : segment) {
            digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }
        const qulonglong value = digitsOnly ? segment.toULongLong() : 0;
        // Keeps the top bit free for the hardened mark: 2147483648 is refused rather than read as
        // 0', while 44' becomes 0x8000002C.
        if (!digitsOnly || value >= hardenedOffset) {
            return R::fail(QStringLiteral("Invalid index in derivation path: ") + path);
        }
        indices.push_back(static_cast<uint32_t>(value) | (hardened ? hardenedOffset : 0u));
    }
    return indices;
}

Result<Key> Bip32::derivePath(const Key& master, const QString& path) {
    auto indices = parsePath(path);
    if (!indices) {
        return Result<Key>(indices.failure());
    }
    Key key = master;
    // Stops at the first index that fails and returns that failure, never a key from part of the
    // path.
    for (const uint32_t index : indices.value()) {
        auto child = deriveChild(key, index);
        if (!child) {
            return child;
        }
        key = std::move(child).value();
    }
    return key;
}

Result<Botan::secure_vector<uint8_t>> Bip32::privateKeyAt(const Botan::secure_vector<uint8_t>& seed,
                                                          const QString& path) {
    using R = Result<Botan::secure_vector<uint8_t>>;
    auto master = masterKey(seed);
    if (!master) {
        return R(master.failure());
    }
    auto key = derivePath(master.value(), path);
    if (!key) {
        return R(key.failure());
    }
    return std::move(key).value().privateKey;
}
