#include "AfterFrame.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

namespace {

// A frame takes 16 ms; a window drawn in software on a busy machine may take a few.
constexpr int kLatestMs = 100;

QQuickWindow* windowOnScreen() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isExposed()) {
            return quick;
        }
    }
    return nullptr;
}

} // namespace

void AfterFrame::run(QObject* context, std::function<void()> work) {
    auto pending = std::make_shared<std::function<void()>>(std::move(work));
    const auto once = [pending] {
        if (*pending) {
            std::exchange(*pending, nullptr)();
        }
    };
    QQuickWindow* window = windowOnScreen();
    if (!window) {
        QMetaObject::invokeMethod(context, once, Qt::QueuedConnection);
        return;
    }
    // Queued even where the frame is swapped on this thread: the work belongs to a turn after the frame's.
    QObject::connect(window, &QQuickWindow::frameSwapped, context, once,
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(kLatestMs, context, once);
    window->update();
}
