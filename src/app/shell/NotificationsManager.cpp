/*
 * Sends a desktop notification as a D-Bus method call and waits for the answer in a coroutine, so
 * the event loop keeps running meanwhile. Each call first takes a number from the persistent
 * settings, then builds the message and sends it; a missing bus or an error reply is logged and
 * ends in 0.
 */
#include "NotificationsManager.h"

#include "common/Console.h"
#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <qcoro/qcorodbuspendingcall.h>

namespace {

const Console console(QStringLiteral("NotificationsManager"));
// The server's default time-out.
constexpr int kDefaultTimeout = -1;

// Outside the coroutine: GCC 12 cannot place an initializer list's array in a coroutine frame.
QVariantMap hintsFor(int id) {
    return {{QStringLiteral("x-orvi-id"), id}};
}

} // namespace

void NotificationsManager::init() {
    console.info(QStringLiteral("init"));
}

int NotificationsManager::takeNextId() {
    PersistenceService* settings = ServiceRegistry::global().find<PersistenceService>();
    if (!settings) {
        // Without the settings service there is no counter to advance, so each notification then
        // carries 0.
        return 0;
    }
    const int id = settings->notificationId.get();
    if (auto stored = settings->notificationId.set(id + 1); !stored.ok()) {
        console.error(QStringLiteral("notification id not stored: ") + stored.error());
    }
    // The number is returned even when storing its successor failed: the notification still goes
    // out.
    return id;
}

QCoro::Task<uint> NotificationsManager::notify(const QString& body, const QString& title) {
    const int id = takeNextId();
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromUtf8("org.freedesktop.Notifications"), QString::fromUtf8("/org/freedesktop/Notifications"),
        QString::fromUtf8("org.freedesktop.Notifications"), QString::fromUtf8("Notify"));
    // replaces_id stays 0: the server owns its identifiers and a nonzero one would replace an earlier notification.
    message << QString::fromUtf8("Orvi") << uint(0) << QString() << title << body << QStringList() << hintsFor(id)
            << kDefaultTimeout;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        console.warning(QString::fromUtf8("no session bus; notification not shown"));
        co_return 0u;
    }
    // The reply is waited for at most 5000 milliseconds; after that the call ends as an error and
    // takes the branch below.
    const QDBusPendingReply<uint> reply = co_await bus.asyncCall(message, 5000);
    if (reply.isError()) {
        console.warning(QString::fromUtf8("notify failed: ") + reply.error().message());
        co_return 0u;
    }
    co_return reply.value();
}
