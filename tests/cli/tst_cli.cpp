// orvi-cli end to end: the real binary, real files in a temporary folder, secrets on standard input.
#include "CliRunner.h"
#include "CliTestVault.h"
#include "TestFiles.h"
#include "box/BoxStore.h"
#include "keys/Bip39.h"
#include "keys/WalletService.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <zip.h>

namespace {

using Run = CliRun;

Run cli(const QString& dataDir, const QStringList& args, const QStringList& inputLines = {}) {
    return runCli(dataDir, args, inputLines);
}

// Like cli(), with each input line given as raw bytes, which need not be UTF-8.
Run cliBytes(const QString& dataDir, const QStringList& args, const QByteArrayList& inputLines) {
    return runProgram(QStringLiteral(ORVI_CLI_PATH), QStringList{QStringLiteral("--data-dir"), dataDir} + args,
                      inputLines.join('\n') + '\n');
}

// orvi-cli with one more argument of raw bytes after args. QProcess takes its arguments as text and would encode
// them as UTF-8, so the shell's printf makes the bytes from octal escapes.
Run cliWithRawArgument(const QString& dataDir, const QStringList& args, const QByteArray& raw) {
    QString octal;
    for (const char c : raw) {
        octal += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
    }
    const QString script = QStringLiteral(R"sh(exec "$0" "$@" "$(printf '%1')")sh").arg(octal);
    return runProgram(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"), script, QStringLiteral(ORVI_CLI_PATH),
                                  QStringLiteral("--data-dir"), dataDir} +
                          args,
                      {});
}

// Every file under the folder with its content, to show that a refused command changed nothing.
QMap<QString, QByteArray> filesUnder(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        files.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
    }
    return files;
}

QString itemLine(const QString& title, const QString& extra = {}) {
    return QStringLiteral(
               R"({"category":"login","title":"%1","fields":[{"identifier":"website","type":"url",)"
               R"("reserved":true,"required":false,"data":{"label":"Website","value":"https://example.org"}}])"
               R"(%2})")
        .arg(title, extra);
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void mnemonicPrintsValidPhrase();
    void initCreatesPrivateVault();
    void initRefusesBadInputAndExistingVault();
    void unlockNeedsRightPassword();
    void addAndListItems();
    void addRefusesBadItems_data();
    void addRefusesBadItems();
    void exportThenImportElsewhere();
    void importRefusesOtherPhraseAndBadArchives();
    void importReadsADeflatedArchive();
    void openVaultLocksOutCli();
    void settingsGetSet();
    void setRefusesValuesOutOfRange_data();
    void setRefusesValuesOutOfRange();
    void inputNotUtf8IsRefused_data();
    void inputNotUtf8IsRefused();
    void passwordsDifferingInBadBytesNeverShareAVault();
    void usageErrors();
};

void TestCli::mnemonicPrintsValidPhrase() {
    QTemporaryDir dir;
    const Run run = cli(dir.path(), {QStringLiteral("mnemonic")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.split(QLatin1Char(' ')).size(), 24);
    QVERIFY(Bip39::validate(run.out));
    QVERIFY(cli(dir.path(), {QStringLiteral("mnemonic")}).out != run.out);
}

void TestCli::initCreatesPrivateVault() {
    QTemporaryDir dir;
    const Run run = cli(dir.path(), {QStringLiteral("init")}, {kPhrase, kPassword});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, kAddress);
    const QString wallet = dir.path() + QStringLiteral("/wallet.json");
    const QString box = dir.path() + QStringLiteral("/hive/items.hive");
    QVERIFY(QFileInfo::exists(wallet));
    QVERIFY(QFileInfo::exists(box));
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/hive/items.lock")));
    QCOMPARE(modeOf(wallet), 0600);
    QCOMPARE(modeOf(box), 0600);
    QCOMPARE(modeOf(dir.path() + QStringLiteral("/hive")), 0700);
    QCOMPARE(modeOf(dir.path()), 0700);
    QFile walletFile(wallet);
    QVERIFY(walletFile.open(QIODevice::ReadOnly));
    QVERIFY(!walletFile.readAll().contains(kPassword.toUtf8()));
}

