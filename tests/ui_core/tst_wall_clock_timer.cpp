// SPDX-License-Identifier: MIT
// The platform's wall-clock timer on the real clock: it wakes at a moment,
// at once for a moment gone by, and a new arming replaces the old one. A
// change of the machine's clock (the ECANCELED path) cannot be made from a
// test without changing every program's time; the scheduler's reaction to it
// is tested through the seam with the manual timer.
#include "ui/core/wall_clock_timer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

using namespace brimbell;

class TestWallClockTimer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wakesAtTheMoment();
    void aMomentGoneByWakesAtOnce();
    void rearmingReplacesTheMoment();
    void manualTimerForTests();
};

void TestWallClockTimer::wakesAtTheMoment() {
    auto timer = createPlatformWallClockTimer();
    QVERIFY(timer);
    QSignalSpy fired(timer.get(), &WallClockTimer::fired);
    QSignalSpy changed(timer.get(), &WallClockTimer::clockChanged);
    const qint64 due = QDateTime::currentMSecsSinceEpoch() + 80;
    timer->arm(due);
    QVERIFY(fired.wait(5000));
    QVERIFY(QDateTime::currentMSecsSinceEpoch() >= due);
    QCOMPARE(fired.size(), 1);
    QCOMPARE(changed.size(), 0);
}

void TestWallClockTimer::aMomentGoneByWakesAtOnce() {
    auto timer = createPlatformWallClockTimer();
    QVERIFY(timer);
    QSignalSpy fired(timer.get(), &WallClockTimer::fired);
    timer->arm(QDateTime::currentMSecsSinceEpoch() - 3600 * 1000);
    QVERIFY(fired.wait(5000));
    timer->arm(0); // the epoch itself is a moment, not "disarmed"
    QVERIFY(fired.wait(5000));
}

void TestWallClockTimer::rearmingReplacesTheMoment() {
    auto timer = createPlatformWallClockTimer();
    QVERIFY(timer);
    QSignalSpy fired(timer.get(), &WallClockTimer::fired);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    timer->arm(now + 3600 * 1000);
    timer->arm(now + 50);
    QVERIFY(fired.wait(5000));
    QCOMPARE(fired.size(), 1);
    // After a disarm it can be armed again.
    timer->disarm();
    timer->arm(QDateTime::currentMSecsSinceEpoch() + 30);
    QVERIFY(fired.wait(5000));
    QCOMPARE(fired.size(), 2);
}

void TestWallClockTimer::manualTimerForTests() {
    ManualWallClockTimer timer;
    QSignalSpy fired(&timer, &WallClockTimer::fired);
    QSignalSpy changed(&timer, &WallClockTimer::clockChanged);
    timer.arm(1234);
    QCOMPARE(timer.armedAt(), qint64(1234));
    timer.changeClock();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(timer.armedAt(), qint64(-1)); // the arming is void after a jump
    timer.arm(99);
    timer.fire();
    QCOMPARE(fired.size(), 1);
    QCOMPARE(timer.armCount(), 2);
}

QTEST_GUILESS_MAIN(TestWallClockTimer)
#include "tst_wall_clock_timer.moc"
