// orvi-cli import-items through the real binary: KeePassXC's own exports made by keepassxc-cli, compared field by
// field after the import; refusals, --dry-run and a kill during the write leave the vault whole.
#include "CliRunner.h"
#include "CliTestVault.h"
#include "TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Not plain ASCII, so the encoding of a password on its way to both programs is tested as well.
const QString kSourcePassword = QStringLiteral("kp-Pässword");
// The importer must return this text unchanged from the database and the XML export. Its
// ampersands need escaping inside XML, which keepassInput does.
const QString kOtpUri =
    QStringLiteral("otpauth://totp/Mail:ann?secret=JBFHX9CSUMMI2IFV&period=30&digits=6&issuer=Mail");

// What keepassxc-cli is given: two groups deep with non-ASCII names, a TOTP, a protected custom attribute, a history
// entry, and an entry in the root group.
QByteArray keepassInput() {
    // %1 is the place of the OTP URI, so any other percent sign followed by a digit in this text
    // would be taken for a place marker too. The URI's ampersands become entities first, since a
    // bare one is not valid XML.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<KeePassFile><Meta><Generator>test</Generator></Meta><Root>
<Group><UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID><Name>Root</Name>
<Group><UUID>AAAAAAAAAAAAAAAAAAAAAg==</UUID><Name>Internet</Name>
<Group><UUID>AAAAAAAAAAAAAAAAAAAAAw==</UUID><Name>Mäil</Name>
<Entry><UUID>AAAAAAAAAAAAAAAAAAAABA==</UUID>
<Times><CreationTime>2020-01-02T03:04:05Z</CreationTime><LastModificationTime>2021-06-07T08:09:10Z</LastModificationTime></Times>
<String><Key>Title</Key><Value>Pöstli ✉</Value></String>
<String><Key>UserName</Key><Value>änn</Value></String>
<String><Key>Password</Key><Value ProtectInMemory="True">p,w"ß</Value></String>
<String><Key>URL</Key><Value>https://mail.example.com/ä</Value></String>
<String><Key>Notes</Key><Value>line one
line two</Value></String>
<String><Key>otp</Key><Value>%1</Value></String>
<String><Key>PIN</Key><Value ProtectInMemory="True">4711</Value></String>
<History><Entry><UUID>AAAAAAAAAAAAAAAAAAAABA==</UUID>
<Times><LastModificationTime>2020-01-02T03:04:05Z</LastModificationTime></Times>
<String><Key>Title</Key><Value>Pöstli ✉</Value></String>
<String><Key>Password</Key><Value ProtectInMemory="True">old</Value></String></Entry></History>
</Entry></Group></Group>
<Entry><UUID>AAAAAAAAAAAAAAAAAAAABQ==</UUID>
<String><Key>Title</Key><Value>Top</Value></String>
<String><Key>UserName</Key><Value>bob</Value></String>
<String><Key>Password</Key><Value>x</Value></String>
</Entry>
</Group></Root></KeePassFile>
)")
        .arg(QString(kOtpUri).replace(QLatin1Char('&'), QStringLiteral("&amp;")))
        .toUtf8();
}

// Gives NotRunning for success and Running as the mark of any failure: no start, no end within 60
// seconds, or an exit code other than 0. The callers compare with NotRunning; out is filled only
// on success.
QProcess::ProcessState runKeepass(const QStringList& args, const QString& input, QByteArray* out = nullptr) {
    QProcess process;
    process.start(QStringLiteral("keepassxc-cli"), args);
    process.write(input.toUtf8());
    // Ends the input, so a program that wants more lines than it was given sees the end instead of
    // waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << process.readAllStandardError();
        return QProcess::Running;
    }
    if (out) {
        *out = process.readAllStandardOutput();
    }
    return QProcess::NotRunning;
}

// The first field with this identifier, or an empty object. valueOf then gives an empty string, so
// a missing field and an empty value look the same to it.
QJsonObject fieldOf(const QJsonObject& item, const QString& identifier) {
    for (const QJsonValue& field : item[QStringLiteral("fields")].toArray()) {
        if (field[QStringLiteral("identifier")].toString() == identifier) {
            return field.toObject();
        }
    }
    return {};
}