void TestCli::initRefusesBadInputAndExistingVault() {
    QTemporaryDir dir;
    Run run = cli(dir.path(), {QStringLiteral("init")}, {kPhrase + QStringLiteral(" abandon"), kPassword});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(QStringLiteral("seed phrase")));
    run = cli(dir.path(), {QStringLiteral("init")}, {kPhrase, QStringLiteral("short")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(QStringLiteral("Vault password must be at least 8 characters")));
    run = cli(dir.path(), {QStringLiteral("init")}, {kPhrase});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(QStringLiteral("password")));
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/wallet.json")));

    QCOMPARE(cli(dir.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
    const QByteArray walletBefore = [&] {
        QFile f(dir.path() + QStringLiteral("/wallet.json"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    run = cli(dir.path(), {QStringLiteral("init")}, {kOtherPhrase, kPassword});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(QStringLiteral("already exists")));
    QFile f(dir.path() + QStringLiteral("/wallet.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), walletBefore);
}

void TestCli::unlockNeedsRightPassword() {
    QTemporaryDir dir;
    QCOMPARE(cli(dir.path(), {QStringLiteral("address")}, {kPassword}).exitCode, 1);
    QCOMPARE(cli(dir.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
    Run run = cli(dir.path(), {QStringLiteral("address")}, {kPassword});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, kAddress);
    run = cli(dir.path(), {QStringLiteral("list")}, {QStringLiteral("Wrong!Passw0rd")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(QStringLiteral("could not unlock")));
    QVERIFY(!run.err.contains(QStringLiteral("Wrong!Passw0rd")));
}

void TestCli::addAndListItems() {
    QTemporaryDir dir;
    QCOMPARE(cli(dir.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
    QStringList ids;
    for (const QString& title : {QStringLiteral("Mail"), QStringLiteral("Bank ünïcode"), QStringLiteral("Shop")}) {
        const Run run =
            cli(dir.path(), {QStringLiteral("add")},
                {kPassword, itemLine(title, QStringLiteral(R"(,"tags":["a","b"],"favorite":true,"group":2)"))});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.size(), 36);
        ids << run.out;
    }
    const Run list = cli(dir.path(), {QStringLiteral("list")}, {kPassword});
    QCOMPARE(list.exitCode, 0);
    const QStringList lines = list.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    const auto json = nlohmann::ordered_json::parse(lines[1].toStdString());
    QCOMPARE(QString::fromStdString(json["identifier"].get<std::string>()), ids[1]);
    QCOMPARE(QString::fromStdString(json["title"].get<std::string>()), QStringLiteral("Bank ünïcode"));
    QCOMPARE(json["favorite"].get<bool>(), true);
    QCOMPARE(json["group"].get<int>(), 2);
    QCOMPARE(json["tags"].size(), size_t(2));
    QVERIFY(lines[1].startsWith(QStringLiteral(R"({"identifier":)")));
    QCOMPARE(QString::fromStdString(json["fields"][0]["data"]["value"].get<std::string>()),
             QStringLiteral("https://example.org"));
}

void TestCli::addRefusesBadItems_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    QTest::addRow("not json") << QStringLiteral("{oops") << QStringLiteral("not a JSON object");
    QTest::addRow("no category") << QStringLiteral(R"({"title":"x","fields":[]})") << QStringLiteral("category");
    QTest::addRow("unknown category") << QStringLiteral(R"({"category":"none","title":"x","fields":[]})")
                                      << QStringLiteral("unknown category");
    QTest::addRow("no title") << QStringLiteral(R"({"category":"login","fields":[]})") << QStringLiteral("title");
    QTest::addRow("no fields") << QStringLiteral(R"({"category":"login","title":"x"})") << QStringLiteral("fields");
    QTest::addRow("bad field") << QStringLiteral(R"({"category":"login","title":"x","fields":[{"type":"url"}]})")
                               << QStringLiteral("field");
    QTest::addRow("tags not texts") << itemLine(QStringLiteral("x"), QStringLiteral(R"(,"tags":[1])"))
                                    << QStringLiteral("tags");
    QTest::addRow("negative group") << itemLine(QStringLiteral("x"), QStringLiteral(R"(,"group":-1)"))
                                    << QStringLiteral("group");
    const QString twoFields = QStringLiteral(
        R"({"category":"login","title":"x","fields":[{"identifier":"website","type":"url","reserved":true,)"
        R"("required":false,"data":{"label":"Website"}},{"identifier":"scan","type":"%1","reserved":%2,)"
        R"("required":false,"data":{"label":"%3"}}]})");
    QTest::addRow("unknown field type") << twoFields.arg(QStringLiteral("hologram"), QStringLiteral("false"),
                                                         QStringLiteral("Scan"))
                                        << R"(item JSON: field 2 ("Scan"): unknown field type "hologram".)";
    QTest::addRow("tags as a field type") << twoFields.arg(QStringLiteral("tags"), QStringLiteral("false"), QString())
                                          << R"(item JSON: field 2 ("scan"): unknown field type "tags".)";
    QTest::addRow("reserved null")
        << twoFields.arg(QStringLiteral("url"), QStringLiteral("null"), QStringLiteral("Password"))
        << R"(item JSON: field 2 ("Password"): field "reserved" must be true or false, not null.)";
}

void TestCli::addRefusesBadItems() {
    QFETCH(QString, line);
    QFETCH(QString, message);
    static QTemporaryDir dir;
    static const bool ready = cli(dir.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode == 0;
    QVERIFY(ready);
    const Run run = cli(dir.path(), {QStringLiteral("add")}, {kPassword, line});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(cli(dir.path(), {QStringLiteral("list")}, {kPassword}).out, QString());
}

void TestCli::exportThenImportElsewhere() {
    QTemporaryDir first;
    QTemporaryDir second;
    QCOMPARE(cli(first.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
    QCOMPARE(cli(first.path(), {QStringLiteral("add")}, {kPassword, itemLine(QStringLiteral("Kept"))}).exitCode, 0);
    // Outside the vault's folder, where export refuses to write.
    QTemporaryDir outside;
    const QString archive = outside.path() + QStringLiteral("/export.orvi");
    Run run = cli(first.path(), {QStringLiteral("export"), archive}, {kPassword});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFileInfo::exists(archive));

    const QString newPassword = QStringLiteral("An0ther!Secret");
    run = cli(second.path(), {QStringLiteral("import"), archive}, {kPhrase, newPassword});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, kAddress);
    run = cli(second.path(), {QStringLiteral("list")}, {newPassword});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains(QStringLiteral("\"title\":\"Kept\"")));
    QCOMPARE(cli(second.path(), {QStringLiteral("list")}, {kPassword}).exitCode, 1);
}

void TestCli::importRefusesOtherPhraseAndBadArchives() {
    QTemporaryDir source;
    QTemporaryDir target;
    QCOMPARE(cli(source.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
    QCOMPARE(cli(source.path(), {QStringLiteral("add")}, {kPassword, itemLine(QStringLiteral("A"))}).exitCode, 0);
    QTemporaryDir outside;
    const QString archive = outside.path() + QStringLiteral("/v.orvi");
    QCOMPARE(cli(source.path(), {QStringLiteral("export"), archive}, {kPassword}).exitCode, 0);

    Run run = cli(target.path(), {QStringLiteral("import"), archive}, {kOtherPhrase, kPassword});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(QStringLiteral("Incorrect Seed Phrase")));
    QVERIFY(!QFileInfo::exists(target.path() + QStringLiteral("/wallet.json")));
    QVERIFY(QFileInfo(target.path() + QStringLiteral("/hive/items.hive")).size() == 0);

    const QString notZip = target.path() + QStringLiteral("/not.orvi");
    QFile f(notZip);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is not a zip archive");
    f.close();
    run = cli(target.path(), {QStringLiteral("import"), notZip}, {kPhrase, kPassword});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(QStringLiteral("Error Extracting")));
    QVERIFY(!QFileInfo::exists(target.path() + QStringLiteral("/wallet.json")));
}

// Archives were deflated until entries came to be stored; one made that way, by an independent writer, still imports.
void TestCli::importReadsADeflatedArchive() {
    const QString fixtures = QStringLiteral(ORVI_FIXTURES_DIR "/independent");
    QFile expectedFile(fixtures + QStringLiteral("/expected.json"));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    const auto expected = nlohmann::ordered_json::parse(expectedFile.readAll().toStdString());
    const QString archive =
        fixtures + QLatin1Char('/') + QString::fromStdString(expected["archive"].get<std::string>());
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    QVERIFY(zip);
    zip_stat_t stat;
    QCOMPARE(zip_stat(zip, "hive/items.hive", 0, &stat), 0);
    zip_close(zip);
    QCOMPARE(stat.comp_method, zip_uint16_t(ZIP_CM_DEFLATE));

    QTemporaryDir dir;
    const QString phrase = QString::fromStdString(expected["seedPhrase"].get<std::string>());
    Run run = cli(dir.path(), {QStringLiteral("import"), archive}, {phrase, kPassword});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    run = cli(dir.path(), {QStringLiteral("list")}, {kPassword});
    QCOMPARE(run.exitCode, 0);
    QStringList listed;
    for (const QString& line : run.out.split(QLatin1Char('\n'))) {
        const auto item = nlohmann::ordered_json::parse(line.toStdString());
        listed << QString::fromStdString(item["identifier"].get<std::string>() + " " +
                                         item["title"].get<std::string>());
    }
    QStringList wanted;
    for (const auto& item : expected["items"]) {
        wanted << QString::fromStdString(item["identifier"].get<std::string>() + " " +
                                         item["title"].get<std::string>());
    }
    listed.sort();
    wanted.sort();
    QCOMPARE(listed, wanted);
}

void TestCli::openVaultLocksOutCli() {
    QTemporaryDir dir;
    QCOMPARE(cli(dir.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
    WalletService wallets;
    auto key = wallets.mnemonicToPrivateKey(kPhrase);
    QVERIFY(key.ok());
    BoxStore store;
    store.init(dir.path() + QStringLiteral("/hive"));
    QVERIFY(store.types().registerVaultRecords().ok());
    QVERIFY(store.openBox(QStringLiteral("items"), key.value()).ok());
    const Run run = cli(dir.path(), {QStringLiteral("add")}, {kPassword, itemLine(QStringLiteral("x"))});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("already open")), qPrintable(run.err));
}

void TestCli::settingsGetSet() {
    QTemporaryDir dir;
    QCOMPARE(cli(dir.path(), {QStringLiteral("get"), QStringLiteral("sync confirmed")}).out, QStringLiteral("false"));
    QCOMPARE(
        cli(dir.path(), {QStringLiteral("set"), QStringLiteral("sync confirmed"), QStringLiteral("true")}).exitCode, 0);
    QCOMPARE(cli(dir.path(), {QStringLiteral("get"), QStringLiteral("sync confirmed")}).out, QStringLiteral("true"));
    QCOMPARE(cli(dir.path(), {QStringLiteral("set"), QStringLiteral("ipfs port"), QStringLiteral("5002")}).exitCode, 0);
    QCOMPARE(cli(dir.path(), {QStringLiteral("get"), QStringLiteral("ipfs port")}).out, QStringLiteral("5002"));
    QCOMPARE(cli(dir.path(), {QStringLiteral("set"), QStringLiteral("ipfs port"), QStringLiteral("many")}).exitCode, 1);
    QCOMPARE(cli(dir.path(), {QStringLiteral("set"), QStringLiteral("no such key"), QStringLiteral("1")}).exitCode, 1);
}

void TestCli::setRefusesValuesOutOfRange_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("allowed"); // empty when the value is admitted

    QTest::addRow("unlock attempts -1") << "max unlock attempts"
                                        << "-1"
                                        << "from 1 to 100";
    QTest::addRow("unlock attempts 100") << "max unlock attempts"
                                         << "100"
                                         << "";
    QTest::addRow("ipfs port 99999") << "ipfs port"
                                     << "99999"
                                     << "from 1 to 65535";
    QTest::addRow("ipfs port 65535") << "ipfs port"
                                     << "65535"
                                     << "";
    QTest::addRow("window height -5") << "window height"
                                      << "-5"
                                      << "above 0 and at most 100000";
    QTest::addRow("theme blue") << "theme"
                                << "blue"
                                << R"(one of "system", "light", "dark")";
    QTest::addRow("ipfs scheme ftp") << "ipfs scheme"
                                     << "ftp"
                                     << R"(one of "http", "https")";
}

void TestCli::setRefusesValuesOutOfRange() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, allowed);
    QTemporaryDir dir;
    const QString before = cli(dir.path(), {QStringLiteral("get"), key}).out;

    const Run run = cli(dir.path(), {QStringLiteral("set"), key, value});
    const QString after = cli(dir.path(), {QStringLiteral("get"), key}).out;
    if (allowed.isEmpty()) {
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(after, value);
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1Char('"') + key + QLatin1Char('"')), qPrintable(run.err));
    QVERIFY2(run.err.contains(allowed), qPrintable(run.err));
    QCOMPARE(after, before);
}

void TestCli::inputNotUtf8IsRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArrayList>("input");
    QTest::addColumn<QByteArray>("rawArgument"); // appended to args when not empty
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QByteArray password = kPassword.toUtf8();
    // The password of the vault each row starts from (made with kPassword) followed by a cut-off euro sign.
    QTest::addRow("password cut short, at unlock")
        << QStringList{QStringLiteral("address")} << QByteArrayList{password + "\xe2\x82"} << QByteArray() << 1
        << "orvi-cli: the vault password is not valid UTF-8 text.";
    QTest::addRow("password, at unlock") << QStringList{QStringLiteral("list")} << QByteArrayList{password + "\xff"}
                                         << QByteArray() << 1
                                         << "orvi-cli: the vault password is not valid UTF-8 text.";
    QTest::addRow("item line in Latin-1, at add")
        << QStringList{QStringLiteral("add")}
        << QByteArrayList{password, itemLine(QStringLiteral("Caf%1")).toUtf8().replace("%1", "\xe9")} << QByteArray()
        << 1 << "orvi-cli: the item JSON line is not valid UTF-8 text.";
    QTest::addRow("setting value") << QStringList{QStringLiteral("set"), QStringLiteral("ipfs host")}
                                   << QByteArrayList() << QByteArray("10.0.0.\xff") << 2
                                   << R"(orvi-cli: argument 5 ("10.0.0.\xff") is not valid UTF-8 text.)";
}

void TestCli::inputNotUtf8IsRefused() {
    QFETCH(QStringList, args);
    QFETCH(QByteArrayList, input);
    QFETCH(QByteArray, rawArgument);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QCOMPARE(cli(dir.path(), {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
    QCOMPARE(cli(dir.path(), {QStringLiteral("add")}, {kPassword, itemLine(QStringLiteral("Kept"))}).exitCode, 0);
    const auto before = filesUnder(dir.path());

    const Run run =
        rawArgument.isEmpty() ? cliBytes(dir.path(), args, input) : cliWithRawArgument(dir.path(), args, rawArgument);
    QCOMPARE(run.err, message);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(filesUnder(dir.path()), before);
}

void TestCli::passwordsDifferingInBadBytesNeverShareAVault() {
    // Both bytes used to become U+FFFD, so a vault made with one password opened with the other.
    QTemporaryDir dir;
    const Run init = cliBytes(dir.path(), {QStringLiteral("init")}, {kPhrase.toUtf8(), "Correct-Horse-9!\xff"});
    const Run other = cliBytes(dir.path(), {QStringLiteral("address")}, {"Correct-Horse-9!\xfe"});
    QCOMPARE(other.exitCode, 1);
    QCOMPARE(init.exitCode, 1);
    QCOMPARE(init.err, QStringLiteral("orvi-cli: the vault password is not valid UTF-8 text."));
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/wallet.json")));
}

void TestCli::usageErrors() {
    QTemporaryDir dir;
    QCOMPARE(cli(dir.path(), {}).exitCode, 2);
    QCOMPARE(cli(dir.path(), {QStringLiteral("frobnicate")}).exitCode, 2);
    QCOMPARE(cli(dir.path(), {QStringLiteral("export")}, {kPassword}).exitCode, 2);
    const Run help = cli(dir.path(), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains(QStringLiteral("Usage: orvi-cli")));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
