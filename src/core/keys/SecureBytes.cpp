/*
 * Moves secrets between QString, hexadecimal and secure vectors, and supplies random bytes and a
 * comparison. The functions that take a QString convert it to a temporary byte buffer, use its
 * content and then overwrite that buffer. Both hex decoders end in one strict loop that answers
 * bad input with an empty optional, while random reports failure through Result.
 */
#include "SecureBytes.h"

#include <botan/hex.h>
#include <botan/mem_ops.h>
#include <botan/system_rng.h>

#include <exception>

namespace SecureBytes {

namespace {
// Gives 0 to 15, or -1 for any other character, so a negative sign marks bad input: 'b' gives 98 -
// 97 + 10 = 11.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
} // namespace

Botan::secure_vector<uint8_t> fromUtf8(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    Botan::secure_vector<uint8_t> bytes(utf8.begin(), utf8.end());
    // toUtf8() hands back a fresh, unshared buffer, so wiping it here leaves no plain copy.
    Botan::secure_scrub_memory(utf8.data(), static_cast<size_t>(utf8.size()));
    return bytes;
}

std::string toHexStd(const uint8_t* data, size_t size) {
    return Botan::hex_encode(data, size, false);
}

QString toHex(const uint8_t* data, size_t size) {
    return QString::fromStdString(toHexStd(data, size));
}

std::optional<Botan::secure_vector<uint8_t>> fromHex(std::string_view hex) {
    // An odd digit at the end would otherwise be dropped silently, since 3 / 2 is 1 byte. Empty
    // text passes and gives an empty vector, not nullopt.
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    Botan::secure_vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // The first digit is the high half: "a7" gives 10 << 4 | 7 = 167.
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return bytes;
}

std::optional<Botan::secure_vector<uint8_t>> fromHex(const QString& hex) {
    // Hex digits are ASCII; anything else fails the strict decoder below after Latin-1 narrowing
    // (a non-Latin-1 character becomes '?').
    QByteArray latin1 = hex.toLatin1();
    // The view borrows latin1's buffer, so decoding must finish before the scrub, which also runs
    // when decoding failed.
    auto bytes = fromHex(std::string_view(latin1.constData(), static_cast<size_t>(latin1.size())));
    Botan::secure_scrub_memory(latin1.data(), static_cast<size_t>(latin1.size()));
    return bytes;
}

Result<Botan::secure_vector<uint8_t>> random(size_t size) {
    try {
        Botan::secure_vector<uint8_t> bytes(size);
        Botan::system_rng().randomize(bytes.data(), bytes.size());
        return bytes;
    } catch (const std::exception& e) {
        return Result<Botan::secure_vector<uint8_t>>::fail(QStringLiteral("The secure random source failed: ") +
                                                           QString::fromUtf8(e.what()));
    }
}

bool equal(const Botan::secure_vector<uint8_t>& a, const Botan::secure_vector<uint8_t>& b) {
    // The sizes are compared first because the content comparison reads a.size() bytes from both
    // vectors.
    return a.size() == b.size() && Botan::constant_time_compare(a.data(), b.data(), a.size());
}

} // namespace SecureBytes
