// The browser extension in real browsers against the real app: this program runs the app (in process, on a prepared
// vault, with browser integration on) and answers the driver (tests/browser/drive_browser.mjs), which starts the
// browser with the built extension and orvi-browser-host, serves the pages, and reports each path it took.
#include "E2eHarness.h"
#include "box/HiveManager.h"
#include "shell/BrowserIntegration.h"
#include "shell/InactivityLock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>

namespace {

// Bounds the whole run for one browser. At four minutes it stays under Qt Test's default limit of
// five per test function, so drive() can still kill the driver and report what failed.
constexpr int kDriverTimeoutMs = 240000;
const QString kOtpSeed = QStringLiteral("JBSWY3DPEHPK3PXP");

// Builds the item as text, with the values put in unescaped: pass none that holds a quote or a
// backslash. An empty otp leaves the one-time password field out altogether.
QString loginJson(const QString& title, const QString& username, const QString& password, const QString& website,
                  const QString& otp = {}) {
    // The array opened here is closed only in the final return, so that the optional field can be
    // appended in between.
    QString fields =
        QStringLiteral(
            R"([{"identifier":"username","type":"textField","reserved":true,"required":false,"data":{"label":"Username","value":"%1"}},)"
            R"({"identifier":"password","type":"password","reserved":true,"required":false,"data":{"label":"Password","value":"%2"}},)"
            R"({"identifier":"website","type":"url","reserved":true,"required":true,"data":{"label":"Website","value":"%3"}})")
            .arg(username, password, website);
    if (!otp.isEmpty()) {
        fields +=
            QStringLiteral(
                R"(,{"identifier":"one_time_password","type":"password","reserved":true,"required":false,"data":{"label":"Two-Factor Secret","value":"%1"}})")
                .arg(otp);
    }
    // Both values go in through one arg() call, which does not look for placeholders in inserted
    // text; with chained calls, a "%2" inside a title would be replaced by the fields.
    return QStringLiteral(R"({"category":"login","title":"%1","fields":%2]})").arg(title, fields);
}

// Gives an empty string both for a field that is missing and for one without a value, so a
// comparison with an empty expectation cannot tell the two apart.
QString fieldValue(const HiveOrviItem& item, const QString& identifier) {
    for (const auto& field : item.fields) {
        if (field.identifier == identifier) {
            return field.data.value.value_or(QString());
        }
    }
    return {};
}

// A port that was free a moment ago, for the driver's pages.
int freePort() {
    // Port 0 lets the system choose. The probe closes when it goes out of scope, which frees the
    // port for the driver; 0 comes back if listening failed, and init() checks for it.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

// Each browser gets a freshly started app: init() picks the port, builds the vault around it and
// opens the socket, drive() runs the driver and hands its questions to answer(), and cleanup()
// closes everything again. The home folder is shared by both browsers.
class TestE2eBrowserExtension : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chromium();
    void firefox();

private:
    // Runs the driver for one browser; fails the test on any path it did not pass, and on any it never reached.
    void drive(const QString& browser, const QStringList& paths);
    // Returns "ok" or the reason it is not. The reply must be a single line, since drive() ends it
    // with the newline that separates replies.
    QByteArray answer(const QJsonObject& ask);

    // Declared before the harness, so it is destroyed after it: the folder is still there while
    // the app goes down.
    QTemporaryDir m_home;
    E2eHarness m_app;
    int m_port = 0;
    std::unique_ptr<QSignalSpy> m_raised;
};

void TestE2eBrowserExtension::initTestCase() {
    for (const char* program : {"/usr/bin/chromium", "/usr/bin/firefox-esr", "openssl"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/setup.sh installs it)").arg(program)));
        }
    }
    // An empty path means the host was not built. A skip in initTestCase() skips the browser tests
    // as well, rather than failing them.
    if (QStringLiteral(ORVI_BROWSER_HOST_PATH).isEmpty()) {
        QSKIP("orvi-browser-host is not part of this build");
    }
    QVERIFY(m_home.isValid());
    // The app's socket, its manifests and the browsers' profiles all land in a home of the test's own.
    const QDir home(m_home.path());
    QVERIFY(home.mkpath(QStringLiteral("runtime")));
    // The XDG base directory rules ask for a runtime folder that only its owner can enter.
    QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Set before init() starts the app; the driver process inherits the same values, so app and
    // browser look in the same folders.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toUtf8());
    qputenv("ORVI_S3_CONFIG", "/nonexistent/orvi/s3.json");
}

