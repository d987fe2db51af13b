// SPDX-License-Identifier: MIT
// The pomodoro page and the pomodoro popup view with real widgets: the clock
// and the button over a phase, the counters and their animations run to the
// end on the injected clock, the sounds drawer, and the popup's answers.
#include "pomodoro_view_fixture.h"

#include <QApplication>

using namespace pomodoro_views;

// Each test builds its own fixture and moves the injected clock by hand, so animations stop at
// exact moments. The manager's events reach the page, which keeps two numbers per counter: the
// true count, raised at once, and the displayed one, which lags until the tomato has arrived. The
// popup tests build the view from a query string and watch the events it sends back.
class TestPomodoroViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp); } // the program's look
    void pageFollowsAFocusPhaseToItsEnd();
    void clockText_data();
    void clockText();
    void goodTomatoRollsRoundThePageIntoItsCounter();
    void secondCountDuringAnAnimationIsShownWhenItEnds_data();
    void secondCountDuringAnAnimationIsShownWhenItEnds();
    void goodAndBadAnimationsRunTogether();
    void goodTomatoEarnedWhileAnotherViewIsShownRaisesTheNumberAtOnce();
    void pageInAHiddenWindowStillAnimates();
    void badTomatoFallsAndSplattersOnItsCounter();
    void stoppingABreakChangesNoCounter();
    void drawerShowsTrueCountsAndClearsOnlyTheConfirmedCounter();
    void ringPickersSetTheTimersSounds();
    void popupShowsItsPhase_data();
    void popupShowsItsPhase();
    void popupAnswersStopTheSoundFirst_data();
    void popupAnswersStopTheSoundFirst();
    void popupWithoutSoundOrWithBrokenDataStaysQuiet();
};

// Walks one focus phase from idle to its end using the page's single main button, which starts
// when idle and stops when running.
void TestPomodoroViews::pageFollowsAFocusPhaseToItsEnd() {
    PageFixture f;
    QVERIFY(f.show());
    QCOMPARE(f.records.count(QStringLiteral("query")), 1); // the page asks for the record at once
    QCOMPARE(f.page->clockShown(), QStringLiteral("25:00"));
    QCOMPARE(f.page->statusLabel()->text(), QStringLiteral("未开始"));
    QCOMPARE(f.page->mainButton()->toolTip(), QStringLiteral("开始"));
    QCOMPARE(f.page->mainButton()->width(), 96);
    f.grab(QStringLiteral("page-idle"));

    QTest::mouseClick(f.page->mainButton(), Qt::LeftButton);
    QCOMPARE(f.mgr->phase(), QStringLiteral("focus"));
    QCOMPARE(f.page->statusLabel()->text(), QStringLiteral("专注中"));
    QCOMPARE(f.page->mainButton()->toolTip(), QStringLiteral("终止"));
    QCOMPARE(f.page->clockShown(), QStringLiteral("25:00"));
    f.clock.advance(1000);
    QCOMPARE(f.page->clockShown(), QStringLiteral("24:59"));
    // Together with the first second, 62 s are gone: 1500 - 62 = 1438 s, which is 23 minutes and
    // 58 seconds.
    f.clock.advance(61 * 1000);
    QCOMPARE(f.page->clockShown(), QStringLiteral("23:58"));
    f.grab(QStringLiteral("page-focus"));

    // Exactly the rest of the 1500 s, so the phase ends on this step and the page goes back to its
    // idle look without a click.
    f.clock.advance((1500 - 62) * 1000);
    QCOMPARE(f.page->clockShown(), QStringLiteral("25:00"));
    QCOMPARE(f.page->statusLabel()->text(), QStringLiteral("未开始"));
    QCOMPARE(f.page->mainButton()->toolTip(), QStringLiteral("开始"));
    QCOMPARE(f.page->goodCount(), 1);
    QCOMPARE(f.popups.shown.size(), 1);
    QCOMPARE(f.popups.shown.first().value(QStringLiteral("kind")).toString(), QStringLiteral("focus"));
}

