/*
 * Turns the seconds between two times into a rough English phrase by testing ever larger limits,
 * so each branch relies on the smaller ones having returned.
 */
#include "RelativeTime.h"

namespace {

// A month is a flat 30 days and a year 365, so 364 days reads as "12 months ago".
constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
constexpr qint64 kMonth = 30 * kDay;
constexpr qint64 kYear = 365 * kDay;

QString plural(qint64 count, const char* unit) {
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(unit) + QStringLiteral("s ago");
}

} // namespace

QString RelativeTime::ago(const QDateTime& then, const QDateTime& now) {
    // An invalid time counts as zero seconds and so reads as "a moment ago".
    const qint64 seconds = then.isValid() ? then.secsTo(now) : 0;
    if (seconds < kMinute) {
        return QStringLiteral("a moment ago");
    }
    // The singular covers everything below two units, so plural() gets at least 2: 119 seconds is
    // "a minute ago", 120 is "2 minutes ago".
    if (seconds < 2 * kMinute) {
        return QStringLiteral("a minute ago");
    }
    if (seconds < kHour) {
        return plural(seconds / kMinute, "minute");
    }
    if (seconds < 2 * kHour) {
        return QStringLiteral("about an hour ago");
    }
    if (seconds < kDay) {
        return plural(seconds / kHour, "hour");
    }
    if (seconds < 2 * kDay) {
        return QStringLiteral("a day ago");
    }
    if (seconds < kMonth) {
        return plural(seconds / kDay, "day");
    }
    if (seconds < 2 * kMonth) {
        return QStringLiteral("about a month ago");
    }
    if (seconds < kYear) {
        return plural(seconds / kMonth, "month");
    }
    if (seconds < 2 * kYear) {
        return QStringLiteral("about a year ago");
    }
    return plural(seconds / kYear, "year");
}