void TestE2eBrowserExtension::init() {
    // Chosen before the vault is made, because the logins' websites carry the port; drive() passes
    // the same number to the driver.
    m_port = freePort();
    QVERIFY(m_port > 0);
    const QString site = QStringLiteral("https://accounts.example.com:%1").arg(m_port);
    QVERIFY(m_app.startWithVault(
        E2eHarness::localOnly(),
        {loginJson(QStringLiteral("Example Accounts"), QStringLiteral("alice@example.com"),
                   QStringLiteral("Alice#Pass-42"), site,
                   QStringLiteral("otpauth://totp/Example:alice?secret=%1&issuer=Example").arg(kOtpSeed)),
         loginJson(QStringLiteral("Shop"), QStringLiteral("carol"), QStringLiteral("Carol#Shop-1"),
                   QStringLiteral("https://shop.example.net:%1").arg(m_port))}));
    BrowserIntegration* integration = BrowserIntegration::to();
    QVERIFY(integration);
    // Watching starts before the service is enabled, so no request to raise the window can be
    // missed.
    m_raised = std::make_unique<QSignalSpy>(integration, &BrowserIntegration::raiseRequested);
    integration->setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(integration->listening(), E2eHarness::kTimeoutMs);
}

void TestE2eBrowserExtension::cleanup() {
    // The "integration-off" question may have switched the service off already, in which case this
    // repeats it.
    if (BrowserIntegration* integration = BrowserIntegration::to()) {
        integration->setEnabled(false);
    }
    m_raised.reset();
    m_app.stop();
}

// Runs inside drive()'s wait, one call per question. Several branches wait in turn, which keeps
// the event loop going so that the app can react.
QByteArray TestE2eBrowserExtension::answer(const QJsonObject& ask) {
    BrowserIntegration* integration = BrowserIntegration::to();
    const QString verb = ask.value(QStringLiteral("verb")).toString();
    if (verb == QStringLiteral("approve")) {
        // Approved as the user does: in the dialog over the open screen, once its code is the one the popup shows.
        if (!m_app.waitFor(QStringLiteral("pairingApproveButton"))) {
            return "no pairing dialog";
        }
        const QString shown = m_app.textOf(QStringLiteral("pairingCode"));
        // The app groups the code with spaces and the driver sends it without: "123 456" on screen
        // matches "123456". The text as shown is kept for the error reply.
        if (QString(shown).remove(QLatin1Char(' ')) != ask.value(QStringLiteral("code")).toString()) {
            return "the app shows another code: " + shown.toUtf8();
        }
        if (integration->pairingBrowser().isEmpty()) {
            return "the app does not name the browser";
        }
        m_app.click(QStringLiteral("pairingApproveButton"));
        return m_app.waitGone(QStringLiteral("browserPairingDialog")) ? "ok" : "the dialog stayed";
    }
    if (verb == QStringLiteral("saved")) {
        const QString title = ask.value(QStringLiteral("title")).toString();
        // The first item with the title decides, so the driver has to save under a title that the
        // prepared vault does not use; "Shop" could find the login made in init().
        for (const auto& item : HiveManager::items()->values()) {
            if (item->title == title) {
                const bool right =
                    fieldValue(*item, QStringLiteral("username")) == ask.value(QStringLiteral("username")).toString() &&
                    fieldValue(*item, QStringLiteral("password")) == ask.value(QStringLiteral("password")).toString() &&
                    item->category == QStringLiteral("login");
                return right ? QByteArray("ok") : QByteArray("the saved login has other values");
            }
        }
        return "no item of that title in the vault";
    }
    if (verb == QStringLiteral("lock")) {
        InactivityLock::lockVault();
        return m_app.waitRoute(QStringLiteral("/unlock")) ? "ok" : "the app did not lock";
    }
    if (verb == QStringLiteral("unlock-screen-shown")) {
        // The spy has been recording since init(), so a signal that came before the question
        // counts too.
        const bool raised = QTest::qWaitFor([&] { return !m_raised->isEmpty(); }, E2eHarness::kTimeoutMs);
        return raised && Router::instance().currentRoute() == QStringLiteral("/unlock")
                   ? "ok"
                   : "the app did not bring its unlock screen forward";
    }
    if (verb == QStringLiteral("unlock")) {
        m_app.unlockToMain(E2eHarness::kVaultPassword);
        // The harness reports a failed unlock through the test's own state, so that is read here;
        // an earlier failure in the same test gives this reply as well.
        return QTest::currentTestFailed() ? "the vault did not unlock" : "ok";
    }
    if (verb == QStringLiteral("revoke")) {
        // A copy of the list, so revoking entries does not disturb the loop over it. The list is
        // read anew afterwards to see that they are gone.
        const QVariantList paired = integration->pairedBrowsers();
        if (paired.isEmpty()) {
            return "no paired browser to revoke";
        }
        for (const QVariant& browser : paired) {
            integration->revoke(browser.toMap().value(QStringLiteral("pairId")).toString());
        }
        return integration->pairedBrowsers().isEmpty() ? "ok" : "a revoked browser is still listed";
    }
    if (verb == QStringLiteral("integration-off")) {
        integration->setEnabled(false);
        return integration->listening() ? "the socket is still open" : "ok";
    }
    // Answered all the same, so that the driver is not left waiting for a line. A question that is
    // not valid JSON has an empty verb and ends here too.
    return "an unknown question";
}

