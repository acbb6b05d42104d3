#include "s3/S3Client.h"

#include "keys/SecureBytes.h"
#include "s3/S3Exchange.h"
#include "s3/S3ListOperations.h"
#include "s3/S3ObjectOperations.h"

#include <QUrl>

namespace {

// "host", "host:port" or a URL with scheme http or https and nothing after the authority.
Result<QUrl> parseEndpoint(const QString& endpoint) {
    const QString text = endpoint.trimmed();
    // Looks for "://" because QUrl would take the "nas" of "nas:9000" for a scheme. Without a
    // scheme https is assumed, so that text becomes host nas, port 9000 over TLS.
    const bool hasScheme = text.contains(QLatin1String("://"));
    const QUrl url(hasScheme ? text : QStringLiteral("https://") + text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool plain = url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() &&
                       (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery() &&
                       !url.hasFragment();
    if (!plain || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return Result<QUrl>::fail(
            QStringLiteral("the S3 endpoint \"%1\" is not a host name or IP address with an optional port").arg(text));
    }
    // Rebuilt from three parts so that an accepted trailing "/" is dropped; signedRequest()
    // appends a path that starts with its own slash. A port of -1 means none was given and stays
    // unset.
    QUrl base;
    base.setScheme(scheme);
    base.setHost(url.host());
    base.setPort(url.port());
    return base;
}

// Must match what the server receives, as the value is signed. QUrl returns an IPv6 host without
// brackets, so they are put back: host "::1" with port 9000 gives "[::1]:9000". A port that is the
// scheme's default is left out: 443 is dropped for https but kept for http.
QByteArray hostHeaderOf(const QUrl& base) {
    const QString host = base.host(QUrl::FullyEncoded);
    QByteArray header = host.contains(QLatin1Char(':')) ? '[' + host.toLatin1() + ']' : host.toLatin1();
    const int defaultPort = base.scheme() == QLatin1String("https") ? 443 : 80;
    if (base.port() != -1 && base.port() != defaultPort) {
        header += ':' + QByteArray::number(base.port());
    }
    return header;
}

} // namespace

S3Client::S3Client(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {}

S3Client::~S3Client() = default;

// Checks the configuration and builds the Connection without sending a request; whether the bucket
// can be reached shows only in probe() or the first operation.
Result<std::unique_ptr<S3Client>> S3Client::create(const S3Config& config) {
    using Created = Result<std::unique_ptr<S3Client>>;
    auto base = parseEndpoint(config.endpoint);
    if (!base) {
        return base.failure();
    }
    // The bucket is one segment of each request's path. A slash in it would make the server read
    // the rest as part of a key, and an empty name would shift the key into the bucket's place.
    if (config.bucket.isEmpty() || config.bucket.contains(QLatin1Char('/'))) {
        return Created::fail(QStringLiteral("the S3 bucket name \"%1\" is not usable").arg(config.bucket));
    }
    auto connection = std::make_shared<Connection>();
    connection->base = base.value();
    connection->hostHeader = hostHeaderOf(base.value());
    connection->bucket = config.bucket;
    connection->region = S3Config::regionFor(config.endpoint, config.region);
    connection->credentials = SigV4Credentials{config.accessKey.toUtf8(), SecureBytes::fromUtf8(config.secretKey)};
    connection->timeout = config.timeout;
    connection->limits = config.limits;
    return std::unique_ptr<S3Client>(new S3Client(std::move(connection)));
}

QString S3Client::endpoint() const {
    return m_connection->base.toString();
}

QString S3Client::bucket() const {
    return m_connection->bucket;
}

QCoro::Task<Result<S3ObjectStat>> S3Client::statObject(const QString& key) {
    return S3ObjectOperations::stat(m_connection, key);
}

QCoro::Task<Result<qint64>> S3Client::getObject(const QString& key, const QString& filePath, Durability durability,
                                                qint64 maxBytes) {
    return S3ObjectOperations::get(m_connection, key, filePath, durability, maxBytes);
}

QCoro::Task<Result<QString>> S3Client::putObject(const QString& key, const QByteArray& data,
                                                 const QMap<QString, QString>& metadata, const QString& contentType) {
    return S3ObjectOperations::put(m_connection, key, S3ObjectOperations::PutBody{data, std::nullopt}, metadata,
                                   contentType);
}

QCoro::Task<Result<QString>> S3Client::putFile(const QString& key, const QString& filePath,
                                               const QMap<QString, QString>& metadata, const QString& contentType) {
    return S3ObjectOperations::put(m_connection, key, S3ObjectOperations::PutBody{QByteArray(), filePath}, metadata,
                                   contentType);
}

QCoro::Task<Result<S3CopyResult>> S3Client::copyObject(const QString& sourceKey, const QString& destinationKey,
                                                       S3WriteCondition condition) {
    return S3ObjectOperations::copy(m_connection, sourceKey, destinationKey, std::move(condition));
}

// Works on the failure text made by failureOf(). The pattern has no closing parenthesis, so it
// matches "(HTTP 412)" as well as "(HTTP 412 Precondition Failed)". The second test covers S3's
// code for a conditional write that collided with another one, which comes with a different
// status.
bool S3Client::isPreconditionFailure(const QString& failure) {
    return failure.contains(QLatin1String("(HTTP 412")) ||
           failure.contains(QLatin1String("ConditionalRequestConflict"));
}

QCoro::Task<Result<void>> S3Client::removeObject(const QString& key) {
    return S3ObjectOperations::remove(m_connection, key);
}

QCoro::Task<Result<S3Listing>> S3Client::listObjects(const QString& prefix, const QString& delimiter, int maxKeys) {
    return S3ListOperations::list(m_connection, prefix, delimiter, maxKeys);
}

QCoro::Task<Result<void>> S3Client::probe() {
    return S3ListOperations::probe(m_connection);
}
