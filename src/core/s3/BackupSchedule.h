#pragma once

#include <QDateTime>
#include <QList>

// Which of the vault's backup generations the sync keeps, so that they span time rather than the last few syncs:
// every generation of the last day, then the newest of each calendar day (UTC) for a month, then the newest of each
// week (from Monday, UTC) for ever. A generation's time is the moment the sync set it aside.
class BackupSchedule {
public:
    BackupSchedule() = delete;

    // Generations younger than this are all kept.
    static constexpr qint64 kAllWithinSeconds = 24 * 3600;
    // Days before today whose newest generation is kept; older ones keep one a week.
    static constexpr int kDailyForDays = 30;

    // The indexes into times (UTC, any order) of the generations that go, ascending. A time after now is kept.
    static QList<qsizetype> toRemove(const QList<QDateTime>& times, const QDateTime& now);
};
