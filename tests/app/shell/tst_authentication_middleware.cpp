/*
 * Puts the wallet file, the wallet in memory and the sync settings into a chosen state, then
 * checks which route the guard names and where the router ends up. The real services run on a
 * temporary data directory, started and stopped around every test and data row. The tests also
 * share process-wide state, Globals::wallet, the ignoreSync flag and the one Router, so each sets
 * what it depends on before it navigates.
 */
#include "AppStartup.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "keys/WalletService.h"
#include "settings/PersistenceService.h"
#include "shell/AppPages.h"
#include "shell/AuthenticationMiddleware.h"
#include "shell/Router.h"

#include <QTemporaryDir>
#include <QtTest>

// The guard of "/" and the router around it: every rule in order, names outside the table, and the screen the view
// may build ahead.
class TestAuthenticationMiddleware : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void redirect_data();
    void redirect();
    void unknownRouteOpensUnknownPage();
    void awaitedRouteReturnsItsResult();
    void vaultBrowserIsAheadOnlyOfTheUnlockScreen();

private:
    void createWallet();

    QTemporaryDir m_dir;
};

void TestAuthenticationMiddleware::init() {
    QVERIFY(m_dir.isValid());
    // Must come before initServices, so that the services keep their files in the temporary
    // directory.
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    QVERIFY(AppStartup::initServices().ok());
}

// The directory lives as long as the test object, so a wallet file or settings left here would
// reach the next row. The services stop before their files are deleted.
void TestAuthenticationMiddleware::cleanup() {
    AppStartup::shutdown();
    QFile::remove(m_dir.filePath(QStringLiteral("wallet.json")));
    QDir(m_dir.filePath(QStringLiteral("persistence"))).removeRecursively();
}

void TestAuthenticationMiddleware::createWallet() {
    const WalletService* wallets = ServiceRegistry::global().find<WalletService>();
    auto wallet = wallets->privateKeyHexToWallet(QString(64, QLatin1Char('1')), QStringLiteral("Passw0rd!"));
    QVERIFY(wallet.ok());
    QVERIFY(wallets->writeWallet(*wallet.value()).ok());
    // Leaves the vault both on disk and unlocked in memory; a test that needs it locked resets
    // Globals::wallet afterwards.
    Globals::wallet = wallet.value();
}

void TestAuthenticationMiddleware::redirect_data() {
    QTest::addColumn<bool>("walletFile");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("sync");
    QTest::addColumn<bool>("ignoreSync");
    QTest::addColumn<QString>("expected");

    // Sync is on and unconfirmed here too, so this row also proves that a missing wallet file is
    // decided first.
    QTest::addRow("fresh installation") << false << false << false << true << false << "/welcome";
    QTest::addRow("locked") << true << false << true << false << false << "/unlock";
    // This row and the next differ only in sync: an unconfirmed choice leads to the settings
    // either way.
    QTest::addRow("not confirmed, sync on") << true << true << false << true << false << "/sync_settings";
    QTest::addRow("not confirmed, sync off") << true << true << false << false << false << "/sync_settings";
    QTest::addRow("sync wanted, not in sync") << true << true << true << true << false << "/syncing";
    // Differs from the row above only in ignoreSync; an empty expectation means the guard lets "/"
    // through.
    QTest::addRow("sync cancelled this run") << true << true << true << true << true << "";
    QTest::addRow("offline vault") << true << true << true << false << false << "";
}

void TestAuthenticationMiddleware::redirect() {
    QFETCH(bool, walletFile);
    QFETCH(bool, unlocked);
    QFETCH(bool, confirmed);
    QFETCH(bool, sync);
    QFETCH(bool, ignoreSync);
    QFETCH(QString, expected);

    if (walletFile) {
        createWallet();
    }
    // createWallet unlocks what it writes, so the locked row keeps the file and drops only the
    // wallet in memory.
    if (!unlocked) {
        Globals::wallet.reset();
    }
    PersistenceService* settings = ServiceRegistry::global().find<PersistenceService>();
    QVERIFY(settings->syncConfirmed.set(confirmed).ok());
    QVERIFY(settings->sync.set(sync).ok());
    // A static flag that outlives the row, so it is written even when false.
    AuthenticationMiddleware::ignoreSync = ignoreSync;

    QCOMPARE(AuthenticationMiddleware::redirect(), expected);
    Router::instance().offAllNamed(QStringLiteral("/"));
    // The same rule seen through the router: with no redirection the route stays "/".
    QCOMPARE(Router::instance().currentRoute(), expected.isEmpty() ? QStringLiteral("/") : expected);
}

