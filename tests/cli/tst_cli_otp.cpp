// orvi-cli otp: one-time codes of the vault's password fields that hold otpauth:// URIs, through the real binary.
#include "CliRunner.h"
#include "CliTestVault.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The RFC seeds in base32: "12345678901234567890" repeated to 20, 32 and 64 bytes.
const QString kSeed20 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// 32 bytes are 256 bits, which base32 spells with 52 letters of five bits each, four filler bits
// at the end. There is no "=" padding, so otp has to take a secret whose length is no multiple of
// eight.
const QString kSeed32 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA");
// 64 bytes are 512 bits and need 103 letters: six runs of 16, then GEZDGNA, whose last three bits
// are filler.
const QString kSeed64 =
    QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
                   "GEZDGNBVGY3TQOJQGEZDGNA");
// KeePassXC, tests/TestTotp.cpp (testSteamTotp): a secret taken from the Steam mobile app of a throw-away account.
const QString kSteamSecret = QStringLiteral("63BEDWCQZKTQWPESARIERL5DTTQFCJTK");

// One item JSON line with a password field holding value, and extra top-level keys.
QString itemWithPassword(const QString& title, const QString& value, const QString& extra = {}) {
    // The arguments go in without JSON escaping, so they must not hold quotes or backslashes.
    // extra lands right behind the fields array and has to bring its own leading comma.
    return QStringLiteral(R"({"category":"login","title":"%1","fields":[{"identifier":"code","type":"password",)"
                          R"("reserved":false,"required":false,"data":{"label":"One-time code","value":"%2"}}]%3})")
        .arg(title, value, extra);
}

CliRun otp(const QString& dataDir, const QStringList& args) {
    return runCli(dataDir, QStringList{QStringLiteral("otp")} + args, {kPassword});
}

} // namespace

// initTestCase() fills one vault in m_dir, which the table-driven tests share. The tests that move
// a counter or need a refused URI make their own folder, since either would change what the shared
// vault prints or the exit code it gives.
class TestCliOtp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void knownAnswers_data();
    void knownAnswers();
    void hotpAdvancesAndSavesItsCounter();
    void queryAndUris_data();
    void queryAndUris();
    void refusedUriIsNamedAndOthersStillPrinted();
    void usageErrors_data();
    void usageErrors();

private:
    void add(const QString& dataDir, const QString& line);

    QTemporaryDir m_dir;
};

void TestCliOtp::add(const QString& dataDir, const QString& line) {
    // The order of the inputs matters: first the password, then the item's JSON line.
    const CliRun run = runCli(dataDir, {QStringLiteral("add")}, {kPassword, line});
    // The macro returns from this helper only, so the caller goes on after a failed add, with the
    // failure already recorded.
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
}

