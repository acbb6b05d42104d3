/*
 * Runs the single-object requests against S3 as coroutines. Each operation checks its keys, builds
 * a Call, hands it to S3Exchange::send and passes the outcome through failureOf before reading
 * anything from the reply, so a bad key costs no request and an error answer is never taken for a
 * result. Downloads go through a part file that is committed last; an upload from a file is hashed
 * first and then streamed. The operations share no state besides the connection passed in, and
 * objects a request points to live in the coroutine frame until the send has ended.
 */
#include "s3/S3ObjectOperations.h"

#include "common/PartFile.h"
#include "common/Sha256.h"
#include "s3/S3Xml.h"

#include <QCoroFuture>

#include <QFile>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>

namespace S3ObjectOperations {

namespace {

using S3Exchange::Call;
using S3Exchange::failed;
using S3Exchange::failureOf;
using S3Exchange::keyProblem;
using S3Exchange::Sent;

constexpr char metadataPrefix[] = "x-amz-meta-";

// Answers are kept in memory up to kMaxAnswerBody. get starts from the same limits and adds a file
// for the object's content.
ReplyBody inMemory() {
    ReplyBody body;
    body.maxMemoryBytes = S3Exchange::kMaxAnswerBody;
    return body;
}

bool isHeaderToken(const QString& name) {
    for (QChar c : name) {
        // isLetterOrNumber accepts letters of any script, so the bound of 0x80 is what narrows it
        // to ASCII: "client-id" passes, "é" does not. An empty name runs through no loop step and
        // is refused by the return at the end.
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('-') && c != QLatin1Char('_')) {
            return false;
        }
    }
    return !name.isEmpty();
}

// A line break in a value would end the header and start another one: values are checked, never cleaned.
Result<QList<std::pair<QByteArray, QByteArray>>> metadataHeaders(const QMap<QString, QString>& metadata) {
    QList<std::pair<QByteArray, QByteArray>> headers;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        if (!isHeaderToken(it.key())) {
            return Result<QList<std::pair<QByteArray, QByteArray>>>::fail(
                QStringLiteral("metadata name \"%1\" is not a plain header name").arg(it.key()));
        }
        if (!S3Exchange::isPrintableAscii(it.value())) {
            return Result<QList<std::pair<QByteArray, QByteArray>>>::fail(
                QStringLiteral("metadata \"%1\" holds characters other than printable US-ASCII").arg(it.key()));
        }
        // Both checks above ran first, so toLatin1 loses nothing. Lower-casing matches what
        // statFromHeaders does on the way back: "Client" is sent as "x-amz-meta-client" and read
        // as "client".
        headers.append({metadataPrefix + it.key().toLower().toLatin1(), it.value().toLatin1()});
    }
    return headers;
}

S3ObjectStat statFromHeaders(const QString& key, const QNetworkReply& reply) {
    S3ObjectStat stat;
    stat.key = key;
    // A missing length header gives an invalid QVariant, which converts to 0.
    stat.size = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong();
    stat.etag = S3Xml::unquoted(QString::fromLatin1(reply.rawHeader("ETag")));
    stat.lastModified = reply.header(QNetworkRequest::LastModifiedHeader).toDateTime();
    stat.contentType = QString::fromLatin1(reply.rawHeader("Content-Type"));
    const QByteArray prefix(metadataPrefix);
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        // Header names are case-insensitive and a server or proxy may change their case, so the
        // comparison and the stored name both use the lower-case form. "X-Amz-Meta-Client" loses
        // the 11 characters of the prefix and is stored as "client".
        const QByteArray lower = name.toLower();
        if (lower.startsWith(prefix)) {
            stat.metadata.insert(QString::fromLatin1(lower.mid(prefix.size())), QString::fromUtf8(value));
        }
    }
    return stat;
}

} // namespace

