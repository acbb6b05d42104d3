#include "common/TransferWatch.h"

#include <QNetworkReply>

#include <algorithm>

namespace {

QString seconds(qint64 milliseconds) {
    return QString::number(double(milliseconds) / 1000.0, 'f', 1);
}

} // namespace

TransferWatch::TransferWatch(QNetworkReply* reply, const TransferLimits& limits, qint64 uploadBytes)
    : m_reply(reply), m_limits(limits), m_uploadTotal(std::max<qint64>(uploadBytes, 0)) {
    m_limits.minBytesPerSecond = std::max<qint64>(m_limits.minBytesPerSecond, 1);
    m_limits.window = std::max(m_limits.window, std::chrono::milliseconds(1));
    m_clock.start();
    QObject::connect(reply, &QNetworkReply::uploadProgress, &m_timer, [this](qint64 sent, qint64 total) {
        m_sent = std::max(m_sent, sent);
        m_uploadTotal = std::max(m_uploadTotal, total);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &m_timer, [this](qint64 received, qint64 total) {
        m_received = std::max(m_received, received);
        m_downloadTotal = std::max(m_downloadTotal, total);
    });
    QObject::connect(reply, &QNetworkReply::finished, &m_timer, [this] { m_timer.stop(); });
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { check(); });
    // Often enough to stop a transfer soon after it falls behind, seldom enough to cost nothing.
    const auto interval = std::clamp(std::min(m_limits.window, m_limits.base) / 4, std::chrono::milliseconds(10),
                                     std::chrono::milliseconds(1000));
    m_timer.start(interval);
}

void TransferWatch::check() {
    if (!m_reply || m_reply->isFinished()) {
        m_timer.stop();
        return;
    }
    const qint64 now = m_clock.elapsed();
    const qint64 moved = m_sent + m_received;

    // The whole exchange: a fixed allowance, and time for every byte at the slowest pace allowed.
    const qint64 size = m_uploadTotal + std::max(m_downloadTotal, m_received);
    const qint64 allowed = qint64(m_limits.base.count()) + size * 1000 / m_limits.minBytesPerSecond;
    if (now > allowed) {
        fail(QStringLiteral("too slow: %1 bytes in %2 s, past the %3 s allowed for it")
                 .arg(moved)
                 .arg(seconds(now), seconds(allowed)));
        return;
    }

    // The pace, only while a body moves: sending one, or receiving one that has begun and is not all there. The
    // server's work between the request and its answer is the deadline's and the silence time-out's to bound.
    const bool sending = m_sent < m_uploadTotal;
    const bool receiving = m_received > 0 && (m_downloadTotal < 0 || m_received < m_downloadTotal);
    if (!sending && !receiving) {
        m_samples.clear();
        return;
    }
    m_samples.append(Sample{now, moved});
    const qint64 window = m_limits.window.count();
    while (m_samples.size() > 1 && m_samples[1].atMs <= now - window) {
        m_samples.removeFirst();
    }
    const Sample& start = m_samples.first();
    const qint64 span = now - start.atMs;
    if (span >= window && (moved - start.moved) * 1000 < m_limits.minBytesPerSecond * span) {
        fail(QStringLiteral("too slow: %1 bytes in %2 s, below the %3 bytes a second a transfer must keep")
                 .arg(moved - start.moved)
                 .arg(seconds(span))
                 .arg(m_limits.minBytesPerSecond));
    }
}

void TransferWatch::fail(const QString& problem) {
    m_timer.stop();
    m_problem = problem;
    // Queued: the operation that owns this watch wakes up inside the reply's finished signal and may end at once.
    if (m_reply) {
        QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
}
