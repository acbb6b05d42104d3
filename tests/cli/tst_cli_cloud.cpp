// orvi-cli and the bucket, against the real server (s3rver): import --cloud, backups and restore. Each case makes
// vaults of fresh seed phrases, so their folders in the shared bucket are their own.
#include "AwaitTask.h"
#include "CliRunner.h"
#include "CliTestVault.h"
#include "ClosedPort.h"
#include "SigningProxy.h"
#include "TestFiles.h"
#include "config/DefaultS3Config.h"
#include "keys/EthAddress.h"
#include "keys/WalletService.h"
#include "s3/S3Client.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Both the S3 file the program reads and the S3Client a case opens for itself name this bucket, so
// a key printed by the program can be looked up directly on the server.
const QString kBucket = QStringLiteral("orvi-test");
const QString kNewPassword = QStringLiteral("An0ther!Secret");

// The title goes into the JSON as it is, without escaping, so it must hold no double quote or
// backslash. The result is a single line because the program gets its input line by line.
QString noteLine(const QString& title) {
    return QStringLiteral(R"({"category":"note","title":"%1","fields":[]})").arg(title);
}

// The installation's S3 file for an endpoint.
struct S3File {
    // Declared before path on purpose: members are initialised in this order and path is made from
    // dir. The folder goes with the object, so an S3File has to outlive each run that is given it.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("s3.json"));

    // secret: the one a signature-checking proxy in front of the server wants.
    explicit S3File(const QString& endpoint, const QString& secret = QStringLiteral("S3RVER")) {
        // The three values go in by number, not by position: bucket is %1, endpoint %2 and secret
        // %3, although %3 comes first in the text. One arg call with three values also keeps a
        // percent sign inside a value from being expanded again.
        writeFile(path, QStringLiteral(R"({"key":"S3RVER","secret":"%3","bucket":"%1","endpoint":"%2"})")
                            .arg(kBucket, endpoint, secret)
                            .toUtf8());
    }
};

// An endpoint for the rows that want a download to fail at the connection. The key, secret and
// bucket stay those of S3File, so the address is the one thing that differs from a working run.
QString closedEndpoint() {
    return QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
}

// Runs the program once to its end. Each item of input becomes one line of standard input, in the
// order the command asks for them, such as the seed phrase and then the password for init. Without
// input the program finds its standard input empty.
CliRun cli(const QString& dataDir, const S3File& s3, const QStringList& args, const QStringList& input = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program finds its S3 file through this variable, so a case moves it to another server by
    // passing another S3File while the data folder stays untouched.
    environment.insert(QString::fromLatin1(DefaultS3Config::kEnvironmentVariable), s3.path);
    QByteArray bytes;
    for (const QString& line : input) {
        bytes += (line + QLatin1Char('\n')).toUtf8();
    }
    return runProgram(QStringLiteral(ORVI_CLI_PATH), QStringList{QStringLiteral("--data-dir"), dataDir} + args, bytes,
                      environment);
}

// The address is the vault's folder name in the bucket: the vault lies at address/address.orvi and
// its earlier versions below address/Backups/. A failure of either step gives an empty string,
// since a failed key is turned into a failed address first.
QString addressOf(const QString& phrase) {
    auto key = WalletService().mnemonicToPrivateKey(phrase);
    auto address = key.ok() ? EthAddress::fromPrivateKey(key.value()) : Result<QString>::fail(QString());
    return address.ok() ? address.value() : QString();
}

// Each item of `list` as "title" or "title (trashed)", sorted.
QStringList shownAs(const QString& listOutput) {
    QStringList shown;
    for (const QString& line : listOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line that is not a JSON object gives an empty object and so an empty title, which
        // stays in the result and makes the comparison fail instead of passing unnoticed.
        const QJsonObject item = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString title = item.value(QStringLiteral("title")).toString();
        shown << (item.value(QStringLiteral("trashed")).toBool() ? title + QStringLiteral(" (trashed)") : title);
    }
    // Sorting frees the expected lists from the order in which the program prints, so they are
    // written in plain string order: "three (trashed)" comes before "two (trashed)".
    shown.sort();
    return shown;
}

} // namespace