QCoro::Task<Result<S3ObjectStat>> stat(ConnectionPtr connection, QString key) {
    const QString what = QStringLiteral("stat %1").arg(key);
    if (const auto problem = keyProblem(key)) {
        co_return failed<S3ObjectStat>(what, *problem);
    }
    Call call{"HEAD", key};
    // No body here: the answer to a HEAD has none, and its Content-Length is the object's size.
    ReplyBody body = ReplyBody::none();
    auto sent = co_await S3Exchange::send(connection, std::move(call), body);
    if (!sent) {
        co_return failed<S3ObjectStat>(what, sent.error());
    }
    // stat and get ask for Absence::reported, while put, copy and remove keep the default. Callers
    // further up tell a missing object from other failures by its kind, so the flag matters to
    // them.
    if (auto failure = failureOf(what, sent.value(), *connection, S3Exchange::Absence::reported)) {
        co_return *failure;
    }
    co_return statFromHeaders(key, *sent.value().reply);
}

QCoro::Task<Result<qint64>> get(ConnectionPtr connection, QString key, QString filePath, Durability durability,
                                qint64 maxBytes) {
    const QString what = QStringLiteral("get %1").arg(key);
    if (const auto problem = keyProblem(key)) {
        co_return failed<qint64>(what, *problem);
    }
    // Opened before the request, so a destination that cannot be written fails without network
    // traffic. The part file has to outlive the send, because the reply body holds a pointer to
    // its device.
    PartFile part(filePath, durability);
    if (auto opened = part.open(); !opened) {
        co_return failed<qint64>(what, opened.error());
    }
    Call call{"GET", key};
    // The body goes to the part file as it arrives, so memory stays flat whatever the object's size.
    ReplyBody body = inMemory();
    body.file = &part.device();
    // Limits what is written to the file; the limit set by inMemory() is a separate one.
    body.maxFileBytes = maxBytes;
    auto sent = co_await S3Exchange::send(connection, std::move(call), body);
    if (!sent) {
        co_return failed<qint64>(what, sent.error());
    }
    if (auto failure = failureOf(what, sent.value(), *connection, S3Exchange::Absence::reported)) {
        co_return *failure;
    }
    // Commit comes only after both the transfer and the server's status were good. Moving it up
    // would let a broken transfer or an error answer take the place of filePath.
    if (auto committed = part.commit(); !committed) {
        co_return failed<qint64>(what, committed.error());
    }
    co_return sent.value().answer->received();
}

