/*
 * Checks a vault password rule by rule and returns the message of the first one broken. Missing
 * and empty passwords are handled first, so the later checks can dereference the optional.
 */
#include "PasswordRules.h"

namespace PasswordRules {

namespace {
// Only ASCII letters and digits count; the specials are a fixed set.
const QString kSpecials = QStringLiteral("!;*_=@#$%^&(),.?:{}[]|<>\"");

// One pass sets a flag per class, and all four are needed: "Passw0rd!" passes, "Password!" lacks a
// digit. A letter such as "É" sets no flag but is not refused.
bool hasAllClasses(const QString& text) {
    bool upper = false, lower = false, digit = false, special = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        upper |= (u >= 'A' && u <= 'Z');
        lower |= (u >= 'a' && u <= 'z');
        digit |= (u >= '0' && u <= '9');
        special |= kSpecials.contains(c);
    }
    return upper && lower && digit && special;
}
} // namespace

std::optional<QString> validate(const std::optional<QString>& password) {
    if (!password || password->isEmpty()) {
        return QStringLiteral("Enter your strong password");
    }
    // Both bounds are inclusive, and size() counts UTF-16 units, so an emoji outside the basic
    // plane counts as two.
    if (password->size() < kMinLength) {
        return QStringLiteral("Vault password must be at least 8 characters");
    }
    if (password->size() > kMaxLength) {
        return QStringLiteral("That's a lot of a password");
    }
    if (!hasAllClasses(*password)) {
        return QStringLiteral("Must contain a digit, special character, lower and uppercase letters");
    }
    return std::nullopt;
}

} // namespace PasswordRules
