#pragma once

#include <QCoreApplication>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>

// For the start-up benchmark: prints the wall-clock time of the window's first frame shown ("first-frame-ns <ns since
// the epoch>") and quits. Header-only, so the benchmark's bare reference window reports the same way without linking
// anything of the application.
namespace FirstFrameReport {

inline void printAndQuit(QQuickWindow& window) {
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("first-frame-ns %lld\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        },
        Qt::SingleShotConnection);
}

} // namespace FirstFrameReport
