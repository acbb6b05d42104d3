/*
 * Builds SHA-1 digests from a password or from hex text and writes them back as hex. Both ways
 * fill the same 20-byte array, so a digest computed here and one read from text compare equal byte
 * for byte.
 */
#include "breach/Sha1Digest.h"

#include <QCryptographicHash>

#include <botan/mem_ops.h>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

Sha1Digest Sha1Digest::of(const QString& password) {
    QByteArray utf8 = password.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(utf8, QCryptographicHash::Sha1);
    // toUtf8 made a second plain copy of the password. It is wiped once the hash is taken; the
    // caller's QString is left as it is.
    Botan::secure_scrub_memory(utf8.data(), size_t(utf8.size()));
    Sha1Digest result;
    std::copy(digest.begin(), digest.end(), result.bytes.begin());
    return result;
}

std::optional<Sha1Digest> Sha1Digest::fromHex(const char* text, size_t length) {
    if (length != 40) {
        return std::nullopt;
    }
    Sha1Digest result;
    for (size_t i = 0; i < 20; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // Both digits are known to be 0 to 15 here, so the shift never sees the -1 of a bad digit.
        // "5B" gives 5 << 4 | 11 = 91.
        result.bytes[i] = uint8_t(high << 4 | low);
    }
    return result;
}

QByteArray Sha1Digest::hex() const {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex().toUpper();
}
