/*
 * Qt Test cases that drive S3Service, S3Sync, ByteSize, S3Content and BackupSchedule, first
 * without a server and then against a real S3 endpoint named by an environment variable. Nearly
 * every service test builds a Fixture, which fills process-wide state (the service registry, the
 * loaded wallet, an environment variable) and empties it again on destruction, so two must not be
 * alive at once. Operations are coroutines whose results the tests collect through await(). Tests
 * that need the server skip themselves when no endpoint is set, while the local ones run
 * regardless.
 */
#include "AwaitTask.h"
#include "TestFiles.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "config/DefaultS3Config.h"
#include "keys/Wallet.h"
#include "keys/WalletService.h"
#include "records/HiveMetadata.h"
#include "s3/BackupSchedule.h"
#include "s3/ByteSize.h"
#include "s3/S3Client.h"
#include "s3/S3Service.h"
#include "s3/S3Sync.h"
#include "settings/PersistenceService.h"

#include <QCoroTask>

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// Evaluates its argument once: it is often the operation under test.
#define QVERIFY_OK(expression)                                                                                         \
    do {                                                                                                               \
        const auto& outcome_ = (expression);                                                                           \
        QVERIFY2(outcome_.ok(), qPrintable(outcome_.ok() ? QString() : outcome_.error()));                             \
    } while (false)

namespace {

// s3rver's built-in account.
const QString kAccessKey = QStringLiteral("S3RVER");

// fillRange counts in quint32 elements, not bytes: 8 elements of 4 bytes fill exactly the 32 bytes
// left uninitialised above, giving 64 hex digits. Changing the key length means changing both
// numbers together.
QString randomKeyHex() {
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
    return QString::fromLatin1(key.toHex());
}

// A port on loopback that counts the connections made to it and never answers.
class Listener : public QObject {
public:
    // The signal handler drains the whole pending queue, since several connections can be waiting
    // when it runs. Each socket is re-parented from the server to the Listener and is neither read
    // nor closed, so a client stays connected without getting a reply.
    Listener() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                peers << socket->peerPort();
                socket->setParent(this);
            }
        });
        // No port is given, so the system picks a free one; endpoint() and port() are meaningful
        // only after this call.
        m_server.listen(QHostAddress::LocalHost);
    }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }
    // Counts what the event loop has delivered so far, so a connection made a moment ago shows up
    // only after events have been processed.
    int connections = 0;
    // The local port of each connection taken, in the order the listener took them.
    QList<quint16> peers;

private:
    QTcpServer m_server;
};

// A fresh main folder, an unlocked wallet with a key of its own (so its folder in the bucket is its own), the
// settings with synchronisation allowed, the S3 configuration of the installation file and the service.
struct Fixture {
    // Declared first and therefore destroyed last: the folder is deleted only after the service,
    // configuration and settings members have been released.
    QTemporaryDir dir;
    std::shared_ptr<PersistenceService> persistence;
    std::shared_ptr<ConfigService> config;
    std::shared_ptr<S3Service> s3;
    // True only if each set-up step succeeded. A constructor cannot return a failure, so tests
    // check this before they touch anything else.
    bool ready = false;

    // The order matters. Paths and boxes are initialised in the new folder first, the
    // configuration is registered before the service is built, and the wallet is loaded before a
    // test asks for an address. The && chain stops at the first failed step, so a false value can
    // also mean that later steps never ran.
    explicit Fixture(const QString& endpoint, const QString& bucket = QStringLiteral("orvi-test")) {
        auto& registry = ServiceRegistry::global();
        registry.clear();
        ready = OrviPaths::init(dir.path()).ok() && HiveManager::init().ok() && useEndpoint(endpoint, bucket);
        auto wallet = WalletService().privateKeyHexToWallet(randomKeyHex(), QStringLiteral("Passw0rd!"));
        ready = ready && wallet.ok();
        if (wallet.ok()) {
            Globals::wallet = wallet.value();
        }
        persistence = std::make_shared<PersistenceService>(dir.path());
        // Only the confirmation is switched on here; the separate sync setting keeps its initial
        // value until a test changes it.
        ready = ready && persistence->syncConfirmed.set(true).ok();
        registry.put<PersistenceService>(persistence);
        s3 = std::make_shared<S3Service>();
        // Bounds a request to a server that accepts the connection but stays silent, so a test
        // fails instead of hanging.
        s3->setRequestTimeout(std::chrono::seconds(10));
        registry.put<S3Service>(s3);
    }

    // The installation's S3 file, read by a new ConfigService; the service built next uses it.
    bool useEndpoint(const QString& endpoint, const QString& bucket) {
        const QString file = dir.filePath(QStringLiteral("s3.json"));
        // The three-argument arg() substitutes all placeholders in one pass, so a percent sign
        // inside a value is not taken for another placeholder. An empty endpoint still yields
        // valid JSON, which the set-up tests rely on.
        const QByteArray json = QStringLiteral(R"({"key":"%1","secret":"S3RVER","bucket":"%2","endpoint":"%3"})")
                                    .arg(kAccessKey, bucket, endpoint)
                                    .toUtf8();
        if (!writeFile(file, json)) {
            return false;
        }
        // The variable has to name the file before the ConfigService is constructed. It stays set
        // until the destructor, and a test can read it back to find and rewrite the same file.
        qputenv(DefaultS3Config::kEnvironmentVariable, QFile::encodeName(file));
        config = std::make_shared<ConfigService>();
        ServiceRegistry::global().put<ConfigService>(config);
        return true;
    }

