/*
 * Turns bucket operations into signed HTTP requests and their answers into results.
 * S3Client::create() checks the configuration and fills a Connection; the request methods then
 * pass that shared Connection and copies of their arguments to a coroutine, which keeps both alive
 * even if the client goes away first. A coroutine signs a Call with signedRequest(), sends it on
 * the Connection's one network manager and waits, while a sink collects the body if one is
 * expected. Afterwards the order of checks matters: first the watch, then the sink's own reason,
 * then the HTTP status, and only then the content.
 */
#include "s3/S3Client.h"

#include "common/ReplyPtr.h"
#include "common/Sha256.h"
#include "common/TransferWatch.h"
#include "keys/SecureBytes.h"
#include "s3/ByteSize.h"
#include "s3/PartFile.h"
#include "s3/S3Xml.h"
#include "s3/SigV4.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>

namespace {

// The last owner of a connection may be an operation that finishes inside a signal of one of the manager's
// replies; deleting the manager (and with it that reply) right there would pull the reply out from under Qt.
struct DeleteLater {
    // Deletion waits until control is back in the event loop of the object's thread, so that
    // thread needs a running loop for the manager to be freed.
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

// Settings and network manager shared by the client and its running coroutines through a
// shared_ptr. create() fills in the settings before a task can start, and the tasks only read
// them.
struct S3Client::Connection {
    QUrl base;
    // Host as it is both signed and sent, in the form hostHeaderOf() builds from base. The two
    // fields must be set together, or the signature covers another host than the one addressed.
    QByteArray hostHeader;
    QString bucket;
    QString region;
    SigV4Credentials credentials;
    // Longest pause without progress, in milliseconds, not a limit on the whole exchange;
    // signedRequest() hands it to Qt.
    std::chrono::milliseconds timeout;
    TransferLimits limits;
    // A network manager belongs to the thread that creates it, so the Connection has to be made
    // and its requests started on that same thread.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> network{new QNetworkAccessManager};
};

namespace {

using Connection = S3Client::Connection;
using ConnectionPtr = std::shared_ptr<Connection>;

constexpr char service[] = "s3";
// Kept in lower case because statFromHeaders() compares it with lowered header names;
// metadataHeaders() puts the same prefix in front when sending.
constexpr char metadataPrefix[] = "x-amz-meta-";
// Error bodies are small XML documents; anything larger is not one and need not be kept whole.
constexpr qsizetype maxErrorBody = 64 * 1024;
constexpr int maxKeysPerPage = 1000;
// An answer kept in memory is a small XML document: a listing page (1,000 keys of at most 1,024 bytes, each of which
// escaping may make five times longer), a copy's result or an error. Larger is not one of them.
constexpr qsizetype maxAnswerBody = 8 * 1024 * 1024;
// A listing is gathered whole before it is used; a server that keeps handing out new pages must not fill the memory.
constexpr qsizetype maxListedEntries = 200'000;
// S3 may hand out a page with nothing on it now and then; a run of them is a listing that goes nowhere.
constexpr int maxEmptyPagesInARow = 10;

// One HTTP exchange with the bucket before it is signed.
struct Call {
    Call(QByteArray verb_, QString key_) : verb(std::move(verb_)), key(std::move(key_)) {}

    // Both the HTTP method that gets signed and the one the server sees: the coroutine must call
    // the matching function of the network manager, or the signature fails.
    QByteArray verb;
    // Empty: the bucket itself.
    QString key;
    // Plain, unencoded names and values; SigV4::canonicalQuery() produces the encoded form for the
    // URL.
    QList<std::pair<QString, QString>> query;
    // Signed and sent as they are.
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Starts as the hash of an empty body, which fits HEAD, GET, DELETE and a copy's bodiless PUT.
    // A call that sends content must replace it before signing, as putTask() does.
    QByteArray payloadHash = SigV4::sha256Hex({});
};

// Prefixes the reason with the operation, as in "get a/../b: a key may not contain ...". It passes
// no FailureKind, so an answer whose absence matters to the caller goes through failedAnswer()
// instead.
template <typename T> Result<T> failed(const QString& what, const QString& reason) {
    return Result<T>::fail(what + QStringLiteral(": ") + reason);
}

// Qt rewrites "." and ".." path segments before sending, so such keys could be neither signed nor reached as they
// are; an empty key would address the bucket.
std::optional<QString> keyProblem(const QString& key) {
    if (key.isEmpty()) {
        return QStringLiteral("the key is empty");
    }
    // Splitting keeps empty segments, and only whole segments are compared: "a/../b" is refused,
    // while "a//b" and "a/..b" pass.
    const QStringList segments = key.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return QStringLiteral("a key may not contain a \".\" or \"..\" segment");
        }
    }
    return std::nullopt;
}

// Accepts 0x20 to 0x7e, so tabs, line breaks and accented letters fail, and an empty text passes.
// Callers that need a non-empty value must test for that themselves, as copyTask() does for the
// entity tag.
bool isPrintableAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            return false;
        }
    }
    return true;
}

