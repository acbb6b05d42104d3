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
    void rowOfAPairedBrowser_data();
    void rowOfAPairedBrowser();
    void listFollowsPairingAndRevoking();
    void switchFollowsTheService();

private:
    // Looked up on each call, so a test gets the service registered at that moment and no pointer
    // is held across a stop and start of the vault.
    static BrowserIntegration* service() { return ServiceRegistry::global().find<BrowserIntegration>(); }
    // Pairs a browser of that program name through the socket, approved as the dialog would; its pair id.
    QString pair(const QString& browser);

    // Declared before the vault, so it is destroyed after it: the folders outlive the vault object
    // that was prepared while HOME pointed there.
    QTemporaryDir m_home;
    AppVault m_vault;
};

namespace {
// Gives the first row with that name. An empty map means no such row, which is how the revoking
// test sees that a browser has gone.
QVariantMap rowNamed(const BrowserScreenController& screen, const QString& name) {
    for (const QVariant& row : screen.browsers()) {
        if (row.toMap().value(QStringLiteral("name")).toString() == name) {
            return row.toMap();
        }
    }
    return {};
}
} // namespace

void TestBrowserScreenController::initTestCase() {
    QVERIFY(m_home.isValid());
    // The service writes host manifests under HOME and listens in the runtime folder: both are the test's own.
    qputenv("HOME", m_home.path().toUtf8());
    // Set as well as HOME, because a value inherited from the environment would otherwise take
    // precedence over the .config folder under HOME.
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toUtf8());
    const QString runtime = m_home.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    // The XDG base directory specification wants the runtime folder open to its owner alone (mode
    // 0700), while mkpath() leaves the mode to the umask.
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    QVERIFY(m_vault.prepare());
}

void TestBrowserScreenController::init() {
    QVERIFY(m_vault.start());
    // The tests and pair() use service() without checking for null, so a missing service has to
    // stop the test here.
    QVERIFY(service());
}

void TestBrowserScreenController::cleanup() {
    m_vault.stop();
}

QString TestBrowserScreenController::pair(const QString& browser) {
    service()->setEnabled(true);
    // Counted relative to what is already paired, so pair() can run twice in one test: the second
    // call expects to go from 1 to 2.
    const int before = int(service()->pairedBrowsers().size());
    ExtensionStandIn extension;
    // Listens before the extension asks; a spy made later could miss the signal and wait in vain.
    QSignalSpy requested(service(), &BrowserIntegration::pairingRequested);
    // The steps run left to right and stop at the first failure. The signal may already have come
    // while next() was waiting for the pair-code, and wait() only notices a new one, so the spy's
    // size is looked at first.
    if (!extension.connectAs(browser) || !extension.askToPair() ||
        extension.next().value(QStringLiteral("type")).toString() != QStringLiteral("pair-code") ||
        !(requested.size() > 0 || requested.wait(ExtensionStandIn::kTimeoutMs))) {
        // QVERIFY cannot be used in a function that returns a value, so failure is an empty id and
        // the callers verify that it is not empty.
        return {};
    }
    service()->approvePairing();
    const QJsonObject paired = extension.next();
    // Both ends have to agree: the extension is told it is paired and the service lists exactly
    // one more browser.
    if (paired.value(QStringLiteral("type")).toString() != QStringLiteral("paired") ||
        service()->pairedBrowsers().size() != before + 1) {
        return {};
    }
    return paired.value(QStringLiteral("pairId")).toString();
}

void TestBrowserScreenController::rowOfAPairedBrowser_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<bool>("brand");
    QTest::addRow("Chromium") << "chromium"
                              << "Chromium" << Icons::chrome() << true;
    QTest::addRow("Chrome") << "chrome"
                            << "Google Chrome" << Icons::chrome() << true;
    QTest::addRow("Firefox ESR") << "firefox-esr"
                                 << "Firefox ESR" << Icons::firefox() << true;
    // For a program without a brand icon the name is made from the program name: vivaldi-bin loses
    // its -bin and gains a capital, and the globe stands in as the glyph.
    QTest::addRow("another browser") << "vivaldi-bin"
                                     << "Vivaldi" << Icons::globe() << false;
    // A name is the browser side's word: shown as given, never as markup (the screen draws it as plain text).
    QTest::addRow("markup in the name") << "<b>chromium</b>"
                                        << "<b>chromium</b>" << Icons::chrome() << true;
}

