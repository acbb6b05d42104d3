/*
 * Turns a node command into one HTTP POST and its outcome into either a value or an
 * IpfsErrorResponse. request and download both build the address with commandUrl, copy the
 * time-out and the limits, and await exchange, whose Exchange record failureOf then turns into an
 * error or nothing. They differ in where a success body goes: request keeps it in memory, download
 * streams it into a PartFile and commits that only after failureOf has found nothing.
 */
#include "ipfs/IPFSClient.h"

#include "common/BoundedReply.h"
#include "common/PartFile.h"
#include "common/ReplyPtr.h"

#include <QCoroNetworkReply>

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace {

// The 0 sits where answerError puts the HTTP status. The kind goes between the prefix and the
// message, as in "Null response: timed out: no progress for 20000 ms".
IpfsErrorResponse localError(const QString& kind, const QString& message) {
    return IpfsErrorResponse{QStringLiteral("Null response: ") + kind + QStringLiteral(": ") + message, 0,
                             IpfsErrorResponse::kLocal};
}

IpfsErrorResponse unknownError(const QString& message) {
    return IpfsErrorResponse{QStringLiteral("Error: ") + message, 0, IpfsErrorResponse::kUnknown};
}

// "Application/JSON; charset=utf-8" becomes "application/json", so answerError and
// IpfsResponse::isJson can compare exactly. A reply without the header gives an empty array, which
// counts as not JSON.
QByteArray mediaTypeOf(const QNetworkReply& reply) {
    const QByteArray header = reply.rawHeader("Content-Type");
    const qsizetype semicolon = header.indexOf(';');
    return (semicolon < 0 ? header : header.left(semicolon)).trimmed().toLower();
}

// The time-out serves only for the text. It has to be the value the request was started with,
// which is why callers copy m_timeout before they wait.
IpfsErrorResponse transportError(const QNetworkReply& reply, std::chrono::milliseconds timeout) {
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return localError(QStringLiteral("connection refused"), reply.errorString());
    case QNetworkReply::HostNotFoundError:
        return localError(QStringLiteral("host not found"), reply.errorString());
    // The transfer time-out aborts the reply; nothing else here cancels one.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return localError(QStringLiteral("timed out"),
                          QStringLiteral("no progress for %1 ms").arg(qint64(timeout.count())));
    case QNetworkReply::RemoteHostClosedError:
        return localError(QStringLiteral("connection closed"), reply.errorString());
    default:
        return localError(QStringLiteral("network error"), reply.errorString());
    }
}

// The node's JSON record when the answer is one (whatever its media type's parameters), otherwise its text.
IpfsErrorResponse answerError(int status, const QByteArray& mediaType, const QByteArray& body) {
    if (mediaType == "application/json") {
        // The last argument turns exceptions off: a malformed body gives a discarded value instead
        // of a throw through the coroutine.
        const auto json = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
        if (auto record = IpfsErrorResponse::fromJson(json)) {
            return *record;
        }
    }
    // Also reached when the node says JSON but the body is not its error record; the body then
    // goes out as text, so nothing the node said is lost.
    return IpfsErrorResponse{QString::fromUtf8(body), status, IpfsErrorResponse::kPlainText};
}

// A file name goes into a quoted header value: one that could end the quotes or the line is refused.
bool isSafeFileName(const QString& name) {
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() == 0x7f) {
            return false;
        }
    }
    return !name.isEmpty();
}

// Either error is set and both pointers are null, because nothing was sent, or both pointers are
// set and error is empty. answer is declared after reply so that it is destroyed first, while the
// reply it was built on still exists.
struct Exchange {
    ReplyPtr reply;
    std::unique_ptr<BoundedReply> answer;
    std::optional<IpfsErrorResponse> error;
};

} // namespace

IPFSClient::IPFSClient(QNetworkAccessManager* network) : m_network(network) {}

void IPFSClient::init(const QString& host_, int port_, const QString& scheme_) {
    host = host_;
    port = port_;
    scheme = scheme_;
    version = 0;
}

QString IPFSClient::baseUrl() const {
    return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port);
}

QString IPFSClient::apiUrl() const {
    return baseUrl() + QStringLiteral("/api/v") + QString::number(version);
}

