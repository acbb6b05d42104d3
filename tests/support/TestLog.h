#pragma once
// Expecting the engine's log lines from a test.

#include <QRegularExpression>
#include <QString>
#include <QtTest>

// Log lines exist only in development builds; release builds are silent, so the expectation holds only there.
inline void expectLog(QtMsgType type, const char* pattern) {
#ifdef ORVI_DEV_LOGGING
    QTest::ignoreMessage(type, QRegularExpression(QString::fromUtf8(pattern)));
#else
    Q_UNUSED(type)
    Q_UNUSED(pattern)
#endif
}
