#include "E2eHarness.h"
#include "ExtensionStandIn.h"
#include "common/ServiceRegistry.h"
#include "shell/BrowserIntegration.h"
#include "shell/VaultLock.h"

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
    void pairingDialogAnswersOnlyADeliberateApproval();
    void pairedBrowsersAreListedAndRevoked();
    void settingsRowLeadsToTheScreen();
    void lockedVaultShowsNoPairingDialog();

private:
    void openFromDrawer();
    void turnOn();
    // A pairing request from that browser, up to the dialog showing its code; the stand-in is left waiting for the
    // app's answer.
    void requestPairing(ExtensionStandIn& extension, const QString& program, const QString& name);
    // A browser paired through the dialog's Pair button.
    void pair(const QString& program, const QString& name);
    QString shotName(const QString& name) const;
    BrowserIntegration* service() const { return ServiceRegistry::global().find<BrowserIntegration>(); }

    QTemporaryDir m_home;
    E2eHarness m_app;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;

QString focusedName(const QQuickWindow* window) {
    const QQuickItem* focused = window->activeFocusItem();
    return focused ? focused->objectName() : QString();
}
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
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ExtensionStandIn::socketPath()), kTimeoutMs);
}

void TestE2eBrowser::requestPairing(ExtensionStandIn& extension, const QString& program, const QString& name) {
    QVERIFY(extension.connectAs(program));
    QVERIFY(extension.askToPair());
    const QJsonObject answer = extension.next();
    QCOMPARE(answer.value(QStringLiteral("type")).toString(), QStringLiteral("pair-code"));
    QVERIFY(m_app.waitStill(QStringLiteral("pairingApproveButton")));
    // The code the popup shows, worked out on the extension's side from the keys alone.
    QCOMPARE(m_app.textOf(QStringLiteral("pairingCode")), extension.codeFor(answer));
    // Named as a person knows it, not by its program.
    QVERIFY(m_app.textOf(QStringLiteral("pairingBrowserText")).startsWith(name + QLatin1Char(' ')));
}

void TestE2eBrowser::pair(const QString& program, const QString& name) {
    ExtensionStandIn extension;
    requestPairing(extension, program, name);
    m_app.click(QStringLiteral("pairingApproveButton"));
    QCOMPARE(extension.next().value(QStringLiteral("type")).toString(), QStringLiteral("paired"));
    QVERIFY(m_app.waitGone(QStringLiteral("pairingCode")));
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
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ExtensionStandIn::socketPath()), kTimeoutMs);
    QVERIFY(m_app.textOf(QStringLiteral("browserEmpty")).contains(QStringLiteral("open its popup")));
    m_app.shot(shotName(QStringLiteral("browser-empty")));

    // And off again, from the switch as well.
    m_app.click(QStringLiteral("browserEnabledSwitch"));
    QTRY_VERIFY_WITH_TIMEOUT(!service()->enabled(), kTimeoutMs);
    QVERIFY(!m_app.find(QStringLiteral("browserEnabledSwitch"))->property("checked").toBool());
}

void TestE2eBrowser::pairingDialogAnswersOnlyADeliberateApproval() {
    turnOn();
    // Over the vault browser, the screen that happens to be open.
    {
        ExtensionStandIn extension;
        requestPairing(extension, QStringLiteral("chromium"), QStringLiteral("Chromium"));
        m_app.shot(shotName(QStringLiteral("browser-pairing-dialog")));
        // The focus starts on Refuse: Return at once refuses.
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(m_app.window()), QStringLiteral("pairingRefuseButton"), kTimeoutMs);
        m_app.key(Qt::Key_Return);
        QCOMPARE(extension.next().value(QStringLiteral("type")).toString(), QStringLiteral("refused"));
        QVERIFY(m_app.waitGone(QStringLiteral("pairingCode")));
    }
    {
        ExtensionStandIn extension;
        requestPairing(extension, QStringLiteral("chromium"), QStringLiteral("Chromium"));
        m_app.key(Qt::Key_Escape);
        QCOMPARE(extension.next().value(QStringLiteral("type")).toString(), QStringLiteral("refused"));
        QVERIFY(m_app.waitGone(QStringLiteral("pairingCode")));
    }
    {
        // The browser goes away while the dialog is open: the dialog goes too, and nothing is paired.
        ExtensionStandIn extension;
        requestPairing(extension, QStringLiteral("chromium"), QStringLiteral("Chromium"));
        extension.disconnect();
        QVERIFY(m_app.waitGone(QStringLiteral("pairingCode")));
    }
    {
        // Nobody answers in time: the service refuses, and the dialog goes by itself.
        service()->setPairingTimeout(std::chrono::milliseconds(2000));
        ExtensionStandIn extension;
        QVERIFY(extension.connectAs(QStringLiteral("chromium")));
        QVERIFY(extension.askToPair());
        QCOMPARE(extension.next().value(QStringLiteral("type")).toString(), QStringLiteral("pair-code"));
        QVERIFY(m_app.waitFor(QStringLiteral("pairingCode")));
        QCOMPARE(extension.next().value(QStringLiteral("type")).toString(), QStringLiteral("refused"));
        QVERIFY(m_app.waitGone(QStringLiteral("pairingCode")));
        service()->setPairingTimeout(BrowserIntegration::kPairingTimeout);
    }
    QVERIFY(service()->pairedBrowsers().isEmpty());
    {
        // Tab to Pair and Return: a deliberate approval, from the keyboard alone.
        ExtensionStandIn extension;
        requestPairing(extension, QStringLiteral("chromium"), QStringLiteral("Chromium"));
        QVERIFY(m_app.tabTo(QStringLiteral("pairingApproveButton")));
        m_app.key(Qt::Key_Return);
        QCOMPARE(extension.next().value(QStringLiteral("type")).toString(), QStringLiteral("paired"));
        QVERIFY(m_app.waitGone(QStringLiteral("pairingCode")));
    }
    QCOMPARE(service()->pairedBrowsers().size(), 1);
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/"));
}