// The bound of 0x80 is needed because isLetterOrNumber() follows Unicode and would let a letter
// such as "é" through, which toLatin1() would then put raw into a header name.
bool isHeaderToken(const QString& name) {
    for (QChar c : name) {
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
        if (!isPrintableAscii(it.value())) {
            return Result<QList<std::pair<QByteArray, QByteArray>>>::fail(
                QStringLiteral("metadata \"%1\" holds characters other than printable US-ASCII").arg(it.key()));
        }
        // Names are lowered, so "Owner" is sent as "x-amz-meta-owner" and a later stat reports it
        // as "owner". The conversions to Latin-1 lose nothing, since both checks above admit only
        // ASCII.
        headers.append({metadataPrefix + it.key().toLower().toLatin1(), it.value().toLatin1()});
    }
    return headers;
}

// Builds the canonical request, signs it and derives the real request from the same SigV4Request,
// so that what is signed and what is sent cannot drift apart. The timestamp is taken here, so a
// request should be sent soon after it is built; listTask() signs a new one for each page.
Result<QNetworkRequest> signedRequest(const Connection& connection, const Call& call) {
    SigV4Request signing;
    signing.method = call.verb;
    // The bucket goes into the path, not the host name: bucket "photos" and key "a/b.txt" give
    // "/photos/a/b.txt", and an empty key leaves "/photos" for a listing.
    signing.path = QLatin1Char('/') + connection.bucket;
    if (!call.key.isEmpty()) {
        signing.path += QLatin1Char('/') + call.key;
    }
    signing.query = call.query;
    signing.payloadHash = call.payloadHash;
    signing.timestamp = QDateTime::currentDateTimeUtc();
    signing.region = connection.region;
    signing.service = QString::fromLatin1(service);
    // The payload hash is given twice, as a header and in signing.payloadHash, and the two must
    // agree. The date header likewise comes from the very timestamp used for signing, not from a
    // second look at the clock.
    signing.headers = {{"Host", connection.hostHeader},
                       {"x-amz-content-sha256", call.payloadHash},
                       {"x-amz-date", SigV4::amzDate(signing.timestamp)}};
    signing.headers += call.headers;

    auto authorization = SigV4::authorization(signing, connection.credentials);
    if (!authorization) {
        return authorization.failure();
    }
    // The URL carries exactly the canonical forms that were signed, so the server computes the same signature.
    QByteArray target = SigV4::canonicalUri(signing);
    const QByteArray query = SigV4::canonicalQuery(signing);
    if (!query.isEmpty()) {
        target += '?' + query;
    }
    // The target is already percent-encoded, so it is parsed as encoded and in strict mode.
    // Tolerant parsing may repair what it reads, and a URL that differs from the signed form is
    // refused by the server. The base ends after the authority, and the target brings its own
    // leading slash.
    const QUrl url = QUrl::fromEncoded(connection.base.toEncoded() + target, QUrl::StrictMode);
    if (!url.isValid()) {
        return Result<QNetworkRequest>::fail(QStringLiteral("cannot build a URL for %1").arg(signing.path));
    }

    QNetworkRequest request(url);
    // Everything that was signed must also be sent with the same value. Headers set further down,
    // such as Accept-Encoding, are not part of the signature.
    for (const auto& [name, value] : signing.headers) {
        request.setRawHeader(name, value);
    }
    request.setRawHeader("Authorization", authorization.value());
    // Qt would otherwise ask for gzip and unpack it, and the byte count would no longer match Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");
    // HTTP/2 has no Host header to sign, and a redirect would be followed without a matching signature.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt restarts this timer whenever bytes move and aborts the reply when it runs out; a value of
    // 0 sets no timer.
    request.setTransferTimeout(static_cast<int>(connection.timeout.count()));
    return request;
}

