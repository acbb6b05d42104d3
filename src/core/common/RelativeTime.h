#pragma once

#include <QDateTime>
#include <QString>

// "a moment ago", "5 minutes ago", "about an hour ago", "3 days ago", "about a year ago": how long ago a change was.
class RelativeTime {
public:
    RelativeTime() = delete;

    // A time after `now` reads as "a moment ago".
    static QString ago(const QDateTime& then, const QDateTime& now = QDateTime::currentDateTimeUtc());
};