QString valueOf(const QJsonObject& item, const QString& identifier) {
    return fieldOf(item, identifier)[QStringLiteral("data")][QStringLiteral("value")].toString();
}

// The extra fields (not from the template) as label -> type.
QMap<QString, QString> extrasOf(const QJsonObject& item) {
    // Keyed by label, so of two extra fields with the same label only the later one remains.
    QMap<QString, QString> extras;
    for (const QJsonValue& field : item[QStringLiteral("fields")].toArray()) {
        // A field without "reserved" reads as false and therefore counts as extra.
        if (!field[QStringLiteral("reserved")].toBool()) {
            extras[field[QStringLiteral("data")][QStringLiteral("label")].toString()] =
                field[QStringLiteral("type")].toString() + QLatin1Char('=') +
                field[QStringLiteral("data")][QStringLiteral("value")].toString();
        }
    }
    return extras;
}

// Keyed by title, so items with equal titles collapse into one; duplicatesAreSkippedOrKept counts
// in the raw output for this reason. keys() comes back sorted, which is the order the expected
// lists use.
QMap<QString, QJsonObject> itemsOf(const QString& dataDir) {
    const CliRun listed = runCli(dataDir, {QStringLiteral("list")}, {kPassword});
    QMap<QString, QJsonObject> items;
    for (const QString& line : listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject item = QJsonDocument::fromJson(line.toUtf8()).object();
        items[item[QStringLiteral("title")].toString()] = item;
    }
    return items;
}

// A KeePass database's own password follows the vault's; the other sources never read it.
CliRun importItems(const QString& dataDir, const QStringList& args) {
    return runCli(dataDir, QStringList{QStringLiteral("import-items")} + args, {kPassword, kSourcePassword});
}

// The note of "Two" contains a line break inside quotes, so rows and lines of the file no longer
// match. The text ends with a newline so that tests can append a further row.
const QByteArray kChrome = "name,url,username,password,note\n"
                           "One,https://one.example.com,ann,pw1,\n"
                           "Two,https://two.example.com,bob,pw2,\"a\nb\"\n";

// orvi-cli with its error stream on a terminal (a pseudo-terminal this test reads), its input and output on pipes.
struct TerminalRun {
    // Stays -1 when the terminal or a pipe could not be made, and is also -1 when a signal ended
    // the child.
    int status = -1;
    QByteArray out;
    QByteArray terminal;
};

// Reads until read() gives 0, the end of a pipe, or -1, which is how a terminal without a writer
// ends. It blocks as long as anyone holds the writing end open.
QByteArray drain(int fd) {
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, n);
    }
    return bytes;
}

// Forks and execs by hand, because the child's three streams need different kinds of descriptor:
// pipes for input and output, the terminal's slave side for errors. The parent reads the master
// side.
TerminalRun runWithTerminalErrors(const QStringList& args, const QByteArray& input) {
    TerminalRun run;
    int master = -1;
    int slave = -1;
    int in[2];
    int out[2];
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ::pipe(in) != 0 || ::pipe(out) != 0) {
        return run;
    }
    // Owns the bytes that argv points into, so it must stay alive and unchanged until execv. Both
    // lists are complete before the fork, which leaves the child only descriptors to move.
    QList<QByteArray> argv8{QByteArray(ORVI_CLI_PATH)};
    for (const QString& arg : args) {
        argv8.append(arg.toUtf8());
    }
    std::vector<char*> argv;
    for (QByteArray& arg : argv8) {
        argv.push_back(arg.data());
    }
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    // The child reaches _exit only if execv fails. It then ends with 127 without running the test
    // program's own exit handlers.
    if (child == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(slave);
    (void)!::write(in[1], input.constData(), size_t(input.size()));
    ::close(in[1]);
    // This comes to an end only because the parent closed its own copy of out[1] above; otherwise
    // the pipe would always have a writer left.
    run.out = drain(out[0]);
    ::close(out[0]);
    // The terminal reads until the child's end closes it (EIO).
    run.terminal = drain(master);
    ::close(master);
    // Waiting comes after both reads. A child blocked on a full pipe would never end if the parent
    // waited for it first.
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

// The source files are made once in initTestCase and shared, while each test run imports into a
// new vault of its own, so no row sees what another imported. The usual path is makeVault, an
// import, then a look at the vault through itemsOf, a snapshot or the raw list.
class TestCliImportItems : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keepassxcExportsArriveFieldByField_data();
    void keepassxcExportsArriveFieldByField();
    void refusalsLeaveTheVaultAsItWas_data();
    void refusalsLeaveTheVaultAsItWas();
    void dryRunWritesNothing();
    void duplicatesAreSkippedOrKept_data();
    void duplicatesAreSkippedOrKept();
    void killDuringTheWriteLeavesAllOrNone_data();
    void killDuringTheWriteLeavesAllOrNone();
    void progressOnlyOnATerminal();

private:
    // A vault with one item of its own.
    QString makeVault(QTemporaryDir& dir);
    // Writes into m_files and returns the path, so a call can stand directly among the arguments
    // of an import.
    QString write(const QString& name, const QByteArray& bytes);

    // Kept apart from the vaults, so writing a source file cannot show up in a vault's snapshot.
    QTemporaryDir m_files;
};

