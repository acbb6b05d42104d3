// orvi-cli health and breach: the lines they print and their exit statuses, against a vault made by the CLI itself.
#include "CliRunner.h"
#include "CliTestVault.h"
#include "HttpStandIn.h"
#include "TestFiles.h"

#include "breach/Sha1Digest.h"
#include "settings/PersistenceService.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The item as one line of JSON for the add command. The two-argument arg() fills both places in a
// single pass, but nothing is escaped for JSON, so titles and passwords here must hold no quote or
// backslash.
QString loginLine(const QString& title, const QString& password) {
    return QStringLiteral(R"({"category":"login","title":"%1","fields":[{"identifier":"password","type":"password",)"
                          R"("reserved":true,"required":false,"data":{"label":"Password","value":"%2"}}]})")
        .arg(title, password);
}

// The control: neither weak, reused nor in the corpus, so a vault holding only this must come out
// of breach with no finding.
const QString kStrong = QStringLiteral("vK7#pQ2!mZ9$wR4&tX6@nB8*");

// Upper-case hex of 40 characters. The corpus uses it whole; the online test splits it into a
// prefix of 5 and a suffix of 35.
QByteArray sha1Hex(const QString& text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper();
}

// A sorted corpus that knows "password" and "hunter2" among fillers.
QByteArray corpus() {
    // These counts come back as the third column that breachInFile expects.
    QList<QByteArray> lines{sha1Hex("password") + ":9545824", sha1Hex("hunter2") + ":27688"};
    for (int i = 0; i < 200; ++i) {
        lines.append(sha1Hex(QStringLiteral("filler %1").arg(i)) + ':' + QByteArray::number(i + 1));
    }
    // Every hash has the same width, so sorting whole lines sorts by hash. This also scatters the
    // two known passwords among the fillers; breach refuses a file in any other order.
    std::sort(lines.begin(), lines.end());
    return lines.join("\r\n") + "\r\n";
}

} // namespace

// Runs the CLI against vaults built once in initTestCase and then only read.
// breachOnlineSendsOnlyPrefixes makes its own vault, because it changes a setting. Everything
// lives under m_dir.
class TestCliHealth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void healthPrintsFindingsAndSummary();
    void breachInFile_data();
    void breachInFile();
    void breachOnlineSendsOnlyPrefixes();
    void breachRefusals_data();
    void breachRefusals();

private:
    // Adds the items in the order given, and the expected outputs depend on that order.
    void makeVault(const QString& dir, const QList<std::pair<QString, QString>>& items);
    QTemporaryDir m_dir;
    QString m_breachedVault;
    QString m_cleanVault;
    QString m_corpus;
};

