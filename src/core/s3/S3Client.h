#pragma once

#include "common/Durability.h"

#include "common/Result.h"
#include "s3/S3Config.h"
#include "s3/S3CopyResult.h"
#include "s3/S3Listing.h"
#include "s3/S3ObjectStat.h"
#include "s3/S3WriteCondition.h"

#include <QCoroTask>

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

// Asynchronous S3 operations on one bucket: path-style URLs, AWS Signature Version 4, one network manager.
//
// Failures are texts a person can read, starting with the operation and key ("stat a/b.orvi: ").
// An answer of the server adds "<Code>: <Message> (HTTP <status> <reason>)" from its XML error body, or
// "<reason> (HTTP <status>)" when it has none (a HEAD). Whether an object is missing is no matter of those words: a
// stat or get the server answered with 404 (and no code other than NoSuchKey) fails with FailureKind::notFound.
// Transport failures say "connection refused by <host>", "timed out after <n> ms without progress", and so on.
// The secret key and the signatures never appear in failures.
//
// The client may be destroyed while operations run: they keep the connection alive until they finish.
class S3Client {
public:
    // Fails when the endpoint is not a host name or IP address (with an optional port), or its scheme is
    // neither http nor https, or the bucket is empty. Without a scheme the client uses TLS.
    static Result<std::unique_ptr<S3Client>> create(const S3Config& config);
    ~S3Client();

    S3Client(const S3Client&) = delete;
    S3Client& operator=(const S3Client&) = delete;

    // "https://s3.example.com" or "http://127.0.0.1:4568": scheme, host and port in use.
    QString endpoint() const;
    QString bucket() const;

    QCoro::Task<Result<S3ObjectStat>> statObject(const QString& key);

    // Streams the object into filePath: the bytes go to a temporary file beside it, which replaces filePath
    // only once the whole body (as many bytes as Content-Length announced) is on disk. On any failure
    // filePath is left as it was and no temporary file stays behind. Returns the number of bytes written.
    // A body longer than maxBytes (when not negative) is refused as soon as it says so or grows past it, so a server
    // cannot fill the disk whatever size it announced before.
    QCoro::Task<Result<qint64>> getObject(const QString& key, const QString& filePath,
                                          Durability durability = Durability::durable, qint64 maxBytes = -1);

    // Stores data under key with user metadata (names without the x-amz-meta- prefix; values printable
    // US-ASCII, which is all S3 keeps reliably). Returns the entity tag.
    QCoro::Task<Result<QString>> putObject(const QString& key, const QByteArray& data,
                                           const QMap<QString, QString>& metadata = {},
                                           const QString& contentType = QStringLiteral("application/octet-stream"));

    // As putObject, with the content read from a local file while it is sent.
    QCoro::Task<Result<QString>> putFile(const QString& key, const QString& filePath,
                                         const QMap<QString, QString>& metadata = {},
                                         const QString& contentType = QStringLiteral("application/octet-stream"));

    // Server-side copy inside the bucket; the copy keeps the source's metadata. The condition is sent as If-Match or
    // If-None-Match on the destination; whether the server evaluates it is for the caller to find out.
    QCoro::Task<Result<S3CopyResult>> copyObject(const QString& sourceKey, const QString& destinationKey,
                                                 S3WriteCondition condition = {});
    // Whether a failure is the server's refusal of a write whose condition did not hold (412, or the 409 S3 gives
    // when another conditional write to the key is under way).
    static bool isPreconditionFailure(const QString& failure);

    // Removing a key that does not exist succeeds, as S3 defines it.
    QCoro::Task<Result<void>> removeObject(const QString& key);

    // ListObjectsV2 over every page. Without a delimiter every object under the prefix is listed; with "/" only
    // the objects one level down plus the common prefixes. maxKeys bounds one page, not the result.
    QCoro::Task<Result<S3Listing>> listObjects(const QString& prefix, const QString& delimiter = {},
                                               int maxKeys = 1000);

    // One signed request that needs the bucket, the key and the secret to be right (a listing of at most one key),
    // for a connection test. Fails as every operation does, so S3Trouble can say what went wrong.
    QCoro::Task<Result<void>> probe();

    struct Connection;

private:
    explicit S3Client(std::shared_ptr<Connection> connection);

    std::shared_ptr<Connection> m_connection;
};
