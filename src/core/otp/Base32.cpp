/*
 * Converts between base32 text and bytes held in Botan's secure_vector. Both directions run
 * through a small bit buffer: decode() shifts in five bits a character and takes out eight at a
 * time, encode() does the reverse.
 */
#include "Base32.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// The index of c in kAlphabet, or -1: 'A' to 'Z' give 0 to 25, and '7' gives 7 - 2 + 26 = 31.
int symbolValue(QChar c) {
    const char16_t u = c.toUpper().unicode();
    if (u >= u'A' && u <= u'Z') {
        return u - u'A';
    }
    if (u >= u'2' && u <= u'7') {
        return u - u'2' + 26;
    }
    return -1;
}

} // namespace

Result<Botan::secure_vector<uint8_t>> Base32::decode(QStringView text) {
    using Bytes = Botan::secure_vector<uint8_t>;
    if (text.size() > kMaxTextLength) {
        return Result<Bytes>::fail(
            QStringLiteral("the secret is longer than %1 characters, more than any real secret.").arg(kMaxTextLength));
    }
    Bytes bytes;
    bytes.reserve(size_t(text.size()) * 5 / 8 + 1);
    uint32_t buffer = 0;
    int bits = 0;
    bool padding = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char(' ')) {
            continue;
        }
        if (c == QLatin1Char('=')) {
            padding = true;
            continue;
        }
        const int value = symbolValue(c);
        if (value < 0 || padding) {
            buffer = 0;
            return Result<Bytes>::fail(
                padding && value >= 0
                    ? QStringLiteral("the secret is not base32: a character follows the '=' padding at position %1.")
                          .arg(i + 1)
                    // The position only: the character itself is part of a secret.
                    : QStringLiteral("the secret is not base32: the character at position %1 is not one of A-Z and "
                                     "2-7.")
                          .arg(i + 1));
        }
        // "MY" is 12 and 24, in bits 01100 11000: the first eight make 0x66, and the two left over
        // are dropped at the end. Masking off what was given out leaves at most seven bits, so the
        // shift cannot overflow.
        buffer = (buffer << 5) | uint32_t(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(uint8_t(buffer >> bits));
            buffer &= (1u << bits) - 1;
        }
    }
    buffer = 0;
    // Catches more than an empty text: one of only spaces or '=', and a single character, whose
    // five bits make no byte.
    if (bytes.empty()) {
        return Result<Bytes>::fail(QStringLiteral("the secret is empty."));
    }
    return bytes;
}

QString Base32::encode(const Botan::secure_vector<uint8_t>& bytes) {
    QString text;
    text.reserve(qsizetype(bytes.size()) * 8 / 5 + 1);
    uint32_t buffer = 0;
    int bits = 0;
    for (uint8_t byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            text.append(QLatin1Char(kAlphabet[(buffer >> bits) & 31]));
        }
        buffer &= (1u << bits) - 1;
    }
    // The one to four bits left are filled up with zeros on the right: 0x66 gives 'M' and leaves
    // 110, which becomes 11000, or 24, 'Y'.
    if (bits > 0) {
        text.append(QLatin1Char(kAlphabet[(buffer << (5 - bits)) & 31]));
    }
    return text;
}