// Qt Test runs this once, before the other tests. The order of the add() calls is part of the
// fixture: queryAndUris_data() expects the titles in that order.
void TestCliOtp::initTestCase() {
    QVERIFY(m_dir.isValid());
    QCOMPARE(runCli(m_dir.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
    // %1 takes the seed and %2 the hash name. Each seed is as long as the output of its hash: 20,
    // 32 or 64 bytes.
    const QString totp = QStringLiteral("otpauth://totp/RFC:6238?secret=%1&algorithm=%2&digits=8");
    add(m_dir.path(), itemWithPassword(QStringLiteral("RFC 6238 SHA1"), totp.arg(kSeed20, QStringLiteral("SHA1"))));
    add(m_dir.path(), itemWithPassword(QStringLiteral("RFC 6238 SHA256"), totp.arg(kSeed32, QStringLiteral("SHA256"))));
    add(m_dir.path(), itemWithPassword(QStringLiteral("RFC 6238 SHA512"), totp.arg(kSeed64, QStringLiteral("SHA512"))));
    add(m_dir.path(),
        itemWithPassword(QStringLiteral("Steam"),
                         QStringLiteral("otpauth://totp/Steam:gamer?secret=%1&encoder=steam").arg(kSteamSecret)));
    // Neither a plain password nor a code in the trash is a code to print.
    add(m_dir.path(), itemWithPassword(QStringLiteral("Plain RFC login"), QStringLiteral("hunter2")));
    // This title and the plain login's both contain "RFC", so the query "rfc" would list them too
    // if they were not left out.
    add(m_dir.path(), itemWithPassword(QStringLiteral("Trashed RFC"), totp.arg(kSeed20, QStringLiteral("SHA1")),
                                       QStringLiteral(R"(,"trashed":true)")));
}

void TestCliOtp::knownAnswers_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QString>("line");
    // RFC 6238, appendix B: 8 digits every 30 seconds; the seconds left are those of the step the time falls in.
    QTest::addRow("SHA1 at 59") << "SHA1" << qint64(59) << "RFC 6238 SHA1\t94287082\t1";
    // The leading zero has to stay: printed as a bare number, the code would be one digit short.
    QTest::addRow("SHA1 at 1111111109") << "SHA1" << qint64(1111111109) << "RFC 6238 SHA1\t07081804\t1";
    QTest::addRow("SHA1 at 2000000000") << "SHA1" << qint64(2000000000) << "RFC 6238 SHA1\t69279037\t10";
    QTest::addRow("SHA256 at 1111111111") << "SHA256" << qint64(1111111111) << "RFC 6238 SHA256\t67062674\t29";
    // 20000000000 does not fit in 32 bits, so the time must stay 64 bits wide all the way from the
    // command line.
    QTest::addRow("SHA256 at 20000000000") << "SHA256" << qint64(20000000000) << "RFC 6238 SHA256\t77737706\t10";
    // 1234567890 is a multiple of 30, so a step has just begun and the full 30 seconds are left,
    // not 0.
    QTest::addRow("SHA512 at 1234567890") << "SHA512" << qint64(1234567890) << "RFC 6238 SHA512\t93441116\t30";
    QTest::addRow("SHA512 at 20000000000") << "SHA512" << qint64(20000000000) << "RFC 6238 SHA512\t47863826\t10";
    // KeePassXC, tests/TestTotp.cpp (testSteamTotp): codes the Steam app showed.
    QTest::addRow("Steam at 1511200518") << "steam" << qint64(1511200518) << "Steam\tFR8RV\t12";
    QTest::addRow("Steam at 1511200714") << "steam" << qint64(1511200714) << "Steam\t9P3VP\t26";
}

void TestCliOtp::knownAnswers() {
    QFETCH(QString, query);
    QFETCH(qint64, at);
    QFETCH(QString, line);
    // --at replaces the clock, which makes the whole line predictable, seconds included. Each
    // query in the table fits one title, so one line comes out.
    const CliRun run = otp(m_dir.path(), {QStringLiteral("--at"), QString::number(at), query});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, line);
}

