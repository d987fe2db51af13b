// SPDX-License-Identifier: MIT
// The pomodoro page and the pomodoro popup view with real widgets: the clock
// and the button over a phase, the counters and their animations run to the
// end on the injected clock, the sounds drawer, and the popup's answers.
#include "pomodoro_view_fixture.h"

#include <QApplication>

using namespace pomodoro_views;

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

void TestPomodoroViews::pageFollowsAFocusPhaseToItsEnd() {
    PageFixture f;
    QVERIFY(f.show());
    QCOMPARE(f.records.count(u"query"_s), 1); // the page asks for the record at once
    QCOMPARE(f.page->clockShown(), u"25:00"_s);
    QCOMPARE(f.page->statusLabel()->text(), u"未开始"_s);
    QCOMPARE(f.page->mainButton()->toolTip(), u"开始"_s);
    QCOMPARE(f.page->mainButton()->width(), 96);
    f.grab(u"page-idle"_s);

    QTest::mouseClick(f.page->mainButton(), Qt::LeftButton);
    QCOMPARE(f.mgr->phase(), u"focus"_s);
    QCOMPARE(f.page->statusLabel()->text(), u"专注中"_s);
    QCOMPARE(f.page->mainButton()->toolTip(), u"终止"_s);
    QCOMPARE(f.page->clockShown(), u"25:00"_s);
    f.clock.advance(1000);
    QCOMPARE(f.page->clockShown(), u"24:59"_s);
    f.clock.advance(61 * 1000);
    QCOMPARE(f.page->clockShown(), u"23:58"_s);
    f.grab(u"page-focus"_s);

    f.clock.advance((1500 - 62) * 1000);
    QCOMPARE(f.page->clockShown(), u"25:00"_s);
    QCOMPARE(f.page->statusLabel()->text(), u"未开始"_s);
    QCOMPARE(f.page->mainButton()->toolTip(), u"开始"_s);
    QCOMPARE(f.page->goodCount(), 1);
    QCOMPARE(f.popups.shown.size(), 1);
    QCOMPARE(f.popups.shown.first().value(u"kind"_s).toString(), u"focus"_s);
}

void TestPomodoroViews::clockText_data() {
    QTest::addColumn<double>("remaining");
    QTest::addColumn<QString>("text");
    QTest::newRow("idle") << 1500.0 << u"25:00"_s;
    QTest::newRow("one second") << 1.0 << u"00:01"_s;
    QTest::newRow("fraction") << 59.9 << u"00:59"_s;
    QTest::newRow("below zero") << -3.0 << u"00:00"_s;
    QTest::newRow("over an hour") << 3725.0 << u"62:05"_s;
}

void TestPomodoroViews::clockText() {
    QFETCH(double, remaining);
    QFETCH(QString, text);
    QCOMPARE(PomodoroPage::clockTextFor(remaining), text);
}

void TestPomodoroViews::goodTomatoRollsRoundThePageIntoItsCounter() {
    PageFixture f;
    QVERIFY(f.show());
    PomodoroFxLayer* fx = f.page->fxLayer();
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

    const qint64 start = f.clock.nowMs();
    const int w = f.page->width();
    const int h = f.page->height();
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
    const int firstCornerMs = int(2200 * across / total);
    f.clock.advance(firstCornerMs);
    QVERIFY(tomato(&s));
    QVERIFY2(qAbs(s.pos.x() - (w - 44)) < 3 && qAbs(s.pos.y() - 16) < 1,
             qPrintable(u"%1,%2"_s.arg(s.pos.x()).arg(s.pos.y())));
    QVERIFY(qAbs(s.rotation - (s.pos.x() - 16) / 14 * 180 / M_PI) < 0.5); // turned by distance / 14
    f.grab(u"roll-1-corner"_s);
    f.clock.advance(start + 1100 - f.clock.nowMs());
    f.grab(u"roll-2-half"_s);
    QVERIFY(f.page->goodFxBusy());

    // After the three laps it heads for the counter, faster and faster.
    f.clock.advance(start + 2200 + 240 - f.clock.nowMs());
    QVERIFY(tomato(&s));
    const QRectF counter(QPointF(f.page->goodCounter()->mapTo(f.page, QPoint(0, 0))),
                         QSizeF(f.page->goodCounter()->size()));
    f.grab(u"roll-3-approach"_s);
    f.clock.advance(start + 2200 + 480 + 90 - f.clock.nowMs());
    QVERIFY(tomato(&s));
    QCOMPARE(s.pos, QPointF(counter.left() + 42 - 14, counter.center().y() - 14));
    QVERIFY(s.scaleX < 1 && s.scaleX > 0.3);
    QVERIFY(s.opacity < 1);
    f.grab(u"roll-4-shrink"_s);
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
    f.grab(u"roll-5-bounce"_s);
    f.clock.advance(340);
    QVERIFY(!f.page->goodBounce());
    QCOMPARE(f.page->goodCounter()->numberScale(), 1.0);
}

