/*
 * Checks the KeePass database reader against keepassxc-cli. Databases come from the tool's import
 * of a fixed XML document or from KdbxTestWriter; KdbxReader opens them, and entriesOf turns its
 * XML and the tool's own export into lists that can be compared. The reader's document goes along
 * with its XML, because protected values are decoded through it in document order. Other tests
 * change a key file, a password or bytes of a database and expect a refusal with a fitting
 * message. All files live in one temporary folder, so their names carry the parameters of the row
 * that made them.
 */
#include "KdbxTestWriter.h"
#include "migrate/KdbxReader.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// What the tests compare of an entry: its group path, its strings, and how many old versions it keeps.
struct Entry {
    // The names of the groups from the outermost inwards, joined by slashes, as in "Root/Work/Mail
    // ✉".
    QString group;
    QMap<QString, QString> strings;
    // Counts the entries inside the History element; their strings are not kept.
    int history = 0;
    bool operator==(const Entry&) const = default;
};

// Reads the entries of a KeePass XML document. Every protected value goes through unprotect in document order, the
// history's too, as the inner stream requires; without unprotect (an export) values are taken as they stand.
QList<Entry> entriesOf(const QByteArray& xml, const KdbxDocument* document = nullptr) {
    QList<Entry> entries;
    QXmlStreamReader reader(xml);
    // The names of the groups open at this point, outermost first.
    QStringList groups;
    // 1 inside an entry, 2 inside an old version nested in its history, 0 outside.
    int entryDepth = 0;
    bool inHistory = false;
    bool inString = false; // custom data has Key and Value too; only the strings are compared
    QString key;
    // The loop also ends on a parse error, so malformed XML gives the entries found before it.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == QLatin1String("Group")) {
                // A group is pushed with an empty name until its Name element comes, so that each
                // closing Group has something to remove. The name has to come before the group's
                // entries, which take the path as it stands when they open.
                groups.append(QString());
            } else if (name == QLatin1String("Name") && entryDepth == 0 && !groups.isEmpty()) {
                // Reading the text also consumes the closing tag, so Name, Key and Value need no
                // case among the end elements.
                groups.last() = reader.readElementText();
            } else if (name == QLatin1String("Entry")) {
                // At depth 1 a new entry begins. A deeper one inside History is an old version of
                // the last entry and raises its count instead.
                if (++entryDepth == 1)
                    entries.append(Entry{groups.join(u'/'), {}, 0});
                else if (inHistory)
                    ++entries.last().history;
            } else if (name == QLatin1String("History")) {
                inHistory = true;
            } else if (name == QLatin1String("String")) {
                inString = true;
            } else if (name == QLatin1String("Key") && entryDepth > 0 && inString) {
                key = reader.readElementText();
            } else if (name == QLatin1String("Value") && entryDepth > 0) {
                // Values outside a String are let in here as well: if one is protected, it has to
                // go through unprotect in its turn, or the values after it would be decoded with
                // the wrong part of the stream.
                const bool isProtected = reader.attributes().value(QLatin1String("Protected")) == QLatin1String("True");
                const QString text = reader.readElementText();
                QString value = text;
                if (isProtected && document) {
                    // A value that cannot be decoded gives an empty list for the whole document,
                    // which the callers' checks of the entries then catch.
                    auto plain = document->unprotect(text.toLatin1());
                    if (!plain)
                        return {};
                    value = QString::fromUtf8(plain.value().data(), qsizetype(plain.value().size()));
                }
                // Values from the history and from custom data have been decoded by now, to keep
                // the stream in step, but are not stored.
                if (entryDepth == 1 && inString)
                    entries.last().strings[key] = value;
            }
        } else if (reader.isEndElement()) {
            if (reader.name() == QLatin1String("Group"))
                groups.removeLast();
            else if (reader.name() == QLatin1String("Entry"))
                --entryDepth;
            else if (reader.name() == QLatin1String("History"))
                inHistory = false;
            else if (reader.name() == QLatin1String("String"))
                inString = false;
        }
    }
    return entries;
}

// Looks the tool up in the search path; the result is empty when it is not installed, which
// initTestCase takes as the reason to skip.
QString cli() {
    return QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli"));
}

