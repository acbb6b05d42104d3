#include "OtpUri.h"

#include "Base32.h"

#include <QSet>
#include <QUrl>

#include <limits>

namespace {

constexpr QLatin1StringView kScheme("otpauth://");
constexpr QLatin1StringView kSteam("steam");

// Parameters not listed here are skipped without an error, even when repeated. A key added here
// needs its own branch in parse(), where the last else takes whatever is left for the encoder.
const QSet<QString> kKnownKeys{QStringLiteral("secret"), QStringLiteral("issuer"), QStringLiteral("algorithm"),
                               QStringLiteral("digits"), QStringLiteral("period"), QStringLiteral("counter"),
                               QStringLiteral("encoder")};

// A query value or label as written in a URI: '%XX' escapes, and '+' for a space as forms write it.
QString decodePart(QStringView part) {
    QString text = part.toString();
    // Replaced before the escapes are decoded, or a plus written as %2B would become a space too:
    // "a+b%2Bc" gives "a b+c".
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// Both bounds are allowed values. Empty text, and a number too large for 64 bits, fail like any
// other text that is no number; the message quotes at most 20 characters of it.
Result<qint64> parseNumber(const QString& text, const char* name, qint64 least, qint64 most) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < least || value > most) {
        return Result<qint64>::fail(QStringLiteral("the %1 \"%2\" is not a whole number from %3 to %4.")
                                        .arg(QLatin1String(name), text.left(20))
                                        .arg(least)
                                        .arg(most));
    }
    return value;
}

Result<OtpAlgorithm> parseAlgorithm(const QString& text) {
    // Makes "sha-256" and "SHA256" the same name.
    const QString name = text.toUpper().remove(QLatin1Char('-'));
    if (name == QLatin1String("SHA1")) {
        return OtpAlgorithm::sha1;
    }
    if (name == QLatin1String("SHA256")) {
        return OtpAlgorithm::sha256;
    }
    if (name == QLatin1String("SHA512")) {
        return OtpAlgorithm::sha512;
    }
    return Result<OtpAlgorithm>::fail(
        QStringLiteral("the algorithm \"%1\" is not one of SHA1, SHA256 and SHA512.").arg(text.left(20)));
}

} // namespace

bool OtpUri::isOtpUri(QStringView text) {
    return text.trimmed().startsWith(kScheme, Qt::CaseInsensitive);
}

