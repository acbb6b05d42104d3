#include "AwaitTask.h"
#include "ClosedPort.h"
#include "E2eHarness.h"
#include "EthPeer.h"
#include "NotificationListener.h"
#include "SigningProxy.h"
#include "archive/OrviManager.h"
#include "common/ServiceRegistry.h"
#include "s3/S3Client.h"
#include "s3/S3Service.h"
#include "s3/S3Sync.h"
#include "settings/PersistenceService.h"
#include "shell/Router.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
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
    void freshProfileSetsUpItsOwnStorage();
    void unreadableStorageVaultIsReplacedOnConfirmation();

private:
    // The vault with a fresh address and one note, its S3 configuration pointing at the endpoint.
    void prepare(const QString& endpoint, bool syncConfirmed);
    // The object at that key in the test bucket, read directly rather than through the application.
    QByteArray bucketObject(const QString& key);
    // Every key under the prefix in the test bucket.
    QStringList bucketKeys(const QString& prefix);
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
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME"}) {
        qunsetenv(name);
    }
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

QStringList TestE2eCloudSync::bucketKeys(const QString& prefix) {
    S3Config config{qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT"), QStringLiteral("S3RVER"), QStringLiteral("S3RVER"),
                    qEnvironmentVariable("ORVI_TEST_S3_BUCKET")};
    auto client = S3Client::create(config);
    QStringList keys;
    auto listing = client ? await(client.value()->listObjects(prefix)) : Result<S3Listing>::fail(client.error());
    for (const S3ListedObject& object : listing ? listing.value().objects : QList<S3ListedObject>()) {
        keys << object.key;
    }
    return keys;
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
    QVERIFY(S3Sync::to()->inSync());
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
    const quint16 port = closedPort();
    prepare(QStringLiteral("http://127.0.0.1:%1").arg(port), true);
    m_app.start();
    unlock();
    QVERIFY(m_app.waitRoute(QStringLiteral("/syncing")));
    QVERIFY(m_app.waitFor(QStringLiteral("syncErrorMessage")));
    // A sentence first, without the vault's object keys; the transport's words behind "Details".
    QCOMPARE(m_app.textOf(QStringLiteral("syncErrorMessage")),
             QStringLiteral("Orvi could not reach your storage at 127.0.0.1:%1. Check that it is running, then try "
                            "again.")
                 .arg(port));
    QVERIFY(!m_app.find(QStringLiteral("syncErrorDetail")));
    m_app.click(QStringLiteral("syncErrorDetailsButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("syncErrorDetail")));
    QVERIFY2(m_app.textOf(QStringLiteral("syncErrorDetail")).contains(QStringLiteral("connection refused")),
             qPrintable(m_app.textOf(QStringLiteral("syncErrorDetail"))));
    QCOMPARE(m_app.textOf(QStringLiteral("tryAgainButton")), QStringLiteral("Try Again"));
    m_app.shot(QStringLiteral("31-syncing-error"));

    // Try Again runs one more synchronisation, which fails the same way.
    m_app.click(QStringLiteral("tryAgainButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("syncErrorMessage")));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/syncing"));

    m_app.click(QStringLiteral("closeSyncingButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitFor(QStringLiteral("mainScreen")));
    QVERIFY(!S3Sync::to()->inSync());
    // Skipping holds for the rest of the run: the guard lets "/" open without syncing.
    Router::instance().offAllNamed(QStringLiteral("/"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));

    // The sync button's failure reads the same, with the details and a way to the storage settings.
    QVERIFY(m_app.waitStill(QStringLiteral("syncButton")));
    m_app.click(QStringLiteral("syncButton"));
    QCOMPARE(m_app.simpleDialogTitle(), QStringLiteral("Sync Failed"));
    QVERIFY(m_app.textOf(QStringLiteral("simpleDialogBody"))
                .startsWith(QStringLiteral("Orvi could not reach your storage at 127.0.0.1:%1.").arg(port)));
    m_app.click(QStringLiteral("simpleDialogDetailsButton"));
    QVERIFY(m_app.waitStill(QStringLiteral("simpleDialogDetail")));
    QVERIFY(m_app.textOf(QStringLiteral("simpleDialogDetail")).contains(QStringLiteral("connection refused")));
    m_app.shot(QStringLiteral("36-sync-failed-dialog"));
    m_app.click(QStringLiteral("simpleDialogAction"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/storage")));
    QVERIFY(m_app.waitStill(QStringLiteral("storageEndpointField")));
    QCOMPARE(m_app.find(QStringLiteral("storageEndpointField"))->property("text").toString(),
             QStringLiteral("http://127.0.0.1:%1").arg(port));
}

// A new user with no storage anywhere: vault management says so and starts offline; cloud sync leads to the form,
// whose test tells a refused secret from a good one (through a proxy that checks signatures), and saving leads to
// a first sync that works. The desktop's keyring (GNOME Keyring, unlocked, on the test's private bus) keeps the
// secret, so the file does not, and the next run reads it from there.
void TestE2eCloudSync::freshProfileSetsUpItsOwnStorage() {
    SigningProxy proxy;
    QVERIFY(proxy.started());
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(profile.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(profile.filePath(QStringLiteral("system-config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(profile.filePath(QStringLiteral("data"))));
    QVERIFY(QDir().mkpath(profile.filePath(QStringLiteral("run"))));
    QVERIFY(QFile::setPermissions(profile.filePath(QStringLiteral("run")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess keyring;
    QProcessEnvironment keyringEnvironment = QProcessEnvironment::systemEnvironment();
    keyringEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile.filePath(QStringLiteral("run")));
    keyring.setProcessEnvironment(keyringEnvironment);
    keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    keyring.setStandardOutputFile(QProcess::nullDevice());
    // --unlock with a password makes the "login" keyring, unlocked and the default one, as a desktop login does.
    keyring.start(QStringLiteral("gnome-keyring-daemon"),
                  {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
    QVERIFY2(keyring.waitForStarted(), "gnome-keyring-daemon is missing: run scripts/setup.sh");
    keyring.write("keyring-password");
    keyring.closeWriteChannel();
    QVERIFY(QTest::qWaitFor(
        [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets"); },
        E2eHarness::kTimeoutMs));
    m_phrase = E2eHarness::newPhrase();
    QVERIFY(E2eHarness::createVault(m_dir->path(), kPassword, {}, m_phrase));
    m_app.start();
    unlock();
    QVERIFY(m_app.waitRoute(QStringLiteral("/sync_settings")));
    QVERIFY(m_app.waitStill(QStringLiteral("noStorageNotice")));
    QVERIFY(!ServiceRegistry::global().find<PersistenceService>()->sync.get());
    QVERIFY(m_app.find(QStringLiteral("offlineChoice"))->property("selected").toBool());
    m_app.shot(QStringLiteral("32-vault-management-no-storage"));

    m_app.click(QStringLiteral("cloudSyncChoice"));
    m_app.click(QStringLiteral("continueButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/storage")));
    QVERIFY(m_app.waitStill(QStringLiteral("storageEndpointField")));
    const QMap<QString, QString> fields{{"storageEndpointField", proxy.endpoint()},
                                        {"storageBucketField", qEnvironmentVariable("ORVI_TEST_S3_BUCKET")},
                                        {"storageKeyField", SigningProxy::kKey},
                                        {"storageSecretField", QStringLiteral("not-the-secret")}};
    for (auto field = fields.begin(); field != fields.end(); ++field) {
        QVERIFY(m_app.find(field.key())->setProperty("text", field.value()));
    }
    m_app.shot(QStringLiteral("33-storage-form"));
    m_app.click(QStringLiteral("storageTestButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("storageTestMessage")));
    QCOMPARE(m_app.textOf(QStringLiteral("storageTestMessage")),
             QStringLiteral("Your storage refused the access key or the secret. Check both, then try again."));
    m_app.click(QStringLiteral("storageTestDetailsButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("storageTestDetail")));
    QVERIFY(m_app.textOf(QStringLiteral("storageTestDetail")).contains(QStringLiteral("SignatureDoesNotMatch")));
    QVERIFY(m_app.waitStill(QStringLiteral("storageTestDetail")));
    m_app.shot(QStringLiteral("34-storage-test-refused"));

    QVERIFY(m_app.find(QStringLiteral("storageSecretField"))->setProperty("text", SigningProxy::kSecret));
    m_app.click(QStringLiteral("storageTestButton"));
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("storageTestMessage")),
                              QStringLiteral("Connected. The bucket answered with these settings."),
                              E2eHarness::kTimeoutMs);
    m_app.shot(QStringLiteral("35-storage-test-passed"));
    m_app.click(QStringLiteral("storageSaveButton"));

    // Saved: cloud sync on and confirmed, and the first sync goes through to the vault.
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitFor(QStringLiteral("mainScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(S3Sync::to()->inSync(), E2eHarness::kTimeoutMs);
    const auto* settings = ServiceRegistry::global().find<PersistenceService>();
    QVERIFY(settings->sync.get() && settings->syncConfirmed.get());
    const QString file = profile.filePath(QStringLiteral("config/orvi/s3.json"));
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    QVERIFY2(!content.contains(SigningProxy::kSecret.toUtf8()) && !content.contains("\"secret\""), content.constData());
    QVERIFY(content.contains(proxy.endpoint().toUtf8()));
    // The secret field forgot what was typed once it was saved.
    QVERIFY(!m_app.find(QStringLiteral("storageSecretField")));

    // The next run finds the secret in the keyring: its first sync goes through.
    m_app.stop();
    m_app.start();
    unlock();
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitFor(QStringLiteral("mainScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(S3Sync::to()->inSync(), E2eHarness::kTimeoutMs);
}

// The vault object on the storage is cut off (an upload that never finished): the syncing screen says so in words,
// offers to replace it, asks first, and on "Replace" puts this device's vault there, keeping the cut-off object.
void TestE2eCloudSync::unreadableStorageVaultIsReplacedOnConfirmation() {
    prepare(qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT"), true);
    const QString address = ethersAddressOf(m_phrase);
    const QString vaultKey = address + QLatin1Char('/') + address + QStringLiteral(".orvi");
    S3Config config{qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT"), QStringLiteral("S3RVER"), QStringLiteral("S3RVER"),
                    qEnvironmentVariable("ORVI_TEST_S3_BUCKET")};
    auto client = S3Client::create(config);
    QVERIFY(client.ok());
    const QByteArray partial = QByteArray("PK\x03\x04", 4) + QByteArray(16 * 1024 - 4, 'x');
    QVERIFY(await(client.value()->putObject(vaultKey, partial)).ok());

    m_app.start();
    unlock();
    QVERIFY(m_app.waitRoute(QStringLiteral("/syncing")));
    QVERIFY(m_app.waitFor(QStringLiteral("syncErrorMessage")));
    QVERIFY2(m_app.textOf(QStringLiteral("syncErrorMessage"))
                 .startsWith(QStringLiteral("The vault on your storage cannot be read")),
             qPrintable(m_app.textOf(QStringLiteral("syncErrorMessage"))));
    QVERIFY(m_app.waitStill(QStringLiteral("replaceServerCopyButton")));
    QVERIFY(!m_app.find(QStringLiteral("syncWithoutBackupButton")));
    m_app.shot(QStringLiteral("37-syncing-unreadable-storage-vault"));

    // Cancel changes nothing; Replace does it.
    m_app.click(QStringLiteral("replaceServerCopyButton"));
    QVERIFY(m_app.waitStill(QStringLiteral("replaceServerCopyCancelButton")));
    m_app.shot(QStringLiteral("38-replace-storage-vault-dialog"));
    m_app.click(QStringLiteral("replaceServerCopyCancelButton"));
    QVERIFY(m_app.waitGone(QStringLiteral("replaceServerCopyCancelButton")));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/syncing"));
    QCOMPARE(bucketObject(vaultKey), partial);
    m_app.click(QStringLiteral("replaceServerCopyButton"));
    QVERIFY(m_app.waitStill(QStringLiteral("replaceServerCopyConfirmButton")));
    m_app.click(QStringLiteral("replaceServerCopyConfirmButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitFor(QStringLiteral("itemTile_0")));
    QVERIFY(S3Sync::to()->inSync());

    const QByteArray uploaded = bucketObject(vaultKey);
    QFile archiveFile(m_dir->filePath(QStringLiteral("uploaded.orvi")));
    QVERIFY(archiveFile.open(QIODevice::WriteOnly) && archiveFile.write(uploaded) == uploaded.size());
    archiveFile.close();
    QVERIFY(OrviManager::readArchive(archiveFile.fileName()).ok());
    const QStringList kept = bucketKeys(address + QStringLiteral("/Backups/"));
    QCOMPARE(kept.size(), 1);
    QCOMPARE(bucketObject(kept.first()), partial);
}

QTEST_MAIN(TestE2eCloudSync)
#include "tst_e2e_cloud_sync.moc"