// Fractions are cut, not rounded (59.9 gives 59), negative values stop at zero, and minutes run on
// past an hour: 3725 s is 62 * 60 + 5.
void TestPomodoroViews::clockText_data() {
    QTest::addColumn<double>("remaining");
    QTest::addColumn<QString>("text");
    QTest::newRow("idle") << 1500.0 << QStringLiteral("25:00");
    QTest::newRow("one second") << 1.0 << QStringLiteral("00:01");
    QTest::newRow("fraction") << 59.9 << QStringLiteral("00:59");
    QTest::newRow("below zero") << -3.0 << QStringLiteral("00:00");
    QTest::newRow("over an hour") << 3725.0 << QStringLiteral("62:05");
}

void TestPomodoroViews::clockText() {
    QFETCH(double, remaining);
    QFETCH(QString, text);
    QCOMPARE(PomodoroPage::clockTextFor(remaining), text);
}

// Follows the good tomato through its timeline, counted from the end of the phase: 2200 ms of
// laps, 480 ms towards the counter and 180 ms of shrinking, 2860 ms in all. The displayed number
// must stay at 0 until then and bounce afterwards.
void TestPomodoroViews::goodTomatoRollsRoundThePageIntoItsCounter() {
    PageFixture f;
    QVERIFY(f.show());
    PomodoroFxLayer* fx = f.page->fxLayer();
    // The layer lies over the page, so without this attribute it would take the clicks meant for
    // the buttons.
    QVERIFY(fx->testAttribute(Qt::WA_TransparentForMouseEvents));
    f.mgr->start();
    f.clock.advance(1500 * 1000);

    // The count event came first: the number waits for the tomato.
    QCOMPARE(f.page->goodCount(), 1);
    QVERIFY(f.page->goodFxBusy());
    QCOMPARE(f.page->displayGoodCount(), 0);
    QCOMPARE(f.page->goodCounter()->count(), 0);
    QCOMPARE(fx->count(PomodoroFxLayer::Shape::GoodTomato), 1);
    QCOMPARE(f.popups.shown.size(), 1); // the popup opens all the same

    // Later steps are written as start plus an offset minus the present time. They hit fixed
    // points of the timeline however far the clock moved before.
    const qint64 start = f.clock.nowMs();
    const int w = f.page->width();
    const int h = f.page->height();
    // Finds the sprite by trying ids 1 to 99 and fills in the state of the first that exists. One
    // tomato is in the layer here, so the first is the right one; false means that it is gone.
    auto tomato = [fx](FxState* s) {
        for (int id = 1; id < 100; ++id)
            if (fx->stateOf(id, s))
                return true;
        return false;
    };
    FxState s;
    QVERIFY(tomato(&s));
    QCOMPARE(s.pos, QPointF(16, 16));
    // Even speed: the first corner comes after its share of the distance.
    const qreal across = (w - 16 - 28) - 16.0;
    const qreal down = (h - 16 - 28) - 16.0;
    const qreal total = 3 * 2 * (across + down);
    // For a page of 400 by 600, across is 340 and down 540, so three laps are 6 * 880 = 5280 and
    // the corner comes at 2200 * 340 / 5280, cut to 141 ms.
    const int firstCornerMs = int(2200 * across / total);
    f.clock.advance(firstCornerMs);
    QVERIFY(tomato(&s));
    // The x tolerance allows for the cut fraction of a millisecond, in which the tomato still
    // moves a little; y has not begun to change at this point.
    QVERIFY2(qAbs(s.pos.x() - (w - 44)) < 3 && qAbs(s.pos.y() - 16) < 1,
             qPrintable(QStringLiteral("%1,%2").arg(s.pos.x()).arg(s.pos.y())));
    // Rolling without slipping: 14 is the radius, so the angle in radians is distance over radius.
    // The angle is not brought back below 360: after 340 pixels it is about 1391 degrees.
    QVERIFY(qAbs(s.rotation - (s.pos.x() - 16) / 14 * 180 / M_PI) < 0.5); // turned by distance / 14
    f.grab(QStringLiteral("roll-1-corner"));
    f.clock.advance(start + 1100 - f.clock.nowMs());
    f.grab(QStringLiteral("roll-2-half"));
    QVERIFY(f.page->goodFxBusy());

    // After the three laps it heads for the counter, faster and faster.
    f.clock.advance(start + 2200 + 240 - f.clock.nowMs());
    QVERIFY(tomato(&s));
    // The counter's rectangle is mapped into the page, because sprite positions are compared in
    // page coordinates.
    const QRectF counter(QPointF(f.page->goodCounter()->mapTo(f.page, QPoint(0, 0))),
                         QSizeF(f.page->goodCounter()->size()));
    f.grab(QStringLiteral("roll-3-approach"));
    // Half way through the 180 ms of shrinking. The tomato's centre now rests 42 from the
    // counter's left edge at half its height; taking off 14 turns that centre into the corner that
    // pos holds.
    f.clock.advance(start + 2200 + 480 + 90 - f.clock.nowMs());
    QVERIFY(tomato(&s));
    QCOMPARE(s.pos, QPointF(counter.left() + 42 - 14, counter.center().y() - 14));
    QVERIFY(s.scaleX < 1 && s.scaleX > 0.3);
    QVERIFY(s.opacity < 1);
    f.grab(QStringLiteral("roll-4-shrink"));
    QCOMPARE(f.page->displayGoodCount(), 0);

    // Gone into the counter: the number comes up and bounces.
    f.clock.advance(start + 2200 + 480 + 180 + PomodoroFxLayer::frameMs - f.clock.nowMs());
    QVERIFY(!f.page->goodFxBusy());
    QCOMPARE(fx->count(), 0);
    QCOMPARE(f.page->displayGoodCount(), 1);
    QCOMPARE(f.page->goodCounter()->count(), 1);
    QVERIFY(f.page->goodBounce());
    f.clock.advance(200);
    QVERIFY(f.page->goodCounter()->numberScale() > 1.5);
    f.grab(QStringLiteral("roll-5-bounce"));
    // With the 200 ms before, 540 ms have passed since the number came up; the bounce is over and
    // the scale must be exactly 1 again.
    f.clock.advance(340);
    QVERIFY(!f.page->goodBounce());
    QCOMPARE(f.page->goodCounter()->numberScale(), 1.0);
}