void TestCliHealth::makeVault(const QString& dir, const QList<std::pair<QString, QString>>& items) {
    // init takes the phrase and then the password; the later commands take the password first.
    QCOMPARE(runCli(dir, {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
    for (const auto& [title, password] : items) {
        const CliRun added = runCli(dir, {QStringLiteral("add")}, {kPassword, loginLine(title, password)});
        QVERIFY2(added.exitCode == 0, qPrintable(added.err));
    }
}

void TestCliHealth::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_breachedVault = m_dir.filePath(QStringLiteral("breached"));
    m_cleanVault = m_dir.filePath(QStringLiteral("clean"));
    m_corpus = m_dir.filePath(QStringLiteral("pwned.txt"));
    // Mail and Forum share a password, Game has another weak one, Bank is the control. Codes holds
    // an otpauth URI in its password field, which health must not count as a password.
    makeVault(m_breachedVault, {{"Mail", "password"},
                                {"Bank", kStrong},
                                {"Forum", "password"},
                                {"Game", "hunter2"},
                                {"Codes", "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV"}});
    makeVault(m_cleanVault, {{"Bank", kStrong}});
    writeTestFile(m_corpus, corpus());
}

void TestCliHealth::healthPrintsFindingsAndSummary() {
    const CliRun run = runCli(m_breachedVault, {QStringLiteral("health")}, {kPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QStringList findings;
    QJsonObject summary;
    // Empty parts are kept, so a blank line in the output would fail the parse check below.
    for (const QString& line : run.out.split(QLatin1Char('\n'))) {
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
        // Any object without "finding" is taken as the summary; if there were several, the last
        // would win.
        if (object.contains(QStringLiteral("finding"))) {
            findings.append(object[QStringLiteral("finding")].toString() + '/' +
                            object[QStringLiteral("title")].toString());
        } else {
            summary = object;
        }
    }
    // Weak findings come first, then reused ones, each in the order the items were added. Game is
    // weak but used once, so it appears only once.
    QCOMPARE(findings, (QStringList{"weak/Mail", "weak/Forum", "weak/Game", "reused/Mail", "reused/Forum"}));
    // Five items less Codes makes four. Only Bank's password has no finding, one in four, which
    // agrees with the score of 25.
    QCOMPARE(summary[QStringLiteral("passwords")].toInt(), 4);
    QCOMPARE(summary[QStringLiteral("weak")].toInt(), 3);
    QCOMPARE(summary[QStringLiteral("reused")].toInt(), 2);
    QCOMPARE(summary[QStringLiteral("old")].toInt(), 0);
    QCOMPARE(summary[QStringLiteral("score")].toInt(), 25);
    // No password, not even a weak one, is printed.
    QVERIFY(!run.out.contains(QStringLiteral("\"password\"")));
    // The check above searches for the word in quotes because the summary's own key "passwords"
    // contains it bare. These two occur in no key, so a plain search will do.
    QVERIFY(!run.out.contains(QStringLiteral("hunter2")));
    QVERIFY(!run.out.contains(kStrong));
}

void TestCliHealth::breachInFile_data() {
    QTest::addColumn<bool>("breached");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    // Each line is title, field label and count, split by tabs. A hit makes the exit status 4,
    // which keeps it apart from errors (1) and wrong arguments (2).
    QTest::addRow("breached") << true << 4
                              << "Mail\tPassword\t9545824\nForum\tPassword\t9545824\nGame\tPassword\t27688";
    QTest::addRow("clean") << false << 0 << "";
}

void TestCliHealth::breachInFile() {
    QFETCH(bool, breached);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    const CliRun run = runCli(breached ? m_breachedVault : m_cleanVault,
                              {QStringLiteral("breach"), QStringLiteral("--file"), m_corpus}, {kPassword});
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
}

void TestCliHealth::breachOnlineSendsOnlyPrefixes() {
    HttpStandIn service;
    // Answers like a range service: when the target ends in the first 5 characters of a known
    // hash, the body lists the other 35 with a count of 42.
    service.respond = [](const HttpStandIn::Request& request) {
        QByteArray body;
        for (const char* known : {"password", "hunter2"}) {
            if (request.target == "/range/" + sha1Hex(known).left(5)) {
                body += sha1Hex(known).mid(5) + ":42\r\n";
            }
        }
        // A padding line with count 0 closes every answer. It must not be reported as a breach,
        // and it is all that Bank's request gets back.
        body += QByteArray(35, 'F') + ":0\r\n";
        return httpAnswer(200, "OK", body);
    };
    // A vault of its own, whose settings name the stand-in.
    const QString settings = m_dir.filePath(QStringLiteral("online"));
    makeVault(settings, {{"Mail", "password"}, {"Game", "hunter2"}, {"Bank", kStrong}, {"Forum", "password"}});
    QCOMPARE(runCli(settings, {QStringLiteral("set"), QStringLiteral("breach range url"), service.endpoint()}).exitCode,
             0);
    const CliRun run =
        runCli(settings, {QStringLiteral("breach"), QStringLiteral("--online")}, {kPassword}, /*serving=*/true);
    QCOMPARE(run.exitCode, 4);
    QCOMPARE(run.out, QStringLiteral("Mail\tPassword\t42\nGame\tPassword\t42\nForum\tPassword\t42"));
    QSet<QByteArray> targets;
    for (const HttpStandIn::Request& request : service.requests) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.headers.value("add-padding"), QByteArray("true"));
        QVERIFY(request.body.isEmpty());
        targets.insert(request.target);
    }
    // Four items but three different passwords: the one shared by Mail and Forum is asked for
    // once. The list's size shows this, since the set below would hide a repeated request.
    QCOMPARE(service.requests.size(), 3);
    QCOMPARE(targets, (QSet<QByteArray>{"/range/" + sha1Hex("password").left(5), "/range/" + sha1Hex("hunter2").left(5),
                                        "/range/" + sha1Hex(kStrong).left(5)}));

    // With the service gone the same command must fail with 1. A status of 0 would pass off an
    // unanswered question as a vault without breaches.
    service.stop();
    const CliRun offline =
        runCli(settings, {QStringLiteral("breach"), QStringLiteral("--online")}, {kPassword}, /*serving=*/true);
    QCOMPARE(offline.exitCode, 1);
    QVERIFY2(offline.err.contains(QStringLiteral("could not reach 127.0.0.1")), qPrintable(offline.err));
}

void TestCliHealth::breachRefusals_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::addRow("no source") << QStringList{"breach"} << 2 << "takes";
    QTest::addRow("file without --file") << QStringList{"breach", "pwned.txt"} << 2 << "either --file FILE or --online";
    QTest::addRow("both sources") << QStringList{"breach", "--online", "--file"} << 2
                                  << "either --file FILE or --online";
    QTest::addRow("missing file") << QStringList{"breach", "--file", "nowhere.txt"} << 1 << "cannot open";
    QTest::addRow("file not sorted") << QStringList{"breach", "--file", "reversed.txt"} << 1
                                     << "is not ordered by hash";
}

void TestCliHealth::breachRefusals() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // Splitting at the newline leaves an empty last piece, which the reversal puts first.
    // trimmed() removes the blank line this would make at the top, so the order of the hashes is
    // what gets refused.
    QList<QByteArray> lines = corpus().split('\n');
    std::reverse(lines.begin(), lines.end());
    writeTestFile(m_dir.filePath(QStringLiteral("reversed.txt")), lines.join('\n').trimmed() + '\n');
    // The rows give bare file names, which become paths in m_dir here. nowhere.txt is never
    // written, so it stays missing.
    for (QString& argument : arguments) {
        if (argument.endsWith(QLatin1String(".txt"))) {
            argument = m_dir.filePath(argument);
        }
    }
    const CliRun run = runCli(m_breachedVault, arguments, {kPassword});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestCliHealth)
#include "tst_cli_health.moc"
