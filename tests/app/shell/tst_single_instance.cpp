#include "shell/SingleInstance.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

// One application per user and data folder: a later start asks the running one to raise its window and exits 0, and
// a socket left by a process that is gone never keeps the next one from starting.
class tst_SingleInstance : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondAppRaisesTheFirstAndExits();
    void secondAppLeavesARunningAppListening();
    void claimsPerDataFolder_data();
    void claimsPerDataFolder();
    void staleSocketIsTakenOver_data();
    void staleSocketIsTakenOver();

private:
    static constexpr int kExitMs = 30000;
    // The real application on the offscreen platform, with the test's data folder and runtime folder.
    std::unique_ptr<QProcess> startApp() const;
    bool waitForSocket() const;

    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QTemporaryDir> m_data;
    std::vector<std::unique_ptr<QProcess>> m_apps;
};

void tst_SingleInstance::init() {
    m_runtime = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid() && m_data->isValid());
    // The socket goes where the test can see it and no other run of the suite meets it.
    qputenv("XDG_RUNTIME_DIR", m_runtime->path().toUtf8());
}

void tst_SingleInstance::cleanup() {
    for (auto& app : m_apps) {
        if (app->state() != QProcess::NotRunning) {
            app->kill();
            app->waitForFinished();
        }
    }
    m_apps.clear();
}

std::unique_ptr<QProcess> tst_SingleInstance::startApp() const {
    auto app = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVI_DATA_DIR"), m_data->path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app->setProcessEnvironment(env);
    app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app->start(QStringLiteral(ORVI_APP_PATH), {});
    return app;
}

bool tst_SingleInstance::waitForSocket() const {
    const QString path = SingleInstance::socketPath(m_data->path());
    return QTest::qWaitFor([&] { return QFileInfo::exists(path); }, kExitMs);
}

void tst_SingleInstance::secondAppRaisesTheFirstAndExits() {
    SingleInstance first;
    QCOMPARE(first.claim(m_data->path()), SingleInstance::Claim::first);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    auto second = startApp();
    QVERIFY(second->waitForStarted());
    QVERIFY(second->waitForFinished(kExitMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QTRY_COMPARE(raised.size(), 1);
    QVERIFY(first.listening());
}

void tst_SingleInstance::secondAppLeavesARunningAppListening() {
    m_apps.push_back(startApp());
    QProcess& first = *m_apps.back();
    QVERIFY(first.waitForStarted());
    QVERIFY(waitForSocket());

    m_apps.push_back(startApp());
    QProcess& second = *m_apps.back();
    QVERIFY(second.waitForFinished(kExitMs));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    // The first still answers: the second neither took its socket nor removed it.
    SingleInstance third;
    QCOMPARE(third.claim(m_data->path()), SingleInstance::Claim::another);
    QCOMPARE(first.state(), QProcess::Running);
}

void tst_SingleInstance::claimsPerDataFolder_data() {
    QTest::addColumn<QString>("secondFolder"); // relative to the first data folder's parent; "*" the folder itself
    QTest::addColumn<SingleInstance::Claim>("expected");
    QTest::addRow("same folder") << "*" << SingleInstance::Claim::another;
    QTest::addRow("same folder, spelt otherwise") << "*/./" << SingleInstance::Claim::another;
    QTest::addRow("another folder") << "*-other" << SingleInstance::Claim::first;
}

void tst_SingleInstance::claimsPerDataFolder() {
    QFETCH(QString, secondFolder);
    QFETCH(SingleInstance::Claim, expected);
    SingleInstance first;
    QCOMPARE(first.claim(m_data->path()), SingleInstance::Claim::first);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    SingleInstance second;
    QCOMPARE(second.claim(secondFolder.replace(QLatin1Char('*'), m_data->path())), expected);
    const bool raises = expected == SingleInstance::Claim::another;
    if (raises) {
        QTRY_COMPARE(raised.size(), 1);
    } else {
        QVERIFY(second.listening());
    }
    QVERIFY(first.listening());
}

void tst_SingleInstance::staleSocketIsTakenOver_data() {
    QTest::addColumn<bool>("killedApp"); // the real application killed; else a socket bound and closed here
    QTest::addRow("left by a killed app") << true;
    QTest::addRow("bound, never listened on") << false;
}

void tst_SingleInstance::staleSocketIsTakenOver() {
    QFETCH(bool, killedApp);
    const QString path = SingleInstance::socketPath(m_data->path());
    if (killedApp) {
        auto app = startApp();
        QVERIFY(app->waitForStarted());
        QVERIFY(waitForSocket());
        app->kill();
        QVERIFY(app->waitForFinished());
    } else {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        QVERIFY(size_t(encoded.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, encoded.constData(), encoded.size());
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    QVERIFY(QFileInfo::exists(path));

    // The next start takes the folder, and is itself found by the one after it.
    auto next = startApp();
    m_apps.push_back(std::move(next));
    QProcess& app = *m_apps.back();
    QVERIFY(app.waitForStarted());
    // Only a plain connect: a claim here would itself take the folder while the app is still starting.
    QVERIFY(QTest::qWaitFor(
        [&] {
            QLocalSocket socket;
            socket.connectToServer(path);
            return app.state() != QProcess::Running || socket.waitForConnected(1000);
        },
        kExitMs));
    QCOMPARE(app.state(), QProcess::Running);
}

QTEST_MAIN(tst_SingleInstance)
#include "tst_single_instance.moc"
