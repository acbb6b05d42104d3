/*
 * Makes checksummed Ethereum addresses from private keys or hex text and shortens addresses for
 * display. fromPrivateKey and toChecksumAddress both come down to 20 raw bytes and pass them to
 * checksummed, which alone applies the letter-case rule.
 */
#include "EthAddress.h"

#include "Keccak256.h"
#include "Secp256k1.h"
#include "SecureBytes.h"

namespace {
constexpr qsizetype shortPart = 13;
}

Result<QString> EthAddress::fromPrivateKey(const Botan::secure_vector<uint8_t>& privateKey) {
    auto pub = Secp256k1::publicKey(privateKey, false);
    if (!pub) {
        return Result<QString>(pub.failure());
    }
    const std::vector<uint8_t>& key = pub.value();
    const Keccak256::Digest hash = Keccak256::digest(key.data() + 1, key.size() - 1);
    // Points at byte 12 of the 32-byte hash; the local hash outlives the call that reads it.
    return checksummed(hash.data() + hash.size() - addressBytes);
}

QString EthAddress::checksummed(const uint8_t* address20) {
    const std::string lower = SecureBytes::toHexStd(address20, addressBytes);
    // Hashes the 40 lower-case characters as text, without "0x", not the 20 address bytes.
    const Keccak256::Digest hash = Keccak256::digest(reinterpret_cast<const uint8_t*>(lower.data()), lower.size());
    QString out = QStringLiteral("0x");
    out.reserve(2 + static_cast<qsizetype>(lower.size()));
    for (size_t i = 0; i < lower.size(); ++i) {
        // Nibble i of the hash decides the case of hex digit i; digits 0-9 have no case.
        const int nibble = i % 2 == 0 ? hash[i / 2] >> 4 : hash[i / 2] & 0x0F;
        const char c = lower[i];
        // Digits sort below 'a' in ASCII and pass unchanged; 'b' becomes 'B' for nibble 9 and
        // stays for 7.
        out += QLatin1Char(nibble >= 8 && c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return out;
}

Result<QString> EthAddress::toChecksumAddress(const QString& hexAddress) {
    if (!hexAddress.startsWith(QLatin1String("0x")) && !hexAddress.startsWith(QLatin1String("0X"))) {
        return Result<QString>::fail(QStringLiteral("An address starts with \"0x\"."));
    }
    // Decoding to bytes drops the input's letter case, so its checksum is not compared.
    const auto bytes = SecureBytes::fromHex(hexAddress.mid(2));
    if (!bytes || bytes->size() != addressBytes) {
        return Result<QString>::fail(QStringLiteral("An address has 40 hexadecimal digits after \"0x\"."));
    }
    return checksummed(bytes->data());
}

QString EthAddress::shortAddress(const QString& address) {
    if (address.size() <= 2 * shortPart) {
        return address;
    }
    return address.left(shortPart) + QStringLiteral("...") + address.right(shortPart);
}
