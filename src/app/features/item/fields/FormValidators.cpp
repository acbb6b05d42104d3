/*
 * Decides whether a form text is acceptable and gives the message to show if not. check() lets the
 * empty text pass before choosing a rule, so the rules below see only non-empty text. Apart from
 * the seed phrase, which goes to Bip39, each rule is a regular expression that has to cover the
 * whole text.
 */
#include "FormValidators.h"

#include "keys/Bip39.h"

#include <QRegularExpression>

namespace {

// The patterns are written for end-anchored matching: "$" must not accept a trailing line break, as PCRE's does.
bool matchesWhole(const QRegularExpression& pattern, const QString& text) {
    // For "1234" followed by a line break, "^\d+$" matches up to 4 while the size is 5, so the
    // text is refused.
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedEnd() == text.size();
}

bool isNumeric(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    return matchesWhole(digits, text);
}

// The length of 9 to 16 counts signs and spaces too: "+49 30 1234567" has 14. Parentheses fit only
// around the first digit group, so "(030) 1234567" passes and "+49 (30) 123456" does not.
bool isPhone(const QString& text) {
    static const QRegularExpression phone(QStringLiteral("^[+]*[(]{0,1}[0-9]{1,4}[)]{0,1}[-\\s\\./0-9]*$"));
    return text.size() >= 9 && text.size() <= 16 && matchesWhole(phone, text);
}

bool isEmail(const QString& text) {
    static const QRegularExpression email(QStringLiteral(
        "^(([^<>()[\\]\\\\.,;:\\s@\\\"]+(\\.[^<>()[\\]\\\\.,;:\\s@\\\"]+)*)|(\\\".+\\\"))@((\\[[0-9]{1,3}"
        "\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\])|(([a-zA-Z\\-0-9]+\\.)+[a-zA-Z]{2,}))$"));
    return matchesWhole(email, text);
}

bool isUrl(const QString& text) {
    static const QRegularExpression url(
        QStringLiteral("^((((H|h)(T|t)|(F|f))(T|t)(P|p)((S|s)?))\\://)?(www.|[a-zA-Z0-9].)[a-zA-Z0-9\\-\\.]+\\.[a-zA-Z]"
                       "{2,6}(\\:[0-9]{1,5})*(/($|[a-zA-Z0-9\\.\\,\\;\\?\\'\\\\\\+&amp;%\\$#\\=~_\\-]+))*$"));
    return matchesWhole(url, text);
}

// The lookahead refuses zeros alone: "000000" fails, "000001" passes.
bool isPassport(const QString& text) {
    static const QRegularExpression passport(QStringLiteral("^(?!^0+$)[a-zA-Z0-9]{6,9}$"));
    return matchesWhole(passport, text);
}

// Three cases: days 29 to 31 in months that have them, 29 February in leap years, and days 1 to 28
// in any month. So 29/02/2020 passes, while 29/02/2019 and 29/02/1900 fail. The back references
// demand the same separator twice.
bool isDate(const QString& text) {
    static const QRegularExpression date(QStringLiteral(
        "^(?:(?:31(\\/|-|\\.)(?:0?[13578]|1[02]))\\1|(?:(?:29|30)(\\/|-|\\.)(?:0?[13-9]|1[0-2])\\2))(?:(?:1[6-9]|[2-9]"
        "\\d)?\\d{2})$|^(?:29(\\/|-|\\.)0?2\\3(?:(?:(?:1[6-9]|[2-9]\\d)?(?:0[48]|[2468][048]|[13579][26])|(?:(?:16|"
        "[2468][048]|[3579][26])00))))$|^(?:0?[1-9]|1\\d|2[0-8])(\\/|-|\\.)(?:(?:0?[1-9])|(?:1[0-2]))\\4(?:(?:1[6-9]|"
        "[2-9]\\d)?\\d{2})$"));
    return matchesWhole(date, text);
}

} // namespace

QString FormValidators::check(Validator validator, const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    switch (validator) {
    case Validator::none:
        return {};
    case Validator::seedPhrase:
        return Bip39::validate(text) ? QString() : QStringLiteral("Invalid seed phrase");
    case Validator::phone:
        return isPhone(text) ? QString() : QStringLiteral("Invalid phone number");
    case Validator::email:
        return isEmail(text) ? QString() : QStringLiteral("Invalid Email");
    case Validator::url:
        return isUrl(text) ? QString() : QStringLiteral("Invalid URL");
    case Validator::numeric:
        return isNumeric(text) ? QString() : QStringLiteral("Not a numeric PIN");
    case Validator::passport:
        return isPassport(text) ? QString() : QStringLiteral("Invalid Passport");
    case Validator::date:
        return isDate(text) ? QString() : QStringLiteral("Invalid Date");
    }
    return {};
}
