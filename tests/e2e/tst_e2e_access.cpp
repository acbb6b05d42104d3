#include "E2eHarness.h"
#include "NotificationListener.h"
#include "common/Globals.h"
#include "shell/Router.h"

#include <QFile>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// Journeys around an existing vault: the limit on wrong passwords, the password prompt and the reset.
class TestE2eAccess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fiveWrongPasswordsEraseTheVault();
    void backingOutOfThePromptKeepsTheVaultThenResetErasesIt();
    void damagedBoxIsReportedAtUnlock();
    void vaultBrowserIsBuiltWhileTheUnlockScreenIsUp();

private:
    void unlockToMain();

    E2eHarness m_app;
    // Keeps listening from initTestCase() on, so notifications of earlier tests may still be in
    // its list.
    NotificationListener m_notifications;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kPassword = E2eHarness::kVaultPassword;
const QString kWrong = QStringLiteral("Wrong#Horse9");
} // namespace

void TestE2eAccess::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // A failure here ends the run, as QtTest skips the tests when initTestCase() fails.
    QVERIFY2(m_notifications.listen(), "no private session bus: run under dbus-run-session");
}

void TestE2eAccess::init() {
    QVERIFY(m_app.prepareVault(E2eHarness::localOnly()));
}

// The application is stopped before the next init() deletes the folder it was using.
void TestE2eAccess::cleanup() {
    m_app.stop();
}

void TestE2eAccess::unlockToMain() {
    m_app.unlockToMain(kPassword);
}

void TestE2eAccess::fiveWrongPasswordsEraseTheVault() {
    m_app.start();
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    for (int attempt = 1; attempt <= 4; ++attempt) {
        m_app.type(QStringLiteral("unlockPasswordField"), kWrong);
        m_app.key(Qt::Key_Return); // submitting the field unlocks as the button does
        QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("attemptsLeftLabel")),
                                  QStringLiteral("%1 attempts left").arg(5 - attempt), kTimeoutMs);
        QVERIFY(m_app.waitFor(QStringLiteral("snackBarTitle")));
        QCOMPARE(m_app.textOf(QStringLiteral("snackBarTitle")), QStringLiteral("Incorrect password"));
    }
    QVERIFY(QFile::exists(m_app.dataPath(QStringLiteral("wallet.json"))));
    m_app.type(QStringLiteral("unlockPasswordField"), kWrong);
    m_app.click(QStringLiteral("unlockButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/welcome")));
    QVERIFY(!QFile::exists(m_app.dataPath(QStringLiteral("wallet.json"))));
    QVERIFY(!QFile::exists(m_app.dataPath(QStringLiteral("hive/items.hive"))));
    QCOMPARE(Router::instance().depth(), 1);

    // The next start knows nothing of the erased vault.
    m_app.stop();
    m_app.start();
    QVERIFY(m_app.waitRoute(QStringLiteral("/welcome")));
}