void TestPomodoroViews::secondCountDuringAnAnimationIsShownWhenItEnds_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("good") << u"good"_s;
    QTest::newRow("bad") << u"bad"_s;
}

void TestPomodoroViews::secondCountDuringAnAnimationIsShownWhenItEnds() {
    QFETCH(QString, kind);
    const bool good = kind == u"good"_s;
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
    bus.emit(Event_pomodoroCountGained, QJsonObject{{u"kind"_s, kind}});
    QJsonObject state = f.mgr->getState();
    state[good ? u"goodCount"_s : u"badCount"_s] = 2;
    bus.emit(Event_pomodoroStateChanged, state);
    QCOMPARE(shown(), 0);
    QCOMPARE(f.page->fxLayer()->count(), sprites); // no second animation
    f.clock.advance(3000);
    QVERIFY(!busy());
    QCOMPARE(shown(), 2);
    QCOMPARE((good ? f.page->goodCounter() : f.page->badCounter())->count(), 2);
    QCOMPARE(f.page->fxLayer()->count(), 0);
}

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
    const QPointF land(counter.center().x() - 14, counter.center().y() - 14);
    FxState s;
    QVERIFY(fx->stateOf(1, &s));
    QCOMPARE(s.pos, QPointF(land.x() - 26, -56));
    QCOMPARE(s.rotation, -28.0);
    f.clock.advance(210);
    QVERIFY(fx->stateOf(1, &s));
    QVERIFY(s.pos.y() > -56 && s.pos.y() < land.y());
    f.grab(u"splat-1-falling"_s);

    // Landed: the squash, the ring and twelve particles.
    f.clock.advance(start + 420 + PomodoroFxLayer::frameMs - f.clock.nowMs());
    QVERIFY(!fx->has(1));
    QCOMPARE(fx->count(PomodoroFxLayer::Shape::BadTomato), 1);
    QCOMPARE(fx->count(PomodoroFxLayer::Shape::Ring), 1);
    QCOMPARE(fx->count(PomodoroFxLayer::Shape::Particle), 12);
    QCOMPARE(f.page->displayBadCount(), 0);
    FxState ring;
    QSizeF ringSize;
    QVERIFY(fx->stateOf(3, &ring, &ringSize));
    QCOMPARE(ringSize, QSizeF(34, 34));
    QCOMPARE(ring.pos + QPointF(17, 17), land + QPointF(14, 14)); // centred on the tomato
    QVERIFY(ring.scaleX > 0.2 && ring.scaleX < 1.9);
    QVERIFY(ring.opacity < 0.85);
    for (int id = 4; id < 16; ++id) {
        FxState p;
        QSizeF size;
        QVERIFY(fx->stateOf(id, &p, &size));
        QVERIFY(size.width() >= 3 && size.width() <= 7);
        QVERIFY2(p.pos.y() <= land.y() + 14, "particles fly upwards first");
    }
    f.grab(u"splat-2-landed"_s);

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
    f.grab(u"splat-3-hit"_s);
    QVERIFY(f.page->badFxBusy()); // particles still in the air

    // The hit ends 420 ms after it began; the particles have all landed by 660 ms.
    f.clock.advance(start + 420 + 220 + 420 - 1 - f.clock.nowMs());
    QVERIFY(f.page->badHit());
    f.clock.advance(1);
    QVERIFY(!f.page->badHit());
    f.clock.advance(start + 420 + 660 + PomodoroFxLayer::frameMs - f.clock.nowMs());
    QVERIFY(!f.page->badFxBusy());
    QCOMPARE(fx->count(), 0);
    QCOMPARE(f.page->displayBadCount(), 1);
    QCOMPARE(f.page->badCounter()->shakeOffset(), QPointF());
    f.grab(u"splat-4-after"_s);
}

