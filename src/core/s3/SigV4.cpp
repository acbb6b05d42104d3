/*
 * Computes the Authorization header of a request in steps that feed each other: the canonical
 * request is hashed into the string to sign, which is signed with a key derived from the secret,
 * the date, the region and the service. No state is kept between calls; everything derives from
 * the request and the credentials passed in. The same request must therefore go to each step,
 * because its timestamp, region and service enter both the scope and the key. Exceptions that
 * Botan throws while deriving the key or signing become failed results.
 */
#include "s3/SigV4.h"

#include "common/Sha256.h"

#include <botan/exceptn.h>
#include <botan/mac.h>

#include <QTimeZone>

#include <algorithm>
#include <map>

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";
// Closes both the credential scope and the key derivation, which have to agree on it.
constexpr char scopeTerminator[] = "aws4_request";

// Spelled out as ASCII ranges, so the outcome does not depend on the locale and bytes of
// multi-byte UTF-8 characters are never taken for letters.
bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Resolves "." and ".." and drops empty segments; a trailing "/" survives.
QString normalizedPath(const QString& path) {
    // For example "/a/./b//../c/" keeps a, then b, drops b again at "..", keeps c and gives
    // "/a/c/".
    QStringList kept;
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".")) {
            continue;
        }
        if (segment == QLatin1String("..")) {
            // A ".." at the root has nothing to remove and is ignored, so the path cannot climb
            // above "/".
            if (!kept.isEmpty()) {
                kept.removeLast();
            }
            continue;
        }
        kept.append(segment);
    }
    QString result = QLatin1Char('/') + kept.join(QLatin1Char('/'));
    // With nothing kept the result is already "/"; a second slash would make it "//".
    if (!kept.isEmpty() && path.endsWith(QLatin1Char('/'))) {
        result += QLatin1Char('/');
    }
    return result;
}

// Leading and trailing blanks go, inner runs of blanks become one.
QByteArray trimmedHeaderValue(const QByteArray& value) {
    QByteArray result;
    result.reserve(value.size());
    bool pendingSpace = false;
    for (char c : value.trimmed()) {
        if (c == ' ' || c == '\t') {
            pendingSpace = true;
            continue;
        }
        // The blank is written only once another character follows, so "a \t b" becomes "a b".
        if (pendingSpace) {
            result.append(' ');
            pendingSpace = false;
        }
        result.append(c);
    }
    return result;
}

// Lower-case name -> its values joined by "," in the order given; std::map keeps the names sorted.
std::map<QByteArray, QByteArray> canonicalHeaderMap(const SigV4Request& request) {
    std::map<QByteArray, QByteArray> headers;
    for (const auto& [name, value] : request.headers) {
        // Looking up by lower-case name merges spellings: "X-A: 1" followed by "x-a: 2" becomes
        // one entry, x-a with "1,2".
        QByteArray& joined = headers[name.trimmed().toLower()];
        if (!joined.isEmpty()) {
            joined.append(',');
        }
        joined.append(trimmedHeaderValue(value));
    }
    return headers;
}

Botan::secure_vector<uint8_t> toSecure(const QByteArray& bytes) {
    return Botan::secure_vector<uint8_t>(bytes.begin(), bytes.end());
}

Botan::secure_vector<uint8_t> hmac(Botan::MessageAuthenticationCode& mac, const Botan::secure_vector<uint8_t>& key,
                                   const QByteArray& message) {
    // final() leaves the object ready for another message, so one MAC object serves the whole key
    // chain; the key is set anew each time because it changes at each step.
    mac.set_key(key);
    mac.update(reinterpret_cast<const uint8_t*>(message.constData()), static_cast<size_t>(message.size()));
    return mac.final();
}

} // namespace

namespace SigV4 {

QByteArray uriEncode(const QString& text, bool keepSlash) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray encoded;
    // A byte grows to at most three characters, so the buffer never has to be enlarged.
    encoded.reserve(utf8.size() * 3);
    for (char c : utf8) {
        if (isUnreserved(c) || (keepSlash && c == '/')) {
            encoded.append(c);
            continue;
        }
        // Where char is signed, a byte above 0x7F would be negative and its shifted value would
        // index outside hexDigits. As unsigned, the byte 0xC3 splits into 12 and 3 and gives
        // "%C3".
        const auto byte = static_cast<unsigned char>(c);
        encoded.append('%');
        encoded.append(hexDigits[byte >> 4]);
        encoded.append(hexDigits[byte & 0x0f]);
    }
    return encoded;
}