// An aborted reply (time-out) is closed and has no body to read.
QByteArray bodyOf(QNetworkReply& reply) {
    return reply.isOpen() ? reply.readAll() : QByteArray();
}

// Gives 0 when no status line arrived, because the attribute is then unset; failureOf() relies on
// that to tell a broken transport from an answer.
int httpStatus(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccessStatus(int status) {
    return status >= 200 && status < 300;
}

// Both tests are needed. A redirect that is not followed leaves Qt's error at NoError with a
// status such as 301, and a connection lost midway can leave status 200 with an error set.
bool succeeded(const QNetworkReply& reply) {
    return reply.error() == QNetworkReply::NoError && isSuccessStatus(httpStatus(reply));
}

QString reasonPhrase(const QNetworkReply& reply, int status) {
    const QString phrase = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (!phrase.isEmpty()) {
        return phrase;
    }
    return status == 404 ? QStringLiteral("Not Found") : QStringLiteral("Error");
}

// Describes failures without a usable error status. A sink's abort also ends as
// OperationCanceledError and would read as a time-out here, which is why callers look at the
// sink's reason before they come this far.
QString transportFailure(const QNetworkReply& reply, const Connection& connection) {
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused by %1").arg(QString::fromLatin1(connection.hostHeader));
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host not found: %1").arg(connection.base.host());
    // The transfer time-out aborts the reply; nothing else here cancels one.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("timed out after %1 ms without progress").arg(connection.timeout.count());
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection before the answer was complete");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("TLS handshake with %1 failed: %2")
            .arg(QString::fromLatin1(connection.hostHeader), reply.errorString());
    default:
        return reply.errorString();
    }
}

// The server's own words when it answered with an error status, otherwise what went wrong on the way.
QString failureOf(const QNetworkReply& reply, const QByteArray& body, const Connection& connection) {
    const int status = httpStatus(reply);
    // Status 0 means no answer came, and a 2xx status here means the answer began well but did not
    // complete; in both cases the transport knows the reason.
    if (status == 0 || isSuccessStatus(status)) {
        return transportFailure(reply, connection);
    }
    const QString reason = reasonPhrase(reply, status);
    if (const auto error = S3Xml::parseError(body)) {
        // Gives for example "NoSuchKey: no such key (HTTP 404 Not Found)", or "Not Found (HTTP
        // 404)" below when the body is no S3 error. isPreconditionFailure() searches for the
        // "(HTTP " part, so both formats have to keep it.
        return QStringLiteral("%1: %2 (HTTP %3 %4)").arg(error->code, error->message).arg(status).arg(reason);
    }
    return QStringLiteral("%1 (HTTP %2)").arg(reason).arg(status);
}

// Absence is the server's status, never its words: a 503 whose reason phrase reads "Not Found" fails like any other
// answer. A 404 that names another code (NoSuchBucket) says nothing about the object; a HEAD's has no body at all.
FailureKind kindOf(const QNetworkReply& reply, const QByteArray& body) {
    if (httpStatus(reply) != 404) {
        return FailureKind::other;
    }
    const auto error = S3Xml::parseError(body);
    return !error || error->code == QLatin1String("NoSuchKey") ? FailureKind::notFound : FailureKind::other;
}

// Like failed(), but for an answer from the server: it adds the FailureKind, so a caller can tell
// a missing object from other failures. statTask() and getTask() use it.
template <typename T>
Result<T> failedAnswer(const QString& what, const QNetworkReply& reply, const QByteArray& body,
                       const Connection& connection) {
    return Result<T>::fail(what + QStringLiteral(": ") + failureOf(reply, body, connection), kindOf(reply, body));
}

S3ObjectStat statFromHeaders(const QString& key, const QNetworkReply& reply) {
    S3ObjectStat stat;
    stat.key = key;
    // On a HEAD this is the object's size although no body follows. A missing or unreadable header
    // yields 0.
    stat.size = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong();
    stat.etag = S3Xml::unquoted(QString::fromLatin1(reply.rawHeader("ETag")));
    stat.lastModified = reply.header(QNetworkRequest::LastModifiedHeader).toDateTime();
    stat.contentType = QString::fromLatin1(reply.rawHeader("Content-Type"));
    const QByteArray prefix(metadataPrefix);
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        // HTTP header names ignore case, so they are lowered before matching: "X-Amz-Meta-Owner"
        // loses its first 11 characters and is stored as "owner".
        const QByteArray lower = name.toLower();
        if (lower.startsWith(prefix)) {
            stat.metadata.insert(QString::fromLatin1(lower.mid(prefix.size())), QString::fromUtf8(value));
        }
    }
    return stat;
}

