#include "BrowserIntegration.h"

#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

struct BrowserIntegration::Private {
    std::chrono::milliseconds pairingTimeout = kPairingTimeout;
};

BrowserIntegration::BrowserIntegration(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

BrowserIntegration::~BrowserIntegration() = default;

BrowserIntegration* BrowserIntegration::to() {
    return ServiceRegistry::global().find<BrowserIntegration>();
}

BrowserIntegration* BrowserIntegration::create(QQmlEngine*, QJSEngine*) {
    BrowserIntegration* service = to();
    if (!service) {
        // Only reached when QML runs without start-up (a component test): register one so every reader agrees.
        ServiceRegistry::global().put<BrowserIntegration>(std::make_shared<BrowserIntegration>(nullptr));
        service = to();
    }
    QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);
    return service;
}

void BrowserIntegration::onInit() {}

bool BrowserIntegration::enabled() const {
    const auto* store = ServiceRegistry::global().find<PersistenceService>();
    return store && store->browserIntegration.get();
}

void BrowserIntegration::setEnabled(bool on) {
    auto* store = ServiceRegistry::global().find<PersistenceService>();
    if (!store || store->browserIntegration.get() == on) {
        return;
    }
    if (auto stored = store->browserIntegration.set(on); !stored) {
        m_console.error(stored.error());
        return;
    }
    emit enabledChanged();
}

QVariantList BrowserIntegration::pairedBrowsers() const {
    return {};
}

bool BrowserIntegration::pairingPending() const {
    return false;
}

QString BrowserIntegration::pairingBrowser() const {
    return {};
}

QString BrowserIntegration::pairingCode() const {
    return {};
}

void BrowserIntegration::approvePairing() {}

void BrowserIntegration::refusePairing() {}

void BrowserIntegration::revoke(const QString&) {}

QString BrowserIntegration::extensionFolder() const {
    return {};
}

QString BrowserIntegration::hostPath() const {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orvi-browser-host");
}

QString BrowserIntegration::socketPath() {
    return {};
}

QString BrowserIntegration::storePath() {
    return {};
}

bool BrowserIntegration::listening() const {
    return false;
}

void BrowserIntegration::setPairingTimeout(std::chrono::milliseconds timeout) {
    d->pairingTimeout = timeout;
}

int BrowserIntegration::connectionCount() const {
    return 0;
}