QByteArray amzDate(const QDateTime& timestamp) {
    // The conversion must come first, since the "Z" is only literal text: 14:36:00 at UTC+2 has to
    // be written as 123600Z.
    return timestamp.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

QByteArray sha256Hex(const QByteArray& data) {
    return Sha256::hex(data);
}

QByteArray canonicalUri(const SigV4Request& request) {
    const QString path = request.normalizePath ? normalizedPath(request.path) : request.path;
    return path.isEmpty() ? QByteArray("/") : uriEncode(path, true);
}

QByteArray canonicalQuery(const SigV4Request& request) {
    QList<std::pair<QByteArray, QByteArray>> encoded;
    encoded.reserve(request.query.size());
    for (const auto& [name, value] : request.query) {
        // Encoding comes before sorting because the order is that of the encoded bytes: "a-" sorts
        // before "a/" as plain text, but "a%2F" sorts before "a-". Equal names are then ordered by
        // value.
        encoded.append({uriEncode(name, false), uriEncode(value, false)});
    }
    std::sort(encoded.begin(), encoded.end());
    QByteArray result;
    for (const auto& [name, value] : encoded) {
        if (!result.isEmpty()) {
            result.append('&');
        }
        // The "=" is written for an empty value too, so a parameter without a value is signed as
        // "name=".
        result.append(name).append('=').append(value);
    }
    return result;
}

QByteArray signedHeaders(const SigV4Request& request) {
    QByteArray result;
    // Built from the same map as the header lines of canonicalRequest, so names and lines agree in
    // set and order.
    for (const auto& entry : canonicalHeaderMap(request)) {
        if (!result.isEmpty()) {
            result.append(';');
        }
        result.append(entry.first);
    }
    return result;
}

QByteArray canonicalRequest(const SigV4Request& request) {
    QByteArray headers;
    for (const auto& [name, value] : canonicalHeaderMap(request)) {
        headers.append(name).append(':').append(value).append('\n');
    }
    QByteArray result = request.method.toUpper();
    result.append('\n').append(canonicalUri(request));
    result.append('\n').append(canonicalQuery(request));
    // Each header line already ends in a newline, so the one appended before the signed names
    // leaves an empty line between the two blocks, as the format demands.
    result.append('\n').append(headers);
    result.append('\n').append(signedHeaders(request));
    result.append('\n').append(request.payloadHash);
    return result;
}

QByteArray credentialScope(const SigV4Request& request) {
    // The first eight characters of the UTC stamp, "20150830" from "20150830T123600Z". Taking the
    // day from the local time instead could differ from the signed stamp around midnight.
    return amzDate(request.timestamp).left(8) + '/' + request.region.toUtf8() + '/' + request.service.toUtf8() + '/' +
           scopeTerminator;
}

QByteArray stringToSign(const SigV4Request& request) {
    return QByteArray(algorithm) + '\n' + amzDate(request.timestamp) + '\n' + credentialScope(request) + '\n' +
           sha256Hex(canonicalRequest(request));
}

Result<Botan::secure_vector<uint8_t>> signingKey(const Botan::secure_vector<uint8_t>& secretAccessKey,
                                                 const QByteArray& date, const QString& region,
                                                 const QString& service) {
    try {
        auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
        Botan::secure_vector<uint8_t> key = toSecure("AWS4");
        key.insert(key.end(), secretAccessKey.begin(), secretAccessKey.end());
        // Each result is the key of the next step, so the order is fixed, and the final key holds
        // for one day, region and service only.
        key = hmac(*mac, key, date);
        key = hmac(*mac, key, region.toUtf8());
        key = hmac(*mac, key, service.toUtf8());
        return hmac(*mac, key, scopeTerminator);
    } catch (const Botan::Exception& e) {
        return Result<Botan::secure_vector<uint8_t>>::fail(QStringLiteral("signing key: %1").arg(e.what()));
    }
}

Result<QByteArray> signature(const SigV4Request& request, const SigV4Credentials& credentials) {
    // The date is cut from the timestamp just as in credentialScope; a key for another day would
    // not fit the scope that is signed.
    auto key =
        signingKey(credentials.secretAccessKey, amzDate(request.timestamp).left(8), request.region, request.service);
    if (!key) {
        return key.failure();
    }
    try {
        auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
        const Botan::secure_vector<uint8_t> digest = hmac(*mac, key.value(), stringToSign(request));
        // The 32 bytes of the digest become 64 hex characters.
        return QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(digest.size())).toHex();
    } catch (const Botan::Exception& e) {
        return Result<QByteArray>::fail(QStringLiteral("signature: %1").arg(e.what()));
    }
}

Result<QByteArray> authorization(const SigV4Request& request, const SigV4Credentials& credentials) {
    auto signed_ = signature(request, credentials);
    if (!signed_) {
        return signed_.failure();
    }
    // Nothing here adds headers to the request: the caller lists those to be signed, the date
    // header included, and has to send them with the values signed.
    return QByteArray(algorithm) + " Credential=" + credentials.accessKeyId + '/' + credentialScope(request) +
           ", SignedHeaders=" + signedHeaders(request) + ", Signature=" + signed_.value();
}

} // namespace SigV4