// Runs keepassxc-cli with the given standard input; the test fails if the tool does.
QByteArray runCli(const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.start(cli(), arguments);
    // The passwords the tool asks for are given on its standard input. Closing the channel
    // afterwards lets the tool see the end of input instead of waiting for more.
    process.write(input);
    process.closeWriteChannel();
    // The exit code is looked at only once the process has finished. Two minutes leave room for
    // slow key derivation.
    if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
        // A failure is logged and gives empty output. The tests notice it by what is missing after
        // it: the database file, or the entries of an export.
        qWarning().noquote() << "keepassxc-cli" << arguments.join(u' ') << "failed:" << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput();
}

// The checks return from this function and not from the test that called it, and they need a
// function without a return value. The file is closed, and so flushed, when the function ends.
void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
}

// A null password means that there is none, while an empty but non-null one still counts as a
// password. Pass QByteArray() for a key file alone, not an empty literal.
KdbxCredentials credentials(const QByteArray& password, const QString& keyFile = {}) {
    KdbxCredentials c;
    c.password.assign(password.cbegin(), password.cend());
    c.hasPassword = !password.isNull();
    c.keyFilePath = keyFile;
    return c;
}

// The document the tests import into keepassxc-cli: nested groups, non-ASCII text, a TOTP attribute, an entry with
// history, and (when asked) entry custom data, which makes the tool write KDBX 4.
QByteArray sourceXml(bool customData) {
    // The texts hold XML entities and non-ASCII letters on purpose: the password's "&lt;&amp;&gt;"
    // must come out of the reader as "<&>".
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<KeePassFile><Meta><Generator>test</Generator><DatabaseName>Bring</DatabaseName></Meta><Root>
<Group><UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID><Name>Root</Name>
<Entry><UUID>AQAAAAAAAAAAAAAAAAAAAA==</UUID>
<String><Key>Title</Key><Value>Café ☕ Bank</Value></String>
<String><Key>UserName</Key><Value>zoë@example.org</Value></String>
<String><Key>Password</Key><Value>pä$$wörd &lt;&amp;&gt; 密码</Value></String>
<String><Key>URL</Key><Value>https://bank.example/login?a=1&amp;b=2</Value></String>
<String><Key>Notes</Key><Value>line one
line two — ünïcode</Value></String>
<String><Key>otp</Key><Value>otpauth://totp/Bank:zoe?secret=JBSWY3DPEHPK3PXP&amp;period=30&amp;digits=6</Value></String>
CUSTOM
<History>
<Entry><UUID>AQAAAAAAAAAAAAAAAAAAAA==</UUID><String><Key>Title</Key><Value>Bank</Value></String>
<String><Key>Password</Key><Value>older-password</Value></String></Entry>
<Entry><UUID>AQAAAAAAAAAAAAAAAAAAAA==</UUID><String><Key>Title</Key><Value>Bank</Value></String>
<String><Key>Password</Key><Value>oldest-password</Value></String></Entry>
</History></Entry>
<Group><UUID>AgAAAAAAAAAAAAAAAAAAAA==</UUID><Name>Work</Name>
<Group><UUID>AwAAAAAAAAAAAAAAAAAAAA==</UUID><Name>Mail ✉</Name>
<Entry><UUID>BAAAAAAAAAAAAAAAAAAAAA==</UUID>
<String><Key>Title</Key><Value>Mail</Value></String>
<String><Key>UserName</Key><Value>me</Value></String>
<String><Key>Password</Key><Value></Value></String>
<String><Key>Secret answer</Key><Value ProtectInMemory="True">blue</Value></String>
</Entry></Group></Group>
</Group></Root></KeePassFile>
)";
    // The placeholder stands inside the first entry, after its strings, and is removed when no
    // custom data is wanted, which leaves the tool free to write the older version.
    xml.replace("CUSTOM", customData ? "<CustomData><Item><Key>k</Key><Value>v</Value></Item></CustomData>" : "");
    return xml;
}

// The test data passes these as int and the tests cast them back; the numbers also become part of
// file names.
enum class KeyMode { password, passwordAndKeyFile, keyFileOnly };

} // namespace

