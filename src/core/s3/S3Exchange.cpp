/*
 * Carries one Call to the bucket and back: it signs the call, sends it through the connection's
 * network manager and waits until the answer has ended. A send that succeeds says only that there
 * is an answer to look at, even one with an error status. failureOf then reads how that answer
 * ended and turns it into a text and a FailureKind, so an operation calls it after send and before
 * it uses the body. keyProblem and isPrintableAscii check input before a call is built from it.
 */
#include "s3/S3Exchange.h"

#include "s3/ByteSize.h"
#include "s3/S3Xml.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace S3Exchange {

namespace {

using Connection = S3Client::Connection;

constexpr char service[] = "s3";

// Signature, URL and headers all come from the one SigV4Request filled here, so what is sent
// cannot drift from what was signed.
Result<QNetworkRequest> signedRequest(const Connection& connection, const Call& call) {
    SigV4Request signing;
    signing.method = call.verb;
    // Path-style address: bucket "b" with key "a/x.orvi" gives "/b/a/x.orvi", and an empty key
    // leaves "/b", the bucket itself.
    signing.path = QLatin1Char('/') + connection.bucket;
    if (!call.key.isEmpty()) {
        signing.path += QLatin1Char('/') + call.key;
    }
    signing.query = call.query;
    signing.payloadHash = call.payloadHash;
    // The clock is read once; the x-amz-date header and the signature must carry the same moment.
    signing.timestamp = QDateTime::currentDateTimeUtc();
    signing.region = connection.region;
    signing.service = QString::fromLatin1(service);
    signing.headers = {{"Host", connection.hostHeader},
                       {"x-amz-content-sha256", call.payloadHash},
                       {"x-amz-date", SigV4::amzDate(signing.timestamp)}};
    // The call's own headers have to join before the signature is computed, or they would be sent
    // unsigned.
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
    // The target is already percent-encoded, so it is joined as bytes and parsed as encoded;
    // encoding it again would change the signed path. Strict mode rejects a malformed URL instead
    // of repairing it into something that was not signed.
    const QUrl url = QUrl::fromEncoded(connection.base.toEncoded() + target, QUrl::StrictMode);
    if (!url.isValid()) {
        return Result<QNetworkRequest>::fail(QStringLiteral("cannot build a URL for %1").arg(signing.path));
    }

    QNetworkRequest request(url);
    for (const auto& [name, value] : signing.headers) {
        request.setRawHeader(name, value);
    }
    request.setRawHeader("Authorization", authorization.value());
    // Qt would otherwise ask for gzip and unpack it, and the byte count would no longer match Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");
    // HTTP/2 has no Host header to sign, and a redirect would be followed without a matching signature.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt restarts this timer whenever bytes move, so it limits silence and not the whole duration.
    // Zero would switch it off.
    request.setTransferTimeout(static_cast<int>(connection.timeout.count()));
    return request;
}

// A verb without a branch here goes out as a GET although it was signed under its own name, so a
// new verb needs its own branch.
QNetworkReply* sendSigned(QNetworkAccessManager& network, const QNetworkRequest& request, const Call& call) {
    if (call.verb == "HEAD") {
        return network.head(request);
    }
    if (call.verb == "DELETE") {
        return network.deleteResource(request);
    }
    if (call.verb == "PUT") {
        // A device takes precedence over bytes. Qt reads it while sending, so it must stay open
        // and alive until the reply has finished.
        return call.device ? network.put(request, call.device) : network.put(request, call.bytes);
    }
    return network.get(request);
}

QString reasonPhrase(const QNetworkReply& reply, int status) {
    const QString phrase = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (!phrase.isEmpty()) {
        return phrase;
    }
    // A server may leave the phrase out; a bare 404 then reads "Not Found" and a bare 503 "Error".
    return status == 404 ? QStringLiteral("Not Found") : QStringLiteral("Error");
}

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

// A body that yields no S3 error is left out of the text, and the phrase and status stand alone.
QString serverFailure(const QNetworkReply& reply, int status, const QByteArray& body) {
    const QString reason = reasonPhrase(reply, status);
    if (const auto error = S3Xml::parseError(body)) {
        return QStringLiteral("%1: %2 (HTTP %3 %4)").arg(error->code, error->message).arg(status).arg(reason);
    }
    return QStringLiteral("%1 (HTTP %2)").arg(reason).arg(status);
}

// Absence is the server's status, never its words: a 503 whose reason phrase reads "Not Found" fails like any other
// answer. A 404 that names another code (NoSuchBucket) says nothing about the object; a HEAD's has no body at all.
FailureKind kindOf(int status, const QByteArray& body) {
    if (status != 404) {
        return FailureKind::other;
    }
    const auto error = S3Xml::parseError(body);
    // A 404 whose body yields no error code counts as absence too.
    return !error || error->code == QLatin1String("NoSuchKey") ? FailureKind::notFound : FailureKind::other;
}

// An overflow with nothing coming means that no bound was exceeded, so the refusal is put down to
// writing the file.
QString refusal(const BoundedReply& answer) {
    if (answer.overflow().coming == 0) {
        return QStringLiteral("cannot write the download: %1").arg(answer.writeError());
    }
    const auto& overflow = answer.overflow();
    return overflow.toFile ? QStringLiteral("the object takes %1, more than the %2 it may")
                                 .arg(ByteSize::format(overflow.coming), ByteSize::format(overflow.bound))
                           : QStringLiteral("the answer takes %1, more than the %2 an answer of its kind may")
                                 .arg(ByteSize::format(overflow.coming), ByteSize::format(overflow.bound));
}

} // namespace

