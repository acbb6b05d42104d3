#include "SystemTray.h"

#include "AppController.h"
#include "InactivityLock.h"
#include "WindowSession.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kHostRegistered = QStringLiteral("IsStatusNotifierHostRegistered");

PersistenceService* settings() {
    return ServiceRegistry::global().find<PersistenceService>();
}
} // namespace

SystemTray::SystemTray(QObject* parent) : QObject(parent) {}

SystemTray::~SystemTray() = default;

SystemTray* SystemTray::to() {
    return ServiceRegistry::global().find<SystemTray>();
}

SystemTray* SystemTray::create(QQmlEngine*, QJSEngine*) {
    SystemTray* tray = to();
    if (!tray) {
        // Only reached when QML runs without start-up (a component test): register one so every reader agrees.
        ServiceRegistry::global().put<SystemTray>(std::make_shared<SystemTray>(nullptr));
        tray = to();
    }
    QQmlEngine::setObjectOwnership(tray, QQmlEngine::CppOwnership);
    return tray;
}

void SystemTray::onInit() {
    if (PersistenceService* store = settings()) {
        connect(store, &PersistenceService::changed, this, [this, store](const QString& key) {
            if (key == store->minimiseToTray.key()) {
                emit wantedChanged();
            }
        });
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        m_console.warning(QStringLiteral("no session bus: no tray icon"));
        return;
    }
    // The watcher leaving (the panel quit or crashed) takes the tray with it at once; a new one is asked afresh.
    m_watcher.setConnection(session);
    m_watcher.addWatchedService(kWatcherService);
    m_watcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        ++m_asked;
        setAvailable(false);
    });
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &SystemTray::recheck);
    // Only the watcher's own name: anyone on the bus may send a signal, but only the watcher owns that name.
    session.connect(kWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"),
                    this, SLOT(onHostsChanged()));
    session.connect(kWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostUnregistered"),
                    this, SLOT(onHostsChanged()));
    recheck();
}

void SystemTray::recheck() {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        return;
    }
    QDBusMessage ask =
        QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kPropertiesInterface, QStringLiteral("Get"));
    ask << kWatcherInterface << kHostRegistered;
    // Asked without waiting: a watcher that is slow to answer must not hold the window.
    auto* call = new QDBusPendingCallWatcher(session.asyncCall(ask), this);
    call->setProperty("asked", ++m_asked);
    connect(call, &QDBusPendingCallWatcher::finished, this, &SystemTray::onAnswer);
}

void SystemTray::onHostsChanged() {
    recheck();
}

void SystemTray::onAnswer(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    if (call->property("asked").toULongLong() != m_asked) {
        return;
    }
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError()) {
        // No watcher at all is the common case on a desktop without a tray: not worth more than a line.
        m_console.info(QStringLiteral("no tray: ") + reply.error().message());
        setAvailable(false);
        return;
    }
    setAvailable(reply.value().variant().toBool());
}

void SystemTray::setAvailable(bool available) {
    if (available == m_available) {
        return;
    }
    const bool wasWanted = wanted();
    m_available = available;
    m_console.info(available ? QStringLiteral("the desktop has a tray") : QStringLiteral("the desktop has no tray"));
    emit availableChanged();
    if (wasWanted != wanted()) {
        emit wantedChanged();
    }
    if (!available && m_windowHidden) {
        // The icon that stood for the hidden window is gone with the tray.
        emit windowShowRequested();
    }
}

bool SystemTray::settingOn() const {
    const PersistenceService* store = settings();
    return store && store->minimiseToTray.get();
}

bool SystemTray::wanted() const {
    return m_available && settingOn();
}

void SystemTray::setIconShown(bool shown) {
    m_iconShown = shown;
    if (!shown && m_windowHidden) {
        emit windowShowRequested();
    }
}

bool SystemTray::takeClose() {
    const WindowSession* session = WindowSession::to();
    if (!m_iconShown || !wanted() || m_quitting || (session && session->forcingClose())) {
        return false;
    }
    m_windowHidden = true;
    return true;
}

void SystemTray::windowShown() {
    m_windowHidden = false;
}

void SystemTray::closeSettled() {
    m_quitting = false;
}

void SystemTray::showWindow() {
    emit windowShowRequested();
}

void SystemTray::lock() {
    // A vault that is not open has nothing to forget, and its screens (welcome, unlock) must stay as they are.
    if (!Globals::wallet) {
        return;
    }
    m_console.warning(QStringLiteral("locking: the tray's menu"));
    InactivityLock::lockVault();
}

void SystemTray::quit() {
    m_quitting = true;
    // The close guard may have a question to ask, which needs the window in sight.
    emit windowShowRequested();
    emit windowCloseRequested();
}

QString SystemTray::noTrayMessage() {
    const QString name = AppController::instance().name();
    return QStringLiteral("This desktop has no tray to keep %1 in, so closing the window quits %1.").arg(name);
}

Result<void> SystemTray::setMinimiseToTray(bool on) {
    PersistenceService* store = settings();
    if (!store) {
        return Result<void>::fail(QStringLiteral("the settings are not open"));
    }
    if (on && !m_available) {
        return Result<void>::fail(noTrayMessage());
    }
    return store->minimiseToTray.set(on);
}