    // Dereferences the global wallet, so it must not be called after a test has reset it or when
    // ready is false.
    QString address() const { return Globals::wallet->address(); }

    // Runs before the members are destroyed, so the boxes are closed while their folder still
    // exists. Clearing the registry drops its shared references; the fixture's own go afterwards,
    // in reverse order of declaration, ending with the folder.
    ~Fixture() {
        HiveManager::closeBoxes();
        Globals::wallet.reset();
        ServiceRegistry::global().clear();
        qunsetenv(DefaultS3Config::kEnvironmentVariable);
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first, and
// feeds each slot from the one of the same name ending in _data. A new test has to be declared
// among these slots to be run.
class tst_S3Service : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void byteSizes_data();
    void byteSizes();
    void contentExtensions_data();
    void contentExtensions();
    void bucketLayoutUnderTheAddress();
    void refusedWhileSyncIsNotAllowed_data();
    void refusedWhileSyncIsNotAllowed();
    void setUpWithoutEndpointWaitsForTwoFetches();
    void stoppedDuringTheSetUpsPause();
    void updatedLocalMetadata_data();
    void updatedLocalMetadata();
    void backupScheduleKeeps_data();
    void backupScheduleKeeps();
    void backupScheduleOverAYearOfDailySyncs();

    // Against the real server.
    void uploadStatDownloadRemove();
    void forcedDownloadWhileSyncIsOff();
    void fetchListsFoldersThenObjects();
    void fetchFiltersByExtension();
    void sizesOfFolderAndStorage();
    void backupKeepsEveryGeneration();

private:
    bool requireServer() const { return !m_endpoint.isEmpty(); }

    // Empty means that no server was named; requireServer() and the skip macro depend on that.
    QString m_endpoint;
    QString m_bucket;
};

// QSKIP returns from the function it is written in, so this has to be a macro expanded in the test
// body; a helper function would only return from itself.
#define REQUIRE_SERVER()                                                                                               \
    if (!requireServer())                                                                                              \
    QSKIP("ORVI_TEST_S3_ENDPOINT is not set (ctest starts s3rver and sets it)")

// An unset endpoint is not an error and returns early, leaving the local tests to run. A set
// endpoint that does not answer fails here, and Qt Test then runs none of the tests, which gives
// one clear message instead of a failure per test.
void tst_S3Service::initTestCase() {
    m_endpoint = qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT");
    m_bucket = qEnvironmentVariable("ORVI_TEST_S3_BUCKET", QStringLiteral("orvi-test"));
    if (m_endpoint.isEmpty()) {
        return;
    }
    S3Config config{m_endpoint, kAccessKey, QStringLiteral("S3RVER"), m_bucket};
    config.timeout = std::chrono::seconds(10);
    auto client = S3Client::create(config);
    QVERIFY_OK(client);
    // Asking for a single key is enough to prove that the address, the credentials and the bucket
    // work, however full the bucket is.
    auto reachable = await(client.value()->listObjects(QString(), QString(), 1));
    QVERIFY2(reachable.ok(), qPrintable(QStringLiteral("ORVI_TEST_S3_ENDPOINT is %1 but the server does not answer: %2")
                                            .arg(m_endpoint, reachable.ok() ? QString() : reachable.error())));
}

// Units are steps of 1024: 1536 / 1024 = 1.5 gives "1.50 KB", and 1500000 / 1048576 = 1.4305 gives
// "1.43 MB". Whole values drop their decimals, so 2048 is "2 KB" rather than "2.00 KB". With no
// decimals 1.5 rounds to 2. 2^60 bytes are 1024 times 2^50, and the text stays in PB because no
// larger unit follows.
void tst_S3Service::byteSizes_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");

    QTest::addRow("below a kilobyte") << qint64(500) << 2 << "500 B";
    QTest::addRow("just below a kilobyte") << qint64(1023) << 2 << "1023 B";
    QTest::addRow("fraction of KB") << qint64(1536) << 2 << "1.50 KB";
    QTest::addRow("whole KB") << qint64(2048) << 2 << "2 KB";
    QTest::addRow("fraction of MB") << qint64(1500000) << 2 << "1.43 MB";
    QTest::addRow("no decimals asked") << qint64(1536) << 0 << "2 KB";
    QTest::addRow("PB is the largest unit") << (qint64(1) << 60) << 2 << "1024 PB";
}

void tst_S3Service::byteSizes() {
    QFETCH(qint64, bytes);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(ByteSize::format(bytes, decimals), text);
}

