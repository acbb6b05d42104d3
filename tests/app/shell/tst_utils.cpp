#include "shell/Utils.h"

#include <QtTest>

// The address check of the IPFS form: an address is stored as scheme, host and port only, so anything else the user
// typed would be lost without a word; the check refuses it instead.
class TestUtils : public QObject {
    Q_OBJECT

private slots:
    void validateUri_data();
    void validateUri();
};

void TestUtils::validateUri_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("scheme, host and port") << QStringLiteral("http://127.0.0.1:5001") << true;
    QTest::newRow("https and a name") << QStringLiteral("https://node.example.org:443") << true;
    QTest::newRow("IPv6 host") << QStringLiteral("http://[::1]:5001") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("no port") << QStringLiteral("http://127.0.0.1") << false;
    QTest::newRow("empty port") << QStringLiteral("http://127.0.0.1:") << false;
    QTest::newRow("port out of range") << QStringLiteral("http://127.0.0.1:70000") << false;
    QTest::newRow("no scheme") << QStringLiteral("127.0.0.1:5001") << false;
    QTest::newRow("trailing slash") << QStringLiteral("http://127.0.0.1:5001/") << false;
    QTest::newRow("path") << QStringLiteral("http://127.0.0.1:5001/api/v0") << false;
    QTest::newRow("query") << QStringLiteral("http://127.0.0.1:5001?x=1") << false;
    QTest::newRow("empty query") << QStringLiteral("http://127.0.0.1:5001?") << false;
    QTest::newRow("fragment") << QStringLiteral("http://127.0.0.1:5001#top") << false;
    QTest::newRow("user info") << QStringLiteral("http://me:secret@127.0.0.1:5001") << false;
    QTest::newRow("leading blank") << QStringLiteral(" http://127.0.0.1:5001") << false;
    QTest::newRow("trailing blank") << QStringLiteral("http://127.0.0.1:5001 ") << false;
}

void TestUtils::validateUri() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(Utils::validateUri(text), valid ? QString() : QStringLiteral("Invalid Server URL"));
}

QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