Result<OtpUri> OtpUri::parse(QStringView uriText) {
    using R = Result<OtpUri>;
    const QStringView uri = uriText.trimmed();
    if (uri.size() > kMaxLength) {
        return R::fail(QStringLiteral("the one-time-code URI is longer than %1 characters.").arg(kMaxLength));
    }
    if (!uri.startsWith(kScheme, Qt::CaseInsensitive)) {
        return R::fail(QStringLiteral("the one-time-code URI does not start with otpauth://."));
    }
    const QStringView rest = uri.mid(kScheme.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        return R::fail(QStringLiteral("the one-time-code URI has no type: it must start with otpauth://totp/ or "
                                      "otpauth://hotp/."));
    }
    OtpUri parsed;
    const QStringView type = rest.left(slash);
    if (type.compare(QLatin1String("totp"), Qt::CaseInsensitive) == 0) {
        parsed.kind = Kind::totp;
    } else if (type.compare(QLatin1String("hotp"), Qt::CaseInsensitive) == 0) {
        parsed.kind = Kind::hotp;
    } else {
        return R::fail(
            QStringLiteral("the one-time-code type \"%1\" is neither totp nor hotp.").arg(type.left(20).toString()));
    }
    const QStringView afterType = rest.mid(slash + 1);
    const qsizetype question = afterType.indexOf(QLatin1Char('?'));
    const QString label = decodePart(question < 0 ? afterType : afterType.left(question));
    const QStringView query = question < 0 ? QStringView() : afterType.mid(question + 1);
    // The label is already decoded, so a colon written as %3A parts issuer and account as well.
    // Without a colon the whole label is the account.
    if (const qsizetype colon = label.indexOf(QLatin1Char(':')); colon >= 0) {
        parsed.issuer = label.left(colon).trimmed();
        parsed.account = label.mid(colon + 1).trimmed();
    } else {
        parsed.account = label.trimmed();
    }

    QString secret;
    bool haveSecret = false;
    QString digits;
    QString period;
    QString counter;
    QString encoder;
    QSet<QString> seen;
    for (const QStringView pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // The query was split before decoding, so an escaped '&' or '=' stays inside its value.
        // Only the first '=' parts key and value, which leaves the '=' padding of a secret in
        // place.
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString key = decodePart(equals < 0 ? pair : pair.left(equals)).toLower();
        const QString value = equals < 0 ? QString() : decodePart(pair.mid(equals + 1));
        if (!kKnownKeys.contains(key)) {
            continue;
        }
        // A parameter given twice could be read one way here and another way by the phone's app: neither is trusted.
        if (seen.contains(key)) {
            return R::fail(QStringLiteral("the one-time-code URI gives \"%1\" twice.").arg(key));
        }
        seen.insert(key);
        if (key == QLatin1String("secret")) {
            haveSecret = true;
            secret = value;
        } else if (key == QLatin1String("issuer")) {
            // The parameter wins over the issuer in the label, but an empty one leaves the label's
            // standing.
            if (!value.trimmed().isEmpty()) {
                parsed.issuer = value.trimmed();
            }
        } else if (key == QLatin1String("algorithm")) {
            auto algorithm = parseAlgorithm(value);
            if (!algorithm) {
                return algorithm.failure();
            }
            parsed.algorithm = algorithm.value();
        } else if (key == QLatin1String("digits")) {
            digits = value;
        } else if (key == QLatin1String("period")) {
            period = value;
        } else if (key == QLatin1String("counter")) {
            counter = value;
        } else {
            encoder = value;
        }
    }
    if (!haveSecret || secret.trimmed().isEmpty()) {
        return R::fail(QStringLiteral("the one-time-code URI has no secret parameter."));
    }
    auto bytes = Base32::decode(secret);
    // Overwritten before the result is looked at, so a refused secret does not stay in this string
    // either.
    secret.fill(QLatin1Char('\0'));
    if (!bytes) {
        return bytes.failure();
    }
    parsed.secret = std::move(bytes).value();
    parsed.steam = encoder.compare(kSteam, Qt::CaseInsensitive) == 0 ||
                   (parsed.kind == Kind::totp && parsed.issuer.compare(kSteam, Qt::CaseInsensitive) == 0);
    // A Steam code has its own length; exporters write digits=5 for it, which means nothing here.
    if (!digits.isEmpty() && !parsed.steam) {
        auto value = parseNumber(digits, "number of digits", kMinDigits, kMaxDigits);
        if (!value) {
            return value.failure();
        }
        parsed.digits = int(value.value());
    }
    // An absent or empty period leaves the value a new OtpUri starts with, as with digits and
    // counter. The least is 1 because the time step is found by dividing by the period.
    if (!period.isEmpty()) {
        auto value = parseNumber(period, "period in seconds", 1, kMaxPeriod);
        if (!value) {
            return value.failure();
        }
        parsed.period = value.value();
    }
    // Not read with parseNumber(), whose qint64 covers only half the range of a quint64 counter.
    if (!counter.isEmpty()) {
        bool ok = false;
        parsed.counter = counter.toULongLong(&ok);
        if (!ok) {
            return R::fail(QStringLiteral("the counter \"%1\" is not a whole number from 0 to %2.")
                               .arg(counter.left(24))
                               .arg(std::numeric_limits<quint64>::max()));
        }
    }
    return parsed;
}

// Decoding and encoding again checks the secret and brings it to one form: "my ==" is stored as
// "MY".
Result<QString> OtpUri::fromSecret(QStringView base32, const QString& account) {
    auto bytes = Base32::decode(base32);
    if (!bytes) {
        return bytes.failure();
    }
    // Escaping keeps a '?', '/' or '+' in the account from being read as part of the URI. A colon
    // is escaped too, but parse() decodes it before looking for one, so "Shop:bob" comes back as
    // issuer and account.
    const QByteArray label = QUrl::toPercentEncoding(account.trimmed());
    return QStringLiteral("otpauth://totp/%1?secret=%2").arg(QString::fromLatin1(label), Base32::encode(bytes.value()));
}

QString OtpUri::withCounter(const QString& uri, quint64 counter) {
    const QString value = QString::number(counter);
    const qsizetype question = uri.indexOf(QLatin1Char('?'));
    if (question < 0) {
        return uri + QStringLiteral("?counter=") + value;
    }
    qsizetype start = question + 1;
    // start is the first character of a pair, end the '&' after it or the end of the text. After
    // the last pair start is size + 1, which ends the loop.
    while (start <= uri.size()) {
        qsizetype end = uri.indexOf(QLatin1Char('&'), start);
        if (end < 0) {
            end = uri.size();
        }
        const QStringView pair = QStringView(uri).mid(start, end - start);
        // The '=' belongs to the test, so a longer key that merely begins with "counter" is left
        // alone. In "?counter=5&digits=6" just "counter=5" is replaced.
        if (pair.startsWith(QLatin1String("counter="), Qt::CaseInsensitive)) {
            return uri.left(start) + QStringLiteral("counter=") + value + uri.mid(end);
        }
        start = end + 1;
    }
    // No counter was found, so one is added: "?a=b" becomes "?a=b&counter=1", while a text ending
    // in '?' or '&' already has its separator.
    const bool needsSeparator = !uri.endsWith(QLatin1Char('?')) && !uri.endsWith(QLatin1Char('&'));
    return uri + (needsSeparator ? QStringLiteral("&counter=") : QStringLiteral("counter=")) + value;
}
