/*
 * Fetches one hash range over HTTP and turns the reply into a table from suffix to count. The
 * prefix and address are checked before a request is made; the body is then collected under a size
 * cap while a watch looks for a stalled transfer. Once the reply finishes, the possible failures
 * are tested in a fixed order, so that the message names the cause rather than its side effect,
 * and only a complete reply with status 200 is parsed.
 */
#include "breach/PwnedRangeClient.h"

#include "common/ReplyPtr.h"
#include "common/TransferWatch.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace {

bool isPrefix(const QByteArray& prefix) {
    if (prefix.size() != 5) {
        return false;
    }
    return std::all_of(prefix.begin(), prefix.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// "SUFFIX:COUNT" lines; an entry of count 0 is padding.
Result<QHash<QByteArray, quint64>> parseRange(const QByteArray& body, const QString& where) {
    // A single malformed line fails the whole reply, so an error page or a mangled list cannot
    // pass for a range without matches.
    QHash<QByteArray, quint64> seen;
    for (QByteArray line : body.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        bool number = false;
        const quint64 count = line.mid(colon + 1).toULongLong(&number);
        const QByteArray suffix = line.left(colon).toUpper();
        const bool hex = std::all_of(suffix.begin(), suffix.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
        // Without a colon, indexOf() gives -1 and the pieces cut above are meaningless, but this
        // test then rejects the line.
        if (colon != 35 || !number || !hex) {
            return Result<QHash<QByteArray, quint64>>::fail(
                QStringLiteral("%1 did not answer a list of hash suffixes and counts.").arg(where));
        }
        if (count > 0) {
            seen.insert(suffix, count);
        }
    }
    return seen;
}

} // namespace

PwnedRangeClient::PwnedRangeClient(QNetworkAccessManager* network, QString base)
    : m_network(network), m_base(std::move(base)) {
    // Trailing slashes go, so that appending "/range/" does not double them.
    while (m_base.endsWith(QLatin1Char('/'))) {
        m_base.chop(1);
    }
}

QCoro::Task<Result<QHash<QByteArray, quint64>>> PwnedRangeClient::range(QByteArray prefix) {
    using Range = Result<QHash<QByteArray, quint64>>;
    if (!isPrefix(prefix)) {
        co_return Range::fail(QStringLiteral("a range is named by 5 upper-case hex digits."));
    }
    const QUrl url(m_base + QStringLiteral("/range/") + QString::fromLatin1(prefix));
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        co_return Range::fail(QStringLiteral("\"%1\" is not a usable address for the breach check.").arg(m_base));
    }
    const QString where = url.host();
    QNetworkRequest request(url);
    // A redirect is not followed; its 3xx status ends in the failure for anything but 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The watch fails a silent server first, with its own words; this is the backstop.
    request.setTransferTimeout(int(2 * limits.base.count()));
    request.setRawHeader("Add-Padding", "true");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Orvi/" ORVI_VERSION));
    // Declared before the reply, which must go first: its slot writes to them.
    QByteArray body;
    bool tooLarge = false;
    ReplyPtr reply(m_network->get(request));
    TransferWatch watch(reply.get(), limits);
    // The reply is also the context object, so the connection ends with it. Reading as data
    // arrives lets an oversized body be cut off early, not after it has been downloaded in full.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [r = reply.get(), &body, &tooLarge] {
        body += r->readAll();
        if (body.size() > kMaxReplyBytes) {
            tooLarge = true;
            r->abort();
        }
    });
    co_await reply.get();
    // Picks up bytes that no readyRead delivered. An aborted reply is closed and has nothing more
    // to read.
    if (!tooLarge && reply->isOpen()) {
        body += reply->readAll();
        tooLarge = body.size() > kMaxReplyBytes;
    }
    // Tested first, because the abort above also leaves an error on the reply that would hide the
    // real reason.
    if (tooLarge) {
        co_return Range::fail(QStringLiteral("%1 answered more than %2 bytes for one range; nothing of it was used.")
                                  .arg(where)
                                  .arg(kMaxReplyBytes));
    }
    if (!watch.problem().isEmpty()) {
        co_return Range::fail(QStringLiteral("%1 did not answer in time (%2).").arg(where, watch.problem()));
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The attribute is unset when no HTTP response arrived, which toInt() turns into 0.
    if (status == 0) {
        co_return Range::fail(QStringLiteral("could not reach %1 (%2). The online check needs a connection to the "
                                             "internet; the check against a downloaded file does not.")
                                  .arg(where, reply->errorString()));
    }
    if (status != 200) {
        co_return Range::fail(QStringLiteral("%1 answered HTTP status %2 for a range.").arg(where).arg(status));
    }
    // Status 200 comes with the headers, so the body can still break off later. Parsing such a
    // part would make the missing suffixes look like passwords never seen.
    if (reply->error() != QNetworkReply::NoError) {
        co_return Range::fail(QStringLiteral("the answer of %1 broke off (%2).").arg(where, reply->errorString()));
    }
    co_return parseRange(body, where);
}
