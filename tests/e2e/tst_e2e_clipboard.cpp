#include "E2eHarness.h"
#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"
#include "shell/ClipboardGuard.h"
#include "shell/Theme.h"

#include <QClipboard>
#include <QMimeData>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <chrono>

// The QML module is linked in statically; without this import its plugin would not be registered
// in the test program.
Q_IMPORT_QML_PLUGIN(OrviPlugin)

using namespace std::chrono_literals;

// Copying an item's value in the real application: the clipboard carries the hint that keeps it out of clipboard
// managers' history, the "Copied" notice counts down, and the value is taken off the clipboard after the delay, on
// lock and on quit, but only while the clipboard still holds it and the setting asks for it.
class TestE2eClipboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void copiedSecretIsMarkedAndCountsDown();
    void clipboardAfterTheDelay_data();
    void clipboardAfterTheDelay();
    void lockAndQuitTakeOnlyOurs_data();
    void lockAndQuitTakeOnlyOurs();
    void settingRowSwitchesClearingOff();

private:
    // The item's menu entry "Copy Website" on the item screen.
    void copyFromItem();
    void openSettings();
    QString entry(int index) const;
    QString shotName(const QString& name) const;
    // Moves the guard's clock past the delay and waits until its countdown is over: from then on nothing is left
    // that could still clear the clipboard.
    void passTheDelay();

    // The guard's clock, moved only by the test.
    std::chrono::milliseconds m_now{0};
    E2eHarness m_app;
};

namespace {

constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kPassword = QStringLiteral("Correct#Horse9");
const QString kSecret = QStringLiteral("https://example.org/reset?token=Xk29-secret");
// Short enough for a test, long enough that the notice is seen counting before it goes.
constexpr auto kTestDelay = 2500ms;

QClipboard& clipboard() {
    return *QGuiApplication::clipboard();
}

// An empty clipboard may give no MIME data at all. That reads as an empty hint, so a comparison
// fails instead of crashing.
QByteArray hintOnClipboard() {
    const QMimeData* data = clipboard().mimeData();
    return data ? data->data(ClipboardGuard::kHintFormat) : QByteArray();
}

// Looked up on each call, so that after a stop and a start the caller gets the service registered
// at that moment. Call it only while the application is up.
PersistenceService& settings() {
    return *ServiceRegistry::global().find<PersistenceService>();
}

} // namespace

