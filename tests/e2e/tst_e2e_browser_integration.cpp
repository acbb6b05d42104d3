#include "BrowserExtensionPeer.h"
#include "E2eHarness.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "settings/PersistenceService.h"
#include "shell/BrowserIntegration.h"
#include "shell/VaultLock.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <sys/stat.h>

// The browser service inside the running application, its vault made by orvi-cli: a paired extension fills a login
// and saves one through the application's own box (counted as a change for the sync, as the item screen's are), and,
// with the vault locked, asks for the unlock screen, which the window then shows; unlocked again, sessions open again.
class tst_E2eBrowserIntegration : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fillSaveAndUnlockInTheRunningApp();

private:
    QTemporaryDir m_home;
    E2eHarness m_app;
};

using namespace ExtensionPeer;

namespace {
const QString kLogin = QStringLiteral(
    R"({"category":"login","title":"Mail","fields":[)"
    R"({"identifier":"username","type":"textField","reserved":true,"required":false,"data":{"label":"Username","value":"alice"}},)"
    R"({"identifier":"password","type":"password","reserved":true,"required":false,"data":{"label":"Password","value":"s3cret"}},)"
    R"({"identifier":"website","type":"url","reserved":true,"required":true,"data":{"label":"Website","value":"https://example.com"}}],)"
    R"("protected":false})");

Json pageRequest(int id, const char* action) {
    return Json{
        {"id", id}, {"action", action}, {"url", "https://example.com/login"}, {"topUrl", "https://example.com/"}};
}
} // namespace

void tst_E2eBrowserIntegration::initTestCase() {
    // The manifests and the socket land in folders of the test's own, never the user's.
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    const QString runtime = m_home.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
}

void tst_E2eBrowserIntegration::fillSaveAndUnlockInTheRunningApp() {
    QVERIFY(m_app.startWithVault(E2eHarness::localOnly(), {kLogin}));
    BrowserIntegration& service = *BrowserIntegration::to();
    QVERIFY(!service.listening());
    service.setEnabled(true);
    QVERIFY(service.listening());

    Client pairing;
    QVERIFY(pairing.connect());
    const auto paired = pair(pairing);
    QVERIFY(paired);
    Client client;
    QVERIFY(client.connect());
    Session session;
    QVERIFY(session.open(client, *paired));
    const auto offered = session.ask(client, pageRequest(1, "logins"));
    QVERIFY(offered);
    QCOMPARE(offered->at("logins").size(), size_t(1));
    Json fill = pageRequest(2, "fill");
    fill["item"] = offered->at("logins").at(0).at("item");
    const auto filled = session.ask(client, fill);
    QVERIFY(filled);
    QCOMPARE(filled->at("username").get<std::string>(), "alice");
    QCOMPARE(filled->at("password").get<std::string>(), "s3cret");

    PersistenceService* settings = ServiceRegistry::global().find<PersistenceService>();
    const int changes = settings->vaultChangesCount.get();
    Json save = pageRequest(3, "save");
    save["title"] = "Second";
    save["username"] = "bob";
    save["password"] = "n3w-pass";
    const auto saved = session.ask(client, save);
    QVERIFY(saved);
    QCOMPARE(saved->at("saved").get<std::string>(), "added");
    QCOMPARE(HiveManager::items()->length(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(settings->vaultChangesCount.get(), changes + 1, E2eHarness::kTimeoutMs);

    // Locked (as the inactivity lock does it) while the vault browser is still shown: the extension's unlock request
    // brings the unlock screen.
    VaultLock::lock();
    Client locked;
    QVERIFY(locked.connect());
    Session refused;
    QVERIFY(!refused.open(locked, *paired));
    QSignalSpy raised(&service, &BrowserIntegration::raiseRequested);
    locked.send(Json{{"type", "unlock"}, {"pairId", base64(bytes(paired->pairId))}});
    const auto shown = locked.next();
    QVERIFY(shown);
    QCOMPARE(*shown, (Json{{"type", "unlock-shown"}}));
    QCOMPARE(raised.count(), 1);
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));

    m_app.unlockToMain(E2eHarness::kVaultPassword);
    Client again;
    QVERIFY(again.connect());
    Session reopened;
    QVERIFY(reopened.open(again, *paired));
    const auto status = reopened.ask(again, Json{{"id", 4}, {"action", "status"}});
    QVERIFY(status);
    QCOMPARE(status->at("locked").get<bool>(), false);
}

QTEST_MAIN(tst_E2eBrowserIntegration)
#include "tst_e2e_browser_integration.moc"
