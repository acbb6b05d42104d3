#include "s3/S3ListOperations.h"

#include "s3/S3Xml.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>

namespace S3ListOperations {

namespace {

using S3Exchange::Call;
using S3Exchange::failed;
using S3Exchange::failureOf;

constexpr int maxKeysPerPage = 1000;
// A listing is gathered whole before it is used; a server that keeps handing out new pages must not fill the memory.
constexpr qsizetype maxListedEntries = 200'000;
// S3 may hand out a page with nothing on it now and then; a run of them is a listing that goes nowhere.
constexpr int maxEmptyPagesInARow = 10;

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

// One page of a listing, read into memory within the bound of an answer.
QCoro::Task<Result<QByteArray>> fetchPage(S3Exchange::ConnectionPtr connection, QString what, Call call) {
    ReplyBody body;
    body.maxMemoryBytes = S3Exchange::kMaxAnswerBody;
    auto sent = co_await S3Exchange::send(connection, std::move(call), body);
    if (!sent) {
        co_return failed<QByteArray>(what, sent.error());
    }
    if (auto failure = failureOf(what, sent.value(), *connection)) {
        co_return *failure;
    }
    co_return sent.value().answer->body();
}

} // namespace

QCoro::Task<Result<S3Listing>> list(S3Exchange::ConnectionPtr connection, QString prefix, QString delimiter,
                                    int maxKeys) {
    const QString what = QStringLiteral("list %1").arg(prefix);
    // A page of no keys would end the listing at once; S3 never sends more than 1000.
    maxKeys = std::clamp(maxKeys, 1, maxKeysPerPage);
    S3Listing listing;
    QString token;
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
        if (clock.elapsed() > connection->limits.listing.count()) {
            co_return failed<S3Listing>(what, QStringLiteral("the listing takes longer than %1 s over %2 pages")
                                                  .arg(connection->limits.listing.count() / 1000)
                                                  .arg(pages));
        }
        ++pages;
        Call call = listCall(prefix, delimiter, maxKeys, token);
        auto body = co_await fetchPage(connection, what, std::move(call));
        if (!body) {
            co_return body.failure();
        }
        auto page = S3Xml::parseListPage(body.value());
        if (!page) {
            co_return failed<S3Listing>(what, page.error());
        }
        listing.objects += page.value().listing.objects;
        listing.prefixes += page.value().listing.prefixes;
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
        if (emptyInARow > maxEmptyPagesInARow) {
            co_return failed<S3Listing>(
                what, QStringLiteral("%1 pages in a row held nothing yet promised more").arg(emptyInARow));
        }
        tokens.insert(next);
        token = next;
    }
}

QCoro::Task<Result<void>> probe(S3Exchange::ConnectionPtr connection) {
    const QString what = QStringLiteral("list the bucket %1").arg(connection->bucket);
    Call call = listCall(QString(), QString(), 1, QString());
    auto body = co_await fetchPage(connection, what, std::move(call));
    if (!body) {
        co_return body.failure();
    }
    // Something that answers 200 with another body (a web server, a captive portal) is not an S3 bucket.
    auto page = S3Xml::parseListPage(body.value());
    if (!page) {
        co_return failed<void>(what, QStringLiteral("the answer is not an S3 listing: ") + page.error());
    }
    co_return Result<void>::success();
}

} // namespace S3ListOperations
