#pragma once

#include <QObject>
#include <QQmlEngine>

class QNetworkInformation;

// Whether the device has any network connection, followed for the whole run. Where the platform has no
// connectivity monitor the device counts as connected, so nothing is hidden on a guess.
class ConnectivityService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)

public:
    // Not default-constructible on purpose: Qt 6.4 builds a QML singleton with the default constructor when
    // there is one, which would give QML a second instance beside the registered one.
    explicit ConnectivityService(QObject* parent);

    // The registered instance, or null before start-up has registered it.
    static ConnectivityService* to();
    static ConnectivityService* create(QQmlEngine*, QJSEngine*);

    bool connected() const { return m_connected; }
    // Asks the monitor once and follows its changes; run by the registry when the service is registered.
    void onInit();
    // What the monitor reported, as a reachability level; public so the mapping can be tested without a network.
    void setReachability(int reachability);

signals:
    void connectedChanged();

private:
    void follow();

    bool m_connected = true;
};