void TestE2eAccess::backingOutOfThePromptKeepsTheVaultThenResetErasesIt() {
    m_app.start();
    unlockToMain();
    const size_t notificationsBefore = m_notifications.received().size();

    Router::instance().toNamed(QStringLiteral("/reset"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/reset")));
    m_app.shot(QStringLiteral("20-reset"));
    m_app.click(QStringLiteral("resetButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    QVERIFY(m_app.waitFor(QStringLiteral("unlockPasswordField")));
    QCOMPARE(m_app.find(QStringLiteral("attemptsLeftLabel")), nullptr); // the prompt counts nothing
    m_app.shot(QStringLiteral("21-password-prompt"));

    // A wrong password in the prompt costs nothing; backing out returns no result and nothing is erased.
    m_app.type(QStringLiteral("unlockPasswordField"), kWrong);
    m_app.click(QStringLiteral("unlockButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("snackBarTitle")));
    m_app.click(QStringLiteral("backButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/reset")));
    QVERIFY(QFile::exists(m_app.dataPath(QStringLiteral("wallet.json"))));
    QVERIFY(Globals::wallet);

    m_app.click(QStringLiteral("resetButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    m_app.type(QStringLiteral("unlockPasswordField"), kPassword);
    m_app.click(QStringLiteral("unlockButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/welcome")));
    QCOMPARE(Router::instance().depth(), 1); // back cannot return to the erased vault
    QVERIFY(!QFile::exists(m_app.dataPath(QStringLiteral("wallet.json"))));
    QTRY_COMPARE_WITH_TIMEOUT(m_notifications.received().size(), notificationsBefore + 1, kTimeoutMs);
    QCOMPARE(m_notifications.received().back().summary, QStringLiteral("Successfully Reset Vault"));
    QCOMPARE(m_notifications.received().back().body,
             QStringLiteral("Your local vault file has successfully been deleted"));

    m_app.stop();
    m_app.start();
    QVERIFY(m_app.waitRoute(QStringLiteral("/welcome")));
}

// A box damaged in its middle frame opens with the items around it, and the user is told what was lost and where
// the file as found was kept.
void TestE2eAccess::damagedBoxIsReportedAtUnlock() {
    for (const char* title : {"First", "Second", "Third"}) {
        const QString item =
            QStringLiteral(R"({"category":"note","title":"%1","fields":[]})").arg(QLatin1String(title));
        QVERIFY(E2eHarness::runCli(m_app.dataDir(), {QStringLiteral("add")},
                                   kPassword + QLatin1Char('\n') + item + QLatin1Char('\n')));
    }
    QFile box(m_app.dataPath(QStringLiteral("hive/items.hive")));
    QVERIFY(box.open(QIODevice::ReadWrite));
    QByteArray bytes = box.readAll();
    const qsizetype second = qFromLittleEndian<quint32>(bytes.constData());
    bytes[second + 40] = char(bytes[second + 40] ^ 1);
    QVERIFY(box.seek(0) && box.write(bytes) == bytes.size());
    box.close();

    m_app.start();
    unlockToMain();
    QVERIFY(m_app.waitFor(QStringLiteral("simpleDialogBody")));
    const QObject* dialog = m_app.window()->findChild<QObject*>(QStringLiteral("simpleDialog"));
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Damaged vault file"));
    const QString body = m_app.textOf(QStringLiteral("simpleDialogBody"));
    QVERIFY2(body.contains(QStringLiteral("items.hive.damaged-")), qPrintable(body));
    QVERIFY2(body.contains(QStringLiteral("missing from the vault")), qPrintable(body));
    m_app.shot(QStringLiteral("access-damaged-box"));
    QVERIFY(m_app.find(QStringLiteral("itemTile_0")));
    QVERIFY(!m_app.find(QStringLiteral("itemTile_1")));
    QVERIFY(m_app.find(QStringLiteral("itemTile_2")));
}

void TestE2eAccess::vaultBrowserIsBuiltWhileTheUnlockScreenIsUp() {
    m_app.start();
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    unlockToMain();
    // The vault browser shown is the one built ahead, not one the stack built after the unlock.
    QPointer<QQuickItem> first = m_app.find(QStringLiteral("mainScreen"));
    // A QPointer turns null when its object is destroyed, which is what the isNull() wait further
    // down relies on.
    QVERIFY(first);
    QVERIFY(first->property("builtAhead").toBool());
    QVERIFY(m_app.waitFor(QStringLiteral("addButton")));

    // Locked again: once the unlock screen has replaced it the old vault browser is gone, not left waiting
    // somewhere, and the next unlock shows a new one, built ahead again.
    Globals::wallet.reset();
    // With the wallet dropped beforehand, "/" has to lead to the unlock screen and not back to the
    // vault browser.
    Router::instance().offAllNamed(QStringLiteral("/"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    // The old screen may outlive the route change for a moment, so its destruction is waited for
    // before the next unlock.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), kTimeoutMs);
    unlockToMain();
    QQuickItem* second = m_app.find(QStringLiteral("mainScreen"));
    QVERIFY(second);
    QVERIFY(second->property("builtAhead").toBool());
    m_app.shot(QStringLiteral("22-unlocked-again"));
}

QTEST_MAIN(TestE2eAccess)
#include "tst_e2e_access.moc"
