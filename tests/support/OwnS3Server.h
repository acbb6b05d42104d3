#pragma once
// A local S3 server (npm s3rver) of a test's own, on a free loopback port, for the cases that stop it: ctest's shared
// server must keep running for the other tests.
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

class OwnServer {
    static inline const QString kScript = QStringLiteral(ORVI_FIXTURES_DIR "/../support/s3rver.sh");

public:
    OwnServer() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        m_port = probe.serverPort();
        probe.close();
        m_started = script({QStringLiteral("start"), m_dir.path(), QString::number(m_port), bucket()});
    }
    ~OwnServer() { stop(); }
    bool started() const { return m_started; }
    // The bucket it serves, the same as ctest's shared server.
    static QString bucket() { return qEnvironmentVariable("ORVI_TEST_S3_BUCKET", QStringLiteral("orvi-test")); }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    void stop() { script({QStringLiteral("stop"), m_dir.path()}); }

private:
    // Runs the test script; its progress lines stay out of the test's output, its complaints do not.
    static bool script(const QStringList& arguments) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("bash"), QStringList{kScript} + arguments);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    bool m_started = false;
};