void TestPomodoroViews::stoppingABreakChangesNoCounter() {
    PageFixture f(uR"({"alarmId":"r","goodCount":2,"badCount":1})"_s);
    QVERIFY(f.show());
    f.mgr->startBreak();
    QCOMPARE(f.page->statusLabel()->text(), u"休息中"_s);
    QCOMPARE(f.page->clockShown(), u"05:00"_s);
    QTest::mouseClick(f.page->mainButton(), Qt::LeftButton);
    QCOMPARE(f.mgr->phase(), u"idle"_s);
    QCOMPARE(f.page->goodCount(), 2);
    QCOMPARE(f.page->badCount(), 1);
    QCOMPARE(f.page->fxLayer()->count(), 0);
    QCOMPARE(f.page->clockShown(), u"25:00"_s);
}

void TestPomodoroViews::drawerShowsTrueCountsAndClearsOnlyTheConfirmedCounter() {
    PageFixture f(uR"({"alarmId":"r","goodCount":0,"badCount":4})"_s);
    QVERIFY(f.show());
    QTest::mouseClick(f.page->settingsButton(), Qt::LeftButton);
    QVERIFY(f.page->showRingDrawer());
    Drawer* drawer = f.page->ringDrawer();
    waitForAnimations(drawer);
    QCOMPARE(drawer->panelWidth(), 320);
    QCOMPARE(drawer->title(), u"番茄钟设置"_s);
    QCOMPARE(f.page->trueCountLabel(u"good"_s)->text(), u"0"_s);
    QCOMPARE(f.page->trueCountLabel(u"bad"_s)->text(), u"4"_s);
    QVERIFY(!f.page->clearButton(u"good"_s)->isEnabled());
    QVERIFY(f.page->clearButton(u"bad"_s)->isEnabled());
    f.grab(u"drawer"_s);

    // The true count, not the lagging one.
    f.mgr->start();
    f.clock.advance(1500 * 1000);
    QVERIFY(f.page->goodFxBusy());
    QCOMPARE(f.page->trueCountLabel(u"good"_s)->text(), u"1"_s);
    QVERIFY(f.page->clearButton(u"good"_s)->isEnabled());
    f.clock.advance(4000);

    // Cancelling keeps the count; confirming clears only that one.
    QTest::mouseClick(f.page->clearButton(u"bad"_s), Qt::LeftButton);
    QPointer<Dialog> dialog = f.page->clearDialog();
    QVERIFY(dialog && dialog->isOpen());
    waitForAnimations(dialog);
    QCOMPARE(dialog->title(), u"清空确认"_s);
    QCOMPARE(dialog->findChild<QLabel*>(u"clearTextBefore"_s)->text(), u"确定要清空"_s);
    QCOMPARE(dialog->findChild<QLabel*>(u"clearTextAfter"_s)->text(), u"吗？"_s);
    QCOMPARE(dialog->findChild<TomatoIcon*>(u"clearTomato"_s)->kind(), TomatoKind::Bad);
    f.grab(u"clear-confirm"_s);
    QTest::mouseClick(dialog->button(0), Qt::LeftButton); // 取消
    QCOMPARE(f.mgr->badCount(), 4);
    QTRY_VERIFY(!dialog);

    QTest::mouseClick(f.page->clearButton(u"bad"_s), Qt::LeftButton);
    dialog = f.page->clearDialog();
    QVERIFY(dialog);
    waitForAnimations(dialog);
    QTest::mouseClick(dialog->button(1), Qt::LeftButton); // 确定
    QCOMPARE(f.mgr->badCount(), 0);
    QCOMPARE(f.mgr->goodCount(), 1);
    QCOMPARE(f.page->trueCountLabel(u"bad"_s)->text(), u"0"_s);
    QVERIFY(!f.page->clearButton(u"bad"_s)->isEnabled());
    QCOMPARE(f.page->displayBadCount(), 0);
    QCOMPARE(f.records.calls.last().content.value(u"badCount"_s).toInt(), 0);
}

void TestPomodoroViews::ringPickersSetTheTimersSounds() {
    PageFixture f;
    QVERIFY(f.show());
    f.page->openRingDrawer();
    waitForAnimations(f.page->ringDrawer());
    RingPicker* picker = f.page->focusPicker();
    QCOMPARE(picker->text(), u"- 无 -"_s);
    picker->openPanel();
    QVERIFY(picker->isPanelOpen());
    waitForAnimations(picker->panel());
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
    QCOMPARE(f.records.calls.last().content.value(u"focusRing"_s).toInt(), 6);

    // The break's picker, and back to no sound.
    f.mgr->setRing(u"break"_s, 8);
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
    QTest::newRow("focus") << focusData() << u"专注了25分钟！"_s << true;
    QJsonObject rest = focusData();
    rest[u"kind"_s] = u"break"_s;
    QTest::newRow("break") << rest << u"休息了5分钟！"_s << false;
}

