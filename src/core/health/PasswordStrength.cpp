/*
 * Turns a password into zxcvbn's entropy estimate in bits and the band it falls in; each lower
 * bound belongs to its band, so 65.0 bits is good and 64.9 weak.
 */
#include "health/PasswordStrength.h"

#include <zxcvbn.h>

#include <botan/mem_ops.h>

PasswordStrength PasswordStrength::of(const QString& password) {
    QByteArray utf8 = password.toUtf8();
    const double bits = ZxcvbnMatch(utf8.constData(), nullptr, nullptr);
    // The UTF-8 copy is wiped once rated, since merely freeing it could leave the password in
    // memory; the caller's string is untouched.
    Botan::secure_scrub_memory(utf8.data(), size_t(utf8.size()));
    return {bits, bandOf(bits)};
}

PasswordStrength::Band PasswordStrength::bandOf(double bits) {
    if (bits >= kExcellentBits) {
        return Band::excellent;
    }
    if (bits >= kGoodBits) {
        return Band::good;
    }
    if (bits >= kWeakBits) {
        return Band::weak;
    }
    return Band::poor;
}

QString PasswordStrength::name(Band band) {
    switch (band) {
    case Band::poor:
        return QStringLiteral("Poor");
    case Band::weak:
        return QStringLiteral("Weak");
    case Band::good:
        return QStringLiteral("Good");
    case Band::excellent:
        return QStringLiteral("Excellent");
    }
    return {};
}
