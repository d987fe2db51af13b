// SPDX-License-Identifier: MIT
#include "ui/core/clock.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace brimbell;

// Tests two clocks that run callbacks after a delay: ManualClock, whose time the test moves by
// hand, and SystemClock, which runs in real time. Each test builds its own clock and schedules
// lambdas that write to local variables by reference, then moves time or waits and compares what
// was written. The manual tests need no event loop and give exact moments. The system tests wait
// in QTRY_COMPARE_WITH_TIMEOUT, which processes events until the counter matches or five seconds
// pass.
class TestClock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manualFiresInDueOrderWithNowAtDue();
    void manualTiesKeepSchedulingOrder();
    void manualTimerScheduledWhileFiringJoinsTheAdvance();
    void manualCancelAndDeadContext();
    void manualSetNowFiresNothing();
    void manualMonotonicIgnoresWallChanges();
    void systemClockFiresAndCancels();
    void systemClockSkipsDeadContext();
};

void TestClock::manualFiresInDueOrderWithNowAtDue() {
    ManualClock clock(1000);
    QList<std::pair<int, qint64>> fired;
    clock.schedule(300, [&] { fired.append({3, clock.nowMs()}); });
    clock.schedule(100, [&] { fired.append({1, clock.nowMs()}); });
    clock.schedule(200, [&] { fired.append({2, clock.nowMs()}); });
    clock.schedule(-50, [&] { fired.append({0, clock.nowMs()}); }); // negative counts as 0
    clock.advance(250);
    // From 1000, an advance of 250 covers the dues 1000, 1100 and 1200. Each callback reads its
    // own due time, not the final 1250, and the timer due at 1300 stays pending.
    QCOMPARE(fired, (QList<std::pair<int, qint64>>{{0, 1000}, {1, 1100}, {2, 1200}}));
    QCOMPARE(clock.nowMs(), 1250);
    QCOMPARE(clock.pendingCount(), 1);
    clock.advance(50);
    QCOMPARE(fired.last(), (std::pair<int, qint64>{3, 1300}));
    QCOMPARE(clock.pendingCount(), 0);
}

void TestClock::manualTiesKeepSchedulingOrder() {
    ManualClock clock;
    QStringList order;
    clock.schedule(10, [&] { order << QStringLiteral("a"); });
    clock.schedule(10, [&] { order << QStringLiteral("b"); });
    // Scheduled third but due first: the due time decides, and the scheduling order only breaks
    // the tie at 10.
    clock.schedule(5, [&] { order << QStringLiteral("early"); });
    clock.schedule(10, [&] { order << QStringLiteral("c"); });
    clock.advance(10);
    QCOMPARE(order, (QStringList{QStringLiteral("early"), QStringLiteral("a"), QStringLiteral("b"),
                                 QStringLiteral("c")}));
}

void TestClock::manualTimerScheduledWhileFiringJoinsTheAdvance() {
    // A repeating 1000 ms tick re-armed from its own callback: ten seconds
    // of ticks in one advance, each seeing its own moment.
    ManualClock clock(0);
    QList<qint64> ticks;
    // A named std::function, because the lambda has to refer to itself in order to re-arm.
    std::function<void()> tick = [&] {
        ticks << clock.nowMs();
        clock.schedule(1000, tick);
    };
    clock.schedule(1000, tick);
    clock.advance(10'500);
    // Ticks fall at 1000, 2000 and so on up to 10000. The next one, at 11000, lies past 10500 and
    // is the one still pending.
    QCOMPARE(ticks.size(), 10);
    QCOMPARE(ticks.first(), 1000);
    QCOMPARE(ticks.last(), 10'000);
    QCOMPARE(clock.nowMs(), 10'500);
    QCOMPARE(clock.pendingCount(), 1);
}

void TestClock::manualCancelAndDeadContext() {
    ManualClock clock;
    int fired = 0;
    const int id = clock.schedule(10, [&] { ++fired; });
    auto context = std::make_unique<QObject>();
    clock.schedule(
        10, [&] { fired += 10; }, context.get());
    clock.schedule(
        10, [&] { fired += 100; }, this);
    clock.cancel(id);
    clock.cancel(12345); // unknown ids are ignored
    // The context dies before the timer is due. The weights 1, 10 and 100 make the sum tell which
    // callbacks ran: 100 means only the one bound to the living test object.
    context.reset();
    clock.advance(10);
    QCOMPARE(fired, 100);
}

void TestClock::manualSetNowFiresNothing() {
    ManualClock clock(5000);
    int fired = 0;
    clock.schedule(1000, [&] { ++fired; });
    clock.setNow(100'000); // the wall clock jumps forward
    QCOMPARE(fired, 0);
    QCOMPARE(clock.now(), QDateTime::fromMSecsSinceEpoch(100'000));
    // No time passes, yet the timer due at 6000 runs because the clock already stands at 100000.
    // Running it late does not pull the time back.
    clock.advance(0);
    QCOMPARE(fired, 1); // overdue timers fire on the next advance
    QCOMPARE(clock.nowMs(), 100'000);
}

void TestClock::manualMonotonicIgnoresWallChanges() {
    ManualClock clock(5000);
    const qint64 start = clock.monotonicMs();
    clock.advance(1500);
    QCOMPARE(clock.monotonicMs() - start, 1500);
    clock.setNow(clock.nowMs() - 3600 * 1000); // set back an hour
    QCOMPARE(clock.monotonicMs() - start, 1500);
    clock.setNow(clock.nowMs() + 86400 * 1000); // forward a day
    QCOMPARE(clock.monotonicMs() - start, 1500);
    int fired = 0;
    clock.schedule(200, [&] { ++fired; });
    // The wall clock has been moved twice by now, but a new timer still counts from the present,
    // and the monotonic total is 1500 + 500 = 2000.
    clock.advance(500);
    QCOMPARE(fired, 1);
    QCOMPARE(clock.monotonicMs() - start, 2000);
}

void TestClock::systemClockFiresAndCancels() {
    SystemClock clock;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(qAbs(clock.nowMs() - before) < 1000);
    int fired = 0;
    int cancelledFired = 0;
    const int id = clock.schedule(0, [&] { ++cancelledFired; });
    // Due after the cancelled timer, so once this one has fired the other has had its chance.
    clock.schedule(1, [&] { ++fired; });
    clock.cancel(id);
    QTRY_COMPARE_WITH_TIMEOUT(fired, 1, 5000);
    QCOMPARE(cancelledFired, 0);
}

void TestClock::systemClockSkipsDeadContext() {
    SystemClock clock;
    int fired = 0;
    auto context = std::make_unique<QObject>();
    clock.schedule(
        0, [&] { fired += 10; }, context.get());
    // Serves as the signal to stop waiting: it is due later than the timer whose context is
    // destroyed. If that one ran too, the sum would be 11 instead of 1.
    clock.schedule(5, [&] { ++fired; });
    context.reset();
    QTRY_COMPARE_WITH_TIMEOUT(fired, 1, 5000);
    // Give the first timer every chance to run late: it must not.
    QCoreApplication::processEvents();
    QCOMPARE(fired, 1);
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
