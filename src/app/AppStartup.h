#pragma once

#include "common/Result.h"

#include <QString>

class QQmlApplicationEngine;
class QQuickWindow;

// The start-up sequence and the one place that knows both the shell and the screens: the shell's services in their
// fixed order, then the screens' long-lived controllers, then the root view at its stored window size.
class AppStartup {
public:
    AppStartup() = delete;

    static inline const QString kDataDirVariable = QStringLiteral("ORVI_DATA_DIR");
    static inline const QString kFirstFrameVariable = QStringLiteral("ORVI_FIRST_FRAME_EXIT");
    static inline const QString kRootUrl = QStringLiteral("qrc:/Orvi/shell/App.qml");

    // Registers the services and prepares the directories, settings and box store. The main directory is
    // ORVI_DATA_DIR when set, else the platform's application data location.
    static Result<void> initServices();
    // Loads the root view into the engine and sizes its window from the persisted size.
    static Result<QQuickWindow*> loadRootView(QQmlApplicationEngine& engine);
    // Forgets the process-wide state (services, router, unlocked wallet, open box) for a fresh start in the
    // same process, as the end-to-end tests do between runs.
    static void shutdown();
    // For the start-up benchmark (bench/first_frame.py): with ORVI_FIRST_FRAME_EXIT set, prints the wall-clock
    // time of the first frame shown ("first-frame-ns <ns since the epoch>") and quits. Does nothing otherwise.
    static void reportFirstFrame(QQuickWindow& window);
};