void TestCliOtp::hotpAdvancesAndSavesItsCounter() {
    QTemporaryDir dir;
    QCOMPARE(runCli(dir.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
    add(dir.path(), itemWithPassword(QStringLiteral("Counter"),
                                     QStringLiteral("otpauth://hotp/RFC:4226?secret=%1&counter=0").arg(kSeed20)));
    // RFC 4226, appendix D: counts 0, 1 and 2; each run shows the next one, so each saved the counter it moved to.
    for (const char* expected : {"Counter\t755224\t-", "Counter\t287082\t-", "Counter\t359152\t-"}) {
        // No --at is needed: a counter code does not depend on the time, and a dash stands where
        // the seconds would be.
        const CliRun run = otp(dir.path(), {});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString::fromLatin1(expected));
    }
    // Printing the URI shows the saved counter and moves nothing.
    const QString saved = QStringLiteral("otpauth://hotp/RFC:4226?secret=%1&counter=3").arg(kSeed20);
    QCOMPARE(otp(dir.path(), {QStringLiteral("--uri")}).out, saved);
    QCOMPARE(otp(dir.path(), {QStringLiteral("--uri")}).out, saved);
    // list shows the new count as well, so it is kept in the item's URI and not in some record
    // that only otp reads.
    const CliRun list = runCli(dir.path(), {QStringLiteral("list")}, {kPassword});
    QVERIFY2(list.out.contains(saved), qPrintable(list.out));
}

void TestCliOtp::queryAndUris_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("titles");
    const QStringList all{"RFC 6238 SHA1", "RFC 6238 SHA256", "RFC 6238 SHA512", "Steam"};
    QTest::addRow("no query: every code, none of the trash or plain passwords") << QStringList{} << all;
    QTest::addRow("title, other case") << QStringList{"rfc 6238 sha5"} << QStringList{"RFC 6238 SHA512"};
    QTest::addRow("issuer") << QStringList{"rfc"} << all.mid(0, 3);
    // "gamer" occurs only in the label inside the URI, not in the title.
    QTest::addRow("account") << QStringList{"GAMER"} << QStringList{"Steam"};
    // A query without a match is no error: queryAndUris() still wants exit code 0.
    QTest::addRow("nothing matches") << QStringList{"nobody"} << QStringList{};
}

void TestCliOtp::queryAndUris() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, titles);
    // Without --at the codes and seconds follow the clock, so only the titles and the number of
    // columns can be checked.
    const CliRun codes = otp(m_dir.path(), args);
    QCOMPARE(codes.exitCode, 0);
    QStringList printed;
    // Empty output would otherwise split into one empty line and fail the column check in the row
    // where nothing matches.
    for (const QString& line : codes.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        QCOMPARE(cells.size(), 3);
        printed << cells[0];
    }
    QCOMPARE(printed, titles);
    const CliRun uris = otp(m_dir.path(), QStringList{QStringLiteral("--uri")} + args);
    QCOMPARE(uris.exitCode, 0);
    const QStringList lines = uris.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), titles.size());
    for (const QString& line : lines) {
        QVERIFY2(line.startsWith(QStringLiteral("otpauth://totp/")), qPrintable(line));
    }
}

void TestCliOtp::refusedUriIsNamedAndOthersStillPrinted() {
    QTemporaryDir dir;
    QCOMPARE(runCli(dir.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
    // Broken goes in first, so Good is printed only if otp carries on after a refusal.
    add(dir.path(), itemWithPassword(QStringLiteral("Broken"),
                                     QStringLiteral("otpauth://totp/x?secret=%1&digits=12").arg(kSeed20)));
    add(dir.path(),
        itemWithPassword(QStringLiteral("Good"), QStringLiteral("otpauth://totp/x?secret=%1").arg(kSeed20)));
    const CliRun run = otp(dir.path(), {QStringLiteral("--at"), QStringLiteral("59")});
    // One refused URI is enough for exit code 1, even though another code was printed.
    QCOMPARE(run.exitCode, 1);
    // RFC 6238 appendix B, SHA-1 at 59, cut to the default 6 digits.
    QCOMPARE(run.out, QStringLiteral("Good\t287082\t1"));
    QVERIFY2(run.err.contains(QStringLiteral("Broken: the number of digits \"12\"")), qPrintable(run.err));
}

void TestCliOtp::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::addRow("--at without a time") << QStringList{"--at"} << "--at needs a time";
    QTest::addRow("--at not a number") << QStringList{"--at", "noon"} << "--at needs a time";
    QTest::addRow("two queries") << QStringList{"a", "b"} << "at most one QUERY";
    QTest::addRow("unknown option") << QStringList{"--all"} << "not \"--all\"";
}

void TestCliOtp::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const CliRun run = otp(m_dir.path(), args);
    // 2 marks a wrong command line, as against 1 for a refused URI.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.out, QString());
}

QTEST_GUILESS_MAIN(TestCliOtp)
#include "tst_cli_otp.moc"