void TestPomodoroViews::secondCountDuringAnAnimationIsShownWhenItEnds_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("good") << QStringLiteral("good");
    QTest::newRow("bad") << QStringLiteral("bad");
}

// A count gained while its animation runs starts no second tomato. The number stays at 0 and then
// jumps straight to the latest true count, from 0 to 2.
void TestPomodoroViews::secondCountDuringAnAnimationIsShownWhenItEnds() {
    QFETCH(QString, kind);
    const bool good = kind == QStringLiteral("good");
    PageFixture f;
    QVERIFY(f.show());
    f.mgr->start();
    if (good)
        f.clock.advance(1500 * 1000);
    else
        f.mgr->abort();
    auto busy = [&] { return good ? f.page->goodFxBusy() : f.page->badFxBusy(); };
    auto shown = [&] { return good ? f.page->displayGoodCount() : f.page->displayBadCount(); };
    QVERIFY(busy());
    f.clock.advance(100);
    const int sprites = f.page->fxLayer()->count();
    // A second one of the same kind while the first animates (the count event, then the state).
    EventBus& bus = f.layer->bus();
    // Both events are put on the bus by hand: earning a second good tomato through the manager
    // takes 25 more minutes on the clock, by which time the first animation is long over.
    bus.emit(Event_pomodoroCountGained, QJsonObject{{QStringLiteral("kind"), kind}});
    // Starts from the manager's real state and changes one count, so the other fields stay
    // consistent. The manager itself still holds 1.
    QJsonObject state = f.mgr->getState();
    state[good ? QStringLiteral("goodCount") : QStringLiteral("badCount")] = 2;
    bus.emit(Event_pomodoroStateChanged, state);
    QCOMPARE(shown(), 0);
    QCOMPARE(f.page->fxLayer()->count(), sprites); // no second animation
    // With the 100 ms before this makes 3100 ms, past the end of both kinds: 2860 for the good
    // one, 1080 for the bad one.
    f.clock.advance(3000);
    QVERIFY(!busy());
    QCOMPARE(shown(), 2);
    QCOMPARE((good ? f.page->goodCounter() : f.page->badCounter())->count(), 2);
    QCOMPARE(f.page->fxLayer()->count(), 0);
}

