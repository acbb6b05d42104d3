#include "AwaitTask.h"
#include "ClosedPort.h"
#include "E2eHarness.h"
#include "EthPeer.h"
#include "NotificationListener.h"
#include "archive/OrviManager.h"
#include "s3/S3Client.h"
#include "s3/S3Service.h"

#include <QQuickStyle>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// The cloud-sync choice after unlocking, against the local S3 server: a working server leads through the syncing
// screen to the vault; a server that is not running gives the error, Try Again, and a way on without syncing.
class TestE2eCloudSync : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cloudSyncChosenSyncsThenShowsTheVault();
    void unreachableServerOffersRetryAndSkip();

private:
    // The vault with a fresh address and one note, its S3 configuration pointing at the endpoint.
    void prepare(const QString& endpoint, bool syncConfirmed);
    // The object at that key in the test bucket, read directly rather than through the application.
    QByteArray bucketObject(const QString& key);
    void unlock();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_phrase;
    E2eHarness m_app;
    NotificationListener m_notifications;
};

namespace {
const QString kPassword = QStringLiteral("Correct#Horse9");

} // namespace

void TestE2eCloudSync::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY2(!qEnvironmentVariableIsEmpty("ORVI_TEST_S3_ENDPOINT"), "run through CTest: it starts the S3 server");
    QVERIFY2(m_notifications.listen(), "no private session bus: run under dbus-run-session");
}

void TestE2eCloudSync::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("ORVI_DATA_DIR", m_dir->path().toUtf8());
}

void TestE2eCloudSync::cleanup() {
    m_app.stop();
    qunsetenv("ORVI_S3_CONFIG");
}

void TestE2eCloudSync::prepare(const QString& endpoint, bool syncConfirmed) {
    m_phrase = E2eHarness::newPhrase();
    QCOMPARE(m_phrase.split(QLatin1Char(' ')).size(), 24);
    QList<std::pair<QString, QString>> settings;
    if (syncConfirmed) {
        settings.append({QStringLiteral("sync confirmed"), QStringLiteral("true")});
    }
    QVERIFY(E2eHarness::createVault(m_dir->path(), kPassword, settings, m_phrase));
    QVERIFY(E2eHarness::runCli(m_dir->path(), {QStringLiteral("add")},
                               kPassword + QStringLiteral("\n{\"category\":\"note\",\"title\":\"Synced Note\","
                                                          "\"fields\":[]}\n")));
    QVERIFY(E2eHarness::useS3(m_dir->path(), endpoint));
}

QByteArray TestE2eCloudSync::bucketObject(const QString& key) {
    S3Config config{qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT"), QStringLiteral("S3RVER"), QStringLiteral("S3RVER"),
                    qEnvironmentVariable("ORVI_TEST_S3_BUCKET")};
    auto client = S3Client::create(config);
    if (!client) {
        qWarning() << client.error();
        return {};
    }
    const QString path = m_dir->filePath(QStringLiteral("downloaded.orvi"));
    auto got = await(client.value()->getObject(key, path));
    if (!got) {
        qWarning() << got.error();
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestE2eCloudSync::unlock() {
    m_app.submitUnlock(kPassword);
}

void TestE2eCloudSync::cloudSyncChosenSyncsThenShowsTheVault() {
    prepare(qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT"), false);
    m_app.start();
    unlock();
    QVERIFY(m_app.waitRoute(QStringLiteral("/sync_settings")));
    m_app.click(QStringLiteral("cloudSyncChoice"));
    m_app.shot(QStringLiteral("30-vault-management-cloud"));
    m_app.click(QStringLiteral("continueButton"));
    QVERIFY(QTest::qWaitFor([] { return Router::instance().currentRoute() == QStringLiteral("/syncing"); },
                            E2eHarness::kTimeoutMs));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitFor(QStringLiteral("mainScreen")));
    QVERIFY(S3Service::to()->inSync());
    QCOMPARE(Router::instance().depth(), 1);
    // On screen: the vault's note, and no count of unsynced changes on the sync button.
    QVERIFY(m_app.waitFor(QStringLiteral("itemTile_0")));
    QCOMPARE(m_app.find(QStringLiteral("itemTile_0"))->property("title").toString(), QStringLiteral("Synced Note"));
    QVERIFY(m_app.find(QStringLiteral("syncButton")));
    QVERIFY(!m_app.find(QStringLiteral("syncBadge")));

    // In the bucket, as another program sees it: the vault archive under the address the phrase gives, holding the
    // box exactly as it is on this disk.
    const QString address = ethersAddressOf(m_phrase);
    const QByteArray uploaded = bucketObject(address + QLatin1Char('/') + address + QStringLiteral(".orvi"));
    QVERIFY(!uploaded.isEmpty());
    QFile archiveFile(m_dir->filePath(QStringLiteral("uploaded.orvi")));
    QVERIFY(archiveFile.open(QIODevice::WriteOnly) && archiveFile.write(uploaded) == uploaded.size());
    archiveFile.close();
    auto archive = OrviManager::readArchive(archiveFile.fileName());
    QVERIFY2(archive.ok(), qPrintable(archive.ok() ? QString() : archive.error()));
    QByteArray box;
    for (const VaultArchive::Entry& entry : archive.value().entries) {
        if (entry.name.endsWith(QStringLiteral("/items.hive"))) {
            box = entry.content;
        }
    }
    QFile local(m_dir->filePath(QStringLiteral("hive/items.hive")));
    QVERIFY(local.open(QIODevice::ReadOnly));
    QVERIFY(!box.isEmpty());
    QCOMPARE(box, local.readAll());
}

void TestE2eCloudSync::unreachableServerOffersRetryAndSkip() {
    prepare(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), true);
    m_app.start();
    unlock();
    QVERIFY(m_app.waitRoute(QStringLiteral("/syncing")));
    QVERIFY(m_app.waitFor(QStringLiteral("syncErrorMessage")));
    const QString error = m_app.textOf(QStringLiteral("syncErrorMessage"));
    QVERIFY2(error.startsWith(QStringLiteral("Error syncing: ")) &&
                 error.contains(QStringLiteral("connection refused")),
             qPrintable(error));
    QCOMPARE(m_app.textOf(QStringLiteral("tryAgainButton")), QStringLiteral("Try Again"));
    m_app.shot(QStringLiteral("31-syncing-error"));

    // Try Again runs one more synchronisation, which fails the same way.
    m_app.click(QStringLiteral("tryAgainButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("syncErrorMessage")));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/syncing"));

    m_app.click(QStringLiteral("closeSyncingButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitFor(QStringLiteral("mainScreen")));
    QVERIFY(!S3Service::to()->inSync());
    // Skipping holds for the rest of the run: the guard lets "/" open without syncing.
    Router::instance().offAllNamed(QStringLiteral("/"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
}

QTEST_MAIN(TestE2eCloudSync)
#include "tst_e2e_cloud_sync.moc"