// With source "/a b", destination "/c" and parents true, the query is
// "arg=/a%20b&arg=/c&parents=true".
QUrl IPFSClient::commandUrl(const QString& command, const IpfsParameters& parameters) const {
    const auto encode = [](const QVariant& value) {
        const QString text = value.typeId() == QMetaType::Bool
                                 ? (value.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                 : value.toString();
        // Only '/' is let through, so paths stay readable; '&', '=', '?' and '%' in a value come
        // out percent-encoded.
        return QUrl::toPercentEncoding(text, "/");
    };
    QList<QByteArray> pairs;
    const IpfsParameter* source = nullptr;
    const IpfsParameter* destination = nullptr;
    for (const IpfsParameter& parameter : parameters) {
        if (parameter.name == QLatin1String("source")) {
            source = &parameter;
        } else if (parameter.name == QLatin1String("destination")) {
            destination = &parameter;
        }
    }
    // The node tells the two "arg" values apart by position alone, so source goes first whatever
    // order the list has.
    if (source && destination && !source->value.isNull() && !destination->value.isNull()) {
        pairs.append("arg=" + encode(source->value));
        pairs.append("arg=" + encode(destination->value));
    }
    for (const IpfsParameter& parameter : parameters) {
        // The pair is recognised by address. That works because the list is const: neither loop
        // detaches it, so the elements stay where the first loop found them.
        if (parameter.value.isNull() || &parameter == source || &parameter == destination) {
            continue;
        }
        pairs.append(QUrl::toPercentEncoding(parameter.name) + '=' + encode(parameter.value));
    }
    QByteArray encoded = QUrl(apiUrl()).toEncoded() + '/' + QUrl::toPercentEncoding(command, "/");
    if (!pairs.isEmpty()) {
        encoded += '?' + pairs.join('&');
    }
    // The text is already encoded, so it is parsed as such and not encoded twice. Strict mode
    // makes a malformed address an invalid QUrl, which exchange reports before it sends anything.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

namespace {

// Sends one POST and waits for the whole answer; a success body goes to body.file when it is set.
QCoro::Task<Exchange> exchange(QNetworkAccessManager* network, QUrl url, std::chrono::milliseconds timeout,
                               TransferLimits limits, std::optional<IpfsUpload> data, ReplyBody body) {
    Exchange result;
    if (!url.isValid() || url.host().isEmpty()) {
        result.error = unknownError(QStringLiteral("%1 is not a usable node address").arg(url.toString()));
        co_return result;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    // A redirect is not followed, so an upload goes to the configured address and nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Asks for an uncompressed body, so the byte counts behind the limits and the short-body check
    // are those of the content itself.
    request.setRawHeader("Accept-Encoding", "identity");
    // The node refuses what looks like a browser (Qt's default agent begins "Mozilla"), as a guard against web pages
    // posting to it.
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Orvi/" ORVI_VERSION));

    std::unique_ptr<QHttpMultiPart> multipart;
    qint64 uploadBytes = 0;
    if (data) {
        if (!isSafeFileName(data->fileName)) {
            result.error = unknownError(QStringLiteral("the file name \"%1\" cannot be sent").arg(data->fileName));
            co_return result;
        }
        // Read whole before sending: a vault archive is bounded (kMaxUploadBytes), and the bytes sent are then
        // exactly the bytes read, whatever happens to the file meanwhile.
        QFile file(data->localPath);
        if (!file.open(QIODevice::ReadOnly)) {
            result.error = unknownError(QStringLiteral("cannot read %1: %2").arg(data->localPath, file.errorString()));
            co_return result;
        }
        // Tested before readAll, so a file over the bound is never loaded into memory.
        if (file.size() > IPFSClient::kMaxUploadBytes) {
            result.error = unknownError(
                QStringLiteral("%1 is larger than %2 bytes").arg(data->localPath).arg(IPFSClient::kMaxUploadBytes));
            co_return result;
        }
        const QByteArray bytes = file.readAll();
        // readAll returns whatever it got before a failure, so only the error flag tells a broken
        // read from a short file.
        if (file.error() != QFileDevice::NoError) {
            result.error = unknownError(QStringLiteral("cannot read %1: %2").arg(data->localPath, file.errorString()));
            co_return result;
        }
        multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=\"" + data->fieldName.toUtf8() + "\"; filename=\"" +
                                                     data->fileName.toUtf8() + '"');
        // The node refuses a part without a content type.
        part.setRawHeader("Content-Type", "application/octet-stream");
        part.setBody(bytes);
        multipart->append(part);
        uploadBytes = bytes.size();
    } else {
        // Only the post with an empty body needs a type named here; for a multipart Qt writes the
        // header itself, with the boundary.
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    }

    result.reply.reset(multipart ? network->post(request, multipart.get()) : network->post(request, QByteArray()));
    // Qt reads the multipart while it sends, so it must live as long as the reply. The reply
    // becomes its parent first, and only then does the unique_ptr let go.
    if (multipart) {
        multipart->setParent(result.reply.get());
        (void)multipart.release();
    }
    // No suspension lies between the post and this line, so the event loop cannot deliver a signal
    // of the reply before BoundedReply has it.
    result.answer = std::make_unique<BoundedReply>(result.reply.get(), limits, uploadBytes, body);
    co_await result.answer->finished();
    co_return result;
}

// What went wrong with a finished exchange, in the order the node's answers tell it; none when it succeeded.
std::optional<IpfsErrorResponse> failureOf(const Exchange& done, std::chrono::milliseconds timeout) {
    // Has to come first: with error set, answer and reply are null and the lines below would
    // dereference them.
    if (done.error) {
        return done.error;
    }
    const BoundedReply& answer = *done.answer;
    switch (answer.ending()) {
    case BoundedReply::Ending::tooSlow:
        return IpfsErrorResponse{QStringLiteral("Null response: ") + answer.watchProblem(), 0,
                                 IpfsErrorResponse::kLocal};
    case BoundedReply::Ending::refused:
        // A refusal has two causes. With overflow().coming at 0 the body could not be written to
        // its file; otherwise it went past the bound named in the message.
        return unknownError(answer.overflow().coming == 0
                                ? QStringLiteral("cannot write %1").arg(answer.writeError())
                                : QStringLiteral("the answer is larger than %1 bytes").arg(answer.overflow().bound));
    case BoundedReply::Ending::transport:
        return transportError(*done.reply, timeout);
    case BoundedReply::Ending::errorStatus:
        return answerError(answer.status(), mediaTypeOf(*done.reply), answer.body());
    // Qt reports most bodies cut short as a closed connection; one it took for whole is caught here.
    case BoundedReply::Ending::shortBody:
        return unknownError(QStringLiteral("the answer ended after %1 of the %2 bytes it announced")
                                .arg(answer.received())
                                .arg(answer.announced()));
    case BoundedReply::Ending::success:
        break;
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<IpfsResult<IpfsResponse>> IPFSClient::request(QString command, IpfsParameters parameters,
                                                          std::optional<IpfsUpload> data) {
    // Everything needed from the members is copied before the co_await, and nothing of this object
    // is touched after it. Keep it so: the client may be changed or destroyed while the request
    // runs.
    const QUrl url = commandUrl(command, parameters);
    const auto timeout = m_timeout;
    const TransferLimits limits = m_limits;
    // Arguments are named, not temporaries of the co_await expression: GCC 12 destroys those twice.
    ReplyBody body;
    body.maxMemoryBytes = kMaxAnswerBytes;
    Exchange done = co_await exchange(m_network, url, timeout, limits, std::move(data), body);
    if (auto failure = failureOf(done, timeout)) {
        co_return *failure;
    }
    co_return IpfsResponse{done.answer->status(), mediaTypeOf(*done.reply), done.answer->body()};
}

QCoro::Task<IpfsResult<qint64>> IPFSClient::download(QString command, IpfsParameters parameters, QString filePath,
                                                     qint64 maxBytes) {
    const QUrl url = commandUrl(command, parameters);
    const auto timeout = m_timeout;
    const TransferLimits limits = m_limits;
    // Opened before anything is sent, so a target that cannot be written costs no request. A
    // return before commit leaves filePath as it was.
    PartFile part(filePath);
    if (auto opened = part.open(); !opened) {
        co_return unknownError(opened.error());
    }
    ReplyBody body;
    // Needed although the content goes to a file: failureOf reads the body of an error answer from
    // memory.
    body.maxMemoryBytes = kMaxAnswerBytes;
    // Points into part, which therefore has to outlive the exchange; both live in this coroutine's
    // frame.
    body.file = &part.device();
    body.maxFileBytes = maxBytes;
    std::optional<IpfsUpload> noUpload;
    Exchange done = co_await exchange(m_network, url, timeout, limits, std::move(noUpload), body);
    if (auto failure = failureOf(done, timeout)) {
        co_return *failure;
    }
    // Comes after failureOf, so a body that was cut short, refused or an error answer never
    // replaces filePath.
    if (auto committed = part.commit(); !committed) {
        co_return unknownError(committed.error());
    }
    co_return done.answer->received();
}