// The two kinds are tracked apart. The bad tomato starts 500 ms into the good one's roll, is
// finished at 1700 ms, while the good one still rolls, and the good one is done by 3700 ms.
void TestPomodoroViews::goodAndBadAnimationsRunTogether() {
    PageFixture f;
    QVERIFY(f.show());
    f.mgr->start();
    f.clock.advance(1500 * 1000); // a good tomato starts rolling
    f.clock.advance(500);
    f.mgr->start();
    f.mgr->abort(); // and a bad one falls meanwhile
    QVERIFY(f.page->goodFxBusy() && f.page->badFxBusy());
    QCOMPARE(f.page->fxLayer()->count(PomodoroFxLayer::Shape::GoodTomato), 1);
    QCOMPARE(f.page->fxLayer()->count(PomodoroFxLayer::Shape::BadTomato), 1);
    f.clock.advance(1200);
    QVERIFY(!f.page->badFxBusy());
    QCOMPARE(f.page->displayBadCount(), 1);
    QVERIFY(f.page->goodFxBusy());
    QCOMPARE(f.page->displayGoodCount(), 0);
    f.clock.advance(2000);
    QVERIFY(!f.page->goodFxBusy());
    QCOMPARE(f.page->displayGoodCount(), 1);
    QCOMPARE(f.page->fxLayer()->count(), 0);
}

// With no one looking at the page there is nothing to animate: the displayed number follows the
// true count at once, while the popup still opens.
void TestPomodoroViews::goodTomatoEarnedWhileAnotherViewIsShownRaisesTheNumberAtOnce() {
    PageFixture f;
    QVERIFY(f.show());
    f.stack->setCurrentWidget(f.other);
    QVERIFY(!f.page->isUiVisible());
    f.mgr->start();
    f.clock.advance(1500 * 1000);
    QVERIFY(!f.page->goodFxBusy());
    QCOMPARE(f.page->fxLayer()->count(), 0);
    QCOMPARE(f.page->displayGoodCount(), 1);
    QCOMPARE(f.popups.shown.size(), 1);
    f.mgr->start();
    f.mgr->abort();
    QVERIFY(!f.page->badFxBusy());
    QCOMPARE(f.page->displayBadCount(), 1);
    // Shown again: the numbers are there.
    f.stack->setCurrentWidget(f.page);
    QVERIFY(f.page->isUiVisible());
    QCOMPARE(f.page->goodCounter()->count(), 1);
    QCOMPARE(f.page->badCounter()->count(), 1);
}

// isUiVisible() must go by the view chosen in the stack and not by QWidget::isVisible(), which is
// false here since show() is not called.
void TestPomodoroViews::pageInAHiddenWindowStillAnimates() {
    // The view on show in a window that sits in the tray counts as visible.
    PageFixture f;
    QVERIFY(!f.stack->isVisible());
    QVERIFY(f.page->isUiVisible());
    f.mgr->start();
    f.mgr->abort();
    QVERIFY(f.page->badFxBusy());
    f.clock.advance(2000);
    QVERIFY(!f.page->badFxBusy());
    QCOMPARE(f.page->displayBadCount(), 1);
}

