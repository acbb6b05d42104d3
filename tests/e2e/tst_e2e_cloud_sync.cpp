#include "E2eHarness.h"
#include "NotificationListener.h"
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
    // The vault with a fresh address, its S3 configuration pointing at the endpoint.
    void prepare(const QString& endpoint, bool syncConfirmed);
    void unlock();

    std::unique_ptr<QTemporaryDir> m_dir;
    E2eHarness m_app;
    NotificationListener m_notifications;
};

namespace {
const QString kPassword = QStringLiteral("Correct#Horse9");

// A loopback port where nothing listens: taken from the system, then released.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

void TestE2eCloudSync::initTestCase()
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY2(!qEnvironmentVariableIsEmpty("ORVI_TEST_S3_ENDPOINT"), "run through CTest: it starts the S3 server");
    QVERIFY2(m_notifications.listen(), "no private session bus: run under dbus-run-session");
}

void TestE2eCloudSync::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("ORVI_DATA_DIR", m_dir->path().toUtf8());
}

void TestE2eCloudSync::cleanup()
{
    m_app.stop();
    qunsetenv("ORVI_S3_CONFIG");
}

void TestE2eCloudSync::prepare(const QString& endpoint, bool syncConfirmed)
{
    const QString phrase = E2eHarness::newPhrase();
    QCOMPARE(phrase.split(QLatin1Char(' ')).size(), 24);
    QList<std::pair<QString, QString>> settings;
    if (syncConfirmed) {
        settings.append({QStringLiteral("sync confirmed"), QStringLiteral("true")});
    }
    QVERIFY(E2eHarness::createVault(m_dir->path(), kPassword, settings, phrase));
    QFile config(m_dir->filePath(QStringLiteral("s3.json")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(R"({"key":"S3RVER","secret":"S3RVER","bucket":"%1","endpoint":"%2"})")
                     .arg(qEnvironmentVariable("ORVI_TEST_S3_BUCKET"), endpoint)
                     .toUtf8());
    config.close();
    qputenv("ORVI_S3_CONFIG", config.fileName().toUtf8());
}

void TestE2eCloudSync::unlock()
{
    m_app.submitUnlock(kPassword);
}

void TestE2eCloudSync::cloudSyncChosenSyncsThenShowsTheVault()
{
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
}

void TestE2eCloudSync::unreachableServerOffersRetryAndSkip()
{
    prepare(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), true);
    m_app.start();
    unlock();
    QVERIFY(m_app.waitRoute(QStringLiteral("/syncing")));
    QVERIFY(m_app.waitFor(QStringLiteral("syncErrorMessage")));
    QVERIFY(m_app.textOf(QStringLiteral("syncErrorMessage")).startsWith(QStringLiteral("Error syncing: ")));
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