// The rows fix the edge cases: a closing slash is ignored when the name is taken, a dot at the
// start of a name does not begin an extension, and only the text from the last dot counts, so
// "a.orvi.bak" is not a vault file.
void tst_S3Service::contentExtensions_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("vaultFile");

    QTest::addRow("vault object") << "0xAb/0xAb.orvi"
                                  << "0xAb.orvi"
                                  << ".orvi" << true;
    QTest::addRow("text file") << "0xAb/Files/0/notes.txt"
                               << "notes.txt"
                               << ".txt" << false;
    QTest::addRow("folder prefix") << "0xAb/Files/0/docs/"
                                   << "docs"
                                   << "" << false;
    QTest::addRow("hidden file") << "0xAb/Files/0/.orvi"
                                 << ".orvi"
                                 << "" << false;
    QTest::addRow("only the last dot counts") << "0xAb/a.orvi.bak"
                                              << "a.orvi.bak"
                                              << ".bak" << false;
}

void tst_S3Service::contentExtensions() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(bool, vaultFile);
    // The type is file in each row, even for the folder prefix, so the expected values follow from
    // the name alone.
    const S3Content content{S3Content::lastSegment(path), path, 0, S3ContentType::file, std::nullopt};
    QCOMPARE(content.name, name);
    QCOMPARE(content.fileExtension(), extension);
    QCOMPARE(content.isVaultFile(), vaultFile);
}

// The layout is shared with every other device and build of the vault, so it is fixed to the character.
void tst_S3Service::bucketLayoutUnderTheAddress() {
    Fixture fixture(QStringLiteral("http://127.0.0.1:1"));
    QVERIFY(fixture.ready);
    // Set after the service was built, so "Files/2/" below also shows that filesPath() follows the
    // current setting and not one captured at construction.
    QVERIFY(fixture.persistence->groupIndex.set(2).ok());
    const QString a = fixture.address();
    S3Service& s3 = *S3Service::to();
    // The closing slashes are part of the contract: rootPath() and filesPath() end in one,
    // backupsPath() and historyPath() do not, so callers append it themselves before adding a key
    // or listing a prefix.
    QCOMPARE(s3.rootPath(), a + "/");
    QCOMPARE(s3.vaultPath(), a + "/" + a + ".orvi");
    QCOMPARE(s3.backupsPath(), a + "/Backups");
    QCOMPARE(s3.historyPath(), a + "/History");
    QCOMPARE(s3.filesPath(), a + "/Files/2/");
    QCOMPARE(s3.orviContent().path, s3.vaultPath());
    // The vault's entry carries the type directory although its path names the .orvi object, and
    // it has no listed object attached. Code that branches on the type must not expect file here.
    QCOMPARE(s3.orviContent().type, S3ContentType::directory);
    QVERIFY(!s3.orviContent().object);
}

void tst_S3Service::refusedWhileSyncIsNotAllowed_data() {
    QTest::addColumn<QString>("condition");
    QTest::addRow("sync off") << "sync";
    QTest::addRow("sync not confirmed") << "sync confirmed";
    QTest::addRow("no wallet loaded") << "wallet";
}

// Every operation answers "offline" at once and not one connection is made.
void tst_S3Service::refusedWhileSyncIsNotAllowed() {
    QFETCH(QString, condition);
    Listener listener;
    Fixture fixture(listener.endpoint());
    QVERIFY(fixture.ready);
    // Taken while the wallet is still loaded, because the path contains its address and the last
    // row removes the wallet.
    const QString vaultPath = fixture.s3->vaultPath();
    if (condition == QLatin1String("sync")) {
        QVERIFY(fixture.persistence->sync.set(false).ok());
    } else if (condition == QLatin1String("sync confirmed")) {
        QVERIFY(fixture.persistence->syncConfirmed.set(false).ok());
    } else {
        Globals::wallet.reset();
    }
    S3Service& s3 = *fixture.s3;
    const QString file = fixture.dir.filePath(QStringLiteral("x.orvi"));
    QVERIFY(writeFile(file, "x"));
    const S3Content content = s3.orviContent();

    QStringList failures;
    // Generic because the operations return Results of different value types. Gathering the texts
    // first lets one comparison show the answer of every operation, not just the first wrong one.
    auto note = [&failures](const auto& result) { failures << (result.ok() ? QStringLiteral("ok") : result.error()); };
    note(await(s3.stat(content)));
    note(await(s3.backup(content)));
    note(await(s3.uploadFile(file, QStringLiteral("{}"), vaultPath)));
    note(await(s3.downloadFile(file, vaultPath)));
    note(await(s3.remove(content)));
    note(await(s3.createFolder(QStringLiteral("docs"), QStringLiteral("{}"), s3.rootPath())));
    note(await(s3.folderSize(s3.rootPath())));
    note(await(s3.fetch({}, s3.rootPath())));
    S3Sync sync(fixture.s3);
    note(await(sync.upSync()));
    // Eight service operations plus upSync() make nine.
    QCOMPARE(failures, QStringList(9, QStringLiteral("offline")));

    // Unlike upSync(), sync() and downSync() report a refusal as a success holding false, so a
    // caller has to look at the value and not just at ok().
    auto synced = await(sync.sync());
    QVERIFY_OK(synced);
    QCOMPARE(synced.value(), false);
    auto down = await(sync.downSync());
    QVERIFY_OK(down);
    QCOMPARE(down.value(), false);
    QVERIFY(!sync.syncing());

    // With nothing fetched the size stays 0 and no signal is sent, so listeners are not told of a
    // change that did not happen.
    QSignalSpy sizeChanges(&s3, &S3Service::storageSizeChanged);
    await(s3.fetchStorageSize());
    QCOMPARE(sizeChanges.count(), 0);
    QCOMPARE(s3.storageSize(), 0);

    // A connection of the test's own, made last: the listener takes connections in the order they came, so one the
    // service had made would be counted before this one is seen.
    QTcpSocket last;
    last.connectToHost(QHostAddress::LocalHost, listener.port());
    QVERIFY(last.waitForConnected(5000));
    // Waits for this socket's own local port rather than for a count, because a count of one could
    // also be reached by a connection from the service.
    QTRY_VERIFY(listener.peers.contains(last.localPort()));
    QCOMPARE(listener.connections, 1);
    // The refused download must not have emptied or replaced the local file.
    QCOMPARE(readAll(file), QByteArray("x"));
}

