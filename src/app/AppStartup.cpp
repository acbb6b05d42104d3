#include "AppStartup.h"

#include "box/HiveManager.h"
#include "common/Console.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "features/main/MainScreenBinding.h"
#include "ipfs/IPFSService.h"
#include "keys/WalletService.h"
#include "s3/S3Service.h"
#include "s3/S3Sync.h"
#include "s3/S3Versions.h"
#include "settings/PersistenceService.h"
#include "shell/AppController.h"
#include "shell/AuthenticationMiddleware.h"
#include "shell/BrowserIntegration.h"
#include "shell/ClipboardGuard.h"
#include "shell/ConnectivityService.h"
#include "shell/CrashlyticsService.h"
#include "shell/FirstFrameReport.h"
#include "shell/InactivityLock.h"
#include "shell/NotificationsManager.h"
#include "shell/ReturnKeyActivation.h"
#include "shell/Router.h"
#include "shell/SessionLock.h"
#include "shell/UIUtils.h"
#include "shell/VaultLock.h"
#include "shell/WindowSession.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtGlobal>

namespace {
const Console console(QStringLiteral("Main"));
}

Result<void> AppStartup::initServices() {
    ServiceRegistry& registry = ServiceRegistry::global();
    registry.put<CrashlyticsService>(std::make_shared<CrashlyticsService>());
    registry.put<ConfigService>(std::make_shared<ConfigService>());

    const QString dataDir = qEnvironmentVariable(qPrintable(kDataDirVariable));
    if (auto paths = OrviPaths::init(dataDir); !paths.ok()) {
        return paths;
    }
    if (auto hive = HiveManager::init(); !hive.ok()) {
        return hive;
    }
    auto settings = PersistenceService::open();
    if (!settings.ok()) {
        return Result<void>::fail(settings.error());
    }
    NotificationsManager::init();

    registry.put<WalletService>(std::make_shared<WalletService>());
    registry.put<PersistenceService>(settings.value());
    // Finds the configuration and the settings when constructed, so it comes after them.
    auto s3 = std::make_shared<S3Service>();
    registry.put<S3Service>(s3);
    registry.put<S3Sync>(std::make_shared<S3Sync>(s3));
    registry.put<S3Versions>(std::make_shared<S3Versions>(s3));
    auto ipfs = std::make_shared<IPFSService>();
    // Whatever a publication must tell the user reaches them as a dialog, from any screen.
    QObject::connect(ipfs.get(), &IPFSService::dialogRequested, &UIUtils::instance(), &UIUtils::showSimpleDialog);
    registry.put<IPFSService>(ipfs);
    registry.put<ConnectivityService>(std::make_shared<ConnectivityService>(nullptr));
    registry.put<WindowSession>(std::make_shared<WindowSession>(nullptr));
    registry.put<InactivityLock>(std::make_shared<InactivityLock>());
    registry.put<SessionLock>(std::make_shared<SessionLock>());
    auto browsers = std::make_shared<BrowserIntegration>(nullptr);
    // Pairing needs the unlocked vault: a question still open when the vault locks is answered no.
    QObject::connect(&VaultLock::instance(), &VaultLock::locked, browsers.get(), &BrowserIntegration::refusePairing);
    registry.put<BrowserIntegration>(browsers);
    // The screens' controllers that live for the whole run come last: they find the services above when built.
    MainScreenBinding::dependencies();
    AppController::instance().refresh();
    QObject::connect(settings.value().get(), &PersistenceService::changed, &AppController::instance(),
                     &AppController::onSettingChanged);
    return {};
}

Result<QQuickWindow*> AppStartup::loadRootView(QQmlApplicationEngine& engine) {
    // The module's qmldir lives at qrc:/Orvi/; Qt 6.4 does not search the resources by default.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(kRootUrl));
    if (engine.rootObjects().isEmpty()) {
        return Result<QQuickWindow*>::fail(QStringLiteral("the root view did not load"));
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window) {
        return Result<QQuickWindow*>::fail(QStringLiteral("the root view is not a window"));
    }
    ReturnKeyActivation::install(*window);
    console.wtf(QStringLiteral("setSize"));
    WindowSession::restoreSize(*window);
    console.wtf(QStringLiteral("done"));
    return window;
}

void AppStartup::reportFirstFrame(QQuickWindow& window) {
    if (qEnvironmentVariableIsEmpty(qPrintable(kFirstFrameVariable))) {
        return;
    }
    FirstFrameReport::printAndQuit(window);
}

void AppStartup::shutdown() {
    // A clipboard manager may be asked to keep the clipboard's content when the application exits: a secret of ours
    // must be gone before.
    ClipboardGuard::instance().clearNow();
    HiveManager::closeBoxes();
    Globals::wallet.reset();
    AuthenticationMiddleware::ignoreSync = false;
    Router::instance().reset();
    ServiceRegistry::global().clear();
}
