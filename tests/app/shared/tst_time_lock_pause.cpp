#include "common/Globals.h"
#include "shared/TimeLockPause.h"

#include <QtTest>

#include <memory>
#include <optional>

// The inactivity lock stays off while any pause lives, and comes back as the first pause found it once the last one
// ends, in whatever order the pauses end.
class TestTimeLockPause : public QObject {
    Q_OBJECT

private slots:
    void init() { Globals::timeLockEnabled = true; }
    void cleanup() { Globals::timeLockEnabled = true; }
    void offWhileAnyPauseLives_data();
    void offWhileAnyPauseLives();
    void aLockAlreadyOffStaysOff();
};

void TestTimeLockPause::offWhileAnyPauseLives_data() {
    QTest::addColumn<bool>("firstEndsFirst");
    QTest::addRow("ended in order") << false;
    QTest::addRow("outer ended first") << true;
}

void TestTimeLockPause::offWhileAnyPauseLives() {
    QFETCH(bool, firstEndsFirst);
    auto first = std::make_unique<TimeLockPause>();
    QVERIFY(!Globals::timeLockEnabled);
    auto second = std::make_unique<TimeLockPause>();
    (firstEndsFirst ? first : second).reset();
    QVERIFY(!Globals::timeLockEnabled);
    (firstEndsFirst ? second : first).reset();
    QVERIFY(Globals::timeLockEnabled);
}

void TestTimeLockPause::aLockAlreadyOffStaysOff() {
    Globals::timeLockEnabled = false;
    std::optional<TimeLockPause> pause;
    pause.emplace();
    pause.reset();
    QVERIFY(!Globals::timeLockEnabled);
}

QTEST_GUILESS_MAIN(TestTimeLockPause)
#include "tst_time_lock_pause.moc"
