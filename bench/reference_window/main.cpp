// The reference of bench/first_frame.py: how long Qt Quick itself takes from spawning a process to its first frame
// for a bare Material window, so the application's start-up can be stated as a ratio measured in the same run.
// With ORVI_REFERENCE_ROWS=N it is the reference of bench/memory_vs_keepassxc.py instead: a bare Material ListView of
// N rows, whose resident size it prints once the list has been drawn and has settled.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include "shell/FirstFrameReport.h"
#include "shell/ResidentSize.h"

#include <cstdio>

namespace {

// As long as the application's probe waits for its window before it types the password.
constexpr int kSettleMs = 500;

void printResidentAndQuit(QQuickWindow& window) {
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [] {
            QTimer::singleShot(kSettleMs, [] {
                std::printf("rss-kb %lld\n", ResidentSize::kilobytes());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        },
        Qt::SingleShotConnection);
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const int rows = qEnvironmentVariableIntValue("ORVI_REFERENCE_ROWS");
    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [rows](QObject* root) {
        auto* window = qobject_cast<QQuickWindow*>(root);
        if (!window) {
            QCoreApplication::exit(1);
            return;
        }
        if (rows > 0) {
            printResidentAndQuit(*window);
        } else {
            FirstFrameReport::printAndQuit(*window);
        }
    });
    engine.addImportPath(QStringLiteral("qrc:/"));
    if (rows > 0) {
        engine.setInitialProperties({{QStringLiteral("rows"), rows}});
        engine.load(QUrl(QStringLiteral("qrc:/OrviReference/ReferenceList.qml")));
    } else {
        engine.load(QUrl(QStringLiteral("qrc:/OrviReference/ReferenceWindow.qml")));
    }
    return app.exec();
}
