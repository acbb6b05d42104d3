#pragma once
// A loopback port where nothing listens any more: what a stopped server looks like to a client.

#include <QHostAddress>
#include <QTcpServer>

inline quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
