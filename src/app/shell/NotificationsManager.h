#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

// Posts desktop notifications through the notification server on the session bus (org.freedesktop.Notifications),
// each with the next identifier of the persistent "notification id" counter. Never given secrets.
class NotificationsManager {
public:
    NotificationsManager() = delete;

    static void init();
    // Completes with the server's identifier, or 0 when no notification server answered (logged, never thrown).
    static QCoro::Task<uint> notify(const QString& body, const QString& title);
    // The counter's value for this notification, advanced before anything waits so that two notifications started
    // back to back still get different identifiers.
    static int takeNextId();
};
