/*
 * Converts metadata times to ISO 8601 text and back, with the trailing "Z" telling UTC from local
 * time.
 */
#include "IsoTime.h"

QString IsoTime::format(const QDateTime& time) {
    static const QString kPattern = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    if (!time.isValid()) {
        // An invalid time gives an empty text, which parse() rejects.
        return QString();
    }
    if (time.timeSpec() == Qt::UTC) {
        return time.toString(kPattern) + QLatin1Char('Z');
    }
    return time.toLocalTime().toString(kPattern);
}

Result<QDateTime> IsoTime::parse(const QString& text) {
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) {
        return Result<QDateTime>::fail(QStringLiteral("Invalid date format: ") + text);
    }
    if (time.timeSpec() == Qt::LocalTime) {
        return time;
    }
    // Offsets are resolved here: "2025-01-02T03:04:05+02:00" becomes 01:04:05 UTC.
    return time.toUTC();
}
