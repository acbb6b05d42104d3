#pragma once

#include "common/Console.h"

#include <QObject>
#include <QTimer>

#include <memory>

class PersistenceService;

// Locks the vault once the application has been inactive for the "time lock duration" setting, showing the unlock
// screen in place of every other, and asks for the password when it becomes active again while locked (should it be
// elsewhere by then). Follows the application's state from registration on.
class InactivityLock : public QObject {
    Q_OBJECT

public:
    static inline const QString kResumed = QStringLiteral("AppLifecycleState.resumed");
    static inline const QString kInactive = QStringLiteral("AppLifecycleState.inactive");

    explicit InactivityLock(QObject* parent = nullptr);
    ~InactivityLock() override;

    // The registered instance, or null before start-up has registered it.
    static InactivityLock* to();

    // Run by the service registry: starts following the application's state.
    void onInit();

    bool lockTimerActive() const { return m_lockTimer.isActive(); }

    // Locks the vault and puts the unlock screen in place of every other, as the time lock does; the session's lock
    // and sleep do the same.
    static void lockVault();

public slots:
    // A platform lifecycle message ("AppLifecycleState.resumed", ...); answered with the same text.
    QString onAppLifecycleMessage(const QString& message);

private:
    void onApplicationStateChanged(Qt::ApplicationState state);
    void lock();

    Console m_console{QStringLiteral("InactivityLock")};
    std::shared_ptr<PersistenceService> m_persistence;
    QTimer m_lockTimer;
};