// An empty endpoint gets two chances (a fetch, the pause, a fetch) before the operation fails; the next
// operation sets up again and works, without a pause, once the configuration holds an endpoint. The pauses are
// counted, not sat out.
void tst_S3Service::setUpWithoutEndpointWaitsForTwoFetches() {
    // Braces are needed: with parentheses, Fixture fixture(QString()) would declare a function.
    Fixture fixture{QString()};
    QVERIFY(fixture.ready);
    constexpr auto delay = std::chrono::milliseconds(300);
    fixture.s3->setConfigRetryDelay(delay);
    QList<std::chrono::milliseconds> pauses;
    // Replaces the real wait. It records the requested length and completes at once, so the number
    // of entries equals the number of pauses taken.
    fixture.s3->setConfigRetrySleep([&pauses](std::chrono::milliseconds pause) -> QCoro::Task<void> {
        pauses << pause;
        co_return;
    });

    // Each failed operation adds exactly one pause: the list is {300 ms} after the first attempt
    // and {300 ms, 300 ms} after the second. The second entry shows that a failed set-up is not
    // remembered and is tried again in full.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        auto stat = await(fixture.s3->stat(fixture.s3->orviContent()));
        QVERIFY(!stat.ok());
        QVERIFY2(stat.error().startsWith(QStringLiteral("S3 is not set up: ")), qPrintable(stat.error()));
        QCOMPARE(pauses, QList<std::chrono::milliseconds>(attempt, delay));
    }

    // Returns instead of skipping, so the checks above still count as passed when there is no
    // server.
    if (!requireServer()) {
        return;
    }
    // The same service, its configuration now read again from an installation file that names a server.
    const QString file = qEnvironmentVariable(DefaultS3Config::kEnvironmentVariable);
    QVERIFY(writeFile(file, QStringLiteral(R"({"key":"%1","secret":"S3RVER","bucket":"%2","endpoint":"%3"})")
                                .arg(kAccessKey, m_bucket, m_endpoint)
                                .toUtf8()));
    // Rewriting the file changes nothing by itself; the configuration has to be read again before
    // the service can see the endpoint.
    QVERIFY_OK(fixture.config->populate());
    auto stat = await(fixture.s3->stat(fixture.s3->orviContent()));
    // The failure is the expected sign of success here. The wallet's key is new, so no vault
    // exists under its address, and "Not Found" can only come from a request that reached the
    // server.
    QVERIFY(!stat.ok());
    QVERIFY2(stat.error().contains(QStringLiteral("Not Found")), qPrintable(stat.error()));
    // Still the two pauses from the loop: with an endpoint present the set-up did not wait.
    QCOMPARE(pauses.size(), 2);
}

// The application stops its services while an operation waits out the set-up's pause (a restart, a reset): the
// operation ends with a failure, and nothing touches the service that is gone.
void tst_S3Service::stoppedDuringTheSetUpsPause() {
    // Uses the real pause of 50 ms, not a replaced one, because the service has to disappear while
    // the operation is suspended in it.
    Fixture fixture{QString()};
    QVERIFY(fixture.ready);
    fixture.s3->setConfigRetryDelay(std::chrono::milliseconds(50));
    std::optional<Result<qint64>> outcome;
    // Only the operation's own frame refers to the service, as in the application.
    auto operation = [](S3Service* service, std::optional<Result<qint64>>* out) -> QCoro::Task<void> {
        *out = co_await service->folderSize(QStringLiteral("x/"));
    };
    // The lambda captures nothing and takes plain pointers, which are copied into the coroutine's
    // frame. It therefore keeps neither the service alive nor a reference into this test's
    // closure.
    auto running = operation(fixture.s3.get(), &outcome);
    ServiceRegistry::global().clear();
    // The registry's reference went on the line above and this drops the fixture's, so the service
    // is destroyed during the pause.
    fixture.s3.reset();
    // Keeps the event loop running so that the pause can end and the operation can resume and
    // write its outcome.
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 5000);
    QVERIFY(!outcome->ok());
    // Not a set-up failure read from the freed service.
    QCOMPARE(outcome->error(), QStringLiteral("the S3 service was stopped"));
}

