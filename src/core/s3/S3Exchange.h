#pragma once

#include "common/BoundedReply.h"
#include "common/ReplyPtr.h"
#include "common/Result.h"
#include "common/TransferLimits.h"
#include "s3/S3Client.h"
#include "s3/SigV4.h"

#include <QCoroTask>

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QIODevice;

// The last owner of a connection may be an operation that finishes inside a signal of one of the manager's
// replies; deleting the manager (and with it that reply) right there would pull the reply out from under Qt.
struct DeleteLaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// What every operation of one client shares: the bucket's address, the credentials and the network manager.
struct S3Client::Connection {
    QUrl base;
    QByteArray hostHeader;
    QString bucket;
    QString region;
    SigV4Credentials credentials;
    std::chrono::milliseconds timeout;
    TransferLimits limits;
    std::unique_ptr<QNetworkAccessManager, DeleteLaterDeleter> network{new QNetworkAccessManager};
};

// One exchange with the bucket: sign, send, take the answer in within its bounds (BoundedReply), and say what went
// wrong in the client's words. Every operation of S3Client is made of these.
namespace S3Exchange {

using ConnectionPtr = std::shared_ptr<S3Client::Connection>;

// An answer kept in memory is a small XML document: a listing page (1,000 keys of at most 1,024 bytes, each of which
// escaping may make five times longer), a copy's result or an error. Larger is not one of them.
inline constexpr qsizetype kMaxAnswerBody = 8 * 1024 * 1024;

// One HTTP exchange with the bucket before it is signed.
struct Call {
    Call(QByteArray verb_, QString key_) : verb(std::move(verb_)), key(std::move(key_)) {}

    // GET, HEAD, PUT or DELETE.
    QByteArray verb;
    // Empty: the bucket itself.
    QString key;
    QList<std::pair<QString, QString>> query;
    // Signed and sent as they are.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray payloadHash = SigV4::sha256Hex({});
    // The body of a PUT: these bytes, or the content of device read while sending (size bytes).
    QByteArray bytes;
    QIODevice* device = nullptr;
    qint64 deviceSize = 0;
};

// A request sent and its answer taken in whole.
struct Sent {
    ReplyPtr reply;
    std::unique_ptr<BoundedReply> answer;
};

// Signs the call, sends it and waits for the whole answer, its body taken in as body says. Fails only when the
// request cannot be signed or addressed; what the answer says is failureOf's to tell.
QCoro::Task<Result<Sent>> send(ConnectionPtr connection, Call call, ReplyBody body);

// Whether an answer says the object asked for is missing matters to stat and get alone.
enum class Absence { ignored, reported };

// What went wrong with a finished exchange, as "<what>: <reason>"; none when it succeeded. The server's words when
// it answered with an error status, otherwise what went wrong on the way.
std::optional<Failure> failureOf(const QString& what, const Sent& sent, const S3Client::Connection& connection,
                                 Absence absence = Absence::ignored);

template <typename T> Result<T> failed(const QString& what, const QString& reason) {
    return Result<T>::fail(what + QStringLiteral(": ") + reason);
}

// Qt rewrites "." and ".." path segments before sending, so such keys could be neither signed nor reached as they
// are; an empty key would address the bucket.
std::optional<QString> keyProblem(const QString& key);

bool isPrintableAscii(const QString& text);

} // namespace S3Exchange
