#include "breach/BreachScan.h"
#include "breach/PwnedRangeClient.h"

#include "AwaitTask.h"
#include "ClosedPort.h"
#include "HttpStandIn.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The first password gets the label Password and later ones Recovery, so a finding tells which
// field of the item it means.
ItemPtr itemWith(const QString& title, const QStringList& passwords) {
    std::vector<HiveOrviField> fields;
    for (int i = 0; i < passwords.size(); ++i) {
        HiveOrviField field;
        field.identifier = QStringLiteral("password%1").arg(i);
        field.type = QStringLiteral("password");
        field.data.label = i == 0 ? QStringLiteral("Password") : QStringLiteral("Recovery");
        field.data.value = passwords[i];
        fields.push_back(field);
    }
    return std::make_shared<const HiveOrviItem>(HiveOrviItem::create(QStringLiteral("login"), title, fields));
}

// The service as it is: each range answers every seen suffix it knows, padded with made-up suffixes of count 0.
// seen: full upper-case hashes and their counts. paddedAsZero: hashes the range lists with count 0 (padding that
// happens to be a real suffix must not read as a breach).
QByteArray rangeAnswer(const QByteArray& prefix, const QMap<QByteArray, quint64>& seen,
                       const QList<QByteArray>& paddedAsZero = {}) {
    QByteArray body;
    // A suffix has 35 digits, the 40 of a SHA-1 hash less the 5 of the prefix. The five digits
    // from A0000 to A0027 make the 40 lines differ, and the filling with B brings them to full
    // length.
    for (int i = 0; i < 40; ++i) {
        body += QByteArray::number(0xA0000 + i, 16).toUpper().leftJustified(35, 'B') + ":0\r\n";
    }
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (it.key().startsWith(prefix)) {
            body += it.key().mid(5) + ':' + QByteArray::number(it.value()) + "\r\n";
        }
    }
    for (const QByteArray& hash : paddedAsZero) {
        if (hash.startsWith(prefix)) {
            body += hash.mid(5) + ":0\r\n";
        }
    }
    return httpAnswer(200, "OK", body, {"Content-Type: text/plain"});
}

QByteArray hexOf(const QString& password) {
    return Sha1Digest::of(password).hex();
}

} // namespace

class TestPwnedRangeClient : public QObject {
    Q_OBJECT

private slots:
    void onlyPrefixesLeaveTheMachine();
    void refusals_data();
    void refusals();
    void unreachableServiceSaysSo();

private:
    QNetworkAccessManager m_network;
};

void TestPwnedRangeClient::onlyPrefixesLeaveTheMachine() {
    const QStringList passwords{"password", "hunter2", "vK7#pQ2!mZ9$wR4&tX6@", "letmein", "padded only"};
    HttpStandIn service;
    const QMap<QByteArray, quint64> seen{
        {hexOf("password"), 9545824}, {hexOf("hunter2"), 27688}, {hexOf("letmein"), 285166}};
    service.respond = [&seen](const HttpStandIn::Request& request) {
        // Drops the 7 characters of "/range/", so a target of "/range/5BAA6" leaves the prefix
        // 5BAA6.
        return rangeAnswer(request.target.mid(7), seen, {hexOf("padded only")});
    };
    // "password" twice: one request for its prefix.
    const std::vector<ItemPtr> items{itemWith("Mail", {"password", "hunter2"}), itemWith("Bank", {passwords[2]}),
                                     itemWith("Forum", {"password"}), itemWith("Old", {"letmein", "padded only"})};
    // The added slash checks that an address ending in one still gives "/range/", not "//range/";
    // the targets are compared exactly below.
    PwnedRangeClient client(&m_network, service.endpoint() + QStringLiteral("/"));
    auto report = await(BreachScan::online(client, BreachScan::digests(items)));
    QVERIFY2(report, qPrintable(report ? QString() : report.error()));
    QStringList found;
    for (const BreachFinding& finding : report.value().breached) {
        found.append(QStringLiteral("%1/%2/%3").arg(finding.item->title, finding.field).arg(finding.count));
    }
    // Neither the Bank password, which no range lists, nor "padded only", listed with a count of
    // 0, may appear. The password shared by Mail and Forum is asked for once but reported for
    // both.
    QCOMPARE(found, (QStringList{"Mail/Password/9545824", "Mail/Recovery/27688", "Forum/Password/9545824",
                                 "Old/Password/285166"}));

    // Every request the service saw: a GET of one range, padded, with nothing else of a password in it.
    QSet<QByteArray> expected;
    for (const QString& password : passwords) {
        expected.insert("/range/" + hexOf(password).left(5));
    }
    // Six password fields hold five different passwords, so five requests are due. The number
    // rules out repeats, and the comparison of the two sets at the end rules out a wrong or
    // missing prefix.
    QCOMPARE(service.requests.size(), expected.size());
    QSet<QByteArray> asked;
    static const QRegularExpression range(QStringLiteral("^/range/[0-9A-F]{5}$"));
    for (const HttpStandIn::Request& request : service.requests) {
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY2(range.match(QString::fromLatin1(request.target)).hasMatch(), request.target.constData());
        QCOMPARE(request.headers.value("add-padding"), QByteArray("true"));
        QVERIFY(request.body.isEmpty());
        QVERIFY(!request.headers.contains("authorization") && !request.headers.contains("cookie"));
        QByteArray everything = request.method + request.target + request.body;
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
            everything += it.key() + it.value();
        }
        for (const QString& password : passwords) {
            QVERIFY(!everything.contains(password.toUtf8()));
            // Looks for the ten digits right after the prefix, which would catch a hash sent in
            // part. The next check takes all 35 remaining digits and ignores case, so a hash sent
            // in lower case is caught as well.
            QVERIFY(!everything.contains(hexOf(password).mid(5, 10)));
            QVERIFY(!everything.toUpper().contains(QByteArray::fromHex(hexOf(password)).toHex().toUpper().mid(5)));
        }
        asked.insert(request.target);
    }
    QCOMPARE(asked, expected);
}