// QtTest runs the private slots in the order declared, after initTestCase, and calls a slot once
// per row of the function of the same name ending in _data. The helpers below are not slots, so
// they are not run as cases.
class TestCliCloud : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void importCloudInstallsTheVault();
    void importCloudRefusalsChangeNothing_data();
    void importCloudRefusalsChangeNothing();
    void backupsPrintsOneLinePerVersion();
    void backupsNeedsTheSyncSettingsAndWritesNothing();
    void restoreThenSyncReachesAnotherDevice();
    void restoreFailuresChangeNothing_data();
    void restoreFailuresChangeNothing();
    void unreadableServerVaultHasAWayOut();
    void refusedBackupCopyNeedsConsent();
    void restoreTrashingMostNeedsForce();

private:
    // A vault of a fresh phrase in folder, allowed to sync, holding the notes; returns its phrase.
    QString cloudVault(const QString& folder, const QStringList& notes);
    // Comes from the program's own mnemonic command. A new phrase for each vault is what keeps
    // cases from meeting each other's objects in the shared bucket.
    QString freshPhrase();

    // Empty when no server was given, which is what REQUIRE_SERVER looks at.
    QString m_endpoint;
    // The S3 file for the real server, used by runs of all cases. It is a pointer because the
    // endpoint it is written from is known only once initTestCase has run.
    std::unique_ptr<S3File> m_s3;
};

// A macro and not a function because QSKIP returns from the function it stands in: in a helper it
// would leave the helper and the case would go on. It belongs before the first run that needs the
// server.
#define REQUIRE_SERVER()                                                                                               \
    if (m_endpoint.isEmpty())                                                                                          \
    QSKIP("ORVI_TEST_S3_ENDPOINT is not set (ctest starts s3rver and sets it)")

void TestCliCloud::initTestCase() {
    m_endpoint = qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT");
    // Made even when the endpoint is empty, because backupsNeedsTheSyncSettingsAndWritesNothing
    // runs without a server and still passes this file to the program.
    m_s3 = std::make_unique<S3File>(m_endpoint);
}

QString TestCliCloud::freshPhrase() {
    QTemporaryDir scratch;
    return cli(scratch.path(), *m_s3, {QStringLiteral("mnemonic")}).out;
}

// Runs init, the setting that allows syncing, and one add per note, and stops at the first failure
// with an empty string, which callers must check. It does not sync: the first upload is left to
// the case, so that it can count the versions on the server.
QString TestCliCloud::cloudVault(const QString& folder, const QStringList& notes) {
    const QString phrase = freshPhrase();
    if (cli(folder, *m_s3, {QStringLiteral("init")}, {phrase, kPassword}).exitCode != 0 ||
        cli(folder, *m_s3, {QStringLiteral("set"), QStringLiteral("sync confirmed"), QStringLiteral("true")})
                .exitCode != 0) {
        return {};
    }
    for (const QString& note : notes) {
        if (cli(folder, *m_s3, {QStringLiteral("add")}, {kPassword, noteLine(note)}).exitCode != 0) {
            return {};
        }
    }
    return phrase;
}