// Takes an answer that is read into memory as it arrives, and cuts the exchange off once it goes beyond the bound.
class AnswerSink {
public:
    AnswerSink(QNetworkReply* reply, qsizetype maxBytes) : m_reply(reply), m_maxBytes(maxBytes) {
        // The lambda keeps a pointer to this sink, which is why the class cannot be copied and why
        // the sink must stay in place while the reply can still signal.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { drain(); });
    }
    AnswerSink(const AnswerSink&) = delete;
    AnswerSink& operator=(const AnswerSink&) = delete;

    void drain() {
        // The chunk is taken from the reply even after the limit was hit, and then dropped, so
        // data arriving before the abort runs does not pile up in Qt's buffer.
        const QByteArray chunk = bodyOf(*m_reply);
        if (!m_tooLarge.isEmpty()) {
            return;
        }
        const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // Takes the larger of what is held and what the server announced. With the 8 MiB limit, an
        // announced 9 MiB is refused at the first chunk; without a Content-Length the count of
        // received bytes decides.
        const qint64 coming =
            std::max<qint64>(m_body.size() + chunk.size(), announced.isValid() ? announced.toLongLong() : 0);
        if (coming > m_maxBytes) {
            m_tooLarge = QStringLiteral("the answer takes %1, more than the %2 an answer of its kind may")
                             .arg(ByteSize::format(coming), ByteSize::format(m_maxBytes));
            m_body.clear();
            // The abort is queued because abort() emits finished at once. Called directly inside
            // readyRead, it could resume the waiting coroutine, and destroy this sink, while
            // drain() is still running.
            QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        m_body += chunk;
    }
    // What is left once the reply finished; empty when the answer was cut off.
    const QByteArray& body() {
        drain();
        return m_body;
    }
    // Why the answer was cut off, else empty.
    const QString& tooLarge() const { return m_tooLarge; }

private:
    QNetworkReply* m_reply;
    qsizetype m_maxBytes;
    QByteArray m_body;
    QString m_tooLarge;
};

// Writes a download's body to the part file as it arrives, so memory stays flat whatever the object's size.
struct DownloadSink {
    DownloadSink(QNetworkReply* reply_, QIODevice* file_, qint64 maxBytes_)
        : reply(reply_), file(file_), maxBytes(maxBytes_) {}

    // Neither the reply nor the file is owned; getTask() keeps both alive for as long as the sink
    // is used.
    QNetworkReply* reply;
    QIODevice* file;
    qint64 maxBytes; // negative: no bound
    // Counts only bytes the file accepted in full, so getTask() can compare it with
    // Content-Length.
    qint64 written = 0;
    QByteArray errorBody;
    QString writeError;

