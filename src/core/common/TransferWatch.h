#pragma once

#include "common/TransferLimits.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkReply;

// Holds one reply to TransferLimits: once it falls behind, the reply is aborted and problem() says why ("too slow:
// 12 bytes in 3.0 s, ..."), which the caller reports instead of the abort. uploadBytes is the size of the body sent.
// Made right after the request is sent, on the reply's thread; it may outlive the reply.
class TransferWatch {
public:
    TransferWatch(QNetworkReply* reply, const TransferLimits& limits, qint64 uploadBytes = 0);
    TransferWatch(const TransferWatch&) = delete;
    TransferWatch& operator=(const TransferWatch&) = delete;

    // Empty while the transfer keeps to the limits.
    const QString& problem() const { return m_problem; }

private:
    struct Sample {
        qint64 atMs;
        qint64 moved;
    };

    void check();
    void fail(const QString& problem);

    QPointer<QNetworkReply> m_reply;
    TransferLimits m_limits;
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_sent = 0;
    qint64 m_uploadTotal = 0;
    qint64 m_received = 0;
    qint64 m_downloadTotal = -1;
    // The bytes moved over the current window, while a body is under way.
    QList<Sample> m_samples;
    QString m_problem;
};