// The stored record names an android device and old times, so the test can tell what is carried
// over (createdTime) from what is replaced (the device and updatedTime). Text that cannot be
// parsed is handled like no record at all.
void tst_S3Service::updatedLocalMetadata_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("keepsCreatedTime");

    QTest::addRow("none stored: a fresh record") << QString() << false;
    QTest::addRow("stored: its createdTime stays")
        << R"({"device":{"id":"","model":"","unit":"","platform":"android","osVersion":""},)"
           R"("app":{"appName":"Orvi","packageName":"x","version":"0.9","buildNumber":"1"},)"
           R"("createdTime":"2024-03-04T05:06:07.089Z","updatedTime":"2024-05-06T07:08:09.010Z"})"
        << true;
    QTest::addRow("unreadable: a fresh record") << "{not json" << false;
}

void tst_S3Service::updatedLocalMetadata() {
    QFETCH(QString, stored);
    QFETCH(bool, keepsCreatedTime);
    Fixture fixture(QStringLiteral("http://127.0.0.1:1"));
    QVERIFY(fixture.ready);
    QVERIFY(fixture.persistence->vaultMetadata.set(stored).ok());

    // The bounds are widened by a millisecond on each side because the times under test pass
    // through text with millisecond precision, and a rounded value could otherwise fall just
    // outside.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const QString text = fixture.s3->updatedLocalMetadata();
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

    // The text is uploaded as object metadata, which S3 carries in HTTP headers, so only printable
    // ASCII (0x20 to 0x7e) is accepted; line breaks and accented letters would fail here.
    for (QChar c : text) {
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(text));
    }
    auto metadata = HiveMetadata::fromJsonString(text);
    QVERIFY_OK(metadata);
    QVERIFY(metadata.value().updatedTime >= before && metadata.value().updatedTime <= after);
    QCOMPARE(*metadata.value().device, HiveMetadataDevice::get());
    if (keepsCreatedTime) {
        QCOMPARE(metadata.value().createdTime, QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7, 89), Qt::UTC));
    } else {
        QVERIFY(metadata.value().createdTime >= before && metadata.value().createdTime <= after);
    }
    // Only the sync stores it.
    QCOMPARE(fixture.persistence->vaultMetadata.get(), stored);
}

// A Wednesday noon.
const QDateTime kScheduleNow(QDate(2026, 3, 18), QTime(12, 0), Qt::UTC);

// The second column holds indices into the first, in ascending order, of the generations to
// delete. Now is 2026-03-18 12:00 UTC, so the last day begins at 12:00 on the 17th. In the row
// reaching into yesterday, 13:00 is 23 hours old and kept for that reason; 11:00 and 09:00 are
// older, so the newest of those two stays and index 2 goes. The 13:00 generation does not count as
// the day's survivor.
void tst_S3Service::backupScheduleKeeps_data() {
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QList<qsizetype>>("removed");

    QTest::addRow("every generation of the last day")
        << QStringList{"2026-03-18T11:59:00Z", "2026-03-18T00:00:00Z", "2026-03-17T12:00:01Z"} << QList<qsizetype>{};
    QTest::addRow("an older day keeps its newest")
        << QStringList{"2026-03-16T08:00:00Z", "2026-03-16T23:59:00Z", "2026-03-16T20:00:00Z"}
        << QList<qsizetype>{0, 2};
    QTest::addRow("the last day reaches into yesterday")
        << QStringList{"2026-03-17T13:00:00Z", "2026-03-17T11:00:00Z", "2026-03-17T09:00:00Z"} << QList<qsizetype>{2};
    // February 16 is thirty days back. Its 10:00 generation is 30 days and 2 hours old, yet it
    // still gives way to the 22:00 one, so the limit takes in the whole calendar day.
    QTest::addRow("thirty days back, one a day")
        << QStringList{"2026-02-16T10:00:00Z", "2026-02-16T22:00:00Z", "2026-02-17T01:00:00Z"} << QList<qsizetype>{0};
    // February 9 is a Monday and the 15th the Sunday of the same week, so its 22:00 generation
    // survives and indices 0 and 2 go. February 8 belongs to the week before and is kept.
    QTest::addRow("before that, one a week")
        << QStringList{"2026-02-09T10:00:00Z", "2026-02-15T22:00:00Z", "2026-02-11T10:00:00Z", "2026-02-08T23:00:00Z"}
        << QList<qsizetype>{0, 2};
    QTest::addRow("a week starts on Monday, UTC")
        << QStringList{"2025-06-01T23:59:59Z", "2025-06-02T00:00:00Z", "2025-06-01T00:00:00Z"} << QList<qsizetype>{2};
    // 23:30 at -02:00 is 01:30 UTC on the 17th, which puts both times on one UTC day with the
    // first as the newer. Grouping by the written dates would keep both.
    QTest::addRow("times in another zone count in UTC")
        << QStringList{"2026-03-16T23:30:00-02:00", "2026-03-17T00:30:00Z"} << QList<qsizetype>{1};
    QTest::addRow("a time after now is kept")
        << QStringList{"2026-03-19T12:00:00Z", "2026-03-19T13:00:00Z"} << QList<qsizetype>{};
    QTest::addRow("nothing") << QStringList{} << QList<qsizetype>{};

    QStringList oneDay;
    QList<qsizetype> allButTheLast;
    // Half-hour steps from midnight: the last, i = 24, is 24 * 1800 s = 43200 s, or 12:00, so all
    // 25 fall on March 11. Only that newest one stays, and indices 0 to 23 are removed.
    for (int i = 0; i < 25; ++i) {
        oneDay << QDateTime(QDate(2026, 3, 11), QTime(0, 0), Qt::UTC).addSecs(i * 1800).toString(Qt::ISODate);
        if (i < 24) {
            allButTheLast << i;
        }
    }
    QTest::addRow("twenty-five syncs on one day a week ago") << oneDay << allButTheLast;
}