void TestBrowserScreenController::rowOfAPairedBrowser() {
    QFETCH(QString, program);
    QFETCH(QString, name);
    QFETCH(QString, glyph);
    QFETCH(bool, brand);
    // Pairing comes before the screen is built, so this row comes from the list the screen loads
    // at the start, not from a change signal.
    const QString pairId = pair(program);
    QVERIFY(!pairId.isEmpty());
    BrowserScreenController screen;
    QCOMPARE(screen.count(), 1);
    QCOMPARE(screen.status(), ScreenController::Status::Success);
    const QVariantMap row = screen.browsers().constFirst().toMap();
    QCOMPARE(row.value(QStringLiteral("pairId")).toString(), pairId);
    QCOMPARE(row.value(QStringLiteral("name")).toString(), name);
    QCOMPARE(row.value(QStringLiteral("glyph")).toString(), glyph);
    QCOMPARE(row.value(QStringLiteral("brand")).toBool(), brand);
    const QString paired = row.value(QStringLiteral("paired")).toString();
    // Only the shape is checked, since the date is that of the test run: "Paired March 1, 2024"
    // passes, a numeric month does not.
    QVERIFY2(QRegularExpression(QStringLiteral("^Paired [A-Z][a-z]+ \\d{1,2}, \\d{4}$")).match(paired).hasMatch(),
             qPrintable(paired));
    QCOMPARE(row.value(QStringLiteral("lastUsed")).toString(), QStringLiteral("Not used yet"));
}

void TestBrowserScreenController::listFollowsPairingAndRevoking() {
    BrowserScreenController screen;
    QCOMPARE(screen.count(), 0);
    QCOMPARE(screen.status(), ScreenController::Status::Empty);
    QSignalSpy changed(&screen, &BrowserScreenController::browsersChanged);
    const QString chromium = pair(QStringLiteral("chromium"));
    const QString firefox = pair(QStringLiteral("firefox-esr"));
    QVERIFY(!chromium.isEmpty() && !firefox.isEmpty());
    // QTRY_COMPARE keeps the event loop running until the count is right, so the screen may update
    // after the service does.
    QTRY_COMPARE(screen.count(), 2);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(screen.status(), ScreenController::Status::Success);

    // An id the screen does not show (a stale row, a typo) revokes nothing.
    screen.revoke(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA=="));
    QCOMPARE(service()->pairedBrowsers().size(), 2);

    screen.revoke(firefox);
    QTRY_COMPARE(screen.count(), 1);
    QCOMPARE(service()->pairedBrowsers().size(), 1);
    // Looking at the count alone would not show which pair went; the one left must be Chromium
    // under its original id.
    QCOMPARE(rowNamed(screen, QStringLiteral("Chromium")).value(QStringLiteral("pairId")).toString(), chromium);
    QVERIFY(rowNamed(screen, QStringLiteral("Firefox ESR")).isEmpty());

    screen.revoke(chromium);
    QTRY_COMPARE(screen.count(), 0);
    QCOMPARE(screen.status(), ScreenController::Status::Empty);
}

void TestBrowserScreenController::switchFollowsTheService() {
    BrowserScreenController screen;
    QVERIFY(!screen.enabled());
    QSignalSpy changed(&screen, &BrowserScreenController::enabledChanged);
    screen.setEnabled(true);
    QVERIFY(service()->enabled());
    // Checked without waiting: the screen's own switch must have reached the service and come back
    // by the time setEnabled() returns.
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
