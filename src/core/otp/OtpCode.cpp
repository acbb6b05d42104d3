/*
 * Computes one-time codes from a secret and a counter. truncatedMac() draws a 31-bit number from
 * an HMAC over the counter, and decimal() or steamText() writes it as a code. hotp() takes the
 * counter as given, while at() gets it from the OtpUri or, for TOTP, from the time. Nothing is
 * kept between calls, so moving a HOTP counter on is the caller's task.
 */
#include "OtpCode.h"

#include <botan/mac.h>

#include <array>
#include <exception>

namespace {

constexpr char kSteamAlphabet[] = "23456789BCDFGHJKMNPQRTVWXY";
// Less the terminating zero, which must not turn up in a code: 26 symbols.
constexpr uint32_t kSteamAlphabetSize = sizeof(kSteamAlphabet) - 1;

const char* macName(OtpAlgorithm algorithm) {
    switch (algorithm) {
    case OtpAlgorithm::sha256:
        return "HMAC(SHA-256)";
    case OtpAlgorithm::sha512:
        return "HMAC(SHA-512)";
    case OtpAlgorithm::sha1:
        break;
    }
    return "HMAC(SHA-1)";
}

// RFC 4226 section 5.3: the 31 bits at the offset the last nibble of the MAC names.
Result<uint32_t> truncatedMac(const Botan::secure_vector<uint8_t>& secret, quint64 counter, OtpAlgorithm algorithm) {
    // The counter as eight bytes, highest first: counter 1 gives seven zeros and a 1.
    std::array<uint8_t, 8> message{};
    for (int i = 7; i >= 0; --i) {
        message[size_t(i)] = uint8_t(counter & 0xff);
        counter >>= 8;
    }
    try {
        auto mac = Botan::MessageAuthenticationCode::create_or_throw(macName(algorithm));
        mac->set_key(secret);
        mac->update(message.data(), message.size());
        const Botan::secure_vector<uint8_t> digest = mac->final();
        // The offset is 0 to 15, so the last byte read is at 18 at most, within the 20 bytes of
        // SHA-1, the shortest digest used here.
        const size_t offset = digest.back() & 0x0f;
        return (uint32_t(digest[offset] & 0x7f) << 24) | (uint32_t(digest[offset + 1]) << 16) |
               (uint32_t(digest[offset + 2]) << 8) | uint32_t(digest[offset + 3]);
    } catch (const std::exception& e) {
        return Result<uint32_t>::fail(
            QStringLiteral("the one-time code could not be computed: %1").arg(QString::fromUtf8(e.what())));
    }
}

// With 6 digits, 1284755224 gives 755224 and 42 gives 000042. The modulus has 64 bits because ten
// digits would already overflow 32.
QString decimal(uint32_t value, int digits) {
    quint64 modulus = 1;
    for (int i = 0; i < digits; ++i) {
        modulus *= 10;
    }
    return QStringLiteral("%1").arg(quint64(value) % modulus, digits, 10, QLatin1Char('0'));
}

// Writes the lowest base-26 digit first: 27 is 1 and 1, so it starts with "33" and is filled up
// with '2', the symbol for 0.
QString steamText(uint32_t value) {
    QString text;
    for (int i = 0; i < OtpUri::kSteamLength; ++i) {
        text.append(QLatin1Char(kSteamAlphabet[value % kSteamAlphabetSize]));
        value /= kSteamAlphabetSize;
    }
    return text;
}

} // namespace

Result<QString> OtpCode::hotp(const Botan::secure_vector<uint8_t>& secret, quint64 counter, OtpAlgorithm algorithm,
                              int digits) {
    auto value = truncatedMac(secret, counter, algorithm);
    if (!value) {
        return value.failure();
    }
    return decimal(value.value(), digits);
}

quint64 OtpCode::timeStep(qint64 unixTime, qint64 period) {
    if (unixTime <= 0 || period <= 0) {
        return 0;
    }
    return quint64(unixTime / period);
}

Result<QString> OtpCode::at(const OtpUri& otp, qint64 unixTime) {
    const quint64 counter = otp.kind == OtpUri::Kind::hotp ? otp.counter : timeStep(unixTime, otp.period);
    auto value = truncatedMac(otp.secret, counter, otp.algorithm);
    if (!value) {
        return value.failure();
    }
    return otp.steam ? steamText(value.value()) : decimal(value.value(), otp.digits);
}

int OtpCode::secondsLeft(const OtpUri& otp, qint64 unixTime) {
    if (otp.period <= 0) {
        return 0;
    }
    // With a period of 30, time 59 is 29 seconds into its step and leaves 1. Times before 1970
    // leave the full period.
    const qint64 into = unixTime >= 0 ? unixTime % otp.period : 0;
    return int(otp.period - into);
}