void tst_S3Service::backupScheduleKeeps() {
    QFETCH(QStringList, times);
    QFETCH(QList<qsizetype>, removed);
    QList<QDateTime> parsed;
    for (const QString& text : times) {
        parsed << QDateTime::fromString(text, Qt::ISODate);
        // An unreadable time would reach the schedule as an invalid date and blur the result, so a
        // mistyped row fails here with its text.
        QVERIFY2(parsed.last().isValid(), qPrintable(text));
    }
    QCOMPARE(BackupSchedule::toRemove(parsed, kScheduleNow), removed);
}

// A sync a day at noon for 400 days, newest first: the last 31 days stay whole, then one a week, none lost between.
void tst_S3Service::backupScheduleOverAYearOfDailySyncs() {
    QList<QDateTime> times;
    for (int i = 0; i < 400; ++i) {
        times << kScheduleNow.addDays(-i);
    }
    const QList<qsizetype> removed = BackupSchedule::toRemove(times, kScheduleNow);
    QList<QDateTime> kept;
    for (qsizetype i = 0; i < times.size(); ++i) {
        if (!removed.contains(i)) {
            kept << times[i];
        }
    }
    // Days 0 to 30 back are 31 generations. Day 31 is Sunday, February 15, and the remaining 369
    // days make 52 full weeks and 5 days, hence 53 weeks with one survivor each.
    QCOMPARE(kept.size(), 31 + 53);
    for (int i = 0; i <= 30; ++i) {
        QCOMPARE(kept[i], times[i]);
    }
    // Each kept older generation is a Sunday (the newest of its week), one week apart, down to the oldest week.
    for (qsizetype i = 31; i < kept.size(); ++i) {
        QCOMPARE(kept[i].date().dayOfWeek(), 7);
        // The first step is one day, from Monday, February 16 (day 30) to Sunday, February 15 (day
        // 31); from there on it is Sunday to Sunday.
        QCOMPARE(kept[i - 1].date().toJulianDay() - kept[i].date().toJulianDay(), i == 31 ? 1 : 7);
    }
}

void tst_S3Service::uploadStatDownloadRemove() {
    REQUIRE_SERVER();
    Fixture fixture(m_endpoint, m_bucket);
    QVERIFY(fixture.ready);
    S3Service& s3 = *fixture.s3;
    const QByteArray content = "vault archive bytes";
    const QString file = fixture.dir.filePath(QStringLiteral("up.orvi"));
    QVERIFY(writeFile(file, content));
    const QString metadata = s3.updatedLocalMetadata();

    auto etag = await(s3.uploadFile(file, metadata, s3.vaultPath()));
    QVERIFY_OK(etag);
    auto stat = await(s3.stat(s3.orviContent()));
    QVERIFY_OK(stat);
    QCOMPARE(stat.value().size, content.size());
    QCOMPARE(stat.value().etag, etag.value());
    // The metadata text has to come back unchanged under the name "client".
    QCOMPARE(stat.value().metadata.value(QStringLiteral("client")), metadata);

    const QString target = fixture.dir.filePath(QStringLiteral("down.orvi"));
    // The old content is 34 bytes and the download 19, so bytes left over from the old file would
    // show up in the comparison.
    QVERIFY(writeFile(target, "older, longer content that must go"));
    auto downloaded = await(s3.downloadFile(target, s3.vaultPath()));
    QVERIFY_OK(downloaded);
    QCOMPARE(downloaded.value(), target);
    QCOMPARE(readAll(target), content);

    auto removed = await(s3.remove(s3.orviContent()));
    QVERIFY_OK(removed);
    QVERIFY(removed.value());
    auto gone = await(s3.stat(s3.orviContent()));
    QVERIFY(!gone.ok());
    QVERIFY2(gone.error().contains(QStringLiteral("Not Found")), qPrintable(gone.error()));

    // A failed download leaves the local file as it was.
    auto missing = await(s3.downloadFile(target, s3.vaultPath()));
    QVERIFY(!missing.ok());
    QCOMPARE(readAll(target), content);
}

