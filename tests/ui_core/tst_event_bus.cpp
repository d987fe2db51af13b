// SPDX-License-Identifier: MIT
#include "ui/core/event_bus.h"

#include <QJsonObject>
#include <QTest>

using namespace brimbell;
using namespace Qt::StringLiterals;

class TestEventBus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emitsInOrderWithPayload();
    void emitWithoutHandlersDoesNothing();
    void sameHandlerTwiceIsCalledTwice();
    void handlerRemovingItselfIsStillCalledThisTime();
    void handlerAddedDuringEmitWaitsForNextEmit();
    void offUnknownHandlerLeavesListUnchanged();
    void offWithoutHandlerEmptiesTheName();
    void absentPayloadIsUndefined();
    void eventNames();
};

void TestEventBus::emitsInOrderWithPayload() {
    EventBus bus;
    QStringList calls;
    bus.on(Event_updateAlarmList,
           [&](const QJsonValue& p) { calls << u"a:"_s + p[u"category"_s].toString(); });
    bus.on(Event_updateAlarmList,
           [&](const QJsonValue& p) { calls << u"b:"_s + p[u"category"_s].toString(); });
    bus.on(Event_updateAccount, [&](const QJsonValue&) { calls << u"other"_s; });
    bus.emit(Event_updateAlarmList, QJsonObject{{u"category"_s, u"2"_s}});
    QCOMPARE(calls, (QStringList{u"a:2"_s, u"b:2"_s}));
}

void TestEventBus::emitWithoutHandlersDoesNothing() {
    EventBus bus;
    int calls = 0;
    bus.on(Event_updateAccount, [&](const QJsonValue&) { ++calls; });
    bus.emit(u"no-such-event"_s, 1);
    bus.emit(Event_showLoginPanel);
    QCOMPARE(calls, 0);
    QCOMPARE(bus.handlerCount(u"no-such-event"_s), 0);
}

void TestEventBus::sameHandlerTwiceIsCalledTwice() {
    EventBus bus;
    int calls = 0;
    const EventBus::Handler handler = [&](const QJsonValue&) { ++calls; };
    const int first = bus.on(Event_pomodoroTick, handler);
    bus.on(Event_pomodoroTick, handler);
    bus.emit(Event_pomodoroTick);
    QCOMPARE(calls, 2);
    // Removing one occurrence leaves the other.
    bus.off(Event_pomodoroTick, first);
    bus.emit(Event_pomodoroTick);
    QCOMPARE(calls, 3);
}

void TestEventBus::handlerRemovingItselfIsStillCalledThisTime() {
    EventBus bus;
    QStringList calls;
    int selfId = 0;
    bus.on(Event_alarmStartDelay, [&](const QJsonValue&) { calls << u"first"_s; });
    selfId = bus.on(Event_alarmStartDelay, [&](const QJsonValue&) {
        calls << u"self"_s;
        bus.off(Event_alarmStartDelay, selfId);
    });
    bus.on(Event_alarmStartDelay, [&](const QJsonValue&) { calls << u"last"_s; });
    bus.emit(Event_alarmStartDelay);
    QCOMPARE(calls, (QStringList{u"first"_s, u"self"_s, u"last"_s}));
    calls.clear();
    bus.emit(Event_alarmStartDelay);
    QCOMPARE(calls, (QStringList{u"first"_s, u"last"_s}));
}

void TestEventBus::handlerAddedDuringEmitWaitsForNextEmit() {
    EventBus bus;
    QStringList calls;
    int removedLater = 0;
    bus.on(Event_updateAccount, [&](const QJsonValue&) {
        calls << u"adder"_s;
        if (calls.size() == 1) {
            bus.on(Event_updateAccount, [&](const QJsonValue&) { calls << u"added"_s; });
            bus.off(Event_updateAccount, removedLater); // removed during the emit: still called by it
        }
    });
    removedLater = bus.on(Event_updateAccount, [&](const QJsonValue&) { calls << u"removed"_s; });
    bus.emit(Event_updateAccount);
    QCOMPARE(calls, (QStringList{u"adder"_s, u"removed"_s}));
    calls.clear();
    bus.emit(Event_updateAccount);
    QCOMPARE(calls, (QStringList{u"adder"_s, u"added"_s}));
}

void TestEventBus::offUnknownHandlerLeavesListUnchanged() {
    EventBus bus;
    int calls = 0;
    const int id = bus.on(Event_updateAlarmList, [&](const QJsonValue&) { ++calls; });
    bus.off(Event_updateAlarmList, id + 100);
    bus.off(Event_updateAccount, id); // an id of another name
    bus.off(u"never-used"_s, 1);
    QCOMPARE(bus.handlerCount(Event_updateAlarmList), 1);
    bus.emit(Event_updateAlarmList);
    QCOMPARE(calls, 1);
}

void TestEventBus::offWithoutHandlerEmptiesTheName() {
    EventBus bus;
    int calls = 0;
    bus.on(Event_pomodoroTick, [&](const QJsonValue&) { ++calls; });
    bus.on(Event_pomodoroTick, [&](const QJsonValue&) { ++calls; });
    bus.on(Event_pomodoroCountGained, [&](const QJsonValue&) { calls += 10; });
    bus.off(Event_pomodoroTick);
    bus.emit(Event_pomodoroTick);
    bus.emit(Event_pomodoroCountGained);
    QCOMPARE(calls, 10);
}

void TestEventBus::absentPayloadIsUndefined() {
    EventBus bus;
    QJsonValue seen(42);
    bus.on(Event_showLoginPanel, [&](const QJsonValue& p) { seen = p; });
    bus.emit(Event_showLoginPanel);
    QVERIFY(seen.isUndefined());
    bus.emit(Event_showLoginPanel, QJsonValue::Null);
    QVERIFY(seen.isNull());
}

void TestEventBus::eventNames() {
    QCOMPARE(Event_showLoginPanel, u"on-show-login-panel"_s);
    QCOMPARE(Event_updateLocalDataByOnChanged, u"on-update-local-data-by-on-change"_s);
    QCOMPARE(Event_updateAlarmList, u"on-update-alarm-list"_s);
    QCOMPARE(Event_updateLocalDataByCountDown, u"on-update-local-data-by-countdown"_s);
    QCOMPARE(Event_updateAccount, u"on-update-account"_s);
    QCOMPARE(Event_pomodoroStateChanged, u"on-pomodoro-state-changed"_s);
    QCOMPARE(Event_pomodoroTick, u"on-pomodoro-tick"_s);
    QCOMPARE(Event_pomodoroCountGained, u"on-pomodoro-count-gained"_s);
    QCOMPARE(Event_alarmStartDelay, u"alarm-start-delay"_s);
}

QTEST_GUILESS_MAIN(TestEventBus)
#include "tst_event_bus.moc"