void TestE2eClipboard::initTestCase() {
    // Qt Quick Controls takes its style when the first QML using it is loaded, so this has to come
    // before any start().
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void TestE2eClipboard::init() {
    clipboard().setText(QStringLiteral("before the test"));
    ClipboardGuard::instance().setClearDelay(kTestDelay);
    ClipboardGuard::instance().setClock([this] { return m_now; });
    QVERIFY(m_app.startWithVault(
        E2eHarness::localOnly(),
        {QStringLiteral(
             R"({"category":"login","title":"Bank","fields":[{"identifier":"website","type":"url","reserved":true,)"
             R"("required":false,"data":{"label":"Website","value":"%1"}}]})")
             .arg(kSecret)}));
}

void TestE2eClipboard::cleanup() {
    m_app.stop();
    ClipboardGuard::instance().setClearDelay(ClipboardGuard::kClearDelay);
    ClipboardGuard::instance().setClock({});
}

void TestE2eClipboard::passTheDelay() {
    m_now += kTestDelay + 1ms;
    QTRY_COMPARE_WITH_TIMEOUT(ClipboardGuard::instance().secondsLeft(), 0, kTimeoutMs);
}

// The window width becomes part of the name, "clipboard-countdown-400" at 400 pixels, so runs at
// different widths keep separate pictures.
QString TestE2eClipboard::shotName(const QString& name) const {
    return name + QLatin1Char('-') + QString::number(m_app.window()->width());
}

// The wide layout lists choices in a menu and the narrow one in a sheet, each with its own object
// names: index 1 is "menuEntry_1" or "sheetEntry_1".
QString TestE2eClipboard::entry(int index) const {
    return (Theme::instance().wide() ? QStringLiteral("menuEntry_%1") : QStringLiteral("sheetEntry_%1")).arg(index);
}

void TestE2eClipboard::copyFromItem() {
    m_app.click(QStringLiteral("itemTile_0"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    QVERIFY(m_app.waitStill(QStringLiteral("titleField")));
    m_app.clickWithin(QStringLiteral("itemScreen"), QStringLiteral("itemMenuButton"));
    m_app.click(QStringLiteral("menu_copy"));
    // Returns only once the value has arrived, so callers can read the hint or overwrite the
    // clipboard straight away.
    QTRY_COMPARE_WITH_TIMEOUT(clipboard().text(), kSecret, kTimeoutMs);
}

void TestE2eClipboard::openSettings() {
    m_app.backToMain();
    Router::instance().toNamed(QStringLiteral("/settings"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    QVERIFY(m_app.waitStill(QStringLiteral("settingsReset")));
}

void TestE2eClipboard::copiedSecretIsMarkedAndCountsDown() {
    copyFromItem();
    QCOMPARE(hintOnClipboard(), QByteArray("secret"));
    QVERIFY(m_app.waitFor(QStringLiteral("snackBarTitle")));
    QCOMPARE(m_app.textOf(QStringLiteral("snackBarTitle")), QStringLiteral("Copied"));
    QCOMPARE(m_app.textOf(QStringLiteral("snackBarMessage")),
             QStringLiteral("Successfully copied to clipboard \u00b7 clears in 3 s"));
    m_app.shot(shotName(QStringLiteral("clipboard-countdown")));
    m_now += kTestDelay - 1s;
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("snackBarMessage")),
                              QStringLiteral("Successfully copied to clipboard \u00b7 clears in 1 s"), kTimeoutMs);
    QCOMPARE(clipboard().text(), kSecret);
    m_now += 1s;

    // Cleared: the notice goes with the secret.
    QTRY_COMPARE_WITH_TIMEOUT(clipboard().text(), QString(), kTimeoutMs);
    QVERIFY(m_app.waitGone(QStringLiteral("snackBarTitle")));
}

void TestE2eClipboard::clipboardAfterTheDelay_data() {
    QTest::addColumn<bool>("clearing");
    // A null text means nobody copies anything in between, which is why the test asks isNull().
    QTest::addColumn<QString>("copiedMeanwhile");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::addRow("left as it was: cleared") << true << QString() << QString();
    QTest::addRow("another text copied meanwhile") << true << QStringLiteral("copied elsewhere")
                                                   << QStringLiteral("copied elsewhere");
    // The same characters, copied by somebody else without the hint, are theirs.
    QTest::addRow("the same text copied again elsewhere") << true << kSecret << kSecret;
    QTest::addRow("setting off") << false << QString() << kSecret;
    // clang-format on
}

void TestE2eClipboard::clipboardAfterTheDelay() {
    QFETCH(bool, clearing);
    QFETCH(QString, copiedMeanwhile);
    QFETCH(QString, expected);
    QVERIFY(settings().clearClipboard.set(clearing).ok());
    copyFromItem();
    QCOMPARE(hintOnClipboard(), QByteArray("secret"));
    if (!clearing) {
        QVERIFY(m_app.waitFor(QStringLiteral("snackBarMessage")));
        QCOMPARE(m_app.textOf(QStringLiteral("snackBarMessage")), QStringLiteral("Successfully copied to clipboard"));
    }
    if (!copiedMeanwhile.isNull()) {
        clipboard().setText(copiedMeanwhile);
    }
    passTheDelay();
    QCOMPARE(clipboard().text(), expected);
}

void TestE2eClipboard::lockAndQuitTakeOnlyOurs_data() {
    QTest::addColumn<bool>("quit");
    QTest::addColumn<QString>("copiedMeanwhile");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::addRow("lock") << false << QString() << QString();
    QTest::addRow("lock after another copy") << false << QStringLiteral("copied elsewhere")
                                             << QStringLiteral("copied elsewhere");
    QTest::addRow("quit") << true << QString() << QString();
    QTest::addRow("quit after another copy") << true << QStringLiteral("copied elsewhere")
                                             << QStringLiteral("copied elsewhere");
    // clang-format on
}

void TestE2eClipboard::lockAndQuitTakeOnlyOurs() {
    QFETCH(bool, quit);
    QFETCH(QString, copiedMeanwhile);
    QFETCH(QString, expected);
    // The delay never runs out here: only the lock or the quit can clear.
    ClipboardGuard::instance().setClearDelay(ClipboardGuard::kClearDelay);
    copyFromItem();
    if (!copiedMeanwhile.isNull()) {
        clipboard().setText(copiedMeanwhile);
    }
    if (quit) {
        m_app.stop();
    } else {
        openSettings();
        // The list runs past the window's foot: a user scrolls to the row first.
        m_app.reveal(QStringLiteral("settingsLock"));
        m_app.click(QStringLiteral("settingsLock"));
        QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    }
    QCOMPARE(clipboard().text(), expected);
}

void TestE2eClipboard::settingRowSwitchesClearingOff() {
    openSettings();
    // init() passes only the two sync settings, so this is the value a vault has before the user
    // touches it.
    QVERIFY(settings().clearClipboard.get());
    QCOMPARE(m_app.find(QStringLiteral("settingsClearClipboardRow"))->property("subtitle").toString(),
             QStringLiteral("On"));
    m_app.shot(shotName(QStringLiteral("clipboard-setting-on")));
    m_app.click(QStringLiteral("settingsClearClipboard"));
    // Entry 1 is the choice that switches clearing off, as the checks after the click show.
    QVERIFY(m_app.waitStill(entry(1)));
    m_app.click(entry(1));
    QTRY_VERIFY_WITH_TIMEOUT(!settings().clearClipboard.get(), kTimeoutMs);
    QVERIFY(m_app.waitGone(entry(1)));
    QCOMPARE(m_app.find(QStringLiteral("settingsClearClipboardRow"))->property("subtitle").toString(),
             QStringLiteral("Off"));
    m_app.shot(shotName(QStringLiteral("clipboard-setting-off")));

    // Stored: the next start reads it off.
    m_app.stop();
    // Same data folder as before, since only cleanup() removes it.
    m_app.start();
    m_app.unlockToMain(kPassword);
    QVERIFY(!settings().clearClipboard.get());
}

QTEST_MAIN(TestE2eClipboard)
#include "tst_e2e_clipboard.moc"
