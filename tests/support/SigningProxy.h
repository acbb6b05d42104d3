#pragma once
// The signature-checking proxy (sigv4_proxy.js) in front of ctest's S3 server, on a free loopback port of the test's
// own: requests signed with any other key or secret than the one given are refused as S3 refuses them.
#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

class SigningProxy {
public:
    // s3rver knows one access key; the secret is the proxy's to choose.
    static inline const QString kKey = QStringLiteral("S3RVER");
    static inline const QString kSecret = QStringLiteral("proxy-checked-secret-7Qm");

    // clockOffsetSeconds sets the proxy's clock that far off the test's; switches are the proxy's behaviour switches
    // (sigv4_proxy.js names them), such as {"SIGV4_PROXY_CONDITIONAL", "1"}.
    explicit SigningProxy(int clockOffsetSeconds = 0, const QList<std::pair<QString, QString>>& switches = {}) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        m_port = probe.serverPort();
        probe.close();
        const QUrl upstream(qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SIGV4_PROXY_SECRET"), kSecret);
        environment.insert(QStringLiteral("SIGV4_PROXY_CLOCK_OFFSET"), QString::number(clockOffsetSeconds));
        for (const auto& [name, value] : switches) {
            environment.insert(name, value);
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(ORVI_NODE_PATH),
                        {QStringLiteral(ORVI_TEST_SUPPORT_DIR "/sigv4_proxy.js"), QString::number(m_port),
                         QString::number(upstream.port()), kKey});
        if (!m_process.waitForStarted()) {
            return;
        }
        for (int attempt = 0; attempt < 100 && m_process.state() == QProcess::Running; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(100)) {
                m_started = true;
                return;
            }
            QThread::msleep(50);
        }
    }
    ~SigningProxy() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool started() const { return m_started; }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    QProcess m_process;
    quint16 m_port = 0;
    bool m_started = false;
};
