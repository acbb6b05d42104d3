#include "SessionLock.h"

#include "InactivityLock.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
// The freedesktop interface and GNOME's own; a desktop may offer either or both.
const QList<QString> kScreenSaverInterfaces{QStringLiteral("org.freedesktop.ScreenSaver"),
                                            QStringLiteral("org.gnome.ScreenSaver")};
} // namespace

SessionLock::SessionLock(QObject* parent) : QObject(parent) {}

SessionLock::~SessionLock() = default;

void SessionLock::onInit() {
    watchSessionBus();
    watchSystemBus();
}

void SessionLock::watchSessionBus() {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        m_console.warning(QStringLiteral("no session bus: the vault does not lock with the screen saver"));
        return;
    }
    // Any sender and any path: screen savers publish under different names and paths (KDE, GNOME, xfce, ...).
    for (const QString& interface : kScreenSaverInterfaces) {
        session.connect(QString(), QString(), interface, QStringLiteral("ActiveChanged"), this,
                        SLOT(onScreenSaverActiveChanged(bool)));
    }
}

void SessionLock::watchSystemBus() {
    // libdbus reads the system bus's address once per process, when the first bus of any kind is opened; asked for
    // by name, the address given now is the one used.
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    m_system = address.isEmpty() ? QDBusConnection::systemBus()
                                 : QDBusConnection::connectToBus(address, QStringLiteral("orviSystemBus"));
    if (!m_system.isConnected()) {
        m_console.warning(QStringLiteral("no system bus: the vault does not lock before sleep or on a session lock"));
        return;
    }
    // Only logind's own name: anyone on the system bus may send a signal, but only logind owns this name.
    m_system.connect(kLogindService, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"), this,
                     SLOT(onPrepareForSleep(bool)));
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    QDBusMessage ask = sessionId.isEmpty() ? QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                                                            QStringLiteral("GetSessionByPID"))
                                           : QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                                                            QStringLiteral("GetSession"));
    ask << (sessionId.isEmpty() ? QVariant::fromValue(static_cast<uint>(QCoreApplication::applicationPid()))
                                : QVariant(sessionId));
    // Asked without waiting: a bus or a logind that is slow to answer must not hold the start-up.
    auto* call = new QDBusPendingCallWatcher(m_system.asyncCall(ask), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &SessionLock::onSessionPathAnswer);
}

void SessionLock::onSessionPathAnswer(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (reply.isError()) {
        m_console.warning(QStringLiteral("logind did not name this session (") + reply.error().message() +
                          QStringLiteral("): the vault does not lock on the session's Lock"));
        return;
    }
    m_sessionPath = reply.value().path();
    m_system.connect(kLogindService, m_sessionPath, kLogindSession, QStringLiteral("Lock"), this,
                     SLOT(onSessionLock()));
    m_console.info(QStringLiteral("following the session ") + m_sessionPath);
    emit sessionFound(m_sessionPath);
}

void SessionLock::onScreenSaverActiveChanged(bool active) {
    const auto* settings = ServiceRegistry::global().find<PersistenceService>();
    if (active && settings && settings->lockOnScreenLock.get()) {
        lockFor(QStringLiteral("the screen locked"));
    }
}

void SessionLock::onSessionLock() {
    const auto* settings = ServiceRegistry::global().find<PersistenceService>();
    if (settings && settings->lockOnScreenLock.get()) {
        lockFor(QStringLiteral("the session locked"));
    }
}

void SessionLock::onPrepareForSleep(bool start) {
    const auto* settings = ServiceRegistry::global().find<PersistenceService>();
    if (start && settings && settings->lockBeforeSleep.get()) {
        lockFor(QStringLiteral("the machine goes to sleep"));
    }
}

void SessionLock::lockFor(const QString& reason) {
    // A vault that is not open has nothing to forget, and its screens (welcome, unlock) must stay as they are.
    if (!Globals::wallet) {
        return;
    }
    m_console.warning(QStringLiteral("locking: ") + reason);
    InactivityLock::lockVault();
}
