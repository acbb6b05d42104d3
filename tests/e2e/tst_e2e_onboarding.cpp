#include "E2eHarness.h"
#include "EthPeer.h"
#include "NotificationListener.h"
#include "common/Globals.h"
#include "keys/Wallet.h"
#include "shell/AppController.h"

#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// The first journey of a new user through the real application: create a vault, then unlock it after a restart.
class TestE2eOnboarding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void createVaultThenUnlockAfterRestart();

private:
    QTemporaryDir m_dir;
    E2eHarness m_app;
    NotificationListener m_notifications;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kPassword = QStringLiteral("Correct#Horse9");

// The words as the screen shows them, "1. word" chips in reading order, without their numbers.
} // namespace

void TestE2eOnboarding::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // CTest runs the end-to-end tests inside dbus-run-session, whose private bus has no notification server.
    QVERIFY2(m_notifications.listen(), "no private session bus: run under dbus-run-session");
}

void TestE2eOnboarding::createVaultThenUnlockAfterRestart() {
    m_app.start();
    QVERIFY(m_app.waitRoute(QStringLiteral("/welcome")));
    m_app.shot(QStringLiteral("01-welcome"));

    m_app.click(QStringLiteral("createVaultButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/mnemonic")));
    QCOMPARE(m_app.find(QStringLiteral("phraseWords")), nullptr); // hidden behind the blur until revealed
    m_app.shot(QStringLiteral("02-mnemonic-blurred"));
    m_app.click(QStringLiteral("revealButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("phraseWords")));
    m_app.click(QStringLiteral("backedUpCheck"));
    QVERIFY(!m_app.find(QStringLiteral("continueButton"))->isEnabled());
    m_app.click(QStringLiteral("writtenDownCheck"));
    m_app.shot(QStringLiteral("03-mnemonic-revealed"));
    // The phrase is what the user reads off the screen and writes down.
    const QStringList words = m_app.shownPhrase();
    QCOMPARE(words.size(), 24);
    const QString phrase = words.join(QLatin1Char(' '));
    m_app.click(QStringLiteral("continueButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/verify_mnemonic")));
    // The phrase lives in the screen that checks it, not in the route stack for as long as the screen is open.
    QTRY_VERIFY_WITH_TIMEOUT(Router::instance().parameters().isEmpty(), kTimeoutMs);

    // A phrase that differs only by a trailing blank is refused and the user stays.
    m_app.type(QStringLiteral("confirmSeedField"), phrase + QLatin1Char(' '));
    m_app.click(QStringLiteral("continueButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("snackBarTitle")));
    QCOMPARE(m_app.textOf(QStringLiteral("snackBarTitle")), QStringLiteral("Incorrect Mnemonic Phrase"));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/verify_mnemonic"));
    m_app.shot(QStringLiteral("04-confirm-mismatch"));
    m_app.click(QStringLiteral("confirmSeedField"));
    QTest::keyClick(m_app.window(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(m_app.window(), Qt::Key_Backspace);
    m_app.click(QStringLiteral("continueButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/create_password")));
    QCOMPARE(Router::instance().depth(), 1); // the phrase screens cannot be reached with back
    // Neither the vault key nor the phrase rides along in the route stack.
    QTRY_VERIFY_WITH_TIMEOUT(Router::instance().parameters().isEmpty(), kTimeoutMs);

    m_app.type(QStringLiteral("passwordField"), kPassword);
    m_app.type(QStringLiteral("confirmationField"), kPassword);
    m_app.shot(QStringLiteral("05-create-password"));
    m_app.click(QStringLiteral("confirmButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/sync_settings")));
    // The welcome went to the desktop's notification server with the first identifier; no secret rides along.
    QTRY_COMPARE_WITH_TIMEOUT(m_notifications.received().size(), size_t(1), kTimeoutMs);
    const NotificationListener::Received& welcome = m_notifications.received().front();
    QCOMPARE(welcome.summary, QStringLiteral("Welcome to Orvi"));
    QCOMPARE(welcome.body, AppController::instance().shortDescription());
    QVERIFY(!welcome.body.isEmpty());
    QCOMPARE(welcome.hints.value(QStringLiteral("x-orvi-id")).toInt(), 0);
    // The vault belongs to the account those words give in every other wallet, as ethers derives it.
    const QString address = ethersAddressOf(phrase);
    QVERIFY2(address.startsWith(QStringLiteral("0x")) && address.size() == 42, qPrintable(address));
    QVERIFY(Globals::wallet);
    QCOMPARE(Globals::wallet->address(), address);
    // The keystore written to disk opens in ethers with the password, to that same account.
    QFile keystore(m_dir.filePath(QStringLiteral("wallet.json")));
    QVERIFY(keystore.open(QIODevice::ReadOnly));
    const QString keystoreLine = QString::fromUtf8(keystore.readAll()).simplified();
    QCOMPARE(runEthPeer({QStringLiteral("decrypt")}, {keystoreLine, kPassword}).out.section(QLatin1Char('\n'), 0, 0),
             address);

    m_app.click(QStringLiteral("offlineChoice"));
    m_app.shot(QStringLiteral("06-vault-management"));
    m_app.click(QStringLiteral("continueButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitFor(QStringLiteral("mainScreen")));
    m_app.shot(QStringLiteral("07-main"));
    m_app.stop();

    // A restart finds the vault locked; a wrong password costs an attempt, the right one opens the vault.
    m_app.start();
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    QVERIFY(m_app.waitFor(QStringLiteral("attemptsLeftLabel")));
    QCOMPARE(m_app.textOf(QStringLiteral("attemptsLeftLabel")), QStringLiteral("5 attempts left"));
    m_app.type(QStringLiteral("unlockPasswordField"), QStringLiteral("Wrong#Horse9"));
    m_app.click(QStringLiteral("unlockButton"));
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("attemptsLeftLabel")), QStringLiteral("4 attempts left"),
                              kTimeoutMs);
    QVERIFY(m_app.waitFor(QStringLiteral("snackBarTitle")));
    QCOMPARE(m_app.textOf(QStringLiteral("snackBarTitle")), QStringLiteral("Incorrect password"));
    m_app.shot(QStringLiteral("08-unlock-wrong-password"));
    QVERIFY(!Globals::wallet);

    m_app.type(QStringLiteral("unlockPasswordField"), kPassword);
    m_app.click(QStringLiteral("unlockButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QVERIFY(m_app.waitFor(QStringLiteral("mainScreen")));
    QVERIFY(Globals::wallet);
    QCOMPARE(Globals::wallet->address(), address);
}

QTEST_MAIN(TestE2eOnboarding)
#include "tst_e2e_onboarding.moc"