void TestCliImportItems::initTestCase() {
    QVERIFY(m_files.isValid());
    // A missing tool fails the run instead of skipping it; Qt Test runs no test function after a
    // failed initTestCase.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli")).isEmpty(),
             "keepassxc-cli is missing: run scripts/setup.sh");
    const QString xml = write(QStringLiteral("input.xml"), keepassInput());
    const QString kdbx = m_files.filePath(QStringLiteral("source.kdbx"));
    // The new database's password is given twice, the second time as the repetition; the exports
    // below open the database and need it once.
    const QString twice = kSourcePassword + QLatin1Char('\n') + kSourcePassword + QLatin1Char('\n');
    QCOMPARE(runKeepass({QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-t"),
                         QStringLiteral("100"), xml, kdbx},
                        twice),
             QProcess::NotRunning);
    // Both exports come from the database just made, so all three sources describe the same
    // entries and one test can check them all.
    for (const char* format : {"xml", "csv"}) {
        QByteArray exported;
        QCOMPARE(runKeepass({QStringLiteral("export"), QStringLiteral("-q"), QStringLiteral("-f"),
                             QString::fromLatin1(format), kdbx},
                            kSourcePassword + QLatin1Char('\n'), &exported),
                 QProcess::NotRunning);
        write(QStringLiteral("export.") + QString::fromLatin1(format), exported);
    }
}

QString TestCliImportItems::write(const QString& name, const QByteArray& bytes) {
    const QString path = m_files.filePath(name);
    writeTestFile(path, bytes);
    return path;
}

