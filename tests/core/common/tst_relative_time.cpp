/*
 * Checks the wording for an age at and around the points where the unit changes, with one table
 * row per age.
 */
#include "common/RelativeTime.h"

#include <QtTest>

// The ages the tiles show: each unit changes at its boundary, and a clock that runs ahead never reads as negative.
class TestRelativeTime : public QObject {
    Q_OBJECT

private slots:
    void boundaries_data();
    void boundaries();
};

void TestRelativeTime::boundaries_data() {
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("expected");
    constexpr qint64 minute = 60, hour = 3600, day = 86400;
    QTest::newRow("now") << qint64(0) << "a moment ago";
    // A negative age puts the time ahead of the clock: 12:00 plus three hours is 15:00.
    QTest::newRow("in the future") << qint64(-3 * hour) << "a moment ago";
    QTest::newRow("59 s") << qint64(59) << "a moment ago";
    QTest::newRow("60 s") << minute << "a minute ago";
    QTest::newRow("2 min") << 2 * minute << "2 minutes ago";
    // 59 * 60 + 59 is 3599 seconds, one short of an hour: started minutes are cut off, not rounded
    // up.
    QTest::newRow("59 min") << 59 * minute + 59 << "59 minutes ago";
    QTest::newRow("1 h") << hour << "about an hour ago";
    QTest::newRow("2 h") << 2 * hour << "2 hours ago";
    QTest::newRow("1 day") << day << "a day ago";
    QTest::newRow("29 days") << 29 * day << "29 days ago";
    QTest::newRow("30 days") << 30 * day << "about a month ago";
    // Months count as 30 days: 60 days before 1 June is 2 April, not yet two calendar months.
    QTest::newRow("60 days") << 60 * day << "2 months ago";
    QTest::newRow("365 days") << 365 * day << "about a year ago";
    QTest::newRow("3 years") << 3 * 365 * day << "3 years ago";
}

void TestRelativeTime::boundaries() {
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, expected);
    // The current time is passed in and fixed, so the result does not depend on when the test
    // runs.
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    QCOMPARE(RelativeTime::ago(now.addSecs(-secondsAgo), now), expected);
}

QTEST_GUILESS_MAIN(TestRelativeTime)
#include "tst_relative_time.moc"
