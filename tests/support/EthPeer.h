#pragma once
// The Ethereum wallet formats as another implementation (npm ethers, through eth_peer.mjs) reads and writes them,
// for checks that do not take the project's own code as the reference.

#include "CliRunner.h"

// Runs one eth_peer.mjs command with these lines on its standard input; a failure fails the running test.
inline CliRun runEthPeer(const QStringList& arguments, const QStringList& inputLines) {
    QByteArray input;
    for (const QString& line : inputLines) {
        input += (line + QLatin1Char('\n')).toUtf8();
    }
    const CliRun run =
        runProgram(QStringLiteral(ORVI_NODE_PATH),
                   QStringList{QStringLiteral(ORVI_TEST_SUPPORT_DIR "/eth_peer.mjs")} + arguments, input);
    if (run.exitCode != 0) {
        QTest::qFail(qPrintable(QStringLiteral("eth_peer.mjs %1: %2").arg(arguments.join(QLatin1Char(' ')), run.err)),
                     __FILE__, __LINE__);
    }
    return run;
}

// The EIP-55 address of the phrase's first account (m/44'/60'/0'/0/0), as ethers derives it.
inline QString ethersAddressOf(const QString& phrase) {
    return runEthPeer({QStringLiteral("address")}, {phrase}).out;
}
