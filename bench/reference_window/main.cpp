// The reference of bench/first_frame.py: how long Qt Quick itself takes from spawning a process to its first frame
// for a bare Material window, so the application's start-up can be stated as a ratio measured in the same run.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include "shell/FirstFrameReport.h"

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [](QObject* root) {
        auto* window = qobject_cast<QQuickWindow*>(root);
        if (!window) {
            QCoreApplication::exit(1);
            return;
        }
        FirstFrameReport::printAndQuit(*window);
    });
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/OrviReference/ReferenceWindow.qml")));
    return app.exec();
}
