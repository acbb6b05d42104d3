#include "E2eHarness.h"
#include "HttpStandIn.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// The Breach Scanner from the drawer: a scan of a downloaded corpus file, then an online scan that sends nothing until
// the user agreed, and only 5-hex prefixes after; a breached item opened from its row.
class TestE2eBreachScanner : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fileThenOnline();

private:
    QTemporaryDir m_dir;
    HttpStandIn m_service;
    E2eHarness m_app;
};

namespace {
const QString kPassword = QStringLiteral("Correct#Horse9");
const QString kStrong = QStringLiteral("vK7#pQ2!mZ9$wR4&tX6@nB8*");
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;

// Builds the item as one line, because the CLI input is split by newlines. Both values go into the
// JSON unescaped, so a quote or backslash in them would break it. The two-argument arg()
// substitutes in one pass, so a "%1" inside a value stays as it is.
QString loginLine(const QString& title, const QString& password) {
    return QStringLiteral(R"({"category":"login","title":"%1","fields":[{"identifier":"password","type":"password",)"
                          R"("reserved":true,"required":false,"data":{"label":"Password","value":"%2"}}]})")
        .arg(title, password);
}

QByteArray sha1Hex(const QString& text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper();
}
} // namespace

void TestE2eBreachScanner::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString data = m_dir.filePath(QStringLiteral("data"));
    qputenv("ORVI_DATA_DIR", data.toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(E2eHarness::createVault(data, kPassword,
                                    {{QStringLiteral("sync confirmed"), QStringLiteral("true")},
                                     {QStringLiteral("sync"), QStringLiteral("false")},
                                     {QStringLiteral("breach range url"), m_service.endpoint()}}));
    for (const auto& [title, password] :
         QList<std::pair<QString, QString>>{{"Mail", "password"}, {"Bank", kStrong}, {"Game", "hunter2"}}) {
        QVERIFY(E2eHarness::runCli(data, {QStringLiteral("add")},
                                   kPassword + QLatin1Char('\n') + loginLine(title, password) + QLatin1Char('\n')));
    }
    QList<QByteArray> lines{sha1Hex("password") + ":9545824", sha1Hex("hunter2") + ":27688"};
    // Filler hashes match none of the vault's passwords, so they add lines but no hits.
    for (int i = 0; i < 100; ++i) {
        lines.append(sha1Hex(QStringLiteral("filler %1").arg(i)) + ":1");
    }
    // Each line starts with its fixed-length hash, so sorting the text puts the file in hash
    // order.
    std::sort(lines.begin(), lines.end());
    writeTestFile(m_dir.filePath(QStringLiteral("pwned.txt")), lines.join("\r\n") + "\r\n");
    m_service.respond = [](const HttpStandIn::Request& request) {
        // Every answer carries a padding row: 35 characters, as long as a SHA-1's 40 hex digits
        // less the 5-digit prefix, with count 0. It must not count as a breach.
        QByteArray body = QByteArray(35, 'A') + ":0\r\n";
        // Only the prefix of "password" (5BAA6) gets a real suffix. "hunter2" is left out here
        // though the file has it, hence 2 of 3 offline and 1 of 3 online.
        if (request.target == "/range/" + sha1Hex("password").left(5)) {
            body += sha1Hex("password").mid(5) + ":10\r\n";
        }
        return httpAnswer(200, "OK", body);
    };
}

void TestE2eBreachScanner::cleanupTestCase() {
    m_app.stop();
}

void TestE2eBreachScanner::fileThenOnline() {
    m_app.start();
    m_app.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_app.window()));
    m_app.unlockToMain(kPassword);
    QVERIFY(m_app.openTool(QStringLiteral("breachScannerEntry")));
    QVERIFY(m_app.waitRoute(QStringLiteral("/breach_scanner")));
    m_app.shot(QStringLiteral("breach-scanner"));

    // The downloaded file, the default source, by keyboard.
    QVERIFY(m_app.tabTo(QStringLiteral("breachFilePath")));
    // toLatin1() turns a character outside Latin-1 into 0, so the temporary path has to stay
    // within that set.
    for (const QChar c : m_dir.filePath(QStringLiteral("pwned.txt"))) {
        QTest::keyClick(m_app.window(), c.toLatin1());
    }
    QVERIFY(m_app.tabTo(QStringLiteral("breachScanButton")));
    m_app.key(Qt::Key_Space);
    // Rows count from 0, so row 1 is the second hit and row 2 would be a third.
    QVERIFY(m_app.waitFor(QStringLiteral("breachRow_1")));
    QVERIFY(m_app.textOf(QStringLiteral("breachMessage")).startsWith(QStringLiteral("2 of the 3 passwords")));
    QVERIFY(!m_app.find(QStringLiteral("breachRow_2")));
    m_app.shot(QStringLiteral("breach-scanner-file"));
    QVERIFY(m_service.requests.isEmpty());

    // Online: nothing leaves before the user agrees; declining sends nothing either.
    m_app.click(QStringLiteral("breachSourceOnline"));
    m_app.click(QStringLiteral("breachScanButton"));
    QVERIFY(m_app.waitStill(QStringLiteral("breachOnlineDialogBody")));
    QVERIFY(m_app.textOf(QStringLiteral("breachOnlineDialogBody")).contains(QStringLiteral("first 5 hex digits")));
    QVERIFY(m_app.textOf(QStringLiteral("breachOnlineDialogBody")).contains(m_service.endpoint()));
    m_app.shot(QStringLiteral("breach-scanner-confirm"));
    m_app.click(QStringLiteral("breachOnlineCancel"));
    QVERIFY(m_app.waitGone(QStringLiteral("breachOnlineDialogBody")));
    QVERIFY(m_service.requests.isEmpty());

    // Declining is no lasting answer: the next scan asks again.
    m_app.click(QStringLiteral("breachScanButton"));
    m_app.click(QStringLiteral("breachOnlineConfirm"));
    QVERIFY(m_app.waitGone(QStringLiteral("breachOnlineDialogBody")));
    // The file scan's message began with "2 of the 3", so the old text cannot satisfy this wait.
    QTRY_VERIFY_WITH_TIMEOUT(m_app.textOf(QStringLiteral("breachMessage")).startsWith(QStringLiteral("1 of the 3")),
                             kTimeoutMs);
    // One request for each of the three different passwords, including those that turn out not to
    // be breached.
    QCOMPARE(m_service.requests.size(), 3);
    // Anchored at both ends, so a longer piece of the hash in the target fails the test.
    static const QRegularExpression range(QStringLiteral("^/range/[0-9A-F]{5}$"));
    for (const HttpStandIn::Request& request : m_service.requests) {
        QVERIFY2(range.match(QString::fromLatin1(request.target)).hasMatch(), request.target.constData());
        QCOMPARE(request.headers.value("add-padding"), QByteArray("true"));
        QVERIFY(request.body.isEmpty());
    }
    m_app.shot(QStringLiteral("breach-scanner-online"));

    // The rows of the file's scan are gone: the one left is the online scan's.
    QVERIFY(m_app.waitGone(QStringLiteral("breachRow_1")));
    m_app.click(QStringLiteral("breachOpen_0"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    QVERIFY(m_app.waitStill(QStringLiteral("itemScreen")));
}

QTEST_MAIN(TestE2eBreachScanner)
#include "tst_e2e_breach_scanner.moc"
