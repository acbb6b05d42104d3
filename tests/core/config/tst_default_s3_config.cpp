/*
 * Checks where DefaultS3Config looks for the S3 settings file, what it returns for an unusable one
 * and how it saves a new one. init() points the XDG variables at subfolders of a fresh temporary
 * folder, and the path helpers of the class name the settings file in each of them. A test writes
 * files to some of these places and then calls load(), locate(), readFile() or save(); the bucket
 * name tells which file was read. The environment belongs to the whole process, so init() has to
 * set it again before each test.
 */
#include "config/DefaultS3Config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates the parent folders first, since QFile::open() does not, and replaces existing content. A
// short write counts as failure.
bool writeFile(const QString& path, const QByteArray& data) {
    QFileInfo(path).dir().mkpath(QStringLiteral("."));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// The bucket is pasted in without escaping, so it must not contain quotes or backslashes. There is
// no "region" member, which regionIsOptional() relies on.
QByteArray s3Json(const char* bucket) {
    return QByteArray(R"({"key": "AKIAEXAMPLE", "secret": "example-secret", "bucket": ")") + bucket +
           R"(", "endpoint": "s3.example.com"})";
}

} // namespace

class tst_DefaultS3Config : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lookup_data();
    void lookup();
    void endpointWithSchemeAndPortIsKept();
    void unusableFileGivesEmptyTexts_data();
    void unusableFileGivesEmptyTexts();
    void savedFileIsPrivateAndFoundFirst_data();
    void savedFileIsPrivateAndFoundFirst();
    void regionIsOptional();

private:
    // These paths repeat the folder names that init() puts into the XDG variables, with
    // orvi/s3.json below each; change both together.
    QString configFile() const { return m_dir->filePath(QStringLiteral("config-home/orvi/s3.json")); }
    QString systemConfigFile() const { return m_dir->filePath(QStringLiteral("config-dir/orvi/s3.json")); }
    QString dataFile() const { return m_dir->filePath(QStringLiteral("data-home/orvi/s3.json")); }
    QString systemDataFile() const { return m_dir->filePath(QStringLiteral("data-dir/orvi/s3.json")); }
    // Lies outside the XDG folders, so a lookup can reach it only through the override variable.
    QString overrideFile() const { return m_dir->filePath(QStringLiteral("elsewhere/s3.json")); }

    // Replaced for every test; destroying the old object deletes its folder and the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_DefaultS3Config::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("orvi=false"));
}

// Every folder of the lookup lives in the test's own temporary folder (the XDG variables are read at each lookup).
void tst_DefaultS3Config::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // An override inherited from the shell that runs the tests would win over all folders set
    // below.
    qunsetenv(DefaultS3Config::kEnvironmentVariable);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config-home"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir->filePath(QStringLiteral("config-dir"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("data-home"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir->filePath(QStringLiteral("data-dir"))));
}

// The XDG variables stay set, but the next init() overwrites them. The override has to go, because
// while it is set the folders are not searched.
void tst_DefaultS3Config::cleanup() {
    qunsetenv(DefaultS3Config::kEnvironmentVariable);
    m_dir.reset();
}

void tst_DefaultS3Config::lookup_data() {
    QTest::addColumn<QStringList>("present"); // places holding a file whose bucket is the place's name
    QTest::addColumn<bool>("overrideSet");    // ORVI_S3_CONFIG names the "override" place
    QTest::addColumn<QString>("bucket");      // empty: no configuration

    // Every place at once, for the row that shows the override winning over all four folders.
    const QString all = QStringLiteral("override,config,system config,data,system data");
    // clang-format off
    QTest::addRow("no file anywhere") << QStringList() << false << "";
    QTest::addRow("user's configuration folder") << QStringList{"config"} << false << "config";
    QTest::addRow("system configuration folder") << QStringList{"system config"} << false << "system config";
    QTest::addRow("installation's data folder") << QStringList{"system data"} << false << "system data";
    // Within one kind of folder, the user's own comes before the system's.
    QTest::addRow("user's data before system's") << QStringList{"data", "system data"} << false << "data";
    // Configuration folders come before data folders, so "config" wins although both data files
    // exist.
    QTest::addRow("configuration before data") << QStringList{"config", "data", "system data"} << false << "config";
    QTest::addRow("user's configuration first") << QStringList{"config", "system config"} << false << "config";
    QTest::addRow("override before everything") << all.split(QLatin1Char(',')) << true << "override";
    // While the variable is set, the folders are not searched: "config" and "data" both hold good
    // files here, yet the result is an empty configuration.
    QTest::addRow("override naming no file: no fallback") << QStringList{"config", "data"} << true << "";
    // clang-format on
}

