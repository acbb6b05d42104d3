#include "E2eHarness.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "shell/SessionLock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

// The desktop session locks the open vault: the screen saver on the session bus, logind's sleep and session lock on
// the system bus. The test runs both buses of its own (CTest's dbus-run-session for the first, a dbus-daemon here
// for the second) and sends the signals the desktop would.

namespace {
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");
const QString kEmitterName = QStringLiteral("sessionLockEmitter");
// One login with a password: what a lock must take out of memory.
const QString kItem = QStringLiteral(R"({"category":"login","title":"Mail","fields":[{"identifier":"password",)"
                                     R"("type":"password","reserved":true,"required":false,)"
                                     R"("data":{"label":"Password","value":"hunter2-secret"}}],"protected":false})");
} // namespace

// Just enough of logind to name the session of whoever asks.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public slots:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }
    QDBusObjectPath GetSession(const QString&) { return QDBusObjectPath(kSessionPath); }
};

// Counts a signal as the application's own connection sees it: once counted, the application's slot has run too.
class SignalSeen : public QObject {
    Q_OBJECT

public:
    int count = 0;

public slots:
    void seen(bool) { ++count; }
    void seenBare() { ++count; }
};

class tst_E2eSessionLock : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void locksWithTheSession_data();
    void locksWithTheSession();
    void settingsSwitchesTurnTheLocksOff();

private:
    E2eHarness m_app;
    QProcess m_systemBus;
    FakeLogind m_logind;
};

void tst_E2eSessionLock::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    // A bus of the test's own in the system bus's place, read by Qt when the application first asks for it.
    m_systemBus.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    QVERIFY(m_systemBus.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_systemBus.canReadLine(), E2eHarness::kTimeoutMs);
    const QByteArray address = m_systemBus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    // The session is found by this process's id, as on a desktop whose session exports no id.
    qunsetenv("XDG_SESSION_ID");
    QDBusConnection logind = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fakeLogind"));
    QVERIFY(logind.isConnected());
    QVERIFY(logind.registerObject(SessionLock::kLogindPath, &m_logind, QDBusConnection::ExportAllSlots));
    QVERIFY(logind.registerService(SessionLock::kLogindService));
    QVERIFY(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kEmitterName).isConnected());
}

void tst_E2eSessionLock::cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QStringLiteral("fakeLogind"));
    QDBusConnection::disconnectFromBus(kEmitterName);
    m_systemBus.terminate();
    m_systemBus.waitForFinished();
}

void tst_E2eSessionLock::cleanup() {
    m_app.stop();
}

void tst_E2eSessionLock::locksWithTheSession_data() {
    QTest::addColumn<QString>("source"); // screen saver interface, "sleep" or "session"
    QTest::addColumn<bool>("value");
    QTest::addColumn<QString>("offSetting"); // stored off before the start; empty: both on as by default
    QTest::addColumn<bool>("locks");

    const QString freedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString gnome = QStringLiteral("org.gnome.ScreenSaver");
    const QString screenLock = QStringLiteral("lock on screen lock");
    const QString sleep = QStringLiteral("lock before sleep");
    // clang-format off
    QTest::addRow("freedesktop screen saver on") << freedesktop << true << QString() << true;
    QTest::addRow("gnome screen saver on") << gnome << true << QString() << true;
    QTest::addRow("screen saver off") << freedesktop << false << QString() << false;
    QTest::addRow("screen saver on, its setting off") << gnome << true << screenLock << false;
    QTest::addRow("screen saver on, only sleep off") << freedesktop << true << sleep << true;
    QTest::addRow("before sleep") << "sleep" << true << QString() << true;
    QTest::addRow("after sleep") << "sleep" << false << QString() << false;
    QTest::addRow("before sleep, its setting off") << "sleep" << true << sleep << false;
    QTest::addRow("session lock") << "session" << true << QString() << true;
    QTest::addRow("session lock, its setting off") << "session" << true << screenLock << false;
    // clang-format on
}

