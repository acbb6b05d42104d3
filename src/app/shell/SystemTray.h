#pragma once

#include "common/Console.h"
#include "common/Result.h"

#include <QDBusServiceWatcher>
#include <QObject>
#include <QQmlEngine>
#include <QString>

class QDBusPendingCallWatcher;

// The optional icon in the desktop's tray ("minimise to tray"). The icon is shown only where the desktop has a tray:
// a StatusNotifierWatcher on the session bus with a host (a panel) registered, which is also what Qt's own tray asks
// before it registers an icon. While the icon is in the tray, closing the window hides it and the application keeps
// running (the vault locks as the inactivity and session locks say); the icon's menu shows the window, locks the vault
// or quits the way the window's close button does, unsynced-changes question included. Without a tray, or once it is
// gone, closing quits as it always did, and a window hidden before the tray went away comes back: a hidden window is
// never left without a way back to it.
class SystemTray : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The desktop has a tray to show the icon in.
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    // The icon is to be in the tray: the setting is on and the desktop has a tray.
    Q_PROPERTY(bool wanted READ wanted NOTIFY wantedChanged)

public:
    static inline const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

    // No default constructor: Qt 6.4 would prefer it to create() and give QML a second, unregistered instance.
    explicit SystemTray(QObject* parent);
    ~SystemTray() override;

    // The registered instance, or null before start-up has registered it.
    static SystemTray* to();
    static SystemTray* create(QQmlEngine*, QJSEngine*);

    // Run by the service registry: starts following the session bus's tray.
    void onInit();

    bool available() const { return m_available; }
    bool wanted() const;
    // The icon took its place in the tray (true) or left it (false), as Qt's tray reports.
    Q_INVOKABLE void setIconShown(bool shown);
    bool iconShown() const { return m_iconShown; }

    // Whether a close of the window only hides it: the icon is in the tray and no quit is under way. The window
    // counts as hidden by us from then on.
    Q_INVOKABLE bool takeClose();
    // The window was shown again, however it came back.
    Q_INVOKABLE void windowShown();
    // A close went past the tray to the close guard: the quit the menu asked for is over (done, or left to the guard's
    // question, whose "Force Close" passes by itself), so a later close hides the window again.
    Q_INVOKABLE void closeSettled();

    // The icon's menu: "Show Orvi", "Lock" and "Quit". Activating the icon shows the window too.
    Q_INVOKABLE void showWindow();
    Q_INVOKABLE void lock();
    Q_INVOKABLE void quit();

    // What the settings say where the desktop has no tray.
    static QString noTrayMessage();
    // Turns the setting on or off; on is refused with noTrayMessage() where the desktop has no tray.
    [[nodiscard]] Result<void> setMinimiseToTray(bool on);

    // Asks the bus again whether a tray is there (the answer comes later, through availableChanged).
    void recheck();

signals:
    void availableChanged();
    void wantedChanged();
    // The window is to be shown, raised and given the focus.
    void windowShowRequested();
    // The window is to close, as its close button does.
    void windowCloseRequested();

private slots:
    void onHostsChanged();

private:
    void onAnswer(QDBusPendingCallWatcher* call);
    void setAvailable(bool available);
    bool settingOn() const;

    Console m_console{QStringLiteral("SystemTray")};
    QDBusServiceWatcher m_watcher;
    bool m_available = false;
    bool m_iconShown = false;
    bool m_quitting = false;
    bool m_windowHidden = false;
    // Answers to older questions are dropped: the bus may have changed since they were asked.
    quint64 m_asked = 0;
};
