#pragma once
// Runs the real orvi-cli binary for the command-line tests: secrets on standard input, results as text.

#include <QProcess>
#include <QtTest>

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// A command that hangs past the time-out or crashes fails the running test, with its error stream in the message,
// so neither can pass for an exit status a check expects.
// serving: the test's own event loop keeps turning meanwhile, so a stand-in server in the test process answers it.
inline CliRun runProgram(const QString& program, const QStringList& arguments, const QByteArray& input,
                         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                         bool serving = false) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        QTest::qFail(qPrintable(QStringLiteral("%1 did not start: %2").arg(program, process.errorString())), __FILE__,
                     __LINE__);
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    const bool finished = serving
                              ? QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 60000)
                              : process.waitForFinished(60000);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    CliRun run{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
               QString::fromUtf8(process.readAllStandardError()).trimmed()};
    if (!finished || process.exitStatus() != QProcess::NormalExit) {
        const QString what = finished ? QStringLiteral("crashed") : QStringLiteral("hung for 60 s");
        QTest::qFail(qPrintable(QStringLiteral("%1 %2 %3; its error stream: %4")
                                    .arg(program, arguments.join(QLatin1Char(' ')), what, run.err)),
                     __FILE__, __LINE__);
        run.exitCode = -1;
    }
    return run;
}

// orvi-cli on dataDir, with each input line followed by a line break; serving as for runProgram.
inline CliRun runCli(const QString& dataDir, const QStringList& args, const QStringList& inputLines = {},
                     bool serving = false) {
    QByteArray input;
    for (const QString& line : inputLines) {
        input += (line + QLatin1Char('\n')).toUtf8();
    }
    return runProgram(QStringLiteral(ORVI_CLI_PATH), QStringList{QStringLiteral("--data-dir"), dataDir} + args, input,
                      QProcessEnvironment::systemEnvironment(), serving);
}
