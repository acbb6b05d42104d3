#include "ConnectivityService.h"

#include "common/Console.h"
#include "common/ServiceRegistry.h"

#include <QNetworkInformation>
#include <QTimer>

namespace {
const Console console(QStringLiteral("ConnectivityService"));
}

ConnectivityService::ConnectivityService(QObject* parent) : QObject(parent) {}

ConnectivityService* ConnectivityService::to() {
    return ServiceRegistry::global().find<ConnectivityService>();
}

ConnectivityService* ConnectivityService::create(QQmlEngine*, QJSEngine*) {
    ConnectivityService* service = to();
    if (!service) {
        // Only reached when QML runs without start-up (a component test): register one so every reader agrees.
        ServiceRegistry::global().put<ConnectivityService>(std::make_shared<ConnectivityService>(nullptr));
        service = to();
    }
    QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);
    return service;
}

void ConnectivityService::onInit() {
    // Loading the monitor's back end talks to the system bus (about 15 ms); "connected" starts true, so the
    // first frame does not wait for it.
    QTimer::singleShot(0, this, &ConnectivityService::follow);
}

void ConnectivityService::follow() {
    if (!QNetworkInformation::loadDefaultBackend()) {
        console.info(QStringLiteral("connected: true"));
        return;
    }
    QNetworkInformation* monitor = QNetworkInformation::instance();
    setReachability(int(monitor->reachability()));
    console.info(QStringLiteral("connected: ") + (m_connected ? QStringLiteral("true") : QStringLiteral("false")));
    connect(monitor, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability level) {
        setReachability(int(level));
        console.info(QStringLiteral("connected: ") + (m_connected ? QStringLiteral("true") : QStringLiteral("false")));
    });
}

void ConnectivityService::setReachability(int reachability) {
    // Unknown (a backend that cannot tell) counts as connected; only "no connection at all" hides the sync.
    const bool connected = reachability != int(QNetworkInformation::Reachability::Disconnected);
    if (connected == m_connected) {
        return;
    }
    m_connected = connected;
    emit connectedChanged();
}