QString TestCliImportItems::makeVault(QTemporaryDir& dir) {
    // QVERIFY and QCOMPARE leave the function with a plain return, which does not compile where a
    // QString must be returned. The lambda returns nothing, so they can be used inside it.
    [&] {
        QVERIFY(dir.isValid());
        QCOMPARE(runCli(dir.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
        const CliRun added =
            runCli(dir.path(), {QStringLiteral("add")},
                   {kPassword,
                    QStringLiteral(R"({"category":"login","title":"Own","fields":[{"identifier":"username",)"
                                   R"("type":"textField","reserved":true,"required":false,"data":{"value":"me"}}]})")});
        QVERIFY2(added.exitCode == 0, qPrintable(added.err));
    }();
    return dir.path();
}

// The format column is the name the report prints, not an option passed to the command.
void TestCliImportItems::keepassxcExportsArriveFieldByField_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addRow("the database itself") << "source.kdbx"
                                         << "kdbx";
    QTest::addRow("xml export") << "export.xml"
                                << "keepass-xml";
    QTest::addRow("csv export") << "export.csv"
                                << "keepassxc-csv";
}

void TestCliImportItems::keepassxcExportsArriveFieldByField() {
    QFETCH(QString, file);
    QFETCH(QString, format);
    // The database holds what its XML export holds.
    const bool xml = format == u"keepass-xml" || format == u"kdbx";
    QTemporaryDir dir;
    const QString vault = makeVault(dir);
    // No --format is given, so the check of the "format:" line below tests the detection too.
    const CliRun run = importItems(vault, {m_files.filePath(file)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("format: ") + format), qPrintable(run.out));
    // Two entries in the source; the older state in the history is not an item and must not be
    // counted as one.
    QVERIFY2(run.out.contains(QStringLiteral("imported: 2 items")), qPrintable(run.out));
    // The CSV form has no history to lose; the XML's is counted.
    QVERIFY2(run.out.contains(QStringLiteral("%1 password history entries").arg(xml ? 1 : 0)), qPrintable(run.out));

    const QMap<QString, QJsonObject> items = itemsOf(vault);
    QCOMPARE(items.keys(), (QStringList{QStringLiteral("Own"), QString::fromUtf8("Pöstli ✉"), QStringLiteral("Top")}));
    const QJsonObject mail = items[QString::fromUtf8("Pöstli ✉")];
    QCOMPARE(mail[QStringLiteral("category")].toString(), QStringLiteral("login"));
    QCOMPARE(valueOf(mail, QStringLiteral("username")), QString::fromUtf8("änn"));
    // The comma, the quote and the non-ASCII letter would each expose a mistake in CSV quoting or
    // in the encoding.
    QCOMPARE(valueOf(mail, QStringLiteral("password")), QString::fromUtf8("p,w\"ß"));
    QCOMPARE(valueOf(mail, QStringLiteral("website")), QString::fromUtf8("https://mail.example.com/ä"));
    QCOMPARE(valueOf(mail, QStringLiteral("note")), QStringLiteral("line one\nline two"));
    // The two nested groups become one tag, joined by a slash, and not a tag for each group.
    QCOMPARE(mail[QStringLiteral("tags")].toArray(), QJsonArray{QString::fromUtf8("Internet/Mäil")});
    // The source gives whole seconds, the vault writes milliseconds: 03:04:05Z arrives as
    // 03:04:05.000Z.
    QCOMPARE(mail[QStringLiteral("metadata")][QStringLiteral("createdTime")].toString(),
             QStringLiteral("2020-01-02T03:04:05.000Z"));
    QCOMPARE(mail[QStringLiteral("metadata")][QStringLiteral("updatedTime")].toString(),
             QStringLiteral("2021-06-07T08:09:10.000Z"));
    const QString otp = valueOf(mail, QStringLiteral("one_time_password"));
    QCOMPARE(fieldOf(mail, QStringLiteral("one_time_password"))[QStringLiteral("type")].toString(),
             QStringLiteral("password"));
    // The database and the XML export carry the URI exactly and the custom PIN attribute as well.
    // From the CSV only the URI's start and its secret can be checked, and no extra field is
    // expected.
    if (xml) {
        QCOMPARE(otp, kOtpUri);
        // The custom attribute, protected in KeePassXC, is a password field of its own.
        QCOMPARE(extrasOf(mail), (QMap<QString, QString>{{QStringLiteral("PIN"), QStringLiteral("password=4711")}}));
    } else {
        // The CSV export writes the URI again, with its own label.
        QVERIFY2(otp.startsWith(QStringLiteral("otpauth://totp/")) && otp.contains(QStringLiteral("JBFHX9CSUMMI2IFV")),
                 qPrintable(otp));
        QCOMPARE(extrasOf(mail), (QMap<QString, QString>{}));
    }
    const QJsonObject top = items[QStringLiteral("Top")];
    QCOMPARE(valueOf(top, QStringLiteral("username")), QStringLiteral("bob"));
    QCOMPARE(valueOf(top, QStringLiteral("password")), QStringLiteral("x"));
    // The root group is the database, not a folder.
    QCOMPARE(top[QStringLiteral("tags")].toArray(), QJsonArray());
    // The code is live: orvi-cli otp finds it.
    const CliRun codes = runCli(vault, {QStringLiteral("otp"), QStringLiteral("--uri")}, {kPassword});
    // Only this entry has a code, so the whole output must equal the stored URI, whichever form it
    // took on the way.
    QCOMPARE(codes.out, otp);
}

void TestCliImportItems::refusalsLeaveTheVaultAsItWas_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    // "Two" takes lines 3 and 4, so the bad row is on line 5.
    QTest::addRow("not UTF-8") << kChrome + "Three,https://t,\xFF\xFE,pw3,\n"
                               << QStringList() << "line 5: the bytes are not UTF-8 text";
    QTest::addRow("unterminated quote") << kChrome + "Three,\"https://t,c,pw3,\n"
                                        << QStringList() << "line 5: a quoted field is never closed";
    QTest::addRow("encrypted Bitwarden export")
        << QByteArray(R"({"encrypted": true, "passwordProtected": true, "data": "2.abc"})") << QStringList()
        << "export it unencrypted";
    // Items are counted from 1: the first has a type, so the complaint is about item 2.
    QTest::addRow("Bitwarden item without a type")
        << QByteArray(R"({"encrypted": false, "items": [{"type": 1, "name": "a", "login": {}}, {"name": "b"}]})")
        << QStringList() << "item 2: field \"type\"";
    // The same bytes import well when the format is detected. A format given by hand must be held
    // to, and not dropped for the one that fits.
    QTest::addRow("format given that does not fit")
        << kChrome << QStringList{"--format", "keepassxc-csv"} << "a KeePassXC header has a \"Group\" column";
    QTest::addRow("undetectable") << QByteArray("just some text\n") << QStringList() << "not one of these";
    QTest::addRow("kdbx cut short after its signature")
        << QByteArray("\x03\xD9\xA2\x9A\x67\xFB\x4B\xB5", 8) << QStringList() << "ends inside its header";
}