void TestAuthenticationMiddleware::unknownRouteOpensUnknownPage() {
    Router::instance().offAllNamed(QStringLiteral("/welcome"));
    Router::instance().toNamed(QStringLiteral("/no_such_route"));
    // The unknown page goes on top of the stack instead of replacing it, which is why back() finds
    // "/welcome" again.
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/unknown"));
    Router::instance().back();
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/welcome"));
}

void TestAuthenticationMiddleware::awaitedRouteReturnsItsResult() {
    Router& router = Router::instance();
    router.offAllNamed(QStringLiteral("/welcome"));

    auto proved = router.toNamedForResult(QStringLiteral("/unlock"),
                                          {{QStringLiteral("mode"), QStringLiteral("password_prompt")}});
    // The route is already open and its parameters readable before anyone waits for the result.
    QCOMPARE(router.parameter(QStringLiteral("mode")), QStringLiteral("password_prompt"));
    router.back(true);
    QCOMPARE(QCoro::waitFor(proved), QVariant(true));

    // Leaving with the back action gives no result; so does a navigation that removes the awaited route.
    auto backedOut = router.toNamedForResult(QStringLiteral("/unlock"));
    router.back();
    QVERIFY(!QCoro::waitFor(backedOut).isValid());
    auto removed = router.toNamedForResult(QStringLiteral("/unlock"));
    router.offAllNamed(QStringLiteral("/welcome"));
    QVERIFY(!QCoro::waitFor(removed).isValid());
}

void TestAuthenticationMiddleware::vaultBrowserIsAheadOnlyOfTheUnlockScreen() {
    createWallet();
    Globals::wallet.reset();
    PersistenceService* settings = ServiceRegistry::global().find<PersistenceService>();
    QVERIFY(settings->syncConfirmed.set(true).ok());
    // With sync confirmed and off, the lock is the only thing between "/" and the vault browser.
    QVERIFY(settings->sync.set(false).ok());
    Router& router = Router::instance();
    const QString vaultBrowser = AppPages::find(AppPages::kMain)->screenUrl;
    QCOMPARE(router.screenAhead(), QString());

    // The locked vault's unlock screen, alone on the stack: a right password replaces it with the vault browser.
    router.offAllNamed(QStringLiteral("/"));
    QCOMPARE(router.currentRoute(), QStringLiteral("/unlock"));
    QCOMPARE(router.screenAhead(), vaultBrowser);
    // Anything over it leads elsewhere first.
    router.toNamed(QStringLiteral("/reset"));
    QCOMPARE(router.screenAhead(), QString());
    router.back();
    QCOMPARE(router.screenAhead(), vaultBrowser);
    // The task is kept and awaited only at the end; back() closes the dialog without a result, so
    // it yields an invalid QVariant.
    auto dialog = router.openDialog(QStringLiteral("/about"), {}, 400, 300);
    QCOMPARE(router.screenAhead(), QString());
    router.back();
    QCOMPARE(router.screenAhead(), vaultBrowser);

    // The password prompt over the open vault returns to a vault browser that is already there.
    createWallet();
    // The wallet is in memory again, so the guard now leaves "/" in place as the bottom of the
    // stack.
    router.offAllNamed(QStringLiteral("/"));
    QCOMPARE(router.currentRoute(), QStringLiteral("/"));
    QCOMPARE(router.screenAhead(), QString());
    router.toNamed(QStringLiteral("/unlock"), {{QStringLiteral("mode"), QStringLiteral("password_prompt")}});
    // Same route name as the lone unlock screen above, yet nothing is ahead: the name alone does
    // not decide it.
    QCOMPARE(router.screenAhead(), QString());
    QVERIFY(!QCoro::waitFor(dialog).isValid());
}

QTEST_GUILESS_MAIN(TestAuthenticationMiddleware)
#include "tst_authentication_middleware.moc"