void tst_DefaultS3Config::lookup() {
    QFETCH(QStringList, present);
    QFETCH(bool, overrideSet);
    QFETCH(QString, bucket);
    // The keys must match the names used in lookup_data(). A misspelt one gives an empty path,
    // which writeFile() cannot open, so the test fails instead of passing by accident.
    const QMap<QString, QString> places = {{"override", overrideFile()},
                                           {"config", configFile()},
                                           {"system config", systemConfigFile()},
                                           {"data", dataFile()},
                                           {"system data", systemDataFile()}};
    for (const QString& place : present) {
        // The place's name serves as its bucket: if load() reads the file in "system data",
        // config.bucket is "system data".
        QVERIFY(writeFile(places.value(place), s3Json(place.toUtf8().constData())));
    }
    if (overrideSet) {
        qputenv(DefaultS3Config::kEnvironmentVariable, QFile::encodeName(overrideFile()));
    }

    const ConfigS3 config = DefaultS3Config::load();

    QCOMPARE(config.bucket, bucket);
    if (bucket.isEmpty()) {
        // Compares the whole object, so no other member may be filled when there is no
        // configuration.
        QCOMPARE(config, ConfigS3{});
    } else {
        QCOMPARE(config.key, QStringLiteral("AKIAEXAMPLE"));
        QCOMPARE(config.secret, QStringLiteral("example-secret"));
        QCOMPARE(config.endpoint, QStringLiteral("s3.example.com"));
    }
}

// The endpoint is handed over as written: scheme and port are neither cut off nor moved elsewhere.
// The other tests mostly use a bare host name.
void tst_DefaultS3Config::endpointWithSchemeAndPortIsKept() {
    const QByteArray local =
        R"({"key": "S3RVER", "secret": "S3RVER", "bucket": "orvi", "endpoint": "http://127.0.0.1:4568"})";
    QVERIFY(writeFile(configFile(), local));

    const ConfigS3 config = DefaultS3Config::load();

    QCOMPARE(config, (ConfigS3{"S3RVER", "S3RVER", "orvi", "http://127.0.0.1:4568"}));
}

// "error" is a part of the message expected from readFile(). The rows with content put a marker
// text in "secret", so the test can search the message for it.
void tst_DefaultS3Config::unusableFileGivesEmptyTexts_data() {
    QTest::addColumn<QByteArray>("content"); // empty: the path is a folder
    QTest::addColumn<QString>("error");

    // clang-format off
    QTest::addRow("not JSON, cut off after the secret")
        << QByteArray(R"({"key": "AKIAEXAMPLE", "secret": "do-not-log-me", )") << "not valid JSON";
    QTest::addRow("missing key")
        << QByteArray(R"({"secret": "do-not-log-me", "bucket": "b", "endpoint": "e"})") << R"(ConfigS3 "key")";
    // The member is present but is a number, so it is refused instead of being turned into the
    // text "7".
    QTest::addRow("bucket of wrong kind")
        << QByteArray(R"({"key": "k", "secret": "do-not-log-me", "bucket": 7, "endpoint": "e"})")
        << R"(ConfigS3 "bucket")";
    QTest::addRow("a folder in place of the file") << QByteArray() << "not a file";
    // clang-format on
}