void TestCliImportItems::refusalsLeaveTheVaultAsItWas() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString vault = makeVault(dir);
    const QString file = write(QStringLiteral("refused"), bytes);
    // Taken after makeVault, so the vault's own item is part of what must survive the refusal.
    const auto before = snapshot(vault);
    // A kdbx source asks for its password on the second line.
    const CliRun run = runCli(vault, QStringList{QStringLiteral("import-items")} + options + QStringList{file},
                              {kPassword, kSourcePassword});
    // Every refusal ends with 1 and says that nothing was imported, whatever the cause; only the
    // message differs from row to row.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("nothing was imported")), qPrintable(run.err));
    QCOMPARE(snapshot(vault), before);
}

void TestCliImportItems::dryRunWritesNothing() {
    QTemporaryDir dir;
    const QString vault = makeVault(dir);
    const QString file = write(QStringLiteral("dry.csv"), kChrome);
    // A dry run must do the reading and counting of a real import, so the report is checked first
    // and then the vault against this snapshot.
    const auto before = snapshot(vault);
    const CliRun run = importItems(vault, {QStringLiteral("--dry-run"), file});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("to import: 2 items")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("nothing was written")), qPrintable(run.out));
    QCOMPARE(snapshot(vault), before);
}

void TestCliImportItems::duplicatesAreSkippedOrKept_data() {
    QTest::addColumn<QStringList>("options");
    // How many items titled "One" the vault holds after the second import.
    QTest::addColumn<int>("ones");
    QTest::addRow("skipped by default") << QStringList() << 1;
    QTest::addRow("kept both") << QStringList{"--duplicates", "keep"} << 2;
}