// One device uploads, a second one that knows nothing but the seed phrase fetches the vault, and
// the same import is then tried over the vault now present, first without and then with --replace.
void TestCliCloud::importCloudInstallsTheVault() {
    REQUIRE_SERVER();
    QTemporaryDir first;
    const QString phrase = cloudVault(first.path(), {QStringLiteral("from the cloud")});
    QVERIFY(!phrase.isEmpty());
    QCOMPARE(cli(first.path(), *m_s3, {QStringLiteral("sync")}, {kPassword}).exitCode, 0);

    // Whatever the sync settings of a data folder with no vault yet say.
    QTemporaryDir second;
    // The password given here is not the one the first device uses. The phrase finds and opens the
    // vault in the cloud, while the password protects the wallet written on this device, as the
    // list below shows by opening with the new one.
    CliRun run =
        cli(second.path(), *m_s3, {QStringLiteral("import"), QStringLiteral("--cloud")}, {phrase, kNewPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, addressOf(phrase));
    run = cli(second.path(), *m_s3, {QStringLiteral("list")}, {kNewPassword});
    QCOMPARE(shownAs(run.out), QStringList{"from the cloud"});
    // The download and its unpacked content must not stay behind in temp after a successful
    // import.
    QCOMPARE(QDir(second.filePath(QStringLiteral("temp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());

    // The rules of a file import: a vault there is replaced only when asked, and kept first.
    const QByteArray box = readAll(second.filePath(QStringLiteral("hive/items.hive")));
    run = cli(second.path(), *m_s3, {QStringLiteral("import"), QStringLiteral("--cloud")}, {phrase, kNewPassword});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("--replace")), qPrintable(run.err));
    // Back to the other password, so that the list further down can only open if the wallet was
    // really replaced, although the phrase and the items are the same as before.
    run = cli(second.path(), *m_s3, {QStringLiteral("import"), QStringLiteral("--replace"), QStringLiteral("--cloud")},
              {phrase, kPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Exactly one backup folder also shows that the import refused before it made none. Its box
    // must equal the bytes read before the replacement.
    const QStringList backups = QDir(second.path()).entryList({QStringLiteral("backup-*")}, QDir::Dirs);
    QCOMPARE(backups.size(), 1);
    QCOMPARE(readAll(second.filePath(backups.first() + QStringLiteral("/items.hive"))), box);
    QCOMPARE(shownAs(cli(second.path(), *m_s3, {QStringLiteral("list")}, {kPassword}).out),
             QStringList{"from the cloud"});

    // The operand and --cloud exclude each other.
    QCOMPARE(cli(second.path(), *m_s3, {QStringLiteral("import"), QStringLiteral("--cloud"), QStringLiteral("x.orvi")})
                 .exitCode,
             2);
}

// The kind picks what the test prepares and the message is a part of the error expected. "missing"
// has no branch of its own in the test: a fresh phrase has nothing under its address, which is the
// case wanted.
void TestCliCloud::importCloudRefusalsChangeNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::addRow("no vault for the phrase")
        << "missing"
        << "Vault Not Found: It looks like you're a new user. Consider creating a vault instead and start securing "
           "your data.";
    QTest::addRow("another vault's archive under the phrase's address") << "foreign"
                                                                        << "Incorrect Seed Phrase: ";
    QTest::addRow("server unreachable") << "unreachable"
                                        << "Error Downloading: ";
    QTest::addRow("not a seed phrase") << "invalid"
                                       << "not a valid BIP-39 phrase";
}

// With a vault in the folder and --replace given, every refusal leaves the folder exactly as it was; in a folder
// with no vault, nothing is put in its box.
void TestCliCloud::importCloudRefusalsChangeNothing() {
    REQUIRE_SERVER();
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir source;
    // This vault is uploaded under its own address. The foreign row takes its archive from there
    // and puts it where the import will look for another phrase's vault.
    const QString sourcePhrase = cloudVault(source.path(), {QStringLiteral("someone else's")});
    QVERIFY(!sourcePhrase.isEmpty());
    QCOMPARE(cli(source.path(), *m_s3, {QStringLiteral("sync")}, {kPassword}).exitCode, 0);

    QString phrase = freshPhrase();
    std::unique_ptr<S3File> s3 = std::make_unique<S3File>(m_endpoint);
    // Copies the archive from source/source.orvi to fresh/fresh.orvi, with each name standing for
    // an address. The download then succeeds and the archive is whole, so the import can fail only
    // on opening the box with the key of the fresh phrase.
    if (kind == QLatin1String("foreign")) {
        S3Config config{m_endpoint, QStringLiteral("S3RVER"), QStringLiteral("S3RVER"), kBucket};
        auto client = S3Client::create(config);
        QVERIFY(client.ok());
        QTemporaryDir scratch;
        const QString archive = scratch.filePath(QStringLiteral("a.orvi"));
        const QString sourceAddress = addressOf(sourcePhrase);
        QVERIFY(
            await(client.value()->getObject(sourceAddress + QLatin1Char('/') + sourceAddress + ".orvi", archive)).ok());
        const QString address = addressOf(phrase);
        QVERIFY(
            await(client.value()->putObject(address + QLatin1Char('/') + address + ".orvi", readAll(archive))).ok());
    } else if (kind == QLatin1String("unreachable")) {
        s3 = std::make_unique<S3File>(closedEndpoint());
    } else if (kind == QLatin1String("invalid")) {
        // A BIP-39 phrase has 12, 15, 18, 21 or 24 words. One word more than a valid phrase gives
        // 13, 16, 19, 22 or 25, so this is refused whatever the checksum says.
        phrase = kPhrase + QStringLiteral(" abandon");
    }

    // The vault to be kept belongs to a third phrase and is set up through the working endpoint.
    // Only the import below uses s3, which may be the unreachable one.
    QTemporaryDir target;
    QCOMPARE(cli(target.path(), *m_s3, {QStringLiteral("init")}, {kOtherPhrase, kPassword}).exitCode, 0);
    QCOMPARE(cli(target.path(), *m_s3, {QStringLiteral("add")}, {kPassword, noteLine(QStringLiteral("mine"))}).exitCode,
             0);
    // Taken after the setup and right before the import, so a difference can come from nothing but
    // the refused command.
    const auto before = snapshot(target.path());
    CliRun run =
        cli(target.path(), *s3, {QStringLiteral("import"), QStringLiteral("--replace"), QStringLiteral("--cloud")},
            {phrase, kNewPassword});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(snapshot(target.path()), before);

    // The same refusal once more without a vault to protect. Here the folder may gain empty files
    // and folders, but no wallet, no box content and nothing in temp.
    QTemporaryDir fresh;
    run = cli(fresh.path(), *s3, {QStringLiteral("import"), QStringLiteral("--cloud")}, {phrase, kNewPassword});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(fresh.filePath(QStringLiteral("wallet.json"))));
    // QFileInfo gives size 0 for a missing file as well as for an empty one, so both outcomes pass
    // and a box with content does not.
    QCOMPARE(QFileInfo(fresh.filePath(QStringLiteral("hive/items.hive"))).size(), 0);
    QCOMPARE(QDir(fresh.filePath(QStringLiteral("temp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

void TestCliCloud::backupsPrintsOneLinePerVersion() {
    REQUIRE_SERVER();
    QTemporaryDir dir;
    const QString phrase = cloudVault(dir.path(), {QStringLiteral("one")});
    QVERIFY(!phrase.isEmpty());
    // Syncing before each add puts every note into an upload of its own: the first holds "one",
    // the second "one" and "two", and the sync after the loop holds all three.
    for (const QString& note : {QStringLiteral("two"), QStringLiteral("three")}) {
        QCOMPARE(cli(dir.path(), *m_s3, {QStringLiteral("sync")}, {kPassword}).exitCode, 0);
        QCOMPARE(cli(dir.path(), *m_s3, {QStringLiteral("add")}, {kPassword, noteLine(note)}).exitCode, 0);
    }
    QCOMPARE(cli(dir.path(), *m_s3, {QStringLiteral("sync")}, {kPassword}).exitCode, 0);

    const auto before = snapshot(dir.path());
    const CliRun run = cli(dir.path(), *m_s3, {QStringLiteral("backups")}, {kPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(snapshot(dir.path()), before);
    // The output comes without a final newline. With one, split would give an empty last item and
    // the count below would be off by one.
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2); // three uploads, the first two set aside
    S3Config config{m_endpoint, QStringLiteral("S3RVER"), QStringLiteral("S3RVER"), kBucket};
    auto client = S3Client::create(config);
    QVERIFY(client.ok());
    QDateTime previous;
    for (const QString& line : lines) {
        // A line is key, time and size with tabs between, and the first field is what restore
        // takes as its operand.
        const QStringList fields = line.split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 3);
        QVERIFY2(fields[0].startsWith(addressOf(phrase) + QStringLiteral("/Backups/")), qPrintable(fields[0]));
        const QDateTime time = QDateTime::fromString(fields[1], Qt::ISODateWithMs);
        QVERIFY2(time.isValid() && fields[1].endsWith(QLatin1Char('Z')), qPrintable(fields[1]));
        // previous is null for the first line, which has nothing to be compared with. Equal times
        // are allowed because two quick uploads may carry the same one; the strict order is
        // checked on the keys after the loop.
        QVERIFY(previous.isNull() || time <= previous);
        previous = time;
        // The size printed is held against what the server itself says of that object, asked by a
        // client that does not go through the program.
        auto stat = await(client.value()->statObject(fields[0]));
        QVERIFY(stat.ok());
        QCOMPARE(fields[2], QString::number(stat.value().size));
    }
    QVERIFY(lines[0] > lines[1]); // newest first: the later stamp in the key
}

// Needs no server, because the commands have to refuse before contacting one: the vault comes from
// init alone, without the setting that cloudVault makes.
void TestCliCloud::backupsNeedsTheSyncSettingsAndWritesNothing() {
    QTemporaryDir dir;
    QCOMPARE(cli(dir.path(), *m_s3, {QStringLiteral("init")}, {kPhrase, kPassword}).exitCode, 0);
    const auto before = snapshot(dir.path());
    for (const QString& command : {QStringLiteral("backups"), QStringLiteral("restore")}) {
        QStringList args{command};
        if (command == QLatin1String("restore")) {
            // kAddress belongs to kPhrase, so the key lies in this vault's own folder and the
            // refusal cannot be about a foreign key.
            args << kAddress + QStringLiteral("/History/a.orvi");
        }
        const CliRun run = cli(dir.path(), *m_s3, args, {kPassword});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("set \"sync confirmed\" true")), qPrintable(run.err));
        QCOMPARE(snapshot(dir.path()), before);
    }
}

// Two syncs with an item added between; restoring the earlier version moves that item to the trash here, and the
// sync that follows the restore carries it to another device.
void TestCliCloud::restoreThenSyncReachesAnotherDevice() {
    REQUIRE_SERVER();
    QTemporaryDir a;
    const QString phrase = cloudVault(a.path(), {QStringLiteral("kept")});
    QVERIFY(!phrase.isEmpty());
    QCOMPARE(cli(a.path(), *m_s3, {QStringLiteral("sync")}, {kPassword}).exitCode, 0);
    QCOMPARE(
        cli(a.path(), *m_s3, {QStringLiteral("add")}, {kPassword, noteLine(QStringLiteral("added later"))}).exitCode,
        0);
    QCOMPARE(cli(a.path(), *m_s3, {QStringLiteral("sync")}, {kPassword}).exitCode, 0);
    // Two uploads leave one earlier version, the one with "kept" alone. Its key is the text before
    // the first tab of the output.
    const CliRun listed = cli(a.path(), *m_s3, {QStringLiteral("backups")}, {kPassword});
    QCOMPARE(listed.exitCode, 0);
    const QString earlier = listed.out.section(QLatin1Char('\t'), 0, 0);

    const QByteArray box = readAll(a.filePath(QStringLiteral("hive/items.hive")));
    const CliRun run = cli(a.path(), *m_s3, {QStringLiteral("restore"), earlier}, {kPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Two lines, one for the restore and one for the sync that restore runs by itself. The case
    // never calls sync again after this.
    const QStringList out = run.out.split(QLatin1Char('\n'));
    QCOMPARE(out.size(), 2);
    QVERIFY2(
        out[0].startsWith(QStringLiteral("restored 1 items and moved 1 to the trash; the box as it was is kept in ")),
        qPrintable(out[0]));
    // Everything after the phrase is the path of the copy, which must lie directly in temp and
    // equal the box read before the restore.
    const QString kept = out[0].section(QStringLiteral(" is kept in "), 1);
    QCOMPARE(QFileInfo(kept).absolutePath(), a.filePath(QStringLiteral("temp")));
    QCOMPARE(readAll(kept), box);
    // Two items, not one: an item in the trash is still part of the vault and is uploaded with its
    // mark, which is how another device learns of it.
    QVERIFY2(out[1].startsWith(QStringLiteral("synced 2 items")), qPrintable(out[1]));
    QCOMPARE(shownAs(cli(a.path(), *m_s3, {QStringLiteral("list")}, {kPassword}).out),
             (QStringList{"added later (trashed)", "kept"}));

    QTemporaryDir b;
    QCOMPARE(cli(b.path(), *m_s3, {QStringLiteral("import"), QStringLiteral("--cloud")}, {phrase, kPassword}).exitCode,
             0);
    QCOMPARE(shownAs(cli(b.path(), *m_s3, {QStringLiteral("list")}, {kPassword}).out),
             (QStringList{"added later (trashed)", "kept"}));
}

void TestCliCloud::restoreFailuresChangeNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // A dead endpoint and a key that is not there end in the same message, since both are failed
    // downloads. The third row has to be refused for its key alone.
    QTest::addRow("server unreachable") << "unreachable"
                                        << "restore failed: Error Downloading: ";
    QTest::addRow("no such version") << "missing"
                                     << "restore failed: Error Downloading: ";
    QTest::addRow("not a version of this vault") << "foreign"
                                                 << "not in this vault's folder";
}

void TestCliCloud::restoreFailuresChangeNothing() {
    REQUIRE_SERVER();
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString phrase = cloudVault(dir.path(), {QStringLiteral("one")});
    QVERIFY(!phrase.isEmpty());
    QCOMPARE(cli(dir.path(), *m_s3, {QStringLiteral("sync")}, {kPassword}).exitCode, 0);
    QCOMPARE(cli(dir.path(), *m_s3, {QStringLiteral("add")}, {kPassword, noteLine(QStringLiteral("two"))}).exitCode, 0);
    QCOMPARE(cli(dir.path(), *m_s3, {QStringLiteral("sync")}, {kPassword}).exitCode, 0);
    // The real key of an existing version, which the unreachable row keeps. Its restore would work
    // against the live server, so the endpoint is what makes it fail.
    QString key = cli(dir.path(), *m_s3, {QStringLiteral("backups")}, {kPassword}).out.section(QLatin1Char('\t'), 0, 0);
    QVERIFY(!key.isEmpty());
    S3File unreachable(closedEndpoint());
    // Both sides are named objects of the same type, so the reference binds without a copy. S3File
    // could not be copied, as it owns a temporary folder.
    const S3File& s3 = kind == QLatin1String("unreachable") ? unreachable : *m_s3;
    if (kind == QLatin1String("missing")) {
        // Still inside this vault's folder, so it passes the check that stops the foreign row and
        // fails later, at the download.
        key = addressOf(phrase) + QStringLiteral("/History/none.orvi");
    } else if (kind == QLatin1String("foreign")) {
        key = kAddress + QLatin1Char('/') + kAddress + QStringLiteral(".orvi");
    }

    const auto before = snapshot(dir.path());
    const CliRun run = cli(dir.path(), s3, {QStringLiteral("restore"), key}, {kPassword});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(snapshot(dir.path()), before);
}

// A sync cut off during its upload left a partial vault object: every sync fails on it and names the way out, which
// replaces it with this device's vault, keeps the partial object among the backups, and lets the next sync work.
void TestCliCloud::unreadableServerVaultHasAWayOut() {
    REQUIRE_SERVER();
    QTemporaryDir dir;
    const QString phrase = cloudVault(dir.path(), {QStringLiteral("one")});
    QVERIFY(!phrase.isEmpty());
    QCOMPARE(cli(dir.path(), *m_s3, {QStringLiteral("sync")}, {kPassword}).exitCode, 0);
    S3Config config{m_endpoint, QStringLiteral("S3RVER"), QStringLiteral("S3RVER"), kBucket};
    auto client = std::move(S3Client::create(config)).value();
    const QString address = addressOf(phrase);
    const QString vaultKey = address + QLatin1Char('/') + address + QStringLiteral(".orvi");
    // Kept for two uses: the size tells where to cut, and the metadata goes back with the partial
    // object so that its content is all that changes.
    auto stat = await(client->statObject(vaultKey));
    QVERIFY(stat.ok());
    QTemporaryDir scratch;
    const QString whole = scratch.filePath(QStringLiteral("whole.orvi"));
    QVERIFY(await(client->getObject(vaultKey, whole)).ok());
    // Of 1000 bytes the first 500 remain. A ZIP archive keeps its directory at the end, so the
    // half still begins like one but cannot be opened.
    const QByteArray partial = readAll(whole).left(int(stat.value().size / 2));
    QVERIFY(await(client->putObject(vaultKey, partial, stat.value().metadata)).ok());

    const CliRun failed = cli(dir.path(), *m_s3, {QStringLiteral("sync")}, {kPassword});
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.err.contains(QStringLiteral("The vault on the server cannot be read")), qPrintable(failed.err));
    QVERIFY2(failed.err.contains(QStringLiteral("run: orvi-cli replace-server")), qPrintable(failed.err));

    const CliRun replaced = cli(dir.path(), *m_s3, {QStringLiteral("replace-server")}, {kPassword});
    QVERIFY2(replaced.exitCode == 0, qPrintable(replaced.err));
    QVERIFY2(replaced.out.startsWith(
                 QStringLiteral("replaced s3://%1/%2 with this device's vault of 1 items").arg(kBucket, vaultKey)),
             qPrintable(replaced.out));
    const CliRun listed = cli(dir.path(), *m_s3, {QStringLiteral("backups")}, {kPassword});
    QCOMPARE(listed.exitCode, 0);
    const QStringList lines = listed.out.split(QLatin1Char('\n'));
    // One version is the partial object itself. The first sync had nothing on the server to set
    // aside, and the failed one must not have added a version either.
    QCOMPARE(lines.size(), 1);
    const QString kept = scratch.filePath(QStringLiteral("kept.orvi"));
    QVERIFY(await(client->getObject(lines.first().section(QLatin1Char('\t'), 0, 0), kept)).ok());
    QCOMPARE(readAll(kept), partial);

    // The count of two shows that this sync could read the object put there by replace-server and
    // merge with it.
    QCOMPARE(cli(dir.path(), *m_s3, {QStringLiteral("add")}, {kPassword, noteLine(QStringLiteral("two"))}).exitCode, 0);
    const CliRun synced = cli(dir.path(), *m_s3, {QStringLiteral("sync")}, {kPassword});
    QVERIFY2(synced.exitCode == 0, qPrintable(synced.err));
    QVERIFY2(synced.out.startsWith(QStringLiteral("synced 2 items")), qPrintable(synced.out));
}

// The storage refuses the copy of the vault object that a sync keeps before replacing it: the sync fails, says how to
// go on, and uploads only once told to go on without the copy.
void TestCliCloud::refusedBackupCopyNeedsConsent() {
    REQUIRE_SERVER();
    // The proxy turns down copies whose target lies under /Backups/, where a sync keeps earlier
    // versions. Other requests, the upload among them, have to get through for the rest of the
    // case to mean anything.
    SigningProxy proxy(0, {{QStringLiteral("SIGV4_PROXY_REFUSE_COPY_TO"), QStringLiteral("/Backups/")}});
    QVERIFY(proxy.started());
    const S3File s3(proxy.endpoint(), SigningProxy::kSecret);
    QTemporaryDir dir;
    const QString phrase = cloudVault(dir.path(), {QStringLiteral("one")});
    QVERIFY(!phrase.isEmpty());
    // The first sync succeeds through the same proxy because there is no vault object yet and so
    // no copy to make.
    QCOMPARE(cli(dir.path(), s3, {QStringLiteral("sync")}, {kPassword}).exitCode, 0);
    S3Config config{m_endpoint, QStringLiteral("S3RVER"), QStringLiteral("S3RVER"), kBucket};
    // This client goes to the server directly, not through the proxy, and sees what is really
    // stored.
    auto client = std::move(S3Client::create(config)).value();
    const QString address = addressOf(phrase);
    const QString vaultKey = address + QLatin1Char('/') + address + QStringLiteral(".orvi");
    auto before = await(client->statObject(vaultKey));
    QVERIFY(before.ok());
    QCOMPARE(cli(dir.path(), s3, {QStringLiteral("add")}, {kPassword, noteLine(QStringLiteral("two"))}).exitCode, 0);

    const CliRun refused = cli(dir.path(), s3, {QStringLiteral("sync")}, {kPassword});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("No copy of the vault on the server could be kept")),
             qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QStringLiteral("run: orvi-cli sync --without-backup")), qPrintable(refused.err));
    auto after = await(client->statObject(vaultKey));
    QVERIFY(after.ok());
    // An unchanged ETag shows that the refused sync did not write the vault object, rather than
    // only reporting an error.
    QCOMPARE(after.value().etag, before.value().etag);

    const CliRun agreed =
        cli(dir.path(), s3, {QStringLiteral("sync"), QStringLiteral("--without-backup")}, {kPassword});
    QVERIFY2(agreed.exitCode == 0, qPrintable(agreed.err));
    QVERIFY2(agreed.out.startsWith(QStringLiteral("synced 2 items")), qPrintable(agreed.out));
    auto uploaded = await(client->statObject(vaultKey));
    QVERIFY(uploaded.ok());
    QVERIFY(uploaded.value().etag != before.value().etag);
}

// A version that would move more than half of the vault's items to the trash is refused, naming the count and the
// flag, with nothing changed; with --force it is restored.
void TestCliCloud::restoreTrashingMostNeedsForce() {
    REQUIRE_SERVER();
    QTemporaryDir dir;
    QVERIFY(!cloudVault(dir.path(), {QStringLiteral("one")}).isEmpty());
    QCOMPARE(cli(dir.path(), *m_s3, {QStringLiteral("sync")}, {kPassword}).exitCode, 0);
    for (const QString& title : {QStringLiteral("two"), QStringLiteral("three")}) {
        QCOMPARE(cli(dir.path(), *m_s3, {QStringLiteral("add")}, {kPassword, noteLine(title)}).exitCode, 0);
    }
    QCOMPARE(cli(dir.path(), *m_s3, {QStringLiteral("sync")}, {kPassword}).exitCode, 0);
    // The one earlier version holds "one" alone, while the vault now has three items. Restoring it
    // would trash "two" and "three", and 2 of 3 is more than half. In
    // restoreThenSyncReachesAnotherDevice it is 1 of 2, exactly half, which needs no flag.
    const QString key =
        cli(dir.path(), *m_s3, {QStringLiteral("backups")}, {kPassword}).out.section(QLatin1Char('\t'), 0, 0);
    QVERIFY(!key.isEmpty());

    const auto before = snapshot(dir.path());
    CliRun run = cli(dir.path(), *m_s3, {QStringLiteral("restore"), key}, {kPassword});
    QCOMPARE(run.exitCode, 1);
    // Compared whole and not by a part, since the message carries both counts and a command, key
    // included, that can be run as it stands.
    QCOMPARE(run.err, QStringLiteral("orvi-cli: restore refused: it would move 2 of the vault's 3 items to the trash, "
                                     "more than half of them. Nothing was changed. To restore anyway, run: orvi-cli "
                                     "restore %1 --force")
                          .arg(key));
    QCOMPARE(run.out, QString());
    QCOMPARE(snapshot(dir.path()), before);

    run = cli(dir.path(), *m_s3, {QStringLiteral("restore"), key, QStringLiteral("--force")}, {kPassword});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(QStringLiteral("restored 1 items and moved 2 to the trash")), qPrintable(run.out));
    QCOMPARE(shownAs(cli(dir.path(), *m_s3, {QStringLiteral("list")}, {kPassword}).out),
             (QStringList{"one", "three (trashed)", "two (trashed)"}));
}

// Gives a main with a QCoreApplication and no graphical one, so the cases run without a display.
// The include after it brings in the moc code that a Q_OBJECT class in a .cpp file needs.
QTEST_GUILESS_MAIN(TestCliCloud)
#include "tst_cli_cloud.moc"
