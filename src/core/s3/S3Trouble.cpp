/*
 * Turns the raw failure text of a sync into a kind, a sentence the user can act on, and the
 * untouched text as detail. The kind comes from searching the text for known phrases, and it alone
 * selects the sentence; the endpoint and bucket only fill in names. Nothing is kept between calls.
 * Because the phrases are matched literally, rewording a message where it is produced can silently
 * move it to another kind.
 */
#include "S3Trouble.h"

#include <QUrl>

namespace {

// Matches anywhere in the text and ignores case, so a short needle also hits inside longer words.
// Needles are read as Latin-1, and an empty list gives false.
bool containsAny(const QString& text, std::initializer_list<const char*> needles) {
    for (const char* needle : needles) {
        if (text.contains(QLatin1String(needle), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// The first matching group wins, so the order of the checks is part of the result. A text holding
// both RequestTimeTooSkewed and "(HTTP 403" becomes clockSkew; with the credentials check first,
// the user would be told to check the keys instead.
S3Trouble::Kind kindOf(const QString& failure) {
    using Kind = S3Trouble::Kind;
    // What the sync says of the vault object comes first: the server's words inside it (a refused copy) are not about
    // the settings. The texts are S3Service's kUnreadableServerVault and kBackupFailed.
    if (containsAny(failure, {"The vault on the server cannot be read"})) {
        return Kind::unreadableVault;
    }
    if (containsAny(failure, {"No copy of the vault on the server could be kept"})) {
        return Kind::backupFailed;
    }
    // The server's own error codes come first: they are exact, where the transport's words are not.
    if (containsAny(failure, {"RequestTimeTooSkewed"})) {
        return Kind::clockSkew;
    }
    if (containsAny(failure, {"NoSuchBucket"})) {
        return Kind::bucketMissing;
    }
    if (containsAny(failure, {"AuthorizationHeaderMalformed", "PermanentRedirect", "IncorrectEndpoint",
                              "IllegalLocationConstraintException"})) {
        return Kind::region;
    }
    // The bare statuses catch refusals that carry none of the codes above. Their bracket is left
    // unclosed so that whatever follows the number still matches.
    if (containsAny(failure, {"SignatureDoesNotMatch", "InvalidAccessKeyId", "AccessDenied", "InvalidSecurity",
                              "InvalidToken", "ExpiredToken", "(HTTP 401", "(HTTP 403"})) {
        return Kind::credentials;
    }
    if (containsAny(failure, {"desktop's keyring"})) {
        return Kind::keyring;
    }
    if (containsAny(failure, {"S3 is not set up", "is not a host name or IP address", "bucket name"})) {
        return Kind::notSetUp;
    }
    // Tested before the network phrases, so "TLS handshake timed out after" counts as tls and not
    // as unreachable.
    if (containsAny(failure, {"TLS handshake", "SSL"})) {
        return Kind::tls;
    }
    if (containsAny(failure, {"connection refused by", "host not found", "timed out after", "closed the connection",
                              "Network unreachable", "network is unreachable", "No route to host",
                              "Network access is disabled", "Host unreachable", "too slow: "})) {
        return Kind::unreachable;
    }
    if (containsAny(failure, {"is not an S3 listing"})) {
        return Kind::notS3;
    }
    // An empty failure text also ends here, since it contains none of the phrases.
    return Kind::other;
}

} // namespace

// Shortens an endpoint to what a sentence needs: scheme, path and user info are dropped. With host
// nas, port 9000 and a path behind a scheme, the result is nas:9000.
QString S3Trouble::storageName(const QString& endpoint) {
    const QString text = endpoint.trimmed();
    // Without a scheme QUrl would take the "nas" of nas:9000 for one and find no host, so such
    // text is returned as typed, only trimmed.
    if (!text.contains(QLatin1String("://"))) {
        return text;
    }
    const QUrl url(text);
    // Falls back to the typed text, so the user still sees what was entered.
    if (!url.isValid() || url.host().isEmpty()) {
        return text;
    }
    // QUrl reports -1 when the URL names no port; the scheme's default port is not added.
    return url.port() == -1 ? url.host() : url.host() + QLatin1Char(':') + QString::number(url.port());
}

// Both storage and bucket may be empty; the sentences then use general wording.
S3Trouble S3Trouble::of(const QString& failure, const QString& storage, const QString& bucket) {
    S3Trouble trouble;
    trouble.kind = kindOf(failure);
    trouble.detail = failure;
    const QString where = storageName(storage);
    // Reads as a noun phrase within a sentence, such as "your storage at nas:9000", or just "your
    // storage" when there is no name.
    const QString at = where.isEmpty() ? QStringLiteral("your storage") : QStringLiteral("your storage at ") + where;
    // There is no default branch, so a new kind needs its own case here or its sentence is never
    // set.
    switch (trouble.kind) {
    case Kind::notSetUp:
        trouble.sentence =
            QStringLiteral("Cloud sync is not set up yet. Enter your storage's details to start syncing.");
        break;
    case Kind::unreachable:
        trouble.sentence = QStringLiteral("Orvi could not reach %1. Check that it is running, then try again.").arg(at);
        break;
    case Kind::tls:
        trouble.sentence = QStringLiteral("Orvi could not make a secure connection to %1. Check the endpoint, and "
                                          "whether the storage speaks HTTPS or plain HTTP.")
                               .arg(at);
        break;
    case Kind::credentials:
        trouble.sentence = QStringLiteral("Your storage refused the access key or the secret. Check both, then try "
                                          "again.");
        break;
    case Kind::bucketMissing:
        // An empty name would otherwise show as a pair of empty quotes.
        trouble.sentence = bucket.isEmpty()
                               ? QStringLiteral("The bucket does not exist on your storage. Create it, or check its "
                                                "name.")
                               : QStringLiteral("The bucket \"%1\" does not exist on your storage. Create it, or "
                                                "check its name.")
                                     .arg(bucket);
        break;
    case Kind::clockSkew:
        trouble.sentence = QStringLiteral("This computer's clock differs too much from your storage's. Set the clock "
                                          "right, then try again.");
        break;
    case Kind::region:
        trouble.sentence = QStringLiteral("Your storage expects another region. Enter the bucket's region, then try "
                                          "again.");
        break;
    case Kind::notS3:
        // Uses the bare name, because the longer phrase would give "answered at your storage at"
        // and call the thing storage while denying it.
        trouble.sentence = QStringLiteral("Something answered at %1, but it is not S3 storage. Check the endpoint.")
                               .arg(where.isEmpty() ? QStringLiteral("that address") : where);
        break;
    case Kind::keyring:
        trouble.sentence =
            QStringLiteral("Orvi could not read your storage's secret from the desktop's keyring. Unlock "
                           "the keyring, or enter the secret again in the storage settings.");
        break;
    case Kind::unreadableVault:
        trouble.sentence = QStringLiteral("The vault on your storage cannot be read, so this device cannot merge with "
                                          "it. You can replace it with the vault on this device; the unreadable copy "
                                          "is kept as a backup on your storage.");
        break;
    case Kind::backupFailed:
        trouble.sentence = QStringLiteral("Orvi could not keep a copy of the vault on your storage before replacing "
                                          "it, so nothing was uploaded. Try again later, or sync without keeping a "
                                          "copy.");
        break;
    case Kind::other:
        // This sentence points to the details, so it relies on the raw failure text being shown
        // beneath it.
        trouble.sentence =
            QStringLiteral("Orvi could not sync with %1. Try again; the details below say more.").arg(at);
        break;
    }
    return trouble;
}
