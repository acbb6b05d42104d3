#include "OriginMatch.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <libpsl.h>

namespace {

const QString kHttps = QStringLiteral("https");
const QString kHttp = QStringLiteral("http");

// The list as the system keeps it when that is newer than the library's own copy; loaded once, read-only after.
const psl_ctx_t* suffixList() {
    static const psl_ctx_t* list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

bool isAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

bool hasScheme(const QString& url) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(url).hasMatch();
}

std::optional<WebOrigin> originOf(const QUrl& url) {
    if (!url.isValid()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != kHttps && scheme != kHttp) {
        return std::nullopt;
    }
    // The ASCII (IDNA) form, lower case: one spelling per host, whatever the user or the page wrote.
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty()) {
        return std::nullopt;
    }
    WebOrigin origin;
    origin.scheme = scheme;
    origin.host = host;
    origin.port = url.port(scheme == kHttps ? 443 : 80);
    origin.hostIsAddress = !QHostAddress(host).isNull();
    return origin;
}

} // namespace

std::optional<WebOrigin> WebOrigin::fromPageUrl(const QString& url) {
    if (url.size() > OriginMatch::maxUrlLength || !hasScheme(url)) {
        return std::nullopt;
    }
    return originOf(QUrl(url, QUrl::StrictMode));
}

std::optional<WebOrigin> WebOrigin::fromItemUrl(const QString& url) {
    if (url.size() > OriginMatch::maxUrlLength) {
        return std::nullopt;
    }
    QString text = url.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (!hasScheme(text)) {
        text.prepend(QStringLiteral("https://"));
    }
    const qsizetype authority = text.indexOf(QStringLiteral("://")) + 3;
    const bool wildcard = text.mid(authority, 2) == QStringLiteral("*.");
    if (wildcard) {
        text.remove(authority, 2);
    }
    const QUrl parsed(text, QUrl::StrictMode);
    // "https://example.com@evil.com" is a page of evil.com that reads as example.com.
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    const qsizetype end = text.indexOf(authorityEnd, authority);
    if (!parsed.userInfo().isEmpty() || text.mid(authority, end < 0 ? -1 : end - authority).contains(u'@')) {
        return std::nullopt;
    }
    auto origin = originOf(parsed);
    if (!origin) {
        return std::nullopt;
    }
    // An address has no subdomains: "*.0.0.1" would read as a pattern over numbers.
    if (wildcard && origin->hostIsAddress) {
        return std::nullopt;
    }
    origin->wildcard = wildcard;
    return origin;
}

OriginMatch::OriginMatch(const QString& url, const QString& topUrl) {
    auto frame = WebOrigin::fromPageUrl(url);
    auto top = WebOrigin::fromPageUrl(topUrl);
    if (!frame || !top || !frame->sameOrigin(*top)) {
        return;
    }
    m_page = std::move(frame);
    if (!m_page->hostIsAddress) {
        const psl_ctx_t* list = suffixList();
        const QByteArray host = m_page->host.toLatin1();
        const char* registrable = list ? psl_registrable_domain(list, host.constData()) : nullptr;
        m_needle = QString::fromLatin1(registrable ? registrable : host.constData());
    }
}

bool OriginMatch::matches(const QString& itemUrl) const {
    if (!m_page) {
        return false;
    }
    // Whatever matches names the page's host or, with "*.", a part of it that is at least its registrable domain: an
    // ASCII URL without that text cannot match (a Unicode one may spell the host otherwise, and is parsed).
    if (!m_needle.isEmpty() && isAscii(itemUrl) && !itemUrl.contains(m_needle, Qt::CaseInsensitive)) {
        return false;
    }
    const auto item = WebOrigin::fromItemUrl(itemUrl);
    if (!item || item->scheme != m_page->scheme || item->port != m_page->port) {
        return false;
    }
    if (!item->wildcard) {
        return item->host == m_page->host;
    }
    if (m_page->hostIsAddress) {
        return false;
    }
    const bool within = m_page->host == item->host || m_page->host.endsWith(QLatin1Char('.') + item->host);
    return within && isAtLeastRegistrable(item->host);
}

bool OriginMatch::isAtLeastRegistrable(const QString& host) {
    const psl_ctx_t* list = suffixList();
    if (!list || host.isEmpty()) {
        return false;
    }
    const QByteArray ascii = host.toLatin1();
    return psl_registrable_domain(list, ascii.constData()) != nullptr;
}
