#pragma once

#include "common/TransferLimits.h"
#include "common/TransferWatch.h"

#include <QCoroTask>

#include <QByteArray>
#include <QObject>
#include <QString>

class QIODevice;
class QNetworkReply;

// Where the body of an answer goes, and how much of it may come.
struct ReplyBody {
    // A HEAD: its answer has no body, and its Content-Length is the size of what it describes, not of the answer.
    static ReplyBody none() {
        ReplyBody body;
        body.expected = false;
        return body;
    }
    // Kept in memory: error answers always, success answers when no file is given. Larger is refused.
    qint64 maxMemoryBytes = qint64(8) << 20;
    // When set, a success answer's body is written here as it arrives, at most maxFileBytes (negative: no bound).
    QIODevice* file = nullptr;
    qint64 maxFileBytes = -1;
    bool expected = true;
};

// One reply of an HTTP client held to its bounds: the transfer limits (TransferWatch), and a body that can fill
// neither the memory nor the disk, refused as soon as it grows past its bound or announces that it will. Made
// right after the request is sent; the reply must outlive it. A client awaits finished(), then asks ending() in
// the one order failures are reported in, and phrases each in its own words.
class BoundedReply {
public:
    enum class Ending {
        // The transfer fell behind its limits: watchProblem() says how.
        tooSlow,
        // The body passed its bound (overflow()), or could not be written to its file (writeError()).
        refused,
        // No answer, or one broken off after a success status: the reply's own error says what happened.
        transport,
        // The server answered with a status other than 2xx; body() holds its words.
        errorStatus,
        // A success status whose body stopped short of the Content-Length it announced (see received()).
        shortBody,
        success,
    };

    // How far a body went past its bound.
    struct Overflow {
        // Whether the body was bound for the file (a download) rather than memory (an answer).
        bool toFile = false;
        // The larger of what had come and what was announced.
        qint64 coming = 0;
        qint64 bound = 0;
    };

    BoundedReply(QNetworkReply* reply, const TransferLimits& limits, qint64 uploadBytes, ReplyBody body);
    BoundedReply(const BoundedReply&) = delete;
    BoundedReply& operator=(const BoundedReply&) = delete;

    // Waits for the reply to finish and takes in what is left of its body.
    QCoro::Task<void> finished();

    Ending ending() const;
    int status() const;
    const QString& watchProblem() const { return m_watch.problem(); }
    // Set when the body was refused for its size.
    const Overflow& overflow() const { return m_overflow; }
    // Set when the file would not take the body.
    const QString& writeError() const { return m_writeError; }
    // The body kept in memory: an error answer, or a success answer without a file. Empty once refused.
    const QByteArray& body() const { return m_body; }
    // The bytes of the body taken in (memory or file), and what the answer announced (-1: nothing).
    qint64 received() const { return m_received; }
    qint64 announced() const;

private:
    void drain();
    void refuse();

    QNetworkReply* m_reply;
    // The context of the reply's connections here, so they end with this object whatever outlives whom.
    QObject m_context;
    TransferWatch m_watch;
    ReplyBody m_limits;
    QByteArray m_body;
    qint64 m_received = 0;
    Overflow m_overflow;
    bool m_refused = false;
    QString m_writeError;
};
