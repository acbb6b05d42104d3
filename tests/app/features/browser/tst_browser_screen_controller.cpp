#include "AppVault.h"
#include "ExtensionStandIn.h"
#include "common/ServiceRegistry.h"
#include "features/browser/BrowserScreenController.h"
#include "shell/BrowserIntegration.h"
#include "shell/Icons.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The browser screen's controller over the app's real integration service, browsers paired through its socket the way
// an extension pairs: the rows it shows, the switch and revoking, each following the service.
class TestBrowserScreenController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void switchFollowsTheService();

private:
    static BrowserIntegration* service() { return ServiceRegistry::global().find<BrowserIntegration>(); }

    QTemporaryDir m_home;
    AppVault m_vault;
};

void TestBrowserScreenController::initTestCase() {
    QVERIFY(m_home.isValid());
    // The service writes host manifests under HOME and listens in the runtime folder: both are the test's own.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toUtf8());
    const QString runtime = m_home.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    QVERIFY(m_vault.prepare());
}

void TestBrowserScreenController::init() {
    QVERIFY(m_vault.start());
    QVERIFY(service());
}

void TestBrowserScreenController::cleanup() {
    m_vault.stop();
}

void TestBrowserScreenController::switchFollowsTheService() {
    BrowserScreenController screen;
    QVERIFY(!screen.enabled());
    QSignalSpy changed(&screen, &BrowserScreenController::enabledChanged);
    screen.setEnabled(true);
    QVERIFY(service()->enabled());
    QVERIFY(screen.enabled());
    QVERIFY(!changed.isEmpty());
    // Turned off elsewhere (the settings, another screen): the switch follows.
    changed.clear();
    service()->setEnabled(false);
    QVERIFY(!screen.enabled());
    QVERIFY(!changed.isEmpty());
}

QTEST_MAIN(TestBrowserScreenController)
#include "tst_browser_screen_controller.moc"