    void drain() {
        const QByteArray chunk = bodyOf(*reply);
        if (chunk.isEmpty()) {
            return;
        }
        // An error answer's body is the XML that explains it, not object content.
        if (!isSuccessStatus(httpStatus(*reply))) {
            // Keeps the first 64 KiB and drops the rest: once errorBody is full, left(0) adds
            // nothing. The body is still read, so the reply can finish normally.
            errorBody += chunk.left(maxErrorBody - errorBody.size());
            return;
        }
        if (!writeError.isEmpty()) {
            return;
        }
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 coming = std::max(written + chunk.size(), announced.isValid() ? announced.toLongLong() : 0);
        // Checked before writing, so the file does not grow beyond the bound. With maxBytes 50, an
        // announced length of 100 stops the download before its first byte is written; a bound of
        // 0 admits only an empty object.
        if (maxBytes >= 0 && coming > maxBytes) {
            writeError = QStringLiteral("the object takes %1, more than the %2 it may")
                             .arg(ByteSize::format(coming), ByteSize::format(maxBytes));
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        // A short write counts as a failure too, for instance on a full disk. The stored text
        // makes later calls return early, so nothing is written after a gap.
        if (file->write(chunk) != chunk.size()) {
            writeError = QStringLiteral("cannot write the download: %1").arg(file->errorString());
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        written += chunk.size();
    }
};

// Parameters of this and the following coroutines are taken by value, because a coroutine outlives
// the call that started it and references to the caller's arguments could dangle.
QCoro::Task<Result<S3ObjectStat>> statTask(ConnectionPtr connection, QString key) {
    const QString what = QStringLiteral("stat %1").arg(key);
    if (const auto problem = keyProblem(key)) {
        co_return failed<S3ObjectStat>(what, *problem);
    }
    auto request = signedRequest(*connection, Call{"HEAD", key});
    if (!request) {
        co_return failed<S3ObjectStat>(what, request.error());
    }
    // No sink here: the answer to a HEAD has no body, and its Content-Length is the object's size.
    ReplyPtr reply(connection->network->head(request.value()));
    TransferWatch watch(reply.get(), connection->limits);
    co_await reply.get();
    if (!watch.problem().isEmpty()) {
        co_return failed<S3ObjectStat>(what, watch.problem());
    }
    if (!succeeded(*reply)) {
        co_return failedAnswer<S3ObjectStat>(what, *reply, bodyOf(*reply), *connection);
    }
    co_return statFromHeaders(key, *reply);
}

// Downloads into a PartFile and commits it only after all checks have passed. An earlier co_return
// drops the part file, so an existing target stays untouched. The result is the number of bytes
// written.
QCoro::Task<Result<qint64>> getTask(ConnectionPtr connection, QString key, QString filePath, Durability durability,
                                    qint64 maxBytes) {
    const QString what = QStringLiteral("get %1").arg(key);
    if (const auto problem = keyProblem(key)) {
        co_return failed<qint64>(what, *problem);
    }
    auto request = signedRequest(*connection, Call{"GET", key});
    if (!request) {
        co_return failed<qint64>(what, request.error());
    }
    // Opened before the request is sent, so a missing or unwritable folder costs no traffic. Being
    // declared before the sink, it also outlives the sink that writes to it.
    PartFile part(filePath, durability);
    if (auto opened = part.open(); !opened) {
        co_return failed<qint64>(what, opened.error());
    }

    ReplyPtr reply(connection->network->get(request.value()));
    TransferWatch watch(reply.get(), connection->limits);
    DownloadSink sink{reply.get(), &part.device(), maxBytes};
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&sink] { sink.drain(); });
    co_await reply.get();
    // Bytes may still sit in the reply when it finishes, without another readyRead to announce
    // them. Skipping this call could cut off the end of the object.
    sink.drain();

    // An abort by the watch or the sink also leaves an error in the reply. Their own reasons come
    // first, since failureOf() would only report a cancelled transfer.
    if (!watch.problem().isEmpty()) {
        co_return failed<qint64>(what, watch.problem());
    }
    if (!sink.writeError.isEmpty()) {
        co_return failed<qint64>(what, sink.writeError);
    }
    if (!succeeded(*reply)) {
        co_return failedAnswer<qint64>(what, *reply, sink.errorBody, *connection);
    }
    // Catches a body that ended early without Qt reporting an error: 600 bytes written of 1000
    // announced is a failure. An answer without Content-Length cannot be checked this way and is
    // accepted.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() != sink.written) {
        co_return failed<qint64>(
            what, QStringLiteral("the body ended after %1 of %2 bytes").arg(sink.written).arg(announced.toLongLong()));
    }
    if (auto committed = part.commit(); !committed) {
        co_return failed<qint64>(what, committed.error());
    }
    co_return sink.written;
}

// What an upload sends: the bytes, or the content of a local file read while sending.
struct PutBody {
    QByteArray bytes;
    // When set, the file is sent and bytes is ignored; an empty path still counts as set.
    std::optional<QString> filePath;
};

