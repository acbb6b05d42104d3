#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

// Both programs that hold the vault's secrets, seen from outside while they run: no core file limit above zero, and
// not dumpable. The kernel shows the latter as the owner of the files in /proc/<pid>, which it makes root for a
// process that is not dumpable; so the program runs as an ordinary user whenever the test itself runs as root. Each
// starts with core files allowed, and a program that does nothing about either shows that the test can tell.
class TestProcessHardening : public QObject {
    Q_OBJECT

private slots:
    void runningProgramIsHardened_data();
    void runningProgramIsHardened();
};

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kTimeoutMs = 30000;

// The short name the kernel shows for the process, once it runs the program rather than the test's fork.
QString command(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLatin1(comm.readAll()).trimmed() : QString();
}

uint procOwner(qint64 pid) {
    return QFileInfo(QStringLiteral("/proc/%1/environ").arg(pid)).ownerId();
}

// The soft limit in the "Max core file size" row of /proc/<pid>/limits, or "" before the process can be read.
QString coreLimit(qint64 pid) {
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray& line : limits.readAll().split('\n')) {
        if (line.startsWith("Max core file size")) {
            return QString::fromLatin1(line.mid(26)).simplified().section(QLatin1Char(' '), 0, 0);
        }
    }
    return {};
}

} // namespace

void TestProcessHardening::runningProgramIsHardened_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("hardened");

    // Each waits for its user: orvi-cli for the seed phrase on its input, the application in its window.
    QTest::addRow("orvi-cli") << QStringLiteral(ORVI_CLI_PATH) << QStringList{QStringLiteral("init")} << true;
    QTest::addRow("orvi") << QStringLiteral(ORVI_APP_PATH) << QStringList{} << true;
    QTest::addRow("a program that leaves both alone")
        << QStringLiteral("/bin/sleep") << QStringList{QStringLiteral("60")} << false;
}

void TestProcessHardening::runningProgramIsHardened() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, hardened);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::WriteOther | QFileDevice::ExeOther));
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVI_DATA_DIR"), dir.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([asRoot] {
        // In the child between fork and exec: only async-signal-safe calls.
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = asRoot ? RLIM_INFINITY : core.rlim_max;
        core.rlim_max = asRoot ? RLIM_INFINITY : core.rlim_max;
        if (::setrlimit(RLIMIT_CORE, &core) != 0) {
            ::_exit(98);
        }
        if (asRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(99);
        }
    });
    const QString name = QFileInfo(program).fileName();
    // orvi-cli is told its folder; the application reads it from ORVI_DATA_DIR.
    if (name == QStringLiteral("orvi-cli")) {
        arguments = QStringList{QStringLiteral("--data-dir"), dir.path()} + arguments;
    }
    process.start(program, arguments);
    QVERIFY(process.waitForStarted());
    const qint64 pid = process.processId();

    QTRY_COMPARE_WITH_TIMEOUT(command(pid), name, kTimeoutMs);
    if (hardened) {
        QTRY_COMPARE_WITH_TIMEOUT(coreLimit(pid), QStringLiteral("0"), kTimeoutMs);
        // Before the program hardened itself its files in /proc were its user's; from then on they are root's.
        QTRY_COMPARE_WITH_TIMEOUT(procOwner(pid), uint(0), kTimeoutMs);
    } else {
        QVERIFY(coreLimit(pid) != QStringLiteral("0"));
        QVERIFY(procOwner(pid) != 0);
    }
    QCOMPARE(process.state(), QProcess::Running);

    process.kill();
    process.waitForFinished();
}

QTEST_GUILESS_MAIN(TestProcessHardening)
#include "tst_process_hardening.moc"
