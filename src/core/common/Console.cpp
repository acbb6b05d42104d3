/*
 * Joins tag and message into one line and sends it to the Qt logging category that matches the
 * level, when ORVI_DEV_LOGGING is defined; otherwise only the level is checked.
 */
#include "Console.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOrvi, "orvi")

Result<void> Console::log(Level level, const QString& message) const {
    // Stands outside the conditional block so that both kinds of build refuse the same calls.
    if (level == Level::nothing) {
        return Result<void>::fail(QStringLiteral("Log events cannot have Level.nothing"));
    }
#ifdef ORVI_DEV_LOGGING
    const QString line = m_tag + QStringLiteral(": ") + message;
    switch (level) {
    case Level::info:
        qCInfo(lcOrvi).noquote() << line;
        break;
    case Level::warning:
        qCWarning(lcOrvi).noquote() << line;
        break;
    case Level::error:
        qCCritical(lcOrvi).noquote() << line;
        break;
    case Level::wtf:
        qCCritical(lcOrvi).noquote() << "[wtf]" << line;
        break;
    case Level::nothing:
        break;
    }
#else
    Q_UNUSED(message)
#endif
    return Result<void>::success();
}
