#include "E2eHarness.h"
#include "EthPeer.h"
#include "NotificationListener.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigS3.h"
#include "s3/S3Service.h"
#include "settings/PersistenceService.h"
#include "shell/Theme.h"

#include <QDir>
#include <QFile>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// The settings screen in the real application: the theme switch reaches every screen at once and survives a restart,
// the time machine needs cloud sync, the wallet file leaves the vault only after the password and opens with it in
// another implementation, and lock and reset leave the vault the way their names say.
class TestE2eSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void themeReachesEveryScreenAndSurvivesARestart();
    void timeMachineNeedsCloudSync();
    void exportedWalletOpensWithThePasswordElsewhere();
    void rowsWithoutAScreenOfTheirOwn();
    void lockForgetsTheWalletUntilThePassword();
    void resetLeavesNoVault();

private:
    void openSettings();
    QObject* exportWalletUntilChooser();
    bool windowIsDark() const;
    // A menu's entry: a popup's on a wide window, a bottom sheet's on a narrow one.
    QString entry(int index) const;

    std::unique_ptr<QTemporaryDir> m_out;
    QString m_address;
    E2eHarness m_app;
    NotificationListener m_notifications;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kPassword = QStringLiteral("Correct#Horse9");
} // namespace

void TestE2eSettings::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY2(m_notifications.listen(), "no private session bus: run under dbus-run-session");
}

void TestE2eSettings::init() {
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());
    QVERIFY(m_app.startWithVault(E2eHarness::localOnly(),
                                 {QStringLiteral(R"({"category":"note","title":"Bank","fields":[]})")}));
    m_address = m_app.address();
    QVERIFY(!m_address.isEmpty());
}

void TestE2eSettings::cleanup() {
    Globals::timeLockEnabled = true;
    m_app.stop();
}