// Follows the bad tomato from the click: 420 ms of falling, then the splash, the hit on the
// counter 220 ms after landing, and the last particle gone 660 ms after landing. The number
// changes with the hit, not with the landing.
void TestPomodoroViews::badTomatoFallsAndSplattersOnItsCounter() {
    PageFixture f;
    QVERIFY(f.show());
    PomodoroFxLayer* fx = f.page->fxLayer();
    f.mgr->start();
    f.clock.advance(30 * 1000);
    QTest::mouseClick(f.page->mainButton(), Qt::LeftButton);
    QCOMPARE(f.mgr->badCount(), 1);
    QVERIFY(f.page->badFxBusy());
    QCOMPARE(f.page->displayBadCount(), 0);
    QCOMPARE(fx->count(PomodoroFxLayer::Shape::BadTomato), 1);
    const qint64 start = f.clock.nowMs();
    const QRectF counter(QPointF(f.page->badCounter()->mapTo(f.page, QPoint(0, 0))),
                         QSizeF(f.page->badCounter()->size()));
    // The corner position at which the tomato's centre lies on the counter's centre; 14 is half
    // its size.
    const QPointF land(counter.center().x() - 14, counter.center().y() - 14);
    FxState s;
    // Ids are given out in order from 1 in a fresh layer: 1 is the falling tomato, 3 the ring and
    // 4 to 15 the particles, which leaves 2 for the squashed tomato.
    QVERIFY(fx->stateOf(1, &s));
    // It starts 26 to the left of its landing point and, at 28 high, wholly above the page's upper
    // edge.
    QCOMPARE(s.pos, QPointF(land.x() - 26, -56));
    QCOMPARE(s.rotation, -28.0);
    f.clock.advance(210);
    QVERIFY(fx->stateOf(1, &s));
    QVERIFY(s.pos.y() > -56 && s.pos.y() < land.y());
    f.grab(QStringLiteral("splat-1-falling"));

    // Landed: the squash, the ring and twelve particles.
    f.clock.advance(start + 420 + PomodoroFxLayer::frameMs - f.clock.nowMs());
    // The falling sprite has been replaced by another of the same shape, so the count of bad
    // tomatoes is still 1 although id 1 is gone.
    QVERIFY(!fx->has(1));
    QCOMPARE(fx->count(PomodoroFxLayer::Shape::BadTomato), 1);
    QCOMPARE(fx->count(PomodoroFxLayer::Shape::Ring), 1);
    QCOMPARE(fx->count(PomodoroFxLayer::Shape::Particle), 12);
    QCOMPARE(f.page->displayBadCount(), 0);
    FxState ring;
    QSizeF ringSize;
    QVERIFY(fx->stateOf(3, &ring, &ringSize));
    QCOMPARE(ringSize, QSizeF(34, 34));
    // Compares centres: half of the ring's 34 on one side, half of the tomato's 28 on the other.
    QCOMPARE(ring.pos + QPointF(17, 17), land + QPointF(14, 14)); // centred on the tomato
    QVERIFY(ring.scaleX > 0.2 && ring.scaleX < 1.9);
    QVERIFY(ring.opacity < 0.85);
    for (int id = 4; id < 16; ++id) {
        FxState p;
        QSizeF size;
        QVERIFY(fx->stateOf(id, &p, &size));
        // The particles differ in size, so each is checked against a range.
        QVERIFY(size.width() >= 3 && size.width() <= 7);
        QVERIFY2(p.pos.y() <= land.y() + 14, "particles fly upwards first");
    }
    f.grab(QStringLiteral("splat-2-landed"));

    // 220 ms after the landing the counter takes the hit.
    f.clock.advance(start + 420 + 219 - f.clock.nowMs());
    QVERIFY(!f.page->badHit());
    f.clock.advance(2);
    QVERIFY(f.page->badHit());
    QCOMPARE(f.page->displayBadCount(), 1);
    f.clock.advance(80);
    qreal turn = 0;
    const QPointF offset = f.page->badCounter()->shakeOffset(&turn);
    QVERIFY(!offset.isNull() && turn != 0);
    f.grab(QStringLiteral("splat-3-hit"));
    QVERIFY(f.page->badFxBusy()); // particles still in the air

    // The hit ends 420 ms after it began; the particles have all landed by 660 ms.
    f.clock.advance(start + 420 + 220 + 420 - 1 - f.clock.nowMs());
    QVERIFY(f.page->badHit());
    f.clock.advance(1);
    QVERIFY(!f.page->badHit());
    // The last particle ends at 420 + 660 = 1080 ms, 20 ms after the hit, so the page stays busy a
    // little longer than the counter shakes.
    f.clock.advance(start + 420 + 660 + PomodoroFxLayer::frameMs - f.clock.nowMs());
    QVERIFY(!f.page->badFxBusy());
    QCOMPARE(fx->count(), 0);
    QCOMPARE(f.page->displayBadCount(), 1);
    QCOMPARE(f.page->badCounter()->shakeOffset(), QPointF());
    f.grab(QStringLiteral("splat-4-after"));
}