void TestE2eBrowser::pairedBrowsersAreListedAndRevoked() {
    turnOn();
    openFromDrawer();
    // A pairing asked for while the browser screen itself is open: the list follows at once.
    pair(QStringLiteral("chromium"), QStringLiteral("Chromium"));
    pair(QStringLiteral("firefox-esr"), QStringLiteral("Firefox ESR"));
    QVERIFY(m_app.waitStill(QStringLiteral("revokeButton_1")));
    QVERIFY(!m_app.find(QStringLiteral("browserEmpty")));
    QCOMPARE(m_app.textOf(QStringLiteral("pairedBrowserName_0")), QStringLiteral("Chromium"));
    QCOMPARE(m_app.textOf(QStringLiteral("pairedBrowserName_1")), QStringLiteral("Firefox ESR"));
    QVERIFY(m_app.textOf(QStringLiteral("pairedBrowserDates_0")).startsWith(QStringLiteral("Paired ")));
    m_app.shot(shotName(QStringLiteral("browser-paired")));

    // Cancel keeps the browser; Revoke, once confirmed, forgets it and only it.
    m_app.click(QStringLiteral("revokeButton_1"));
    QVERIFY(m_app.waitStill(QStringLiteral("revokeCancelButton")));
    QVERIFY(m_app.textOf(QStringLiteral("revokeBrowserDialogBody")).startsWith(QStringLiteral("Firefox ESR ")));
    m_app.shot(shotName(QStringLiteral("browser-revoke-dialog")));
    m_app.click(QStringLiteral("revokeCancelButton"));
    QVERIFY(m_app.waitGone(QStringLiteral("revokeBrowserDialogBody")));
    QCOMPARE(service()->pairedBrowsers().size(), 2);

    const QString firefox = service()->pairedBrowsers().at(1).toMap().value(QStringLiteral("pairId")).toString();
    m_app.click(QStringLiteral("revokeButton_1"));
    m_app.click(QStringLiteral("revokeConfirmButton"));
    QVERIFY(m_app.waitGone(QStringLiteral("pairedBrowser_1")));
    QCOMPARE(service()->pairedBrowsers().size(), 1);
    QCOMPARE(m_app.textOf(QStringLiteral("pairedBrowserName_0")), QStringLiteral("Chromium"));

    // The revoked browser's next session is refused: the app no longer knows its key.
    ExtensionStandIn extension;
    QVERIFY(extension.connectAs(QStringLiteral("firefox-esr")));
    QVERIFY(
        extension.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("open")},
                                   {QStringLiteral("v"), 1},
                                   {QStringLiteral("pairId"), firefox},
                                   {QStringLiteral("nonce"), QString::fromLatin1(QByteArray(16, 'n').toBase64())}}));
    const QJsonObject answer = extension.next();
    QCOMPARE(answer.value(QStringLiteral("type")).toString(), QStringLiteral("refused"));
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

void TestE2eBrowser::lockedVaultShowsNoPairingDialog() {
    turnOn();
    {
        // The vault locks while the question is open: pairing needs the unlocked vault, so the answer is no.
        ExtensionStandIn extension;
        requestPairing(extension, QStringLiteral("chromium"), QStringLiteral("Chromium"));
        VaultLock::lock();
        Router::instance().offAllNamed(QStringLiteral("/unlock"));
        QVERIFY(m_app.waitGone(QStringLiteral("pairingCode")));
        QCOMPARE(extension.next().value(QStringLiteral("type")).toString(), QStringLiteral("refused"));
        QVERIFY(service()->pairedBrowsers().isEmpty());
    }
    VaultLock::lock();
    Router::instance().offAllNamed(QStringLiteral("/unlock"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    ExtensionStandIn extension;
    QVERIFY(extension.connectAs(QStringLiteral("chromium")));
    QVERIFY(extension.askToPair());
    QCOMPARE(extension.next().value(QStringLiteral("type")).toString(), QStringLiteral("locked"));
    QVERIFY(!m_app.find(QStringLiteral("pairingCode")));
    QVERIFY(!service()->pairingPending());
}

QTEST_MAIN(TestE2eBrowser)
#include "tst_e2e_browser.moc"