// The parameters are taken by value because they must outlive the wait: the coroutine's copy of
// the connection keeps the network manager alive.
QCoro::Task<Result<Sent>> send(ConnectionPtr connection, Call call, ReplyBody body) {
    auto request = signedRequest(*connection, call);
    if (!request) {
        co_return request.failure();
    }
    Sent sent;
    sent.reply.reset(sendSigned(*connection->network, request.value(), call));
    // Same preference as in sendSigned; a caller that sets device must set deviceSize as well, or
    // the upload counts as 0 bytes.
    const qint64 uploadBytes = call.device ? call.deviceSize : call.bytes.size();
    // Made before the first suspension, so the event loop cannot run between sending and watching.
    // It works on the reply that Sent owns.
    sent.answer = std::make_unique<BoundedReply>(sent.reply.get(), connection->limits, uploadBytes, body);
    co_await sent.answer->finished();
    co_return sent;
}

std::optional<Failure> failureOf(const QString& what, const Sent& sent, const Connection& connection, Absence absence) {
    const BoundedReply& answer = *sent.answer;
    const auto failure = [&what](const QString& reason, FailureKind kind = FailureKind::other) {
        return Failure{what + QStringLiteral(": ") + reason, kind};
    };
    switch (answer.ending()) {
    case BoundedReply::Ending::tooSlow:
        return failure(answer.watchProblem());
    case BoundedReply::Ending::refused:
        return failure(refusal(answer));
    case BoundedReply::Ending::transport:
        return failure(transportFailure(*sent.reply, connection));
    case BoundedReply::Ending::errorStatus:
        // A HEAD answered with 404 for "stat a/b.orvi" gives "stat a/b.orvi: Not Found (HTTP
        // 404)", as notFound if the caller asked for absence to be reported and as other if not.
        return failure(serverFailure(*sent.reply, answer.status(), answer.body()),
                       absence == Absence::reported ? kindOf(answer.status(), answer.body()) : FailureKind::other);
    case BoundedReply::Ending::shortBody:
        return failure(
            QStringLiteral("the body ended after %1 of %2 bytes").arg(answer.received()).arg(answer.announced()));
    case BoundedReply::Ending::success:
        break;
    }
    return std::nullopt;
}

// Whole segments are compared: "a/../b" is refused, while "a/..b" and "a//b" pass.
std::optional<QString> keyProblem(const QString& key) {
    if (key.isEmpty()) {
        return QStringLiteral("the key is empty");
    }
    const QStringList segments = key.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return QStringLiteral("a key may not contain a \".\" or \"..\" segment");
        }
    }
    return std::nullopt;
}

// Accepts space (0x20) to tilde (0x7e). Tabs, line breaks and DEL fail, and an empty text passes.
bool isPrintableAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            return false;
        }
    }
    return true;
}

} // namespace S3Exchange
