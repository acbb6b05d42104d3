// orvi-cli's storage settings: "s3 set" writes the user's file (private, never over another without --overwrite,
// the old one kept), "s3 show" prints it without the secret, and "s3 test" asks the bucket through a proxy that
// checks signatures, failing in plain words. None of them touches a data folder.
#include "CliRunner.h"
#include "SigningProxy.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// One proxy serves all the tests, while the home folder is renewed for each of them and for each
// data row. Since s3() points the program at that folder for its configuration and data, a test
// starts with no settings saved and cannot see those of the user who runs it.
class tst_CliS3 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void setShowTestRoundTrip();
    void setRefusesWhatCannotWork_data();
    void setRefusesWhatCannotWork();
    void testSaysWhatIsWrong_data();
    void testSaysWhatIsWrong();

private:
    CliRun s3(const QStringList& args, const QString& secret = {}) const;
    // Must agree with s3(), which sets XDG_CONFIG_HOME to the "config" folder of the same home.
    QString userFile() const { return m_home->filePath(QStringLiteral("config/orvi/s3.json")); }

    std::unique_ptr<SigningProxy> m_proxy;
    std::unique_ptr<QTemporaryDir> m_home;
};

void tst_CliS3::initTestCase() {
    // Without the server the whole class fails here; it is not skipped, so a run outside CTest
    // cannot pass for a success.
    QVERIFY2(!qEnvironmentVariableIsEmpty("ORVI_TEST_S3_ENDPOINT"), "run through CTest: it starts the S3 server");
    m_proxy = std::make_unique<SigningProxy>();
    QVERIFY(m_proxy->started());
}

void tst_CliS3::init() {
    // Assigning the new folder deletes the previous one with its s3.json. The refusal tests rely
    // on this, as they check that no such file exists.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
}

// The data folder named does not exist: the storage settings must not need or make one.
CliRun tst_CliS3::s3(const QStringList& args, const QString& secret) const {
    // Begins with the caller's environment and then takes out or replaces what could lead to real
    // settings: a configuration named by ORVI_S3_CONFIG, and the user's and the system's XDG
    // folders.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("ORVI_S3_CONFIG"));
    // No session bus, so no Secret Service: the secret goes to the file (the application's test covers the keyring).
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_home->filePath(QStringLiteral("system-config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral("data")));
    // Null and empty differ here. A null secret sends no bytes at all, while an empty one sends a
    // lone line end, an empty line; two rows of the refusal test expect different messages for
    // them.
    const QByteArray input = secret.isNull() ? QByteArray() : (secret + QLatin1Char('\n')).toUtf8();
    return runProgram(QStringLiteral(ORVI_CLI_PATH),
                      QStringList{QStringLiteral("--data-dir"), m_home->filePath(QStringLiteral("vault"))} +
                          QStringList{QStringLiteral("s3")} + args,
                      input, environment);
}

void tst_CliS3::setShowTestRoundTrip() {
    const QString bucket = qEnvironmentVariable("ORVI_TEST_S3_BUCKET", QStringLiteral("orvi-test"));
    // Nothing has been set yet in this home, so asking the bucket has to fail.
    QCOMPARE(s3({QStringLiteral("test")}).exitCode, 1);
    // Kept in a variable because the same arguments are used three times; only the secret and
    // --overwrite change.
    const QStringList set{QStringLiteral("set"),
                          QStringLiteral("--endpoint"),
                          m_proxy->endpoint(),
                          QStringLiteral("--bucket"),
                          bucket,
                          QStringLiteral("--key"),
                          SigningProxy::kKey};

    // The configuration home exists already (and keeps its mode); orvi's own folder is made private.
    QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("config"))));
    // These bits are 0755, readable by others. Had "set" tightened the folder it found, the
    // comparison with 0755 below would fail.
    QVERIFY(QFile::setPermissions(m_home->filePath(QStringLiteral("config")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const CliRun saved = s3(set, SigningProxy::kSecret);
    QVERIFY2(saved.exitCode == 0, qPrintable(saved.err));
    QCOMPARE(modeOf(QFileInfo(userFile()).path()), 0700);
    QCOMPARE(modeOf(m_home->filePath(QStringLiteral("config"))), 0755);
    // Qt reports the access of the current user in ReadUser and WriteUser beside the owner's bits.
    // They are masked out so that what is left is the file's mode, 0600.
    QCOMPARE(QFile::permissions(userFile()) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);

    const CliRun shown = s3({QStringLiteral("show")});
    QCOMPARE(shown.exitCode, 0);
    QVERIFY(shown.out.contains(m_proxy->endpoint()) && shown.out.contains(bucket));
    // No region was given to "set", so "show" has to name the one it worked out and mark it as
    // derived.
    QVERIFY(shown.out.contains(QStringLiteral("us-east-1 (derived)")));
    QVERIFY2(!shown.out.contains(SigningProxy::kSecret), "show printed the secret");

    const CliRun tested = s3({QStringLiteral("test")});
    QVERIFY2(tested.exitCode == 0, qPrintable(tested.err));

    // Another set replaces the file only when told to, and keeps the one it replaces, as private as before.
    const CliRun again = s3(set, QStringLiteral("not-the-secret"));
    // The refused attempt carried a wrong secret. That "test" still succeeds right afterwards
    // shows that the saved file was left as it was.
    QCOMPARE(again.exitCode, 1);
    QVERIFY(again.err.contains(QStringLiteral("--overwrite")));
    QCOMPARE(s3({QStringLiteral("test")}).exitCode, 0);
    const CliRun replaced = s3(set + QStringList{QStringLiteral("--overwrite")}, QStringLiteral("not-the-secret"));
    QVERIFY2(replaced.exitCode == 0, qPrintable(replaced.err));
    // The pattern asks for a further dot after s3.json, so it finds the copy that was kept but not
    // the current file.
    const QStringList kept = QDir(QFileInfo(userFile()).path()).entryList({QStringLiteral("s3.json.*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = QFileInfo(userFile()).path() + QLatin1Char('/') + kept.first();
    QFile keptFile(keptPath);
    // The copy must hold the first secret, which proves that it is the replaced file and not a
    // second copy of the new one.
    QVERIFY(keptFile.open(QIODevice::ReadOnly) && keptFile.readAll().contains(SigningProxy::kSecret.toUtf8()));
    QCOMPARE(QFile::permissions(keptPath) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);

    const CliRun refused = s3({QStringLiteral("test")});
    // The failure is wanted: the new settings hold the wrong secret, so being refused shows that
    // they are the ones in use.
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("refused the access key or the secret")), qPrintable(refused.err));
    QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("vault"))));
}

