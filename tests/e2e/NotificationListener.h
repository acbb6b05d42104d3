#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <vector>

// Stands in for the desktop's notification server on the test's private session bus (dbus-run-session): owns
// org.freedesktop.Notifications on a connection of its own, so the application's call really crosses the bus,
// and records what each Notify call carried.
class NotificationListener : public QDBusVirtualObject {
public:
    struct Received {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
    };

    NotificationListener() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)) {}

    ~NotificationListener() override {
        m_bus.unregisterObject(kPath);
        m_bus.unregisterService(kService);
        QDBusConnection::disconnectFromBus(kConnectionName);
    }

    // False when there is no session bus or the name is taken.
    bool listen() {
        return m_bus.isConnected() && m_bus.registerVirtualObject(kPath, this) && m_bus.registerService(kService);
    }

    const std::vector<Received>& received() const { return m_received; }

    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"org.freedesktop.Notifications\"><method name=\"Notify\">"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"as\" direction=\"in\"/>"
                              "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
                              "<arg type=\"u\" direction=\"out\"/></method></interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("Notify") || message.arguments().size() != 8) {
            return false;
        }
        const QVariantList args = message.arguments();
        m_received.push_back(
            {args[0].toString(), args[3].toString(), args[4].toString(), qdbus_cast<QVariantMap>(args[6])});
        connection.send(message.createReply(uint(m_received.size())));
        return true;
    }

private:
    static inline const QString kConnectionName = QStringLiteral("orvi-test-notification-server");
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

    QDBusConnection m_bus;
    std::vector<Received> m_received;
};