void tst_S3Service::forcedDownloadWhileSyncIsOff() {
    REQUIRE_SERVER();
    Fixture fixture(m_endpoint, m_bucket);
    QVERIFY(fixture.ready);
    S3Service& s3 = *fixture.s3;
    const QString file = fixture.dir.filePath(QStringLiteral("up.orvi"));
    QVERIFY(writeFile(file, "imported"));
    // Uploaded while sync is still allowed, since an upload after the switch below would be
    // refused.
    QVERIFY_OK(await(s3.uploadFile(file, s3.updatedLocalMetadata(), s3.vaultPath())));

    QVERIFY(fixture.persistence->sync.set(false).ok());
    const QString target = fixture.dir.filePath(QStringLiteral("import.orvi"));
    auto refused = await(s3.downloadFile(target, s3.vaultPath()));
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error(), QStringLiteral("offline"));
    // The third argument lifts the refusal for this one call; the sync setting itself stays off.
    QVERIFY_OK(await(s3.downloadFile(target, s3.vaultPath(), true)));
    QCOMPARE(readAll(target), QByteArray("imported"));
}

void tst_S3Service::fetchListsFoldersThenObjects() {
    REQUIRE_SERVER();
    Fixture fixture(m_endpoint, m_bucket);
    QVERIFY(fixture.ready);
    S3Service& s3 = *fixture.s3;
    const QString files = s3.filesPath();
    const QString metadata = s3.updatedLocalMetadata();
    const QString empty = fixture.dir.filePath(QStringLiteral("empty"));
    const QString ten = fixture.dir.filePath(QStringLiteral("ten"));
    const QString five = fixture.dir.filePath(QStringLiteral("five"));
    QVERIFY(writeFile(empty, {}) && writeFile(ten, "0123456789") && writeFile(five, "hello"));

    // The parent is given without a closing slash here and with one in the next call; both forms
    // have to produce a proper folder key. The name "0" matches the group that filesPath() uses in
    // a fresh fixture.
    auto marker = await(s3.createFolder(QStringLiteral("0"), metadata, s3.rootPath() + QStringLiteral("Files")));
    QVERIFY_OK(marker);
    QVERIFY_OK(await(s3.createFolder(QStringLiteral("docs"), metadata, files)));
    QVERIFY_OK(await(s3.uploadFile(empty, metadata, files + QStringLiteral("empty"))));
    QVERIFY_OK(await(s3.uploadFile(ten, metadata, files + QStringLiteral("a.txt"))));
    QVERIFY_OK(await(s3.uploadFile(empty, metadata, files + QStringLiteral("notes.txt"))));
    QVERIFY_OK(await(s3.uploadFile(five, metadata, files + QStringLiteral("README"))));

    auto listed = await(s3.fetch({}, files));
    QVERIFY_OK(listed);
    QStringList seen;
    for (const S3Content& entry : listed.value()) {
        seen << entry.name +
                    (entry.type == S3ContentType::directory ? QStringLiteral(" dir ") : QStringLiteral(" file ")) +
                    QString::number(entry.size) +
                    (entry.object ? QStringLiteral(" listed") : QStringLiteral(" prefix"));
    }
    // Folders known only as a prefix come first, then objects in byte order, which puts "README"
    // before "a.txt". An object counts as a directory when it is empty and has no extension:
    // "empty" qualifies, "notes.txt" has an extension and "README" has 5 bytes. The marker of the
    // listed folder itself does not appear.
    QCOMPARE(seen, (QStringList{"docs dir 0 prefix", "README file 5 listed", "a.txt file 10 listed",
                                "empty dir 0 listed", "notes.txt file 0 listed"}));
    QCOMPARE(listed.value().first().path, files + QStringLiteral("docs/"));

    // The marker's key and its metadata.
    S3Content folder{QStringLiteral("0"), files, 0, S3ContentType::directory, std::nullopt};
    // The path ends in a slash, so this asks for the empty object that createFolder() stored for
    // the folder, and shows that it carries the metadata too.
    auto stat = await(s3.stat(folder));
    QVERIFY_OK(stat);
    QCOMPARE(stat.value().size, 0);
    QCOMPARE(stat.value().metadata.value(QStringLiteral("client")), metadata);
}

