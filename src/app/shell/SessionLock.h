#pragma once

#include "common/Console.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

// Locks the unlocked vault when the desktop session's screen locks (the screen saver's ActiveChanged(true) on the
// session bus, logind's Lock on this session's object) and before the machine sleeps (logind's PrepareForSleep(true)),
// each as its setting allows. Where a bus or logind is missing, that source is logged and left out.
class SessionLock : public QObject {
    Q_OBJECT

public:
    static inline const QString kLogindService = QStringLiteral("org.freedesktop.login1");
    static inline const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
    static inline const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");

    explicit SessionLock(QObject* parent = nullptr);
    ~SessionLock() override;

    // Run by the service registry: subscribes to the signals.
    void onInit();

    // The session object whose Lock signal is followed, once logind named it; empty until then or without logind.
    QString sessionPath() const { return m_sessionPath; }

signals:
    // After logind named this session's object and its Lock signal is followed.
    void sessionFound(const QString& path);

private slots:
    void onScreenSaverActiveChanged(bool active);
    void onPrepareForSleep(bool start);
    void onSessionLock();

private:
    void watchSessionBus();
    void watchSystemBus();
    void onSessionPathAnswer(QDBusPendingCallWatcher* call);
    void lockFor(const QString& reason);

    Console m_console{QStringLiteral("SessionLock")};
    QDBusConnection m_system{QString()};
    QString m_sessionPath;
};