void tst_E2eSessionLock::locksWithTheSession() {
    QFETCH(QString, source);
    QFETCH(bool, value);
    QFETCH(QString, offSetting);
    QFETCH(bool, locks);

    E2eHarness::Settings settings = E2eHarness::localOnly();
    if (!offSetting.isEmpty()) {
        settings.append({offSetting, QStringLiteral("false")});
    }
    QVERIFY(m_app.startWithVault(settings, {kItem}));
    QVERIFY(Globals::wallet);
    QVERIFY(HiveManager::items() && HiveManager::items()->length() == 1);
    SessionLock* sessionLock = ServiceRegistry::global().find<SessionLock>();
    QVERIFY(sessionLock);
    QTRY_COMPARE_WITH_TIMEOUT(sessionLock->sessionPath(), kSessionPath, E2eHarness::kTimeoutMs);

    const bool onSystemBus = source == QStringLiteral("sleep") || source == QStringLiteral("session");
    const QString path = source == QStringLiteral("sleep")     ? SessionLock::kLogindPath
                         : source == QStringLiteral("session") ? kSessionPath
                                                               : QStringLiteral("/org/freedesktop/ScreenSaver");
    const QString interface = source == QStringLiteral("sleep")     ? SessionLock::kLogindManager
                              : source == QStringLiteral("session") ? SessionLock::kLogindSession
                                                                    : source;
    const QString name = source == QStringLiteral("sleep")     ? QStringLiteral("PrepareForSleep")
                         : source == QStringLiteral("session") ? QStringLiteral("Lock")
                                                               : QStringLiteral("ActiveChanged");
    const bool bare = source == QStringLiteral("session");

    QDBusConnection appBus =
        onSystemBus ? QDBusConnection(QStringLiteral("orviSystemBus")) : QDBusConnection::sessionBus();
    SignalSeen seen;
    QVERIFY(appBus.connect(onSystemBus ? SessionLock::kLogindService : QString(), path, interface, name, &seen,
                           bare ? SLOT(seenBare()) : SLOT(seen(bool))));
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    if (!bare) {
        signal << value;
    }
    QDBusConnection sender =
        onSystemBus ? QDBusConnection(QStringLiteral("fakeLogind")) : QDBusConnection(kEmitterName);
    QVERIFY(sender.send(signal));
    QTRY_COMPARE_WITH_TIMEOUT(seen.count, 1, E2eHarness::kTimeoutMs);

    if (locks) {
        QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
        QVERIFY(!Globals::wallet);
        QVERIFY(!HiveManager::items() || HiveManager::items()->length() == 0);
    } else {
        QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/"));
        QVERIFY(Globals::wallet);
        QCOMPARE(HiveManager::items()->length(), 1);
    }
}

void tst_E2eSessionLock::settingsSwitchesTurnTheLocksOff() {
    QVERIFY(m_app.startWithVault(E2eHarness::localOnly(), {kItem}));
    auto* settings = ServiceRegistry::global().find<PersistenceService>();
    Router::instance().toNamed(QStringLiteral("/settings"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    QVERIFY(m_app.waitStill(QStringLiteral("settingsLockBeforeSleep")));
    m_app.shot(QStringLiteral("104-settings-session-locks"));
    const auto switchOn = [&](const QString& row) {
        return m_app.find(row + QStringLiteral("Switch"))->property("checked").toBool();
    };
    QVERIFY(switchOn(QStringLiteral("settingsLockOnScreenLock")));
    QVERIFY(switchOn(QStringLiteral("settingsLockBeforeSleep")));

    // A tap on the row and a tap on its switch each flip the stored setting once, and the switch shows what is stored.
    m_app.click(QStringLiteral("settingsLockOnScreenLock"));
    QTRY_VERIFY_WITH_TIMEOUT(!settings->lockOnScreenLock.get(), E2eHarness::kTimeoutMs);
    QVERIFY(!switchOn(QStringLiteral("settingsLockOnScreenLock")));
    QVERIFY(settings->lockBeforeSleep.get());
    m_app.click(QStringLiteral("settingsLockBeforeSleepSwitch"));
    QTRY_VERIFY_WITH_TIMEOUT(!settings->lockBeforeSleep.get(), E2eHarness::kTimeoutMs);
    QVERIFY(!switchOn(QStringLiteral("settingsLockBeforeSleep")));
    QVERIFY(!settings->lockOnScreenLock.get());
    m_app.shot(QStringLiteral("105-settings-session-locks-off"));
    m_app.click(QStringLiteral("settingsLockOnScreenLockSwitch"));
    QTRY_VERIFY_WITH_TIMEOUT(settings->lockOnScreenLock.get(), E2eHarness::kTimeoutMs);
    QVERIFY(switchOn(QStringLiteral("settingsLockOnScreenLock")));
    QVERIFY(Globals::wallet);
}

QTEST_MAIN(tst_E2eSessionLock)
#include "tst_e2e_session_lock.moc"