void tst_S3Service::fetchFiltersByExtension() {
    REQUIRE_SERVER();
    Fixture fixture(m_endpoint, m_bucket);
    QVERIFY(fixture.ready);
    S3Service& s3 = *fixture.s3;
    const QString history = s3.historyPath() + QLatin1Char('/');
    const QString file = fixture.dir.filePath(QStringLiteral("f"));
    QVERIFY(writeFile(file, "x"));
    for (const QString& key : {history + "2024.orvi", history + "notes.txt", history + "old/2023.orvi"}) {
        QVERIFY_OK(await(s3.uploadFile(file, QStringLiteral("{}"), key)));
    }
    auto listed = await(s3.fetch({QStringLiteral(".orvi")}, history));
    QVERIFY_OK(listed);
    QStringList names;
    for (const S3Content& entry : listed.value()) {
        names << entry.name;
    }
    // The filter applies to objects only: "old" is listed although it has no such extension,
    // "notes.txt" is dropped, and "old/2023.orvi" stays hidden because a listing covers one level.
    QCOMPARE(names, (QStringList{"old", "2024.orvi"}));
    QVERIFY(listed.value().last().isVaultFile());

    // Objects outside the owner's folder are never listed, whoever else uses the bucket.
    const QString stray = QStringLiteral("stray-%1.orvi").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QVERIFY_OK(await(s3.uploadFile(file, QStringLiteral("{}"), stray)));
    // An empty path lists the top of the bucket, where the stray object lies. Folders are let
    // through by the loop below, so only plain objects have to be inside the owner's folder.
    auto atRoot = await(s3.fetch({}, QString()));
    QVERIFY_OK(atRoot);
    for (const S3Content& entry : atRoot.value()) {
        QVERIFY2(entry.type == S3ContentType::directory || entry.path.contains(s3.rootPath()), qPrintable(entry.path));
    }
}

void tst_S3Service::sizesOfFolderAndStorage() {
    REQUIRE_SERVER();
    Fixture fixture(m_endpoint, m_bucket);
    QVERIFY(fixture.ready);
    S3Service& s3 = *fixture.s3;
    const QString file = fixture.dir.filePath(QStringLiteral("f"));
    QVERIFY(writeFile(file, QByteArray(1000, 'x')));
    QVERIFY_OK(await(s3.uploadFile(file, QStringLiteral("{}"), s3.vaultPath())));
    QVERIFY_OK(await(s3.uploadFile(file, QStringLiteral("{}"), s3.filesPath() + QStringLiteral("a/b/deep.bin"))));
    QVERIFY_OK(await(s3.createFolder(QStringLiteral("c"), QStringLiteral("{}"), s3.filesPath())));

    auto size = await(s3.folderSize(s3.rootPath()));
    QVERIFY_OK(size);
    // Two objects of 1000 bytes plus an empty folder marker. One of them lies under "a/b/", so the
    // sum has to descend through all levels.
    QCOMPARE(size.value(), 2000);

    QSignalSpy changes(&s3, &S3Service::storageSizeChanged);
    await(s3.fetchStorageSize());
    QCOMPARE(changes.count(), 1);
    QCOMPARE(s3.storageSize(), 2000);
}

void tst_S3Service::backupKeepsEveryGeneration() {
    REQUIRE_SERVER();
    Fixture fixture(m_endpoint, m_bucket);
    QVERIFY(fixture.ready);
    S3Service& s3 = *fixture.s3;
    const QString file = fixture.dir.filePath(QStringLiteral("f"));
    QStringList keys;
    for (const QByteArray& generation : {QByteArray("first"), QByteArray("second")}) {
        QVERIFY(writeFile(file, generation));
        QVERIFY_OK(await(s3.uploadFile(file, QStringLiteral("{}"), s3.vaultPath())));
        // Copies the vault object on the server before the next round overwrites it, so each
        // generation survives only in its backup.
        auto copy = await(s3.backup(s3.orviContent()));
        QVERIFY_OK(copy);
        QVERIFY(!copy.value().etag.isEmpty());
    }
    // A separate client looks at the bucket directly, so the stored keys are checked without
    // relying on the service's own listing.
    S3Config config{m_endpoint, kAccessKey, QStringLiteral("S3RVER"), m_bucket};
    auto client = std::move(S3Client::create(config)).value();
    auto listing = await(client->listObjects(s3.backupsPath() + QLatin1Char('/')));
    QVERIFY_OK(listing);
    // Both rounds run back to back, so this also requires their keys to differ; a shared time
    // folder would let the second copy replace the first.
    QCOMPARE(listing.value().objects.size(), 2);
    QStringList contents;
    for (const S3ListedObject& object : listing.value().objects) {
        // A key reads backupsPath, a slash, the time, a slash, the vault's file name. Skipping
        // size() + 1 characters drops the path with its slash and leaves exactly two parts.
        const QStringList parts = object.key.mid(s3.backupsPath().size() + 1).split(QLatin1Char('/'));
        QCOMPARE(parts.size(), 2);
        QVERIFY2(QDateTime::fromString(parts[0], S3Service::kBackupTimeFormat).isValid(), qPrintable(parts[0]));
        QCOMPARE(parts[1], S3Content::lastSegment(s3.vaultPath()));
        const QString local = fixture.dir.filePath(QStringLiteral("copy"));
        QVERIFY_OK(await(client->getObject(object.key, local)));
        contents << QString::fromLatin1(readAll(local));
    }
    // Objects are listed in key order, so the expected sequence also requires the time folders to
    // sort as text from oldest to newest.
    QCOMPARE(contents, (QStringList{"first", "second"}));
}

// Runs the tests under a QCoreApplication, which supplies the event loop for sockets, timers and
// coroutines without needing a display.
QTEST_GUILESS_MAIN(tst_S3Service)
#include "tst_s3_service.moc"