void TestPomodoroViews::popupShowsItsPhase() {
    QFETCH(QJsonObject, data);
    QFETCH(QString, title);
    QFETCH(bool, focus);
    PopupFixture f(popupQuery(data));
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    QCOMPARE(f.view->popupId(), u"pid1"_s);
    QCOMPARE(f.view->titleText(), title);
    QCOMPARE(f.view->dragStrip()->height(), 28);
    QVERIFY(f.view->closeButton()->isVisible());
    QCOMPARE(f.view->picture()->kind(), focus ? TomatoKind::Good : TomatoKind::Rest);
    QCOMPARE(f.view->plusOne() != nullptr, focus);
    QCOMPARE(f.view->breakButton() != nullptr, focus);
    if (focus) {
        QCOMPARE(f.view->plusOne()->text(), u"+1"_s);
        QVERIFY(f.view->plusOne()->font().bold());
        QCOMPARE(f.view->breakButton()->text(), u"休息5分钟"_s);
        // In the lower right corner.
        const QRect b = f.view->breakButton()->geometry();
        QVERIFY(b.right() > 240 && b.bottom() > 140);
    }
    QVERIFY(!f.anyRingActive());
    QVERIFY(!f.view->grab().isNull());

    // zh-TW: the placeholders are filled after translation.
    f.layer->catalogue().setLanguage(u"zh-TW"_s);
    // The durations are not translated, the texts around them are.
    QVERIFY(f.view->titleText().contains(focus ? u"25分钟"_s : u"5分钟"_s));
    if (focus)
        QVERIFY(f.view->titleText().startsWith(u"專注"_s));
}

void TestPomodoroViews::popupAnswersStopTheSoundFirst_data() {
    QTest::addColumn<QString>("event");
    QTest::newRow("close") << u"pomodoro-close-request"_s;
    QTest::newRow("break") << u"pomodoro-start-break"_s;
}

void TestPomodoroViews::popupAnswersStopTheSoundFirst() {
    QFETCH(QString, event);
    PopupFixture f(popupQuery(focusData(5), u"abc123"_s));
    QCOMPARE(f.view->ringId(), QJsonValue(5));
    QVERIFY(f.sounds->ring(5) && f.sounds->ring(5)->isActive());
    bool activeWhenSent = true;
    f.bridge.listen(event, [&](const QJsonValue&) { activeWhenSent = f.anyRingActive(); });
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    if (event == u"pomodoro-close-request"_s)
        QTest::mouseClick(f.view->closeButton(), Qt::LeftButton);
    else
        QTest::mouseClick(f.view->breakButton(), Qt::LeftButton);
    QVERIFY(!f.anyRingActive());
    QTRY_COMPARE(f.sent.size(), 1);
    QCOMPARE(f.sent.first().first, event);
    QCOMPARE(f.sent.first().second.toObject(), (QJsonObject{{u"popup_id"_s, u"abc123"_s}}));
    QVERIFY(!activeWhenSent);
}

void TestPomodoroViews::popupWithoutSoundOrWithBrokenDataStaysQuiet() {
    {
        PopupFixture f(popupQuery(focusData()));
        QVERIFY(f.view->ringId().isNull());
        QVERIFY(!f.anyRingActive());
    }
    {
        PopupFixture f(u"?type=showPomodoro&popup_id=p9&data=%7Bbroken"_s);
        QCOMPARE(f.view->popupId(), u"p9"_s);
        QCOMPARE(f.view->kind(), u"focus"_s);
        QVERIFY(f.view->focusLabel().isEmpty());
        QVERIFY(f.view->breakLabel().isEmpty());
        QVERIFY(f.view->ringId().isNull());
        QCOMPARE(f.view->titleText(), u"专注了！"_s);
        QTest::mouseClick(f.view->closeButton(), Qt::LeftButton);
        QTRY_COMPARE(f.sent.size(), 1);
        QCOMPARE(f.sent.first().second.toObject().value(u"popup_id"_s).toString(), u"p9"_s);
    }
    {
        PopupFixture f(u"?type=showPomodoro"_s);
        QVERIFY(f.view->popupId().isEmpty());
        QCOMPARE(f.view->kind(), u"focus"_s);
    }
}

QTEST_MAIN(TestPomodoroViews)
#include "tst_pomodoro_views.moc"
