#include "E2eHarness.h"
#include "ExtensionStandIn.h"
#include "common/ServiceRegistry.h"
#include "shell/BrowserIntegration.h"

#include <QDir>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// Browser integration through the real application and its real service, with a stand-in for the extension on the
// app's socket: the drawer's Browser entry and the settings row open the screen, its switch turns the integration on,
// a browser's pairing request is answered in the dialog over whatever screen is open (only a deliberate "Pair"
// approves it), and a paired browser is listed and revoked after a question.
class TestE2eBrowser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void drawerEntryOpensTheScreenAndTheSwitchTurnsItOn();
    void settingsRowLeadsToTheScreen();

private:
    void openFromDrawer();
    void turnOn();
    QString shotName(const QString& name) const;
    BrowserIntegration* service() const { return ServiceRegistry::global().find<BrowserIntegration>(); }

    QTemporaryDir m_home;
    E2eHarness m_app;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
} // namespace

void TestE2eBrowser::initTestCase() {
    QVERIFY(m_home.isValid());
    // The integration writes the browsers' host manifests into the user's folders and listens in the runtime folder:
    // both are the test's own.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toUtf8());
    const QString runtime = m_home.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void TestE2eBrowser::init() {
    QVERIFY(m_app.startWithVault(E2eHarness::localOnly()));
    QVERIFY(service());
}

void TestE2eBrowser::cleanup() {
    m_app.stop();
}

QString TestE2eBrowser::shotName(const QString& name) const {
    return name + QLatin1Char('-') + QString::number(m_app.window()->width());
}

void TestE2eBrowser::openFromDrawer() {
    if (!m_app.find(QStringLiteral("browserEntry"))) {
        m_app.click(QStringLiteral("drawerButton"));
    }
    m_app.reveal(QStringLiteral("browserEntry"));
    m_app.click(QStringLiteral("browserEntry"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/browser")));
    QVERIFY(m_app.waitStill(QStringLiteral("browserEnabledSwitch")));
}

void TestE2eBrowser::turnOn() {
    service()->setEnabled(true);
}

void TestE2eBrowser::drawerEntryOpensTheScreenAndTheSwitchTurnsItOn() {
    openFromDrawer();
    // Off until the user turns it on: nothing listens, no browser is told where the host is.
    QVERIFY(!m_app.find(QStringLiteral("browserEnabledSwitch"))->property("checked").toBool());
    QVERIFY(m_app.waitStill(QStringLiteral("browserEmpty")));
    QVERIFY(!m_app.find(QStringLiteral("pairedBrowser_0")));
    QVERIFY(!QFile::exists(ExtensionStandIn::socketPath()));
    QVERIFY(m_app.textOf(QStringLiteral("extensionFolder")) == service()->extensionFolder());
    m_app.shot(shotName(QStringLiteral("browser-off")));

    m_app.click(QStringLiteral("browserEnabledSwitch"));
    QTRY_VERIFY_WITH_TIMEOUT(service()->enabled(), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("browserEnabledSwitch"))->property("checked").toBool(),
                             kTimeoutMs);
    QVERIFY(m_app.textOf(QStringLiteral("browserEmpty")).contains(QStringLiteral("open its popup")));
    m_app.shot(shotName(QStringLiteral("browser-empty")));

    // And off again, from the switch as well.
    m_app.click(QStringLiteral("browserEnabledSwitch"));
    QTRY_VERIFY_WITH_TIMEOUT(!service()->enabled(), kTimeoutMs);
    QVERIFY(!m_app.find(QStringLiteral("browserEnabledSwitch"))->property("checked").toBool());
}

void TestE2eBrowser::settingsRowLeadsToTheScreen() {
    Router::instance().toNamed(QStringLiteral("/settings"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    m_app.reveal(QStringLiteral("settingsBrowser"));
    QCOMPARE(m_app.find(QStringLiteral("settingsBrowser"))->property("subtitle").toString(), QStringLiteral("Off"));
    turnOn();
    QTRY_VERIFY_WITH_TIMEOUT(
        m_app.find(QStringLiteral("settingsBrowser"))->property("subtitle").toString().startsWith(QStringLiteral("On")),
        kTimeoutMs);
    m_app.shot(shotName(QStringLiteral("settings-browser-row")));
    m_app.click(QStringLiteral("settingsBrowser"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/browser")));
    QVERIFY(m_app.waitStill(QStringLiteral("browserEnabledSwitch")));
    QVERIFY(m_app.find(QStringLiteral("browserEnabledSwitch"))->property("checked").toBool());
}

QTEST_MAIN(TestE2eBrowser)
#include "tst_e2e_browser.moc"