// Only a stopped focus phase costs a bad tomato. Ending a break early keeps both counts, adds no
// sprite and returns the clock to the 25 minutes of the next focus phase.
void TestPomodoroViews::stoppingABreakChangesNoCounter() {
    PageFixture f(QStringLiteral(R"({"alarmId":"r","goodCount":2,"badCount":1})"));
    QVERIFY(f.show());
    f.mgr->startBreak();
    QCOMPARE(f.page->statusLabel()->text(), QStringLiteral("休息中"));
    QCOMPARE(f.page->clockShown(), QStringLiteral("05:00"));
    QTest::mouseClick(f.page->mainButton(), Qt::LeftButton);
    QCOMPARE(f.mgr->phase(), QStringLiteral("idle"));
    QCOMPARE(f.page->goodCount(), 2);
    QCOMPARE(f.page->badCount(), 1);
    QCOMPARE(f.page->fxLayer()->count(), 0);
    QCOMPARE(f.page->clockShown(), QStringLiteral("25:00"));
}

// The drawer shows the true counts, and a clear button is enabled only while its count is above
// zero. Clearing needs a confirmation and leaves the other counter alone.
void TestPomodoroViews::drawerShowsTrueCountsAndClearsOnlyTheConfirmedCounter() {
    PageFixture f(QStringLiteral(R"({"alarmId":"r","goodCount":0,"badCount":4})"));
    QVERIFY(f.show());
    QTest::mouseClick(f.page->settingsButton(), Qt::LeftButton);
    QVERIFY(f.page->showRingDrawer());
    Drawer* drawer = f.page->ringDrawer();
    waitForAnimations(drawer);
    QCOMPARE(drawer->panelWidth(), 320);
    QCOMPARE(drawer->title(), QStringLiteral("番茄钟设置"));
    QCOMPARE(f.page->trueCountLabel(QStringLiteral("good"))->text(), QStringLiteral("0"));
    QCOMPARE(f.page->trueCountLabel(QStringLiteral("bad"))->text(), QStringLiteral("4"));
    QVERIFY(!f.page->clearButton(QStringLiteral("good"))->isEnabled());
    QVERIFY(f.page->clearButton(QStringLiteral("bad"))->isEnabled());
    f.grab(QStringLiteral("drawer"));

    // The true count, not the lagging one.
    f.mgr->start();
    f.clock.advance(1500 * 1000);
    QVERIFY(f.page->goodFxBusy());
    QCOMPARE(f.page->trueCountLabel(QStringLiteral("good"))->text(), QStringLiteral("1"));
    QVERIFY(f.page->clearButton(QStringLiteral("good"))->isEnabled());
    // Long enough for the 2860 ms of the roll and the bounce after it, so no animation is left
    // when the dialog opens.
    f.clock.advance(4000);

    // Cancelling keeps the count; confirming clears only that one.
    QTest::mouseClick(f.page->clearButton(QStringLiteral("bad")), Qt::LeftButton);
    // The dialog is deleted after it closes. A QPointer turns null at that moment, which the wait
    // after cancelling relies on; a plain pointer would dangle.
    QPointer<Dialog> dialog = f.page->clearDialog();
    QVERIFY(dialog && dialog->isOpen());
    waitForAnimations(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("清空确认"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("clearTextBefore"))->text(),
             QStringLiteral("确定要清空"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("clearTextAfter"))->text(), QStringLiteral("吗？"));
    QCOMPARE(dialog->findChild<TomatoIcon*>(QStringLiteral("clearTomato"))->kind(), TomatoKind::Bad);
    f.grab(QStringLiteral("clear-confirm"));
    QTest::mouseClick(dialog->button(0), Qt::LeftButton); // 取消
    QCOMPARE(f.mgr->badCount(), 4);
    QTRY_VERIFY(!dialog);

    QTest::mouseClick(f.page->clearButton(QStringLiteral("bad")), Qt::LeftButton);
    // The first dialog is gone, so the pointer has to be fetched again for the new one.
    dialog = f.page->clearDialog();
    QVERIFY(dialog);
    waitForAnimations(dialog);
    QTest::mouseClick(dialog->button(1), Qt::LeftButton); // 确定
    QCOMPARE(f.mgr->badCount(), 0);
    // The good tomato earned above must survive the clearing of the bad ones.
    QCOMPARE(f.mgr->goodCount(), 1);
    QCOMPARE(f.page->trueCountLabel(QStringLiteral("bad"))->text(), QStringLiteral("0"));
    QVERIFY(!f.page->clearButton(QStringLiteral("bad"))->isEnabled());
    QCOMPARE(f.page->displayBadCount(), 0);
    QCOMPARE(f.records.calls.last().content.value(QStringLiteral("badCount")).toInt(), 0);
}