// Sends bytes or a file and returns the new object's ETag without its quotes. The payload hash is
// part of the signed headers, so it has to be known before the first byte of the body goes out.
QCoro::Task<Result<QString>> putTask(ConnectionPtr connection, QString key, PutBody body,
                                     QMap<QString, QString> metadata, QString contentType) {
    const QString what = QStringLiteral("put %1").arg(key);
    if (const auto problem = keyProblem(key)) {
        co_return failed<QString>(what, *problem);
    }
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
    if (!body.filePath) {
        call.payloadHash = SigV4::sha256Hex(body.bytes);
    } else {
        // Named: GCC 12 destroys a temporary of a co_await expression twice.
        QFuture<std::optional<Result<QByteArray>>> hashing = QtConcurrent::run(
            [path = file.fileName()]() -> std::optional<Result<QByteArray>> { return Sha256::fileHex(path); });
        std::optional<Result<QByteArray>> digest = co_await hashing;
        // The outer optional is always set by the lambda above; what can fail is the Result inside
        // it, for example when the file cannot be read.
        if (!*digest) {
            co_return failed<QString>(what, digest->error());
        }
        if (!file.open(QIODevice::ReadOnly)) {
            co_return failed<QString>(what,
                                      QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        }
        call.payloadHash = digest->value();
    }

    auto request = signedRequest(*connection, call);
    if (!request) {
        co_return failed<QString>(what, request.error());
    }
    ReplyPtr reply(body.filePath ? connection->network->put(request.value(), &file)
                                 : connection->network->put(request.value(), body.bytes));
    TransferWatch watch(reply.get(), connection->limits, body.filePath ? file.size() : body.bytes.size());
    AnswerSink answer(reply.get(), maxAnswerBody);
    co_await reply.get();
    if (!watch.problem().isEmpty()) {
        co_return failed<QString>(what, watch.problem());
    }
    if (!answer.tooLarge().isEmpty()) {
        co_return failed<QString>(what, answer.tooLarge());
    }
    if (!succeeded(*reply)) {
        co_return failed<QString>(what, failureOf(*reply, answer.body(), *connection));
    }
    co_return S3Xml::unquoted(QString::fromLatin1(reply->rawHeader("ETag")));
}

// The server copies the object itself, so no content passes through here: the request is a PUT on
// the destination with an empty body and the source named in a header.
QCoro::Task<Result<S3CopyResult>> copyTask(ConnectionPtr connection, QString sourceKey, QString destinationKey,
                                           S3WriteCondition condition) {
    const QString what = QStringLiteral("copy %1 -> %2").arg(sourceKey, destinationKey);
    // Both keys are checked, as the source key does not pass through the URL but would still name
    // something other than intended.
    for (const QString& key : {sourceKey, destinationKey}) {
        if (const auto problem = keyProblem(key)) {
            co_return failed<S3CopyResult>(what, *problem);
        }
    }
    Call call{"PUT", destinationKey};
    call.headers.append({"x-amz-copy-source",
                         SigV4::uriEncode(QLatin1Char('/') + connection->bucket + QLatin1Char('/') + sourceKey, true)});
    // "If-None-Match: *" makes the server refuse the copy when the destination already exists. A
    // refusal comes back as a failure that isPreconditionFailure() recognises.
    if (condition.kind == S3WriteCondition::Kind::absent) {
        call.headers.append({QByteArray("If-None-Match"), QByteArray("*")});
    } else if (condition.kind == S3WriteCondition::Kind::matches) {
        // The tag came from a server: it goes into a header only as the plain token a tag is.
        if (condition.etag.isEmpty() || !isPrintableAscii(condition.etag) ||
            condition.etag.contains(QLatin1Char('"')) || condition.etag.contains(QLatin1Char(' '))) {
            co_return failed<S3CopyResult>(what, QStringLiteral("the entity tag to match is not a plain token"));
        }
        // Tags are held without quotes in this code, while the header needs them, so abc becomes
        // "abc" again. This is why a tag that contains a quote is refused above.
        call.headers.append({QByteArray("If-Match"), '"' + condition.etag.toLatin1() + '"'});
    }
    auto request = signedRequest(*connection, call);
    if (!request) {
        co_return failed<S3CopyResult>(what, request.error());
    }
    ReplyPtr reply(connection->network->put(request.value(), QByteArray()));
    TransferWatch watch(reply.get(), connection->limits);
    AnswerSink answer(reply.get(), maxAnswerBody);
    co_await reply.get();
    if (!watch.problem().isEmpty()) {
        co_return failed<S3CopyResult>(what, watch.problem());
    }
    if (!answer.tooLarge().isEmpty()) {
        co_return failed<S3CopyResult>(what, answer.tooLarge());
    }
    const QByteArray body = answer.body();
    if (!succeeded(*reply)) {
        co_return failed<S3CopyResult>(what, failureOf(*reply, body, *connection));
    }
    // S3 can begin a copy's answer with status 200 and still report an error in the body, so the
    // copy counts as done only if the body parses as a copy result.
    auto result = S3Xml::parseCopyResult(body);
    if (!result) {
        co_return failed<S3CopyResult>(what, result.error());
    }
    co_return result;
}

// S3 also answers success when the key does not exist, so a successful result does not show that
// there was an object to remove.
QCoro::Task<Result<void>> removeTask(ConnectionPtr connection, QString key) {
    const QString what = QStringLiteral("remove %1").arg(key);
    if (const auto problem = keyProblem(key)) {
        co_return failed<void>(what, *problem);
    }
    auto request = signedRequest(*connection, Call{"DELETE", key});
    if (!request) {
        co_return failed<void>(what, request.error());
    }
    ReplyPtr reply(connection->network->deleteResource(request.value()));
    TransferWatch watch(reply.get(), connection->limits);
    AnswerSink answer(reply.get(), maxAnswerBody);
    co_await reply.get();
    if (!watch.problem().isEmpty()) {
        co_return failed<void>(what, watch.problem());
    }
    if (!answer.tooLarge().isEmpty()) {
        co_return failed<void>(what, answer.tooLarge());
    }
    if (!succeeded(*reply)) {
        co_return failed<void>(what, failureOf(*reply, answer.body(), *connection));
    }
    co_return Result<void>::success();
}

// Leaves the key empty, so the request addresses the bucket. Empty values are left out of the
// query; an empty token therefore asks for the first page.
Call listCall(const QString& prefix, const QString& delimiter, int maxKeys, const QString& continuationToken) {
    Call call{"GET", QString()};
    call.query.append({QStringLiteral("list-type"), QStringLiteral("2")});
    call.query.append({QStringLiteral("max-keys"), QString::number(maxKeys)});
    if (!prefix.isEmpty()) {
        call.query.append({QStringLiteral("prefix"), prefix});
    }
    if (!delimiter.isEmpty()) {
        call.query.append({QStringLiteral("delimiter"), delimiter});
    }
    if (!continuationToken.isEmpty()) {
        call.query.append({QStringLiteral("continuation-token"), continuationToken});
    }
    return call;
}

// Follows continuation tokens page by page and returns the listing only when it is complete; a
// failure on a later page discards what was gathered. maxKeys sets the size of a page and does not
// limit the result.
QCoro::Task<Result<S3Listing>> listTask(ConnectionPtr connection, QString prefix, QString delimiter, int maxKeys) {
    const QString what = QStringLiteral("list %1").arg(prefix);
    // A page of no keys would end the listing at once; S3 never sends more than 1000.
    maxKeys = std::clamp(maxKeys, 1, maxKeysPerPage);
    S3Listing listing;
    QString token;
    // Holds the tokens already followed, not just the last one, so a server that cycles through
    // several pages is noticed as well.
    QSet<QString> tokens;
    int pages = 0;
    int emptyInARow = 0;
    QElapsedTimer clock;
    clock.start();
    while (true) {
        if (pages >= connection->limits.maxListPages) {
            co_return failed<S3Listing>(
                what, QStringLiteral("the listing goes on past %1 pages").arg(connection->limits.maxListPages));
        }
        // Looked at only between pages, in milliseconds; the watch covers the time within a single
        // exchange. The message divides by 1000, so 90000 reads as 90 s.
        if (clock.elapsed() > connection->limits.listing.count()) {
            co_return failed<S3Listing>(what, QStringLiteral("the listing takes longer than %1 s over %2 pages")
                                                  .arg(connection->limits.listing.count() / 1000)
                                                  .arg(pages));
        }
        ++pages;
        auto request = signedRequest(*connection, listCall(prefix, delimiter, maxKeys, token));
        if (!request) {
            co_return failed<S3Listing>(what, request.error());
        }
        ReplyPtr reply(connection->network->get(request.value()));
        TransferWatch watch(reply.get(), connection->limits);
        AnswerSink answer(reply.get(), maxAnswerBody);
        co_await reply.get();
        if (!watch.problem().isEmpty()) {
            co_return failed<S3Listing>(what, watch.problem());
        }
        if (!answer.tooLarge().isEmpty()) {
            co_return failed<S3Listing>(what, answer.tooLarge());
        }
        const QByteArray body = answer.body();
        if (!succeeded(*reply)) {
            co_return failed<S3Listing>(what, failureOf(*reply, body, *connection));
        }
        auto page = S3Xml::parseListPage(body);
        if (!page) {
            co_return failed<S3Listing>(what, page.error());
        }
        listing.objects += page.value().listing.objects;
        listing.prefixes += page.value().listing.prefixes;
        // Objects and prefixes count together: 200,000 entries are still accepted, and one more
        // fails even if this was the last page.
        if (listing.objects.size() + listing.prefixes.size() > maxListedEntries) {
            co_return failed<S3Listing>(
                what, QStringLiteral("the listing holds more than %1 entries, more than a vault's folder ever may")
                          .arg(maxListedEntries));
        }
        if (!page.value().truncated) {
            co_return listing;
        }
        // A truncated page must say where the next one starts; a token seen before would loop for ever.
        const QString next = page.value().nextContinuationToken;
        if (next.isEmpty() || tokens.contains(next)) {
            co_return failed<S3Listing>(what, QStringLiteral("a truncated page gave no new continuation token"));
        }
        const bool empty = page.value().listing.objects.isEmpty() && page.value().listing.prefixes.isEmpty();
        emptyInARow = empty ? emptyInARow + 1 : 0;
        // Ten empty pages in a row are tolerated and the eleventh fails. A page with an object or
        // a prefix sets the count back to 0, and an empty last page has already returned above.
        if (emptyInARow > maxEmptyPagesInARow) {
            co_return failed<S3Listing>(
                what, QStringLiteral("%1 pages in a row held nothing yet promised more").arg(emptyInARow));
        }
        tokens.insert(next);
        token = next;
    }
}

// Asks for a listing of one key, which exercises the endpoint, the credentials and the bucket
// together. An empty bucket passes as well, and success says nothing about the right to write.
QCoro::Task<Result<void>> probeTask(ConnectionPtr connection) {
    const QString what = QStringLiteral("list the bucket %1").arg(connection->bucket);
    auto request = signedRequest(*connection, listCall(QString(), QString(), 1, QString()));
    if (!request) {
        co_return Result<void>::fail(what + QStringLiteral(": ") + request.error());
    }
    ReplyPtr reply(connection->network->get(request.value()));
    TransferWatch watch(reply.get(), connection->limits);
    AnswerSink answer(reply.get(), maxAnswerBody);
    co_await reply.get();
    if (!watch.problem().isEmpty()) {
        co_return Result<void>::fail(what + QStringLiteral(": ") + watch.problem());
    }
    if (!answer.tooLarge().isEmpty()) {
        co_return Result<void>::fail(what + QStringLiteral(": ") + answer.tooLarge());
    }
    const QByteArray body = answer.body();
    if (!succeeded(*reply)) {
        co_return Result<void>::fail(what + QStringLiteral(": ") + failureOf(*reply, body, *connection));
    }
    // Something that answers 200 with another body (a web server, a captive portal) is not an S3 bucket.
    auto page = S3Xml::parseListPage(body);
    if (!page) {
        co_return Result<void>::fail(what + QStringLiteral(": the answer is not an S3 listing: ") + page.error());
    }
    co_return Result<void>::success();
}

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
    return statTask(m_connection, key);
}

