#include "AppStartup.h"
#include "common/Console.h"
#include "common/OrviPaths.h"
#include "common/ProcessHardening.h"
#include "shell/BrowserIntegration.h"
#include "shell/OrviApplication.h"
#include "shell/Router.h"
#include "shell/SingleInstance.h"
#include "shell/UnlockProbe.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

namespace {

// The scene graph packs small images into one texture, sized by default to the window rounded up to powers of two:
// 2048 x 1024 for ours. Without a graphics processor the software rasteriser keeps that texture in our memory, 8 MB
// for a few icons. 512 x 512 holds what the screens show; an image that does not fit gets a texture of its own, so
// nothing is drawn differently. Set before the scene graph starts; a value the user set is kept.
void boundTextureAtlas() {
    const QByteArray side = QByteArrayLiteral("512");
    for (const char* variable : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"}) {
        if (!qEnvironmentVariableIsSet(variable)) {
            qputenv(variable, side);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Before anything secret is in memory.
    const auto hardened = ProcessHardening::apply();
    const Console console(QStringLiteral("Main"));
    boundTextureAtlas();
    OrviApplication app(argc, argv);
    // Names the installed desktop entry: Wayland's app id, by which the desktop finds the window's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.orvi.Orvi"));
    if (!hardened.ok()) {
        console.error(hardened.error());
    }
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // Before the box is opened: a second process must never hold it beside the first.
    QString dataDir = qEnvironmentVariable(qPrintable(AppStartup::kDataDirVariable));
    if (dataDir.isEmpty()) {
        dataDir = OrviPaths::defaultMain();
    }
    SingleInstance instance;
    if (instance.claim(dataDir) == SingleInstance::Claim::another) {
        console.warning(QStringLiteral("already running: asked it to raise its window"));
        return 0;
    }

    if (auto services = AppStartup::initServices(); !services.ok()) {
        console.error(QStringLiteral("UNCAUGHT ERROR"));
        console.error(services.error());
        return 1;
    }
    int code = 0;
    {
        QQmlApplicationEngine engine;
        auto window = AppStartup::loadRootView(engine);
        if (!window.ok()) {
            console.error(window.error());
            return 1;
        }
        QQuickWindow* shown = window.value();
        const auto raise = [shown] {
            // A minimised window must come back at its size, not merely be marked visible.
            if (shown->visibility() == QWindow::Minimized) {
                shown->showNormal();
            } else {
                shown->show();
            }
            shown->raise();
            shown->requestActivate();
        };
        QObject::connect(&instance, &SingleInstance::raiseRequested, shown, raise);
        if (BrowserIntegration* browser = BrowserIntegration::to()) {
            QObject::connect(browser, &BrowserIntegration::raiseRequested, shown, raise);
        }
        Router::instance().offAllNamed(QStringLiteral("/"));
        AppStartup::reportFirstFrame(*window.value());
        UnlockProbe::startIfAsked(*window.value());
        code = app.exec();
    }
    // The unlocked wallet's key lives in Botan's locked memory pool, which is gone by the time static objects are
    // destroyed: left to them, quitting after an unlock crashed.
    AppStartup::shutdown();
    return code;
}