QCoro::Task<Result<QString>> put(ConnectionPtr connection, QString key, PutBody body, QMap<QString, QString> metadata,
                                 QString contentType) {
    const QString what = QStringLiteral("put %1").arg(key);
    if (const auto problem = keyProblem(key)) {
        co_return failed<QString>(what, *problem);
    }
    // Metadata is checked before the file is hashed, so a bad name or value fails without reading
    // a large file.
    auto headers = metadataHeaders(metadata);
    if (!headers) {
        co_return failed<QString>(what, headers.error());
    }
    Call call{"PUT", key};
    call.headers = headers.value();
    call.headers.append({"Content-Type", contentType.toLatin1()});

    // The file is hashed first, on a worker (a large vault takes longer than a frame), and then streamed; S3
    // refuses the upload if it changed in between.
    QFile file(body.filePath.value_or(QString()));
    // A file path takes precedence: when it is set, body.bytes is ignored.
    if (!body.filePath) {
        call.payloadHash = SigV4::sha256Hex(body.bytes);
        call.bytes = body.bytes;
    } else {
        // Named: GCC 12 destroys a temporary of a co_await expression twice.
        QFuture<std::optional<Result<QByteArray>>> hashing = QtConcurrent::run(
            [path = file.fileName()]() -> std::optional<Result<QByteArray>> { return Sha256::fileHex(path); });
        std::optional<Result<QByteArray>> digest = co_await hashing;
        // The optional is dereferenced without a test because the lambda returns a Result on each
        // run; only that Result can be a failure.
        if (!*digest) {
            co_return failed<QString>(what, digest->error());
        }
        if (!file.open(QIODevice::ReadOnly)) {
            co_return failed<QString>(what,
                                      QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        }
        call.payloadHash = digest->value();
        call.device = &file;
        call.deviceSize = file.size();
    }
    ReplyBody answerBody = inMemory();
    auto sent = co_await S3Exchange::send(connection, std::move(call), answerBody);
    if (!sent) {
        co_return failed<QString>(what, sent.error());
    }
    if (auto failure = failureOf(what, sent.value(), *connection)) {
        co_return *failure;
    }
    co_return S3Xml::unquoted(QString::fromLatin1(sent.value().reply->rawHeader("ETag")));
}

QCoro::Task<Result<S3CopyResult>> copy(ConnectionPtr connection, QString sourceKey, QString destinationKey,
                                       S3WriteCondition condition) {
    const QString what = QStringLiteral("copy %1 -> %2").arg(sourceKey, destinationKey);
    for (const QString& key : {sourceKey, destinationKey}) {
        if (const auto problem = keyProblem(key)) {
            co_return failed<S3CopyResult>(what, *problem);
        }
    }
    Call call{"PUT", destinationKey};
    // The server copies the object itself: a PUT on the destination key names its source in this
    // header, and no content passes through here. For bucket "b" and key "a/v" the value is
    // "/b/a/v" before encoding.
    call.headers.append({"x-amz-copy-source",
                         SigV4::uriEncode(QLatin1Char('/') + connection->bucket + QLatin1Char('/') + sourceKey, true)});
    // absent lets the copy succeed only if nothing exists at the destination, matches only if the
    // object there still has the given tag. Any other kind sends no condition and overwrites.
    if (condition.kind == S3WriteCondition::Kind::absent) {
        call.headers.append({QByteArray("If-None-Match"), QByteArray("*")});
    } else if (condition.kind == S3WriteCondition::Kind::matches) {
        // The tag came from a server: it goes into a header only as the plain token a tag is.
        if (condition.etag.isEmpty() || !S3Exchange::isPrintableAscii(condition.etag) ||
            condition.etag.contains(QLatin1Char('"')) || condition.etag.contains(QLatin1Char(' '))) {
            co_return failed<S3CopyResult>(what, QStringLiteral("the entity tag to match is not a plain token"));
        }
        // Tags are held without quotes, but If-Match needs them: abc is sent as "abc".
        call.headers.append({QByteArray("If-Match"), '"' + condition.etag.toLatin1() + '"'});
    }
    ReplyBody body = inMemory();
    auto sent = co_await S3Exchange::send(connection, std::move(call), body);
    if (!sent) {
        co_return failed<S3CopyResult>(what, sent.error());
    }
    if (auto failure = failureOf(what, sent.value(), *connection)) {
        co_return *failure;
    }
    // A good status is not enough here: S3 can answer a copy with 200 and still report an error in
    // the body, so the body has to parse as a copy result.
    auto result = S3Xml::parseCopyResult(sent.value().answer->body());
    if (!result) {
        co_return failed<S3CopyResult>(what, result.error());
    }
    co_return result;
}

QCoro::Task<Result<void>> remove(ConnectionPtr connection, QString key) {
    const QString what = QStringLiteral("remove %1").arg(key);
    if (const auto problem = keyProblem(key)) {
        co_return failed<void>(what, *problem);
    }
    Call call{"DELETE", key};
    ReplyBody body = inMemory();
    auto sent = co_await S3Exchange::send(connection, std::move(call), body);
    if (!sent) {
        co_return failed<void>(what, sent.error());
    }
    if (auto failure = failureOf(what, sent.value(), *connection)) {
        co_return *failure;
    }
    // S3 also reports success for deleting a key that does not exist, so this does not prove that
    // the object was there.
    co_return Result<void>::success();
}

} // namespace S3ObjectOperations
