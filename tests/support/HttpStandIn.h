#pragma once
// A scripted HTTP server on loopback for the tests that need answers no real server gives on demand (errors,
// malformed or truncated replies, a server that hangs).

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>

// Records each request; answers it with the next queued answer, else with what `respond` returns, then closes the
// connection. An empty answer closes the connection without one; with no queued answer and no `respond` it stays
// silent, which is how a hung server looks.
class HttpStandIn : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    HttpStandIn() {
        connect(&m_server, &QTcpServer::newConnection, this, &HttpStandIn::accept);
        m_server.listen(QHostAddress::LocalHost);
        m_port = m_server.serverPort();
    }

    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }
    void enqueue(const QByteArray& rawAnswer) { m_answers.append(rawAnswer); }
    void stop() { m_server.close(); }

    std::function<QByteArray(const Request&)> respond;
    QList<Request> requests;
    // When set, every answer's body goes out one byte per interval after its head: a server that is never silent
    // and never done.
    std::chrono::milliseconds drip{0};

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype bodySize = request.headers.value("content-length").toLongLong();
        if (buffer.size() < headerEnd + 4 + bodySize) {
            return;
        }
        request.body = buffer.mid(headerEnd + 4, bodySize);
        m_buffers.remove(socket);
        requests.append(request);
        QByteArray answer;
        if (!m_answers.isEmpty()) {
            answer = m_answers.takeFirst();
        } else if (respond) {
            answer = respond(request);
        } else {
            return;
        }
        if (drip.count() > 0) {
            send(socket, answer);
            return;
        }
        socket->write(answer);
        socket->disconnectFromHost();
    }

    void send(QTcpSocket* socket, const QByteArray& answer) {
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        qsizetype sent = headEnd < 0 ? 0 : headEnd + 4;
        socket->write(answer.left(sent));
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket, timer, answer, sent]() mutable {
            if (sent < answer.size()) {
                socket->write(answer.mid(sent++, 1));
                return;
            }
            timer->stop();
            socket->disconnectFromHost();
        });
        timer->start(drip);
    }

    QTcpServer m_server;
    quint16 m_port = 0;
    QList<QByteArray> m_answers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// The request passed on to the real server on loopback at port, and its whole raw answer (empty when it gave none):
// a stand-in that forwards can change or drop what the real server says. Blocks until the server closes.
inline QByteArray forwardedAnswer(const HttpStandIn::Request& request, quint16 port) {
    QByteArray raw = request.method + ' ' + request.target + " HTTP/1.1\r\n";
    for (auto header = request.headers.cbegin(); header != request.headers.cend(); ++header) {
        if (header.key() != "connection" && header.key() != "keep-alive") {
            raw += header.key() + ": " + header.value() + "\r\n";
        }
    }
    raw += "Connection: close\r\n\r\n" + request.body;
    QTcpSocket server;
    server.connectToHost(QHostAddress::LocalHost, port);
    if (!server.waitForConnected(5000)) {
        return {};
    }
    server.write(raw);
    QByteArray answer;
    while (server.state() == QAbstractSocket::ConnectedState && server.waitForReadyRead(30000)) {
        answer += server.readAll();
    }
    return answer + server.readAll();
}

// A raw HTTP/1.1 answer; `contentLength` may lie about the body, as a truncated reply does.
inline QByteArray httpAnswer(int status, const QByteArray& reason, const QByteArray& body = {},
                             const QList<QByteArray>& headers = {}, qint64 contentLength = -1) {
    QByteArray raw = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const QByteArray& header : headers) {
        raw += header + "\r\n";
    }
    raw += "Content-Length: " + QByteArray::number(contentLength < 0 ? body.size() : contentLength) + "\r\n";
    raw += "Connection: close\r\n\r\n" + body;
    return raw;
}