void TestE2eBrowserExtension::drive(const QString& browser, const QStringList& paths) {
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QProcess driver;
    // Standard output carries the line protocol and standard error only log text; merged, a log
    // message could split a protocol line.
    driver.setProcessChannelMode(QProcess::SeparateChannels);
    driver.setProgram(QStringLiteral(ORVI_NODE_PATH));
    driver.setArguments({QStringLiteral(ORVI_BROWSER_DRIVER), browser, QStringLiteral(ORVI_BROWSER_EXTENSION_DIR),
                         QStringLiteral(ORVI_BROWSER_HOST_PATH), work.path(), QString::number(m_port)});
    QStringList passed;
    QStringList failed;
    bool done = false;
    QByteArray pending;
    connect(&driver, &QProcess::readyReadStandardOutput, this, [&] {
        pending += driver.readAllStandardOutput();
        // Output arrives in arbitrary chunks. After "pass pa" nothing is handled and the text
        // stays in pending; once "ir\n" follows, the loop takes out "pass pair" and records
        // "pair".
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (line.startsWith(QStringLiteral("pass "))) {
                passed << line.mid(5);
            } else if (line.startsWith(QStringLiteral("fail "))) {
                failed << line.mid(5);
            } else if (line.startsWith(QStringLiteral("ask "))) {
                const QJsonObject ask = QJsonDocument::fromJson(line.mid(4).toUtf8()).object();
                // Answered from the event loop's next turn: the app's own work (the pairing dialog, the socket)
                // runs while the test waits.
                QTimer::singleShot(0, this, [this, ask, &driver] { driver.write(answer(ask) + '\n'); });
            } else if (line == QStringLiteral("done")) {
                done = true;
            }
        }
    });
    connect(&driver, &QProcess::readyReadStandardError, this,
            [&] { qInfo().noquote() << browser << "driver:" << driver.readAllStandardError().trimmed(); });
    driver.start();
    QVERIFY2(driver.waitForStarted(), qPrintable(driver.errorString()));
    // Needs both the closing line and the exit: "done" alone may come while the driver is still
    // shutting down, and an exit without it is no finished run. The wait also runs the event loop
    // that delivers the output and the answers.
    const bool finished =
        QTest::qWaitFor([&] { return done && driver.state() == QProcess::NotRunning; }, kDriverTimeoutMs);
    if (!finished) {
        driver.kill();
        driver.waitForFinished();
    }
    // Logged before the checks, because the first failing check leaves the function and the paths
    // that did pass would go unseen.
    for (const QString& name : passed) {
        qInfo().noquote() << browser << "passed:" << name;
    }
    // Reported paths come first, as they say more than a timeout or a missing name, which are
    // often their consequence.
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral("\n"))));
    QVERIFY2(finished, "the driver did not finish in time");
    for (const QString& name : paths) {
        QVERIFY2(passed.contains(name), qPrintable(QStringLiteral("%1: never reached \"%2\"").arg(browser, name)));
    }
}

// The names must match the driver's "pass" lines letter for letter. Their order does not matter,
// and passed paths not listed here are accepted.
void TestE2eBrowserExtension::chromium() {
    drive(QStringLiteral("chromium"),
          {QStringLiteral("chromium started with the extension"), QStringLiteral("pair"),
           QStringLiteral("fill on a matching page"), QStringLiteral("fill from the popup"),
           QStringLiteral("nothing offered on a look-alike domain"),
           QStringLiteral("nothing offered on http for an https login"),
           QStringLiteral("nothing offered in a cross-origin frame"), QStringLiteral("save a submitted new login"),
           QStringLiteral("locked vault: the unlock prompt"), QStringLiteral("a revoked browser is refused"),
           QStringLiteral("Orvi not running")});
}

// Only these three must be reached in Firefox, but a "fail" line for any other path still fails
// the test.
void TestE2eBrowserExtension::firefox() {
    drive(QStringLiteral("firefox"), {QStringLiteral("firefox started with the extension"), QStringLiteral("pair"),
                                      QStringLiteral("fill on a matching page")});
}

QTEST_MAIN(TestE2eBrowserExtension)
#include "tst_e2e_browser_extension.moc"
