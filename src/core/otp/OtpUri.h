#pragma once

#include "common/Result.h"

#include <QString>
#include <botan/secmem.h>

// The hash under the HMAC of a one-time code.
enum class OtpAlgorithm { sha1, sha256, sha512 };

// A one-time-code secret as an otpauth:// URI carries it (the key-URI format of authenticator apps):
// otpauth://totp/ISSUER:ACCOUNT?secret=BASE32&issuer=ISSUER&algorithm=SHA1&digits=6&period=30
// otpauth://hotp/ACCOUNT?secret=BASE32&counter=0
struct OtpUri {
    enum class Kind { totp, hotp };

    // Bounds on what parse() accepts; anything beyond them is refused before any work.
    static constexpr qsizetype kMaxLength = 4096;
    static constexpr int kMinDigits = 6;
    static constexpr int kMaxDigits = 10;
    static constexpr qint64 kMaxPeriod = 24 * 60 * 60;
    // Steam Guard: five characters from this alphabet, whatever the digits say.
    static constexpr int kSteamLength = 5;

    Kind kind = Kind::totp;
    Botan::secure_vector<uint8_t> secret;
    QString issuer;
    QString account;
    OtpAlgorithm algorithm = OtpAlgorithm::sha1;
    int digits = 6;
    qint64 period = 30;
    quint64 counter = 0;
    bool steam = false;

    // Whether text is meant as a one-time-code secret (an otpauth:// URI, sound or not): such a password field is
    // shown as a code, never as a masked password.
    static bool isOtpUri(QStringView text);

    // Fails with a message naming what is wrong: the scheme, the type, the secret, the algorithm, the digits, the
    // period or the counter. Parameters other than those are ignored.
    static Result<OtpUri> parse(QStringView uri);

    // The URI of a bare base32 secret: a TOTP of 6 digits every 30 seconds, SHA-1, labelled with account.
    // Fails as parse() does on a secret that is not base32.
    static Result<QString> fromSecret(QStringView base32, const QString& account);

    // uri with its counter parameter set to counter (added when absent); every other character is kept.
    static QString withCounter(const QString& uri, quint64 counter);
};
