// The reference of bench/first_frame.py: how long Qt Quick itself takes from spawning a process to its first frame
// for a bare Material window, so the application's start-up can be stated as a ratio measured in the same run.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>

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
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf("first-frame-ns %lld\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            },
            Qt::SingleShotConnection);
    });
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/OrviReference/ReferenceWindow.qml")));
    return app.exec();
}