void tst_DefaultS3Config::unusableFileGivesEmptyTexts() {
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    // A folder is not even a candidate of the folder lookup, so that row names it through the override.
    if (content.isEmpty()) {
        // Creates a folder at the very path where the file would be.
        QVERIFY(QDir().mkpath(overrideFile()));
        qputenv(DefaultS3Config::kEnvironmentVariable, QFile::encodeName(overrideFile()));
    } else {
        QVERIFY(writeFile(configFile(), content));
    }
    // A broken user file is not replaced by the data folder's: the user meant their own.
    QVERIFY(writeFile(dataFile(), s3Json("data")));

    // load() returns only a configuration and hides the reason, so the message is taken from
    // readFile() on the located path.
    const auto read = DefaultS3Config::readFile(DefaultS3Config::locate());

    QVERIFY(!read.ok());
    QVERIFY2(read.error().contains(error), qPrintable(read.error()));
    // A parser's message may quote the input near the error, and in the cut-off row the secret
    // stands right before it. The message must not carry it into a log.
    QVERIFY2(!read.error().contains(QStringLiteral("do-not-log-me")), "the secret is in the message");
    // Also shows that the good file in the data folder was not used, since that would give the
    // bucket "data".
    QCOMPARE(DefaultS3Config::load(), ConfigS3{});
}

void tst_DefaultS3Config::savedFileIsPrivateAndFoundFirst_data() {
    QTest::addColumn<bool>("overrideSet");
    QTest::addColumn<bool>("existing"); // a file with other settings is there already
    QTest::addRow("fresh user") << false << false;
    QTest::addRow("replacing the user's file") << false << true;
    QTest::addRow("the override is the one file") << true << false;
}

void tst_DefaultS3Config::savedFileIsPrivateAndFoundFirst() {
    QFETCH(bool, overrideSet);
    QFETCH(bool, existing);
    // An installation-wide file that the user's own must win over.
    QVERIFY(writeFile(systemConfigFile(), s3Json("system config")));
    if (overrideSet) {
        qputenv(DefaultS3Config::kEnvironmentVariable, QFile::encodeName(overrideFile()));
    }
    // With the override set, saving goes to the file it names; otherwise to the user's
    // configuration folder, never to the system one.
    const QString expected = overrideSet ? overrideFile() : configFile();
    QCOMPARE(DefaultS3Config::writablePath(), expected);
    if (existing) {
        QVERIFY(writeFile(expected, s3Json("old")));
        // Makes the old file readable by others, so the permission check below shows that save()
        // narrows the rights instead of keeping those of the file it replaces.
        QVERIFY(QFile::setPermissions(expected, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    }
    // All five members are set, so the comparison after loading also covers the region.
    const ConfigS3 mine{"AKIAMINE", "my-secret", "mine", "http://127.0.0.1:9000", "eu-central-1"};

    QVERIFY(DefaultS3Config::save(mine).ok());

    // Before saving, the "fresh user" row would have found the system file; now the saved one must
    // come first.
    QCOMPARE(DefaultS3Config::locate(), expected);
    QCOMPARE(DefaultS3Config::load(), mine);
    // Qt reports the current user's rights as the User flags besides the Owner flags, so these are
    // masked out. What remains must be exactly read and write for the owner, with nothing for
    // group or others.
    QCOMPARE(QFile::permissions(expected) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    // Hidden files are listed too, so a temporary or backup file left behind by save() would fail
    // here.
    QCOMPARE(QFileInfo(expected).dir().entryList(QDir::Files | QDir::Hidden), QStringList{"s3.json"});
}

// Files written before the region existed keep reading, and a file without one is written back as it was.
void tst_DefaultS3Config::regionIsOptional() {
    QVERIFY(writeFile(configFile(), s3Json("plain")));
    const ConfigS3 plain = DefaultS3Config::load();
    QCOMPARE(plain.region, QString());
    // Compares the exact text: the four members keep their order, and no empty "region" is added.
    QCOMPARE(
        QByteArray::fromStdString(plain.toJson().dump()),
        QByteArray(R"({"key":"AKIAEXAMPLE","secret":"example-secret","bucket":"plain","endpoint":"s3.example.com"})"));
    // Optional means it may be absent, not that it may have any type: the number 5 makes the whole
    // file unusable, and the four good members are dropped with it.
    QVERIFY(writeFile(configFile(), R"({"key": "k", "secret": "s", "bucket": "b", "endpoint": "e", "region": 5})"));
    QCOMPARE(DefaultS3Config::load(), ConfigS3{});
}

QTEST_GUILESS_MAIN(tst_DefaultS3Config)
#include "tst_default_s3_config.moc"
