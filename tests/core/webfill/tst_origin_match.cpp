/*
 * Checks OriginMatch, which is built from a frame's URL and the tab's top URL and then asked two
 * things: whether the frame may be filled, and whether a login's URL matches it. The data function
 * fills the table through two small helpers, and one test function runs every row. The two answers
 * are separate columns, so a row shows whether the page or the login is the reason for a refusal.
 * In every row where the frame may not be filled, the expected match is false as well.
 */
#include "webfill/OriginMatch.h"

#include <QtTest>

// Every rule of which login fills which page has its rows here, in one table: a row is a login's URL, the frame
// holding the form, the tab's top page, whether that frame may be filled at all, and whether the login matches.
class TestOriginMatch : public QObject {
    Q_OBJECT

private slots:
    void matching_data();
    void matching();
};

void TestOriginMatch::matching_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("topUrl");
    QTest::addColumn<bool>("mayFill");
    QTest::addColumn<bool>("matches");

    // Serves as the top page in most of the frame rows at the end: https, host example.com,
    // default port.
    const QString login = QStringLiteral("https://example.com/login");
    // The name goes through "%s" because addRow takes a printf format, where a percent sign in a
    // name would be read as a directive. Items are decoded as UTF-8 so that the IDN rows keep
    // their umlauts.
    auto row = [](const char* name, const char* item, const QString& url, const QString& top, bool mayFill,
                  bool matches) {
        QTest::addRow("%s", name) << QString::fromUtf8(item) << url << top << mayFill << matches;
    };
    // Uses one URL for both the frame and the top page, so the origins cannot differ and mayFill
    // depends on that URL alone.
    auto page = [&row](const char* name, const char* item, const char* url, bool mayFill, bool matches) {
        row(name, item, QString::fromUtf8(url), QString::fromUtf8(url), mayFill, matches);
    };

    // The same origin; the path, query and fragment are not part of it.
    page("same origin", "https://example.com", "https://example.com/login?next=%2F#top", true, true);
    page("item path ignored", "https://example.com/account/signin", "https://example.com/login", true, true);

    // Scheme.
    page("no scheme counts as https", "example.com", "https://example.com/login", true, true);
    page("no scheme never fills http", "example.com", "http://example.com/login", true, false);
    page("https item, http page", "https://example.com", "http://example.com/login", true, false);
    // The scheme must be equal in both directions: an http login is not carried over to the https
    // page of the same host.
    page("http item, https page", "http://example.com", "https://example.com/login", true, false);
    page("http item, http page", "http://example.com", "http://example.com/login", true, true);
    page("scheme case", "HTTPS://example.com", "https://example.com/", true, true);
    page("ftp item", "ftp://example.com", "https://example.com/", true, false);
    // Item and page are identical here, yet nothing matches: a file address may not be filled at
    // all, whatever the login says.
    page("file page", "file:///home/ana/login.html", "file:///home/ana/login.html", false, false);
    page("data page", "https://example.com", "data:text/html,<form></form>", false, false);
    page("about:blank frame", "https://example.com", "about:blank", false, false);
    // The page itself is fine, so mayFill stays true and only the item is turned down.
    page("javascript item", "javascript:alert(1)", "https://example.com/", true, false);

    // Port, with each scheme's default.
    page("explicit default https port on item", "https://example.com:443", "https://example.com/", true, true);
    page("explicit default https port on page", "example.com", "https://example.com:443/", true, true);
    page("explicit default http port", "http://example.com:80", "http://example.com/", true, true);
    page("other port on item", "https://example.com:8443", "https://example.com/", true, false);
    page("other port on page", "example.com", "https://example.com:8443/", true, false);
    // A dot is legal in a URL scheme, so "example.com:8443" could be parsed as scheme
    // "example.com" with path "8443". The row requires it to be taken as host and port, with https
    // assumed.
    page("same other port", "example.com:8443", "https://example.com:8443/login", true, true);
    // Port 80 is the default of http only; on an https item it stays an explicit port and differs
    // from the page's 443.
    page("http default port on https", "https://example.com:80", "https://example.com/", true, false);

    // Host: case, IDN, look-alikes.
    page("host case", "https://EXAMPLE.com", "https://example.COM/", true, true);
    // "bücher.example" and "xn--bcher-kva.example" are two spellings of one host, so both sides
    // have to be brought to the same form before they are compared.
    page("IDN item, ASCII page", "https://bücher.example", "https://xn--bcher-kva.example/", true, true);
    page("ASCII item, IDN page", "xn--bcher-kva.example", "https://BÜCHER.example/", true, true);
    page("IDN look-alike", "bücher.example", "https://bucher.example/", true, false);
    page("trailing dot is another host", "example.com", "https://example.com./", true, false);
    page("subdomain without wildcard", "example.com", "https://www.example.com/", true, false);
    page("parent of the item's host", "www.example.com", "https://example.com/", true, false);
    // The page's host begins with the item's host, and in the next row it ends with it. Comparing
    // only a prefix or a suffix of the text would accept one of them.
    page("suffix look-alike", "example.com", "https://example.com.evil.com/", true, false);
    page("prefix look-alike", "example.com", "https://badexample.com/", true, false);
    page("hyphen look-alike", "example.com", "https://example-com.evil.com/", true, false);

    // "*." allows the subdomains of a registrable domain, and the domain itself.
    page("wildcard, the domain", "*.example.com", "https://example.com/", true, true);
    page("wildcard, a subdomain", "*.example.com", "https://a.example.com/", true, true);
    page("wildcard, a deeper subdomain", "*.example.com", "https://a.b.example.com/", true, true);
    page("wildcard keeps the scheme", "*.example.com", "http://a.example.com/", true, false);
    page("wildcard keeps the port", "https://*.example.com:8443", "https://a.example.com/", true, false);
    page("wildcard, port kept", "https://*.example.com:8443", "https://a.example.com:8443/", true, true);
    // "badexample.com" ends in "example.com" but not in ".example.com"; the dot has to be part of
    // the suffix comparison.
    page("wildcard, look-alike", "*.example.com", "https://badexample.com/", true, false);
    page("wildcard, suffix look-alike", "*.example.com", "https://example.com.evil.com/", true, false);
    // The wildcard reaches only a.example.com and what lies below it, not other names under
    // example.com.
    page("wildcard, sibling", "*.a.example.com", "https://b.example.com/", true, false);
    // Under co.uk, com and github.io unrelated owners register names, so a wildcard directly over
    // such a public suffix matches nothing. One label more, as in user.github.io or example.co.uk,
    // makes a registrable domain and the wildcard works.
    page("wildcard over co.uk", "*.co.uk", "https://example.co.uk/", true, false);
    page("wildcard over com", "*.com", "https://example.com/", true, false);
    page("wildcard over github.io", "*.github.io", "https://user.github.io/", true, false);
    page("wildcard over a github.io site", "*.user.github.io", "https://a.user.github.io/", true, true);
    page("wildcard over example.co.uk", "*.example.co.uk", "https://a.example.co.uk/", true, true);
    page("a.example.co.uk never fills evil.co.uk", "a.example.co.uk", "https://evil.co.uk/", true, false);
    page("*.example.co.uk never fills evil.co.uk", "*.example.co.uk", "https://evil.co.uk/", true, false);
    page("wildcard over an IDN domain", "*.bücher.example", "https://www.xn--bcher-kva.example/", true, true);
    page("wildcard over an IP page", "*.example.com", "https://192.0.2.7/", true, false);
    // A star counts only as a whole leading label, "*."; within a label it is no pattern.
    page("star inside the host", "https://a*.example.com", "https://ab.example.com/", true, false);

    // The user name and password part of an address.
    page("userinfo page is another host", "example.com", "https://example.com@evil.com/", true, false);
    page("userinfo page keeps its host", "example.com", "https://ana:pw@example.com/", true, true);
    // An item with a user part is refused outright: it matches neither the real host evil.com here
    // nor example.com in the next row.
    page("userinfo item refused", "https://example.com@evil.com", "https://evil.com/", true, false);
    page("userinfo item, its look-alike host", "https://example.com@evil.com", "https://example.com/", true, false);
    page("userinfo item without scheme", "example.com@evil.com", "https://evil.com/", true, false);
    page("wildcard hiding userinfo", "https://*.example.com@evil.com", "https://a.evil.com/", true, false);
    // This at sign comes after the path has begun and is no user part, so searching the whole item
    // for "@" would refuse a valid login.
    page("at sign in the item's query", "https://example.com/login?user=a@b", "https://example.com/", true, true);

    // IP addresses match only themselves.
    page("IPv4 itself", "https://192.0.2.7", "https://192.0.2.7/login", true, true);
    page("IPv4 without scheme", "192.0.2.7", "https://192.0.2.7/", true, true);
    page("IPv4 neighbour", "192.0.2.7", "https://192.0.2.70/", true, false);
    page("IPv4 as a host's prefix", "192.0.2.7", "https://192.0.2.7.nip.io/", true, false);
    page("IPv4 wildcard", "*.0.2.7", "https://192.0.2.7/", true, false);
    page("IPv6 itself", "https://[2001:db8::1]:8443", "https://[2001:db8::1]:8443/", true, true);
    // Both spellings denote the same address; leading zeros and written-out zero groups must not
    // matter.
    page("IPv6 spelled longer", "https://[2001:0db8:0:0::1]", "https://[2001:db8::1]/", true, true);
    page("IPv6 neighbour", "https://[2001:db8::1]", "https://[2001:db8::2]/", true, false);

    // Garbage.
    page("empty item", "", "https://example.com/", true, false);
    page("blank item", "   ", "https://example.com/", true, false);
    page("scheme alone", "https://", "https://example.com/", true, false);
    page("colons", "::::", "https://example.com/", true, false);
    page("spaces in host", "exa mple.com", "https://example.com/", true, false);
    // Only items get https by default. A page address without a scheme is not completed and may
    // not be filled.
    page("page without scheme", "example.com", "example.com/login", false, false);
    page("page is no URL", "example.com", "not a url", false, false);
    page("page with empty host", "example.com", "https:///login", false, false);
    // The prefix has 20 characters, so the whole address has 2068, over the limit of 2048.
    const QString longPage = QStringLiteral("https://example.com/") + QString(2048, u'a');
    row("page over 2048 characters", "example.com", longPage, longPage, false, false);
    const QByteArray longItem = "https://example.com/" + QByteArray(2048, 'a');
    // The login page is short and valid, so mayFill is true and the item's length alone prevents
    // the match.
    row("item over 2048 characters", longItem.constData(), login, login, true, false);

    // Frames: no fill into a frame of another origin than the top page.
    row("frame of the top's origin", "example.com", QStringLiteral("https://example.com/frame"), login, true, true);
    // The login would fit the frame's own host; the differing top page alone rules it out.
    row("frame of another site", "evil.com", QStringLiteral("https://evil.com/frame"), login, false, false);
    row("top of another site", "example.com", login, QStringLiteral("https://evil.com/"), false, false);
    // The wildcard belongs to the login and does not loosen the comparison of frame and top page,
    // which needs the same scheme, host and port.
    row("frame of a subdomain", "*.example.com", QStringLiteral("https://a.example.com/"), login, false, false);
    row("frame over http", "http://example.com", QStringLiteral("http://example.com/"), login, false, false);
    row("frame on another port", "example.com:8443", QStringLiteral("https://example.com:8443/"), login, false, false);
    // A null QString stands for an address that is not known, and an unknown frame or top page
    // means no fill.
    row("frame without address", "example.com", QString(), login, false, false);
    row("top without address", "example.com", login, QString(), false, false);
}

void TestOriginMatch::matching() {
    QFETCH(QString, item);
    QFETCH(QString, url);
    QFETCH(QString, topUrl);
    QFETCH(bool, mayFill);
    QFETCH(bool, matches);
    // One object stands for one pair of frame and top page; the login's URL is passed only to
    // matches().
    const OriginMatch match(url, topUrl);
    // QCOMPARE leaves the function on failure, so a wrong mayFill is reported before the match is
    // looked at.
    QCOMPARE(match.mayFill(), mayFill);
    QCOMPARE(match.matches(item), matches);
}

QTEST_GUILESS_MAIN(TestOriginMatch)
#include "tst_origin_match.moc"