void TestE2eSettings::openSettings() {
    Router::instance().toNamed(QStringLiteral("/settings"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    QVERIFY(m_app.waitStill(QStringLiteral("settingsReset")));
}

QString TestE2eSettings::entry(int index) const {
    return (Theme::instance().wide() ? QStringLiteral("menuEntry_%1") : QStringLiteral("sheetEntry_%1")).arg(index);
}

bool TestE2eSettings::windowIsDark() const {
    return m_app.window()->color().lightnessF() < 0.5;
}

void TestE2eSettings::themeReachesEveryScreenAndSurvivesARestart() {
    if (!qEnvironmentVariableIsEmpty("ORVI_SCREENSHOT_THEME")) {
        QSKIP("the screenshot pass chooses the theme itself");
    }
    QVERIFY(!windowIsDark());
    openSettings();
    m_app.shot(QStringLiteral("90-settings"));
    m_app.click(QStringLiteral("settingsTheme"));
    QVERIFY(m_app.waitStill(entry(1)));
    m_app.shot(QStringLiteral("91-settings-theme-menu"));
    // The theme in force again changes nothing and leaves the settings open.
    m_app.click(entry(0));
    QVERIFY(m_app.waitGone(entry(0)));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/settings"));

    m_app.click(QStringLiteral("settingsTheme"));
    QVERIFY(m_app.waitStill(entry(1)));
    m_app.click(entry(1));
    // The settings close, and the screen under them is drawn dark at once.
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QTRY_VERIFY_WITH_TIMEOUT(windowIsDark(), kTimeoutMs);
    QCOMPARE(ServiceRegistry::global().find<PersistenceService>()->theme.get(), QStringLiteral("dark"));
    openSettings();
    m_app.shot(QStringLiteral("92-settings-dark"));

    m_app.stop();
    m_app.start();
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    QVERIFY(windowIsDark());
    m_app.shot(QStringLiteral("93-unlock-dark"));
}

void TestE2eSettings::timeMachineNeedsCloudSync() {
    openSettings();
    m_app.click(QStringLiteral("settingsTimeMachine"));
    QCOMPARE(m_app.simpleDialogTitle(), QStringLiteral("Sync Required"));
    QCOMPARE(m_app.textOf(QStringLiteral("simpleDialogBody")),
             QStringLiteral("Please turn on Orvi Cloud Sync to use this feature"));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/settings"));
    QVERIFY(m_app.closeSimpleDialog());

    // On through the row's own menu, with no storage known: the storage form opens instead, and sync stays off.
    m_app.click(QStringLiteral("settingsSync"));
    QVERIFY(m_app.waitStill(entry(0)));
    m_app.click(entry(0));
    QVERIFY(m_app.waitRoute(QStringLiteral("/storage")));
    QVERIFY(!ServiceRegistry::global().find<PersistenceService>()->sync.get());
    m_app.click(QStringLiteral("backButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    QVERIFY(m_app.waitStill(QStringLiteral("settingsSync")));

    // With a storage: on, and the time machine opens.
    S3Service::to()->useConfig(ConfigS3{QStringLiteral("S3RVER"), QStringLiteral("S3RVER"), QStringLiteral("orvi"),
                                        QStringLiteral("http://127.0.0.1:9"), QString(), false});
    m_app.click(QStringLiteral("settingsSync"));
    QVERIFY(m_app.waitStill(entry(0)));
    m_app.click(entry(0));
    QTRY_VERIFY_WITH_TIMEOUT(ServiceRegistry::global().find<PersistenceService>()->sync.get(), kTimeoutMs);
    QVERIFY(m_app.waitGone(entry(0)));
    m_app.click(QStringLiteral("settingsTimeMachine"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/s3_explorer")));
    QCOMPARE(Router::instance().parameter(QStringLiteral("type")), QStringLiteral("time_machine"));
}

QObject* TestE2eSettings::exportWalletUntilChooser() {
    m_app.click(QStringLiteral("settingsExportWallet"));
    m_app.submitUnlock(kPassword);
    if (!m_app.waitRoute(QStringLiteral("/settings"))) {
        return nullptr;
    }
    QQuickItem* screen = m_app.find(QStringLiteral("settingsScreen"));
    QObject* dialog = screen ? screen->findChild<QObject*>(QStringLiteral("walletFolderDialog")) : nullptr;
    if (!dialog || !QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }, kTimeoutMs)) {
        return nullptr;
    }
    return dialog;
}

void TestE2eSettings::exportedWalletOpensWithThePasswordElsewhere() {
    const QString name = m_address + QStringLiteral(".wallet.json");
    const QString temp = m_app.dataPath(QStringLiteral("temp/")) + name;
    openSettings();

    // A cancelled chooser exports nothing and leaves no copy of the key behind.
    QObject* dialog = exportWalletUntilChooser();
    QVERIFY(dialog);
    QVERIFY(!Globals::timeLockEnabled);
    QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
    QVERIFY(Globals::timeLockEnabled);
    QVERIFY(m_app.waitStill(QStringLiteral("settingsExportWallet")));
    QVERIFY(!QFile::exists(temp));
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), QStringList());

    const size_t before = m_notifications.received().size();
    dialog = exportWalletUntilChooser();
    QVERIFY(dialog);
    QVERIFY(dialog->setProperty("selectedFolder", QUrl::fromLocalFile(m_out->path())));
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    QTRY_COMPARE_WITH_TIMEOUT(m_notifications.received().size(), before + 1, kTimeoutMs);
    QCOMPARE(m_notifications.received().back().summary, QStringLiteral("Successfully Exported Wallet"));
    QCOMPARE(m_notifications.received().back().body, name);
    QVERIFY(!QFile::exists(temp));
    QFile exported(m_out->filePath(name));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QByteArray keystore = exported.readAll();
    exported.close();
    // Another implementation opens it with the vault password, to the vault's own address.
    const QStringList opened =
        runEthPeer({QStringLiteral("decrypt")}, {QString::fromUtf8(keystore).simplified(), kPassword})
            .out.split(QLatin1Char('\n'));
    QCOMPARE(opened.value(0), m_address);

    // The same folder again: asked first, and the file there is kept beside the new one.
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    openSettings();
    dialog = exportWalletUntilChooser();
    QVERIFY(dialog);
    QVERIFY(dialog->setProperty("selectedFolder", QUrl::fromLocalFile(m_out->path())));
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    QVERIFY(m_app.waitStill(QStringLiteral("replaceConfirmButton")));
    m_app.shot(QStringLiteral("94-settings-wallet-replace"));
    m_app.click(QStringLiteral("replaceConfirmButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    const QStringList files = QDir(m_out->path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    QCOMPARE(files.first(), name);
    QVERIFY(files.last().startsWith(name + QStringLiteral(".replaced-")));
    QFile kept(m_out->filePath(files.last()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), keystore);
    QVERIFY(!QFile::exists(temp));
}

void TestE2eSettings::rowsWithoutAScreenOfTheirOwn() {
    openSettings();
    // Import Items has a screen of its own now; it opens over the settings and goes back to them.
    m_app.click(QStringLiteral("settingsImportItems"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/import_items")));
    QVERIFY(m_app.waitStill(QStringLiteral("importItemsChooseFileButton")));
    Router::instance().back();
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    QVERIFY(m_app.waitStill(QStringLiteral("settingsShowSeed")));
    // Without biometrics no seed phrase is kept here: the user is told so, and where the phrase can still be found.
    m_app.click(QStringLiteral("settingsShowSeed"));
    QCOMPARE(m_app.simpleDialogTitle(), QStringLiteral("Seed Phrase Not Available"));
    const QString body = m_app.textOf(QStringLiteral("simpleDialogBody"));
    QVERIFY2(body.startsWith(QStringLiteral("Orvi keeps your seed phrase only in a biometric store, and this device "
                                            "has none, so the phrase cannot be shown here.")),
             qPrintable(body));
    QVERIFY2(body.contains(QStringLiteral("the list of words you wrote down when you created this vault")),
             qPrintable(body));
    m_app.shot(QStringLiteral("103-settings-seed-not-available"));
    QVERIFY(m_app.closeSimpleDialog());
    QVERIFY(!m_app.find(QStringLiteral("seedDialog")));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/settings"));
    // The vault holds an item, so it can be exported.
    QVERIFY(m_app.find(QStringLiteral("settingsExportVault"))->isEnabled());
    m_app.click(QStringLiteral("settingsExportVault"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/export")));
}

void TestE2eSettings::lockForgetsTheWalletUntilThePassword() {
    openSettings();
    // The list runs past the window's foot: a user scrolls to the row first.
    m_app.reveal(QStringLiteral("settingsLock"));
    m_app.click(QStringLiteral("settingsLock"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    QVERIFY(!Globals::wallet);
    QCOMPARE(Router::instance().depth(), 1); // back cannot return to the vault
    m_app.type(QStringLiteral("unlockPasswordField"), kPassword);
    m_app.click(QStringLiteral("unlockButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitFor(QStringLiteral("itemTile_0")));
    QVERIFY(Globals::wallet);
}

void TestE2eSettings::resetLeavesNoVault() {
    openSettings();
    // The last row lies below the fold of a window 800 px high: scrolled to, as a user would.
    m_app.reveal(QStringLiteral("settingsReset"));
    m_app.click(QStringLiteral("settingsReset"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/reset")));
    QVERIFY(m_app.waitStill(QStringLiteral("resetButton")));
    m_app.shot(QStringLiteral("95-settings-reset"));
    m_app.click(QStringLiteral("resetButton"));
    // On a wide window the prompt opens over the reset dialog, not behind it.
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    QVERIFY(m_app.waitStill(QStringLiteral("unlockPasswordField")));
    m_app.shot(QStringLiteral("96-settings-reset-prompt"));
    m_app.submitUnlock(kPassword);
    QVERIFY(m_app.waitRoute(QStringLiteral("/welcome")));
    QVERIFY(!QFile::exists(m_app.dataPath(QStringLiteral("wallet.json"))));
}

QTEST_MAIN(TestE2eSettings)
#include "tst_e2e_settings.moc"