void TestCliImportItems::duplicatesAreSkippedOrKept() {
    QFETCH(QStringList, options);
    QFETCH(int, ones);
    QTemporaryDir dir;
    const QString vault = makeVault(dir);
    // The first import puts "One" and "Two" beside "Own"; the second then has something to collide
    // with.
    QCOMPARE(importItems(vault, {write(QStringLiteral("first.csv"), kChrome)}).exitCode, 0);
    // "One" again with the same user and site, "Two" with another user: only "One" is a duplicate.
    const QByteArray again = "name,url,username,password,note\n"
                             "One,https://one.example.com,ann,changed,\n"
                             "Two,https://two.example.com,carol,pw,\n";
    const CliRun run = importItems(vault, options + QStringList{write(QStringLiteral("again.csv"), again)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The count is 1 in both rows, since the option decides what happens to a duplicate and not
    // whether it is one. The changed password of "One" does not make it a new item.
    QVERIFY2(run.out.contains(QStringLiteral("duplicates of items in the vault (same title, username and URL): 1")),
             qPrintable(run.out));
    const CliRun listed = runCli(vault, {QStringLiteral("list")}, {kPassword});
    // Counts in the raw text because itemsOf would merge equal titles. The pattern relies on
    // compact JSON, with no space after the colon.
    QCOMPARE(int(listed.out.count(QStringLiteral("\"title\":\"One\""))), ones);
    // The second "Two" has another username, so it is imported under either option: one from each
    // file.
    QCOMPARE(int(listed.out.count(QStringLiteral("\"title\":\"Two\""))), 2);
}

// The kill falls after the numbered step. Steps 0 and 1 come before the new box takes the old
// one's place, so the old content must remain; after step 2 all of the new must be there.
void TestCliImportItems::killDuringTheWriteLeavesAllOrNone_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("imported");
    QTest::addRow("copy of the box kept") << 0 << false;
    QTest::addRow("new box written, not yet in place") << 1 << false;
    QTest::addRow("new box in place") << 2 << true;
}

void TestCliImportItems::killDuringTheWriteLeavesAllOrNone() {
    QFETCH(int, step);
    QFETCH(bool, imported);
    QTemporaryDir dir;
    const QString vault = makeVault(dir);
    // Hidden files are listed too, so that a leftover with a leading dot is noticed in the last
    // comparison.
    const QStringList hiveBefore = QDir(vault + QStringLiteral("/hive")).entryList(QDir::Files | QDir::Hidden);
    QProcess process;
    // A copy of the test's environment. The variable is added to this copy alone, so only the
    // process started here is killed and the later import runs through.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVI_TEST_KILL_AFTER_IMPORT_STEP"), QString::number(step));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ORVI_CLI_PATH), {QStringLiteral("--data-dir"), vault, QStringLiteral("import-items"),
                                                  write(QStringLiteral("kill.csv"), kChrome)});
    // The vault's password is enough, because a CSV source has none of its own.
    process.write((kPassword + QLatin1Char('\n')).toUtf8());
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    // A normal exit would mean that the kill never happened, and the checks below would then prove
    // nothing about a crash.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);

    // Never one of the two new items alone: either both have arrived or neither has.
    const QStringList expected = imported ? QStringList{"One", "Own", "Two"} : QStringList{"Own"};
    QCOMPARE(itemsOf(vault).keys(), expected);
    // The next change clears what the crash left half-made beside the box.
    const CliRun after = importItems(vault, {write(QStringLiteral("kill.csv"), kChrome)});
    QVERIFY2(after.exitCode == 0, qPrintable(after.err));
    QCOMPARE(itemsOf(vault).keys(), (QStringList{"One", "Own", "Two"}));
    // Compares file names, not contents: the box has changed, but nothing may be left lying beside
    // it.
    QCOMPARE(QDir(vault + QStringLiteral("/hive")).entryList(QDir::Files | QDir::Hidden), hiveBefore);
}

void TestCliImportItems::progressOnlyOnATerminal() {
    QTemporaryDir piped;
    const QString database = m_files.filePath(QStringLiteral("source.kdbx"));
    const CliRun quiet = importItems(makeVault(piped), {database});
    QVERIFY2(quiet.exitCode == 0, qPrintable(quiet.err));
    // With errors going to a pipe, no progress line may appear, even though this is the same
    // database as in the terminal run.
    QVERIFY2(!quiet.err.contains(QStringLiteral("import-items:")), qPrintable(quiet.err));

    QTemporaryDir watched;
    const QString vault = makeVault(watched);
    // This helper adds nothing to the arguments, so the data directory is passed here, and both
    // passwords follow as lines of input.
    const TerminalRun run =
        runWithTerminalErrors({QStringLiteral("--data-dir"), vault, QStringLiteral("import-items"), database},
                              (kPassword + QLatin1Char('\n') + kSourcePassword + QLatin1Char('\n')).toUtf8());
    QCOMPARE(run.status, 0);
    // Each redraw starts with a carriage return and overwrites the line before, so all the states
    // remain in the bytes read. Every stage must have reached its end.
    for (const char* stage : {"reading 100%", "mapping 100%", "writing 100%"}) {
        QVERIFY2(run.terminal.contains(QByteArray("\rimport-items: ") + stage), run.terminal.constData());
    }
    // The report goes to the output, whole and free of the terminal's line drawing.
    QVERIFY2(run.out.contains("imported: 2 items") && !run.out.contains('\r'), run.out.constData());
    // The progress display must not change the result, so the vault is checked for the same items
    // as after a quiet import.
    QCOMPARE(itemsOf(vault).keys(),
             (QStringList{QStringLiteral("Own"), QString::fromUtf8("Pöstli ✉"), QStringLiteral("Top")}));
}

QTEST_GUILESS_MAIN(TestCliImportItems)
#include "tst_cli_import_items.moc"