class TestKdbxReader : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Names are resolved in the one folder shared by all tests of this class, so two tests that
    // use the same name overwrite each other's file.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A database made by keepassxc-cli from sourceXml(); the key file, when asked, is the one given or one the tool
    // generates.
    QString makeDatabase(const QString& name, bool kdbx4, KeyMode keys, const QString& keyFile = {}) {
        // The version is not asked for directly: kdbx4 puts custom data into the XML, and that
        // decides what the tool writes.
        const QString xmlPath = path(name + QStringLiteral(".xml"));
        writeFile(xmlPath, sourceXml(kdbx4));
        const QString db = path(name + QStringLiteral(".kdbx"));
        QStringList args{QStringLiteral("import"), QStringLiteral("-q")};
        // With this option the tool asks for a new password, which is why the input below has the
        // password twice, once to set it and once to repeat it.
        if (keys != KeyMode::keyFileOnly)
            args << QStringLiteral("-p");
        // The tool uses the file at this path if it exists and makes one there if not, so a caller
        // that wants a certain form of key file writes it first.
        if (keys != KeyMode::password)
            args << QStringLiteral("--set-key-file") << keyFile;
        args << xmlPath << db;
        runCli(args, "correct horse\ncorrect horse\n");
        // Success is judged by the database being there; an empty path tells the caller that the
        // import failed.
        return QFile::exists(db) ? db : QString();
    }

    // The tool's own view of a database. Its export holds the values in plain form, so entriesOf
    // gets no document to decode with.
    QList<Entry> exportedEntries(const QString& db, KeyMode keys, const QString& keyFile = {}) {
        QStringList args{QStringLiteral("export"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("xml")};
        if (keys != KeyMode::password)
            args << QStringLiteral("-k") << keyFile;
        // Without this the tool would ask for a password that the database does not have.
        if (keys == KeyMode::keyFileOnly)
            args << QStringLiteral("--no-password");
        args << db;
        // Opening asks for the password once, unlike the import, which has it repeated.
        return entriesOf(runCli(args, keys == KeyMode::keyFileOnly ? QByteArray() : "correct horse\n"));
    }

    // The credentials for the reader that match what makeDatabase set for the same mode: no
    // password for a key file alone, no key file for a password alone.
    static KdbxCredentials credentialsFor(KeyMode keys, const QString& keyFile) {
        return credentials(keys == KeyMode::keyFileOnly ? QByteArray() : QByteArray("correct horse"),
                           keys == KeyMode::password ? QString() : keyFile);
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase skips all the tests of the class, since they need the tool to
        // make or check their databases.
        if (cli().isEmpty())
            QSKIP("keepassxc-cli is not installed (scripts/setup.sh installs it)");
        QVERIFY(m_dir.isValid());
    }

    // The reader's entries match the tool's own export of the same file, field by field.
    void matchesTheToolsExport_data() {
        // The rows cover both versions and all three ways to lock a database, though not each
        // combination.
        QTest::addColumn<bool>("kdbx4");
        QTest::addColumn<int>("keys");
        QTest::addRow("3.1, password") << false << int(KeyMode::password);
        QTest::addRow("3.1, password and key file") << false << int(KeyMode::passwordAndKeyFile);
        QTest::addRow("4, password") << true << int(KeyMode::password);
        QTest::addRow("4, key file alone") << true << int(KeyMode::keyFileOnly);
    }
    void matchesTheToolsExport() {
        QFETCH(bool, kdbx4);
        QFETCH(int, keys);
        const auto mode = KeyMode(keys);
        // The name holds both parameters, so a row does not meet the files of another: version 4
        // with a key file alone gives "export_1_2".
        const QString name = QStringLiteral("export_%1_%2").arg(kdbx4).arg(keys);
        // Nothing is at this path yet; when the mode asks for a key file, the tool makes it during
        // the import, and the reader and the export then use the same one.
        const QString keyFile = path(name + QStringLiteral(".key"));
        const QString db = makeDatabase(name, kdbx4, mode, keyFile);
        QVERIFY(!db.isEmpty());

        auto document = KdbxReader::open(db, credentialsFor(mode, keyFile));
        QVERIFY2(document.ok(), qPrintable(document.ok() ? QString() : document.error()));
        // The version is the major number, so 3.1 is reported as 3.
        QCOMPARE(document.value().version, kdbx4 ? 4 : 3);
        const QList<Entry> ours = entriesOf(document.value().xml, &document.value());
        const QList<Entry> theirs = exportedEntries(db, mode, keyFile);
        // Checked before the entries are indexed below; a failed decoding gives an empty list and
        // stops the test here.
        QCOMPARE(ours.size(), 2);
        if (ours != theirs)
            qWarning() << ours[0].group << ours[0].strings << ours[0].history << "/" << theirs.size()
                       << (theirs.isEmpty() ? Entry{} : theirs[0]).strings;
        QCOMPARE(ours, theirs);
        // And what went in came out: the tool is not the only witness.
        QCOMPARE(ours[0].strings[QStringLiteral("Password")], QStringLiteral("pä$$wörd <&> 密码"));
        // The first 22 characters reach into the account name, enough to show that the attribute
        // came through whole up to there.
        QCOMPARE(ours[0].strings[QStringLiteral("otp")].left(22), QStringLiteral("otpauth://totp/Bank:zo"));
        // The two old versions are counted in the entry and do not add to the list, which is why
        // it has two entries and not four.
        QCOMPARE(ours[0].history, 2);
        QCOMPARE(ours[1].group, QStringLiteral("Root/Work/Mail ✉"));
        // This value is marked as protected in the source and comes after the first entry's
        // values, so it is right only if the decoding has kept in step up to here.
        QCOMPARE(ours[1].strings[QStringLiteral("Secret answer")], QStringLiteral("blue"));
    }

    // Argon2d, Argon2id and ChaCha20 databases: written here, and accepted by the tool before the reader is asked.
    void readsArgon2AndChaCha20_data() {
        QTest::addColumn<int>("kdf");
        QTest::addColumn<int>("cipher");
        QTest::addRow("Argon2d, AES-256") << int(KdbxTestWriter::Kdf::argon2d) << int(KdbxTestWriter::Cipher::aes256);
        QTest::addRow("Argon2id, ChaCha20")
            << int(KdbxTestWriter::Kdf::argon2id) << int(KdbxTestWriter::Cipher::chacha20);
    }
    void readsArgon2AndChaCha20() {
        QFETCH(int, kdf);
        QFETCH(int, cipher);
        KdbxTestWriter::Options options;
        options.kdf = KdbxTestWriter::Kdf(kdf);
        options.cipher = KdbxTestWriter::Cipher(cipher);
        options.password = "correct horse";
        // The flag marks a protected value. There is one in each entry, so the second comes out
        // right only when the first has been taken through the stream before it. Empty values are
        // there to show that they are kept as empty strings.
        const QList<KdbxTestWriter::Entry> entries = {{{"Title", "Ünïcode ☕"},
                                                       {"UserName", "zoë"},
                                                       {"Password", "first 密码", true},
                                                       {"URL", "https://a.example"},
                                                       {"Notes", ""}},
                                                      {{"Title", "Second"},
                                                       {"UserName", ""},
                                                       {"Password", "second & <secret>", true},
                                                       {"URL", ""},
                                                       {"Notes", "two\nlines"}}};
        const QString db = path(QStringLiteral("written_%1_%2.kdbx").arg(kdf).arg(cipher));
        writeFile(db, KdbxTestWriter::write(options, entries));

        // The tool reads the file first: if the writer made a bad file, the test stops here and
        // the reader is not blamed.
        const QList<Entry> theirs = exportedEntries(db, KeyMode::password);
        QCOMPARE(theirs.size(), 2);
        auto document = KdbxReader::open(db, credentials("correct horse"));
        QVERIFY2(document.ok(), qPrintable(document.ok() ? QString() : document.error()));
        QCOMPARE(document.value().version, 4);
        const QList<Entry> ours = entriesOf(document.value().xml, &document.value());
        if (ours != theirs)
            qWarning() << ours[0].group << ours[0].strings << "/" << theirs[0].group << theirs[0].strings;
        QCOMPARE(ours, theirs);
        // The ampersand and the angle brackets would break the XML if the decoded value were
        // mistaken for markup.
        QCOMPARE(ours[1].strings[QStringLiteral("Password")], QStringLiteral("second & <secret>"));
    }

    // Every form of key file the tool accepts opens the database it made with it.
    void keyFileForms_data() {
        QTest::addColumn<QByteArray>("contents");
        // Thirty-two bytes counting up from 0x00 to 0x1f. Four of the five rows carry this same
        // key in different forms; the row with any other file has no key inside it.
        const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
        QTest::addRow("32 raw bytes") << key;
        QTest::addRow("64 hexadecimal digits") << key.toHex();
        QTest::addRow("any other file") << QByteArray("a photo, say, or any text at all\n");
        QTest::addRow("XML version 1.0") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeyFile><Meta><Version>1.00</Version></Meta>"
            "<Key><Data>" +
            key.toBase64() + "</Data></Key></KeyFile>\n");
        const QByteArray hex = key.toHex().toUpper();
        // The check value of the 2.0 form: the first four bytes of the key's SHA-256, as eight
        // hexadecimal digits.
        const QByteArray check = QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(4).toHex().toUpper();
        // The 64 digits are split into eight groups of eight over two lines, with tabs around
        // them, so the reader has to ignore the white space between them.
        QTest::addRow("XML version 2.0") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeyFile>\n\t<Meta>\n\t\t<Version>2.0</Version>"
            "\n\t</Meta>\n\t<Key>\n\t\t<Data Hash=\"" +
            check + "\">\n\t\t\t" + hex.left(8) + " " + hex.mid(8, 8) + " " + hex.mid(16, 8) + " " + hex.mid(24, 8) +
            "\n\t\t\t" + hex.mid(32, 8) + " " + hex.mid(40, 8) + " " + hex.mid(48, 8) + " " + hex.mid(56, 8) +
            "\n\t\t</Data>\n\t</Key>\n</KeyFile>\n");
    }
    void keyFileForms() {
        QFETCH(QByteArray, contents);
        // The row's title becomes the file name with underscores for spaces, as in
        // "keyform_32_raw_bytes", so each form has its own database.
        const QString name = QStringLiteral("keyform_%1").arg(QTest::currentDataTag()).replace(u' ', u'_');
        const QString keyFile = path(name + QStringLiteral(".key"));
        // Written before the database is made, so that the tool takes this file instead of making
        // a key file of its own.
        writeFile(keyFile, contents);
        const QString db = makeDatabase(name, true, KeyMode::keyFileOnly, keyFile);
        QVERIFY(!db.isEmpty());
        // Shows that the tool itself can open the database with this key file before the reader is
        // asked to.
        QCOMPARE(exportedEntries(db, KeyMode::keyFileOnly, keyFile).size(), 2);
        auto document = KdbxReader::open(db, credentials(QByteArray(), keyFile));
        QVERIFY2(document.ok(), qPrintable(document.ok() ? QString() : document.error()));
        QCOMPARE(entriesOf(document.value().xml, &document.value()).size(), 2);
    }

    void damagedKeyFileIsRefused() {
        const QByteArray key = QByteArray(32, 'k');
        const QString keyFile = path(QStringLiteral("badhash.key"));
        // The key is in proper form, 64 digits, and just the Hash attribute does not belong to it.
        // The refusal must therefore come from comparing the two and not from a failure to parse.
        writeFile(keyFile, "<KeyFile><Meta><Version>2.0</Version></Meta><Key><Data Hash=\"00000000\">" + key.toHex() +
                               "</Data></Key></KeyFile>");
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Takes the contents of a key file, not its path, so no database is needed for this check.
        auto refused = KdbxReader::keyFileKey(file.readAll());
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error().contains(QStringLiteral("checksum")), qPrintable(refused.error()));
    }

    // A wrong password or key file says so, for both versions, and is not taken for damage.
    void wrongCredentialsSaySo_data() {
        QTest::addColumn<bool>("kdbx4");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("otherKeyFile");
        // Two versions with three kinds of mistake each make six rows.
        for (bool v4 : {false, true}) {
            const char* version = v4 ? "4" : "3.1";
            QTest::addRow("%s, wrong password", version) << v4 << QByteArray("correct horse!") << false;
            QTest::addRow("%s, no key file", version) << v4 << QByteArray("correct horse") << false;
            QTest::addRow("%s, another key file", version) << v4 << QByteArray("correct horse") << true;
        }
    }
    void wrongCredentialsSaySo() {
        QFETCH(bool, kdbx4);
        QFETCH(QByteArray, password);
        QFETCH(bool, otherKeyFile);
        // The name depends on the version alone, so the three rows of a version share one database
        // and its key file. The first row makes them and the others find them, which saves two
        // slow imports.
        const QString name = QStringLiteral("wrong_%1").arg(kdbx4);
        const QString keyFile = path(name + QStringLiteral(".key"));
        QString db = path(name + QStringLiteral(".kdbx"));
        if (!QFile::exists(db))
            db = makeDatabase(name, kdbx4, KeyMode::passwordAndKeyFile, keyFile);
        QVERIFY(!db.isEmpty());
        const QString other = path(QStringLiteral("other.key"));
        writeFile(other, "not the key\n");
        // True for the row that leaves the key file out: the password is right and no other key
        // file is asked for.
        const bool passwordOnlyRow = !otherKeyFile && password == "correct horse";
        // One thing is wrong in each row. Another key file goes with the right password, a missing
        // one too, and the wrong password goes with the right key file.
        auto refused = KdbxReader::open(db, credentials(password, otherKeyFile      ? other
                                                                  : passwordOnlyRow ? QString()
                                                                                    : keyFile));
        QVERIFY(!refused.ok());
        // The text is the same for all the rows, so the message does not tell which of the two
        // parts was wrong.
        QCOMPARE(refused.error(), KdbxReader::wrongCredentials);
    }

    // Flipping any byte of a database is refused with a message, or leaves its entries as they were; never a crash,
    // a hang, or other entries.
    void everyFlippedByteIsCaught_data() {
        QTest::addColumn<bool>("kdbx4");
        QTest::addRow("3.1") << false;
        QTest::addRow("4") << true;
    }
    void everyFlippedByteIsCaught() {
        QFETCH(bool, kdbx4);
        const QString db = makeDatabase(QStringLiteral("flip_%1").arg(kdbx4), kdbx4, KeyMode::password);
        QVERIFY(!db.isEmpty());
        QFile file(db);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        file.close();
        // The untouched file is read first to have something to compare with, and to be sure that
        // the refusals below come from the changed byte.
        auto intact = KdbxReader::open(db, credentials("correct horse"));
        QVERIFY(intact.ok());
        const QList<Entry> expected = entriesOf(intact.value().xml, &intact.value());
        QCOMPARE(expected.size(), 2);

        const QString flipped = path(QStringLiteral("flipped.kdbx"));
        // Counted so that the test cannot pass by the reader accepting nearly everything: in a
        // file of 2000 bytes, more than 1800 changes have to be refused.
        int refusals = 0;
        for (qsizetype at = 0; at < original.size(); ++at) {
            QByteArray bytes = original;
            // The mask is not zero, so the byte really changes whatever its value: 0x00 becomes
            // 0x5A and 0x5A becomes 0x00. One byte is changed at a time, always from the original.
            bytes[at] = char(bytes[at] ^ 0x5A);
            writeFile(flipped, bytes);
            auto result = KdbxReader::open(flipped, credentials("correct horse"));
            if (!result.ok()) {
                // A refusal without a message counts as a failure, and the position tells which
                // byte led to it.
                QVERIFY2(!result.error().isEmpty(), qPrintable(QStringLiteral("byte %1").arg(at)));
                ++refusals;
                continue;
            }
            // An accepted file must give the same groups, strings and history counts as the
            // untouched one, protected values included.
            QVERIFY2(entriesOf(result.value().xml, &result.value()) == expected,
                     qPrintable(QStringLiteral("byte %1 changed the entries").arg(at)));
        }
        // Only the header's comment and unknown fields may change without notice; the rest is covered by checks.
        QVERIFY2(refusals > original.size() * 9 / 10, qPrintable(QString::number(refusals)));
    }

    // Costly or absurd parameters are refused from the header alone, before any key is derived.
    void costlyKdfIsRefusedBeforeWork_data() {
        QTest::addColumn<quint64>("memory");
        QTest::addColumn<quint64>("iterations");
        // The cast comes first so that the product is worked out in 64 bits; 2 GiB is 2147483648,
        // one more than a 32-bit int can hold.
        QTest::addRow("2 GiB of memory") << quint64(2) * 1024 * 1024 * 1024 << quint64(1);
        QTest::addRow("a million passes") << quint64(1024 * 1024) << quint64(1'000'000);
        // This row is about the product of the two: 1 GiB gone over 64 times is 64 GiB of memory
        // to work through.
        QTest::addRow("1 GiB for 64 passes") << quint64(1024) * 1024 * 1024 << quint64(64);
    }
    void costlyKdfIsRefusedBeforeWork() {
        QFETCH(quint64, memory);
        QFETCH(quint64, iterations);
        // The writer derives its own key: write a cheap file, then raise the parameters in its header.
        KdbxTestWriter::Options options;
        options.password = "pw";
        QByteArray bytes = KdbxTestWriter::write(options, {{{"Title", "t"}}});
        QByteArray m, i;
        // The bytes the cheap values have in the header, made with the writer's own function so
        // that they can be searched for.
        KdbxTestWriter::putU64(m, options.memoryBytes);
        KdbxTestWriter::putU64(i, options.iterations);
        QByteArray mNew, iNew;
        KdbxTestWriter::putU64(mNew, memory);
        KdbxTestWriter::putU64(iNew, iterations);
        // A parameter is looked up by its name, its length of 8 as four bytes with the lowest
        // first, and its old value. Searching for the letter alone would match all over the file.
        const qsizetype mAt = bytes.indexOf(QByteArray("M") + QByteArray::fromHex("08000000") + m);
        const qsizetype iAt = bytes.indexOf(QByteArray("I") + QByteArray::fromHex("08000000") + i);
        // The search gives -1 when nothing is found; going on with that would overwrite bytes at
        // the start of the file.
        QVERIFY(mAt > 0 && iAt > 0);
        // Five bytes are passed over, one of name and four of length. The new value is as long as
        // the old one, so the other position found above stays right after this change.
        bytes.replace(mAt + 5, 8, mNew);
        bytes.replace(iAt + 5, 8, iNew);
        const QString db = path(QStringLiteral("costly.kdbx"));
        writeFile(db, bytes);
        // The password is the right one, so the refusal cannot be put down to wrong credentials.
        auto refused = KdbxReader::open(db, credentials("pw"));
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error().contains(QStringLiteral("too costly")), qPrintable(refused.error()));
    }

    void notADatabaseAndTwofishAreNamed() {
        const QString db = path(QStringLiteral("twofish.kdbx"));
        KdbxTestWriter::Options options;
        options.password = "pw";
        QByteArray bytes = KdbxTestWriter::write(options, {{{"Title", "t"}}});
        // Puts one 16-byte cipher identifier in place of another of the same length, so the rest
        // of the header stays where it was. If the first were not found, the file would open as
        // usual and the check for a refusal would fail.
        bytes.replace(QByteArray::fromHex("31c1f2e6bf714350be5805216afc5aff"),
                      QByteArray::fromHex("ad68f29f576f4bb9a36ad47af965346c"));
        writeFile(db, bytes);
        auto twofish = KdbxReader::open(db, credentials("pw"));
        QVERIFY(!twofish.ok());
        QVERIFY2(twofish.error().contains(QStringLiteral("Twofish")), qPrintable(twofish.error()));

        // Takes the place of the previous file. It is the XML of an export and not a database,
        // which must be told from wrong credentials and from damage.
        writeFile(db, "<KeePassFile/>");
        auto notOne = KdbxReader::open(db, credentials("pw"));
        QVERIFY(!notOne.ok());
        QCOMPARE(notOne.error(), QStringLiteral("This is not a KeePass database"));
    }
};

// Runs with a core application and no GUI, since the tests need just files and processes.
QTEST_GUILESS_MAIN(TestKdbxReader)
#include "tst_kdbx_reader.moc"
