#include "common/BoundedReply.h"

#include <QCoroNetworkReply>

#include <QIODevice>
#include <QNetworkReply>

#include <algorithm>

namespace {

bool isSuccessStatus(int status) {
    return status >= 200 && status < 300;
}

} // namespace

BoundedReply::BoundedReply(QNetworkReply* reply, const TransferLimits& limits, qint64 uploadBytes, ReplyBody body)
    : m_reply(reply), m_watch(reply, limits, uploadBytes), m_limits(body) {
    if (m_limits.expected) {
        QObject::connect(reply, &QNetworkReply::readyRead, &m_context, [this] { drain(); });
        // The headers alone can announce a body past the bound: refused then, without waiting for a first byte that
        // a server may never send.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_context, [this] { drain(); });
    }
}

QCoro::Task<void> BoundedReply::finished() {
    co_await m_reply;
    if (m_limits.expected) {
        drain();
    }
}

int BoundedReply::status() const {
    return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

qint64 BoundedReply::announced() const {
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

void BoundedReply::drain() {
    // An aborted reply (time-out, refusal) is closed and has nothing more to read.
    if (m_refused || !m_reply->isOpen()) {
        return;
    }
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty() && announced() < 0) {
        return;
    }
    // An error answer's body is the server's explanation, never content for the file.
    const bool toFile = m_limits.file && isSuccessStatus(status());
    const qint64 bound = toFile ? m_limits.maxFileBytes : m_limits.maxMemoryBytes;
    // What the server announced counts as much as what came: a body that says it will pass the bound is refused at
    // its first bytes, before any more of it is waited for.
    const qint64 coming = std::max(m_received + chunk.size(), announced());
    if (bound >= 0 && coming > bound) {
        m_overflow = Overflow{toFile, coming, bound};
        refuse();
        return;
    }
    if (!toFile) {
        m_body += chunk;
    } else if (m_limits.file->write(chunk) != chunk.size()) {
        m_writeError = m_limits.file->errorString();
        refuse();
        return;
    }
    m_received += chunk.size();
}

void BoundedReply::refuse() {
    m_refused = true;
    m_body.clear();
    // Queued: the operation that owns this reply wakes up inside the reply's finished signal and may end at once.
    QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

BoundedReply::Ending BoundedReply::ending() const {
    // The watch and a refusal abort the reply: their reasons, not the abort's.
    if (!m_watch.problem().isEmpty()) {
        return Ending::tooSlow;
    }
    if (m_refused) {
        return Ending::refused;
    }
    const int code = status();
    if (code == 0) {
        return Ending::transport;
    }
    if (!isSuccessStatus(code)) {
        return Ending::errorStatus;
    }
    // A connection that broke after the status line leaves a success status on a partial body.
    if (m_reply->error() != QNetworkReply::NoError) {
        return Ending::transport;
    }
    if (m_limits.expected && announced() >= 0 && announced() != m_received) {
        return Ending::shortBody;
    }
    return Ending::success;
}