QCoro::Task<Result<qint64>> S3Client::getObject(const QString& key, const QString& filePath, Durability durability,
                                                qint64 maxBytes) {
    return getTask(m_connection, key, filePath, durability, maxBytes);
}

QCoro::Task<Result<QString>> S3Client::putObject(const QString& key, const QByteArray& data,
                                                 const QMap<QString, QString>& metadata, const QString& contentType) {
    return putTask(m_connection, key, PutBody{data, std::nullopt}, metadata, contentType);
}

QCoro::Task<Result<QString>> S3Client::putFile(const QString& key, const QString& filePath,
                                               const QMap<QString, QString>& metadata, const QString& contentType) {
    return putTask(m_connection, key, PutBody{QByteArray(), filePath}, metadata, contentType);
}

QCoro::Task<Result<S3CopyResult>> S3Client::copyObject(const QString& sourceKey, const QString& destinationKey,
                                                       S3WriteCondition condition) {
    return copyTask(m_connection, sourceKey, destinationKey, std::move(condition));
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
    return removeTask(m_connection, key);
}

QCoro::Task<Result<S3Listing>> S3Client::listObjects(const QString& prefix, const QString& delimiter, int maxKeys) {
    return listTask(m_connection, prefix, delimiter, maxKeys);
}

QCoro::Task<Result<void>> S3Client::probe() {
    return probeTask(m_connection);
}