// The exit code tells two kinds of refusal apart: 1 when the command is well formed but a value or
// the secret is unusable, 2 when the command line itself is wrong, such as an option given twice
// or an unknown action.
void tst_CliS3::setRefusesWhatCannotWork_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("secret"); // null: no input at all
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Complete and acceptable by itself, so a row that adds to it has just the one fault it is
    // named after.
    const QStringList good{"set", "--endpoint", "http://127.0.0.1:9000", "--bucket", "b", "--key", "k"};
    // clang-format off
    QTest::addRow("no secret on input") << good << QString() << 1 << "expected the secret on standard input";
    QTest::addRow("empty secret") << good << "" << 1 << "Enter the secret.";
    QTest::addRow("endpoint with a path")
        << QStringList{"set", "--endpoint", "http://127.0.0.1:9000/x", "--bucket", "b", "--key", "k"} << "s" << 1
        << "Enter the endpoint as a host name";
    QTest::addRow("bucket missing") << QStringList{"set", "--endpoint", "h", "--key", "k"} << "s" << 1
        << "Enter the bucket's name.";
    QTest::addRow("option twice") << good + QStringList{"--key", "k2"} << "s" << 2 << "each once";
    // The secret is not accepted as an option; the message has to point to standard input, where
    // it is read.
    QTest::addRow("unknown option") << good + QStringList{"--secret", "s"} << "s" << 2 << "standard input";
    QTest::addRow("unknown action") << QStringList{"delete"} << "s" << 2 << "set, test or show";
    QTest::addRow("show with an argument") << QStringList{"show", "x"} << "s" << 2 << "set, test or show";
    // clang-format on
}

void tst_CliS3::setRefusesWhatCannotWork() {
    QFETCH(QStringList, args);
    QFETCH(QString, secret);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const CliRun run = s3(args, secret);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // Whatever the reason, a refused "set" must not leave a settings file behind, not even a
    // partial one.
    QVERIFY(!QFileInfo::exists(userFile()));
}

// An empty bucket marks the row that uses a closed port in place of the proxy. Its sentence ends
// at the colon because the port is known only at run time.
void tst_CliS3::testSaysWhatIsWrong_data() {
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QString>("sentence");
    QTest::addRow("bucket missing") << "no-such-bucket"
                                    << "The bucket \"no-such-bucket\" does not exist";
    QTest::addRow("nothing listens") << ""
                                     << "Orvi could not reach your storage at 127.0.0.1:";
}

void tst_CliS3::testSaysWhatIsWrong() {
    QFETCH(QString, bucket);
    QFETCH(QString, sentence);
    QTcpServer probe;
    // No port is given, so the system picks a free one. Closing the server then leaves a port
    // number on which nothing is expected to listen.
    probe.listen(QHostAddress::LocalHost);
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    const QString endpoint = bucket.isEmpty() ? closed : m_proxy->endpoint();
    const CliRun saved =
        s3({QStringLiteral("set"), QStringLiteral("--endpoint"), endpoint, QStringLiteral("--bucket"),
            bucket.isEmpty() ? QStringLiteral("b") : bucket, QStringLiteral("--key"), SigningProxy::kKey},
           SigningProxy::kSecret);
    // Saving succeeds in both rows, with a bucket that does not exist and with an endpoint nobody
    // answers: only "test" finds out.
    QCOMPARE(saved.exitCode, 0);
    const CliRun run = s3({QStringLiteral("test")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(sentence), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("Details: ")), qPrintable(run.err));
    // Error details may quote much of a request, so both output streams are searched for the
    // secret.
    QVERIFY2(!run.err.contains(SigningProxy::kSecret) && !run.out.contains(SigningProxy::kSecret), "secret printed");
}

QTEST_GUILESS_MAIN(tst_CliS3)
#include "tst_cli_s3.moc"
