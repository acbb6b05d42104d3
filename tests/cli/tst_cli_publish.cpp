// orvi-cli publish against the real npm ipfs node that the test run starts (ORVI_TEST_IPFS_URL).
#include "CliRunner.h"
#include "CliTestVault.h"
#include "ClosedPort.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

QString noteLine(const QString& title) {
    return QStringLiteral(R"({"category":"note","title":"%1","fields":[]})").arg(title);
}

} // namespace

class TestCliPublish : public QObject {
    Q_OBJECT

private slots:
    void publishOnceThenAlreadyInSync();
    void refusals_data();
    void refusals();

private:
    // A vault of a fresh phrase in folder, set to publish to the node at port.
    bool publishingVault(const QString& folder, int port);
};

bool TestCliPublish::publishingVault(const QString& folder, int port) {
    QTemporaryDir scratch;
    const QString phrase = runCli(scratch.path(), {QStringLiteral("mnemonic")}).out;
    const QList<QStringList> steps{{QStringLiteral("set"), QStringLiteral("ipfs sync"), QStringLiteral("true")},
                                   {QStringLiteral("set"), QStringLiteral("ipfs host"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("set"), QStringLiteral("ipfs port"), QString::number(port)}};
    if (runCli(folder, {QStringLiteral("init")}, {phrase, kPassword}).exitCode != 0) {
        return false;
    }
    for (const QStringList& step : steps) {
        if (runCli(folder, step).exitCode != 0) {
            return false;
        }
    }
    return runCli(folder, {QStringLiteral("add")}, {kPassword, noteLine(QStringLiteral("first"))}).exitCode == 0;
}

void TestCliPublish::publishOnceThenAlreadyInSync() {
    const QUrl node(qEnvironmentVariable("ORVI_TEST_IPFS_URL"));
    if (node.port() <= 0) {
        QSKIP("ORVI_TEST_IPFS_URL names no IPFS node (ctest starts one)");
    }
    QTemporaryDir folder;
    QVERIFY(publishingVault(folder.path(), node.port()));

    CliRun run = runCli(folder.path(), {QStringLiteral("publish")}, {kPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(QStringLiteral("published 1 items to /Orvi/")), qPrintable(run.out));
    QVERIFY2(run.out.endsWith(QStringLiteral(".orvi on http://127.0.0.1:%1").arg(node.port())), qPrintable(run.out));
    run = runCli(folder.path(), {QStringLiteral("publish")}, {kPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(QStringLiteral("already in sync with")), qPrintable(run.out));

    QCOMPARE(runCli(folder.path(), {QStringLiteral("add")}, {kPassword, noteLine(QStringLiteral("second"))}).exitCode,
             0);
    run = runCli(folder.path(), {QStringLiteral("publish")}, {kPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(QStringLiteral("published 2 items")), qPrintable(run.out));
    // The temp folder holds nothing of the publication once it is done but its metadata text.
    QCOMPARE(QDir(folder.filePath(QStringLiteral("temp"))).entryList(QDir::Files),
             QStringList{QStringLiteral("metadata.json")});
}

void TestCliPublish::refusals_data() {
    QTest::addColumn<bool>("syncOn");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    QTest::addRow("ipfs sync off") << false << kPassword << "IPFS Sync is disabled";
    QTest::addRow("wrong password") << true << QStringLiteral("wrong") << "password";
    QTest::addRow("node unreachable") << true << kPassword << "IPFS Connection Failed: Failed to connect to: ";
}

void TestCliPublish::refusals() {
    QFETCH(bool, syncOn);
    QFETCH(QString, password);
    QFETCH(QString, message);

    QTemporaryDir folder;
    QVERIFY(publishingVault(folder.path(), closedPort()));
    if (!syncOn) {
        QCOMPARE(runCli(folder.path(), {QStringLiteral("set"), QStringLiteral("ipfs sync"), QStringLiteral("false")})
                     .exitCode,
                 0);
    }
    const CliRun run = runCli(folder.path(), {QStringLiteral("publish")}, {password});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.out, QString());
}

QTEST_GUILESS_MAIN(TestCliPublish)
#include "tst_cli_publish.moc"