void TestPwnedRangeClient::refusals_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");

    QTest::addRow("server error") << httpAnswer(503, "Service Unavailable", "busy") << "answered HTTP status 503";
    // The redirect has to surface as status 302 rather than be followed to another host.
    QTest::addRow("redirect") << httpAnswer(302, "Found", {}, {"Location: http://example.org/"})
                              << "answered HTTP status 302";
    QTest::addRow("not a range") << httpAnswer(200, "OK", "<html>captive portal</html>")
                                 << "did not answer a list of hash suffixes";
    QTest::addRow("count not a number") << httpAnswer(200, "OK", QByteArray(35, 'A') + ":many\r\n")
                                        << "did not answer a list of hash suffixes";
    // Each line is well formed; 39 bytes taken 80000 times make 3,120,000 bytes, so size is the
    // sole reason to refuse.
    QTest::addRow("too large") << httpAnswer(200, "OK", QByteArray(35, 'A').append(":1\r\n").repeated(80000))
                               << "answered more than";
    QTest::addRow("cut short") << httpAnswer(200, "OK", QByteArray(35, 'A') + ":1\r\n", {}, 5000) << "broke off";
    QTest::addRow("hangs") << QByteArray() << "did not answer in time";
}

void TestPwnedRangeClient::refusals() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    HttpStandIn service;
    // An empty answer stands for the row that hangs: no handler is set, and the client has to give
    // up by itself.
    if (!answer.isEmpty()) {
        service.respond = [answer](const HttpStandIn::Request&) { return answer; };
    }
    PwnedRangeClient client(&m_network, service.endpoint());
    // The hanging row waits for these limits to run out, so they are kept short.
    client.limits.base = std::chrono::milliseconds(1500);
    client.limits.window = std::chrono::milliseconds(1500);
    auto report = await(BreachScan::online(client, BreachScan::digests({itemWith("Mail", {"password"})})));
    QVERIFY(!report);
    QVERIFY2(report.error().contains(message), qPrintable(report.error()));
    QVERIFY2(report.error().contains(QStringLiteral("127.0.0.1")), qPrintable(report.error()));
    // A refusal ends the scan without a second try.
    QCOMPARE(service.requests.size(), 1);

    // A prefix that is not one is never sent.
    auto bad = await(client.range("5BAA6'"));
    // The trailing apostrophe makes it six characters, one of them no hex digit. The number of
    // requests stays at 1, so the refusal came before anything was sent.
    QVERIFY(!bad);
    QCOMPARE(service.requests.size(), 1);
}

void TestPwnedRangeClient::unreachableServiceSaysSo() {
    PwnedRangeClient client(&m_network, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    auto report = await(BreachScan::online(client, BreachScan::digests({itemWith("Mail", {"password"})})));
    QVERIFY(!report);
    QVERIFY2(report.error().contains(QStringLiteral("could not reach 127.0.0.1")), qPrintable(report.error()));
    QVERIFY2(report.error().contains(QStringLiteral("connection to the internet")), qPrintable(report.error()));

    // The prefix is a valid one here, so the refusal can only be about the ftp scheme of the
    // address.
    PwnedRangeClient nowhere(&m_network, QStringLiteral("ftp://127.0.0.1"));
    auto refused = await(nowhere.range("5BAA6"));
    QVERIFY(!refused);
    QVERIFY2(refused.error().contains(QStringLiteral("not a usable address")), qPrintable(refused.error()));
}

QTEST_GUILESS_MAIN(TestPwnedRangeClient)
#include "tst_pwned_range_client.moc"
