#pragma once

#include <QString>

#include <optional>

// One web origin as matching sees it: scheme, host in its lower-case ASCII (IDNA) form, and port, the scheme's
// default filled in. Only http and https are origins a login may fill.
struct WebOrigin {
    QString scheme;
    QString host;
    int port = -1;
    // The host was written "*.example.com" (item URLs only): host then holds "example.com".
    bool wildcard = false;
    bool hostIsAddress = false;

    // A page's address as the browser reports it: http or https only, a host, at most 2,048 characters. The user
    // name and password part of an address is not part of its origin and is ignored.
    static std::optional<WebOrigin> fromPageUrl(const QString& url);
    // A login's URL as the user typed it: without a scheme it counts as https; "*." in front of the host allows its
    // subdomains; an address with a user name or password part is refused, since it reads as one host and is another.
    static std::optional<WebOrigin> fromItemUrl(const QString& url);

    bool sameOrigin(const WebOrigin& other) const {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};

// Whether a login may be offered and filled on one page, decided in the app. A page is a frame (`url`) inside a tab
// (`topUrl`): nothing is filled into a frame of another origin than the top page, nor into anything but http(s).
class OriginMatch {
public:
    // The longest URL looked at; longer ones match nothing, before any parsing.
    static constexpr qsizetype maxUrlLength = 2048;

    OriginMatch(const QString& url, const QString& topUrl);

    // The frame may be filled at all: both addresses are http(s) pages of one origin.
    bool mayFill() const { return m_page.has_value(); }

    // One of a login's URL values against this page: same scheme (https never fills http), same port, and the same
    // host (case and IDN form aside) or, for "*.example.com", example.com or a subdomain of it where example.com is
    // at least a registrable domain of the public suffix list. An IP address matches only itself. False whenever
    // mayFill() is false.
    bool matches(const QString& itemUrl) const;

    // Whether `host` (lower-case ASCII) is a registrable domain or below one: "example.co.uk" and "a.example.co.uk"
    // are, "co.uk" and "github.io" are not.
    static bool isAtLeastRegistrable(const QString& host);

private:
    std::optional<WebOrigin> m_page;
    // Text that every matching ASCII item URL holds (the page's registrable domain), to pass over the others without
    // parsing them; empty for a page at an address, whose spellings vary.
    QString m_needle;
};
