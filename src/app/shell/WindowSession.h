#pragma once

#include "common/Console.h"

#include <QObject>
#include <QQmlEngine>
#include <QSize>
#include <QTimer>

#include <memory>

class PersistenceService;
class QQuickWindow;

// The main window across runs and at its end: it opens at the size it last had (stored once a resize has rested),
// and its close button asks first while changes wait to be synced.
class WindowSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Window sizes are stored once a resize has rested this long, not for every pixel of a drag.
    static constexpr int kResizeSettleMs = 300;
    static constexpr int kMinWidth = 400;
    static constexpr int kMinHeight = 850;

    // No default constructor: Qt 6.4 would prefer it to create() and give QML a second, unregistered instance.
    explicit WindowSession(QObject* parent);

    // The registered instance, or null before start-up has registered it.
    static WindowSession* to();
    static WindowSession* create(QQmlEngine*, QJSEngine*);

    // Run by the service registry: takes over the window's close button.
    void onInit();

    // Sets the minimum 400 x 850 and the stored size, both limited to the screen's available height so the window
    // never opens taller than the screen.
    static void restoreSize(QQuickWindow& window);

    bool closeIntercepted() const { return m_closeIntercepted; }
    // "Force Close" was chosen: the window is on its way out.
    bool forcingClose() const { return m_forceClose; }

    Q_INVOKABLE void onWindowResized(int width, int height);
    // Whether the window may close now. When it may not, closeGuardRequested carries the dialog's text.
    Q_INVOKABLE bool onWindowClose(bool dialogOpen);
    // "Force Close": the next close request passes the guard.
    Q_INVOKABLE void forceClose();
    Q_INVOKABLE QString closeGuardText() const;

signals:
    void closeGuardRequested(const QString& title, const QString& text);
    void windowCloseRequested();

private:
    void storeWindowSize();
    int vaultChangesCount() const;
    bool syncEnabled() const;

    Console m_console{QStringLiteral("WindowSession")};
    std::shared_ptr<PersistenceService> m_persistence;
    QTimer m_resizeTimer;
    QSize m_pendingSize;
    bool m_closeIntercepted = false;
    bool m_forceClose = false;
};
