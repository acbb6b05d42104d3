#include "BackupSchedule.h"

#include <QHash>

#include <optional>

QList<qsizetype> BackupSchedule::toRemove(const QList<QDateTime>& times, const QDateTime& now) {
    const QDateTime utcNow = now.toUTC();
    const QDate lastDaily = utcNow.date().addDays(-kDailyForDays);
    // Calendar periods rather than ages: a generation that is the newest of its day stays so as time passes, so
    // what is kept does not shift from one sync to the next.
    QHash<qint64, qsizetype> newestOfPeriod;
    QList<std::optional<qint64>> periodOf(times.size());
    for (qsizetype i = 0; i < times.size(); ++i) {
        const QDateTime time = times[i].toUTC();
        if (time.secsTo(utcNow) < kAllWithinSeconds) {
            continue;
        }
        const QDate day = time.date();
        // Days count up from the epoch; weeks are told apart from them by their sign.
        const qint64 period = day >= lastDaily ? day.toJulianDay() : -day.addDays(1 - day.dayOfWeek()).toJulianDay();
        periodOf[i] = period;
        const auto newest = newestOfPeriod.constFind(period);
        if (newest == newestOfPeriod.cend() || times[*newest].toUTC() < time) {
            newestOfPeriod.insert(period, i);
        }
    }
    QList<qsizetype> removed;
    for (qsizetype i = 0; i < times.size(); ++i) {
        if (periodOf[i] && newestOfPeriod.value(*periodOf[i]) != i) {
            removed.append(i);
        }
    }
    return removed;
}
