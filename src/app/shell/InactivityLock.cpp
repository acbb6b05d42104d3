#include "InactivityLock.h"

#include "Router.h"
#include "VaultLock.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "keys/WalletService.h"
#include "settings/PersistenceService.h"

#include <QGuiApplication>

#include <algorithm>

InactivityLock::InactivityLock(QObject* parent)
    : QObject(parent), m_persistence(ServiceRegistry::global().findShared<PersistenceService>()) {
    // A child with a name, so a test can fire it instead of waiting out the lock duration.
    m_lockTimer.setParent(this);
    m_lockTimer.setObjectName(QStringLiteral("lockTimer"));
    m_lockTimer.setSingleShot(true);
    // A coarse timer may fire up to 5% late: half a minute more over a ten-minute lock.
    m_lockTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_lockTimer, &QTimer::timeout, this, &InactivityLock::lock);
}

InactivityLock::~InactivityLock() {
    m_lockTimer.stop();
}

InactivityLock* InactivityLock::to() {
    return ServiceRegistry::global().find<InactivityLock>();
}

void InactivityLock::onInit() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &InactivityLock::onApplicationStateChanged);
    }
}

void InactivityLock::onApplicationStateChanged(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        onAppLifecycleMessage(kResumed);
        return;
    case Qt::ApplicationInactive:
        onAppLifecycleMessage(kInactive);
        return;
    case Qt::ApplicationHidden:
        onAppLifecycleMessage(QStringLiteral("AppLifecycleState.hidden"));
        return;
    case Qt::ApplicationSuspended:
        onAppLifecycleMessage(QStringLiteral("AppLifecycleState.paused"));
        return;
    }
}

QString InactivityLock::onAppLifecycleMessage(const QString& message) {
    m_console.warning(message);
    if (message == kResumed) {
        m_lockTimer.stop();
        const WalletService* wallets = ServiceRegistry::global().find<WalletService>();
        // A second unlock screen over the first would only have to be dismissed again.
        if (wallets && wallets->fileExists() && !Globals::wallet &&
            Router::instance().currentRoute() != QStringLiteral("/unlock")) {
            Router::instance().toNamed(QStringLiteral("/unlock"));
        }
        return message;
    }
    if (message == kInactive && Globals::timeLockEnabled) {
        const int seconds = m_persistence ? m_persistence->timeLockDuration.get() : 30;
        m_lockTimer.start(std::max(0, seconds) * 1000);
    }
    return message;
}

void InactivityLock::lock() {
    m_console.warning(QStringLiteral("time lock"));
    lockVault();
}

void InactivityLock::lockVault() {
    VaultLock::lock();
    // An inactive window may still be in sight, showing an item with its password revealed: the screens of the
    // unlocked vault give way to the unlock screen now, not when the user comes back, and nothing of them is kept
    // under it.
    Router::instance().offAllNamed(QStringLiteral("/unlock"));
}