// A sound is chosen in two steps, a click on an entry that plays it and a confirm that hands it to
// the manager, which then stores it in the record.
void TestPomodoroViews::ringPickersSetTheTimersSounds() {
    PageFixture f;
    QVERIFY(f.show());
    f.page->openRingDrawer();
    waitForAnimations(f.page->ringDrawer());
    RingPicker* picker = f.page->focusPicker();
    QCOMPARE(picker->text(), QStringLiteral("- 无 -"));
    picker->openPanel();
    QVERIFY(picker->isPanelOpen());
    waitForAnimations(picker->panel());
    // Entries are found by object name, built from the sound's number.
    auto* entry = picker->panel()->findChild<QAbstractButton*>(RingPicker::entryName(6));
    QVERIFY(entry);
    QTest::mouseClick(entry, Qt::LeftButton);
    QVERIFY(f.anyRingActive()); // the preview plays
    auto* confirm = picker->panel()->findChild<QAbstractButton*>(RingPicker::confirmName());
    QVERIFY(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QCOMPARE(f.mgr->focusRing(), QJsonValue(6));
    QCOMPARE(f.page->focusRing(), QJsonValue(6));
    QVERIFY(f.mgr->breakRing().isNull());
    QCOMPARE(f.records.calls.last().content.value(QStringLiteral("focusRing")).toInt(), 6);

    // The break's picker, and back to no sound.
    f.mgr->setRing(QStringLiteral("break"), 8);
    QCOMPARE(f.page->breakPicker()->value().toInt(), 8);
    f.sounds.play(8);
    QVERIFY(f.anyRingActive());
    // Closing the drawer stops every sound.
    f.page->ringDrawer()->closeDrawer();
    QVERIFY(!f.anyRingActive());
}

void TestPomodoroViews::popupShowsItsPhase_data() {
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("focus");
    QTest::newRow("focus") << focusData() << QStringLiteral("专注了25分钟！") << true;
    // Both rows carry the same two durations and differ in kind alone, so the title has to pick
    // the duration that fits the kind.
    QJsonObject rest = focusData();
    rest[QStringLiteral("kind")] = QStringLiteral("break");
    QTest::newRow("break") << rest << QStringLiteral("休息了5分钟！") << false;
}

void TestPomodoroViews::popupShowsItsPhase() {
    QFETCH(QJsonObject, data);
    QFETCH(QString, title);
    QFETCH(bool, focus);
    PopupFixture f(popupQuery(data));
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    QCOMPARE(f.view->popupId(), QStringLiteral("pid1"));
    QCOMPARE(f.view->titleText(), title);
    QCOMPARE(f.view->dragStrip()->height(), 28);
    QVERIFY(f.view->closeButton()->isVisible());
    QCOMPARE(f.view->picture()->kind(), focus ? TomatoKind::Good : TomatoKind::Rest);
    // A break popup does not build the +1 and the break button at all: both accessors return null,
    // and the uses below are guarded by focus.
    QCOMPARE(f.view->plusOne() != nullptr, focus);
    QCOMPARE(f.view->breakButton() != nullptr, focus);
    if (focus) {
        QCOMPARE(f.view->plusOne()->text(), QStringLiteral("+1"));
        QVERIFY(f.view->plusOne()->font().bold());
        QCOMPARE(f.view->breakButton()->text(), QStringLiteral("休息5分钟"));
        // In the lower right corner.
        const QRect b = f.view->breakButton()->geometry();
        QVERIFY(b.right() > 240 && b.bottom() > 140);
    }
    QVERIFY(!f.anyRingActive());
    // Its picture: everything in the popup and nothing cut, the tomato and
    // the answers drawn.
    QCOMPARE(brimbell::test::pictureFaults(f.view.get()), QStringList());
    const QImage shown = brimbell::test::pictureOf(f.view.get());
    brimbell::test::keepPicture(shown,
                                QStringLiteral("pomodoro-popup-") + QLatin1String(QTest::currentDataTag()));
    QList<QWidget*> parts{f.view->picture()};
    if (focus)
        parts << f.view->plusOne() << f.view->breakButton();
    for (QWidget* part : parts) {
        QVERIFY(part->isVisible());
        // A widget can be visible and still paint nothing, so more than 20 inked pixels are
        // required inside its rectangle.
        QVERIFY2(brimbell::test::inkPixels(shown, brimbell::test::rectIn(f.view.get(), part)) > 20,
                 qPrintable(brimbell::test::widgetName(part)));
    }

    // zh-TW: the placeholders are filled after translation.
    f.layer->catalogue().setLanguage(QStringLiteral("zh-TW"));
    // The durations are not translated, the texts around them are.
    QVERIFY(f.view->titleText().contains(focus ? QStringLiteral("25分钟") : QStringLiteral("5分钟")));
    if (focus)
        QVERIFY(f.view->titleText().startsWith(QStringLiteral("專注")));
}

void TestPomodoroViews::popupAnswersStopTheSoundFirst_data() {
    QTest::addColumn<QString>("event");
    QTest::newRow("close") << QStringLiteral("pomodoro-close-request");
    QTest::newRow("break") << QStringLiteral("pomodoro-start-break");
}

// Either answer must silence the sound before its event goes out, since whoever receives the event
// may close the popup.
void TestPomodoroViews::popupAnswersStopTheSoundFirst() {
    QFETCH(QString, event);
    PopupFixture f(popupQuery(focusData(5), QStringLiteral("abc123")));
    QCOMPARE(f.view->ringId(), QJsonValue(5));
    // The sound already runs once the view is built, before it is shown. The first half guards the
    // call on a sound that might not exist.
    QVERIFY(f.sounds->ring(5) && f.sounds->ring(5)->isActive());
    // Starts as true, so the last check also fails if the listener is not called at all.
    bool activeWhenSent = true;
    f.bridge.listen(event, [&](const QJsonValue&) { activeWhenSent = f.anyRingActive(); });
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    if (event == QStringLiteral("pomodoro-close-request"))
        QTest::mouseClick(f.view->closeButton(), Qt::LeftButton);
    else
        QTest::mouseClick(f.view->breakButton(), Qt::LeftButton);
    QVERIFY(!f.anyRingActive());
    QTRY_COMPARE(f.sent.size(), 1);
    QCOMPARE(f.sent.first().first, event);
    // The whole object is compared, so an additional field in the answer would fail too.
    QCOMPARE(f.sent.first().second.toObject(),
             (QJsonObject{{QStringLiteral("popup_id"), QStringLiteral("abc123")}}));
    QVERIFY(!activeWhenSent);
}

// Each block has its own fixture, destroyed at the closing brace, so no sound or sent event
// carries over to the next case.
void TestPomodoroViews::popupWithoutSoundOrWithBrokenDataStaysQuiet() {
    {
        PopupFixture f(popupQuery(focusData()));
        QVERIFY(f.view->ringId().isNull());
        QVERIFY(!f.anyRingActive());
    }
    {
        // The data decodes to "{broken", which is no JSON. The kind falls back to focus, the
        // labels stay empty and the title loses its duration, but the popup id is read separately
        // and still goes out with the close answer.
        PopupFixture f(QStringLiteral("?type=showPomodoro&popup_id=p9&data=%7Bbroken"));
        QCOMPARE(f.view->popupId(), QStringLiteral("p9"));
        QCOMPARE(f.view->kind(), QStringLiteral("focus"));
        QVERIFY(f.view->focusLabel().isEmpty());
        QVERIFY(f.view->breakLabel().isEmpty());
        QVERIFY(f.view->ringId().isNull());
        QCOMPARE(f.view->titleText(), QStringLiteral("专注了！"));
        QTest::mouseClick(f.view->closeButton(), Qt::LeftButton);
        QTRY_COMPARE(f.sent.size(), 1);
        QCOMPARE(f.sent.first().second.toObject().value(QStringLiteral("popup_id")).toString(),
                 QStringLiteral("p9"));
    }
    {
        // With neither id nor data the view must still come up, with an empty id and the focus
        // kind.
        PopupFixture f(QStringLiteral("?type=showPomodoro"));
        QVERIFY(f.view->popupId().isEmpty());
        QCOMPARE(f.view->kind(), QStringLiteral("focus"));
    }
}

// Unlike the service tests this needs a QApplication, for the widgets and for the qApp that
// initTestCase() themes.
QTEST_MAIN(TestPomodoroViews)
#include "tst_pomodoro_views.moc"
