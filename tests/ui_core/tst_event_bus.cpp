// SPDX-License-Identifier: MIT
#include "ui/core/event_bus.h"

#include <QJsonObject>
#include <QTest>

using namespace brimbell;

// Tests a bus that passes a JSON payload to the handlers registered under an event name. Each test
// makes its own bus, registers lambdas with on, calls emit and compares a local counter or list
// straight after it, so delivery has to be finished when emit returns. The ids that on returns are
// what off takes to remove a single handler. Several tests change the handler list from inside a
// handler, to pin that a running emit keeps to the handlers it started with.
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
    bus.on(Event_updateAlarmList, [&](const QJsonValue& p) {
        calls << QStringLiteral("a:") + p[QStringLiteral("category")].toString();
    });
    bus.on(Event_updateAlarmList, [&](const QJsonValue& p) {
        calls << QStringLiteral("b:") + p[QStringLiteral("category")].toString();
    });
    // Registered under another name, so its entry in the list would show that emit mixes up names.
    bus.on(Event_updateAccount, [&](const QJsonValue&) { calls << QStringLiteral("other"); });
    bus.emit(Event_updateAlarmList, QJsonObject{{QStringLiteral("category"), QStringLiteral("2")}});
    QCOMPARE(calls, (QStringList{QStringLiteral("a:2"), QStringLiteral("b:2")}));
}

void TestEventBus::emitWithoutHandlersDoesNothing() {
    EventBus bus;
    int calls = 0;
    // A handler for a third name proves that the two emits below reach nobody, rather than
    // everybody.
    bus.on(Event_updateAccount, [&](const QJsonValue&) { ++calls; });
    bus.emit(QStringLiteral("no-such-event"), 1);
    bus.emit(Event_showLoginPanel);
    QCOMPARE(calls, 0);
    QCOMPARE(bus.handlerCount(QStringLiteral("no-such-event")), 0);
}

void TestEventBus::sameHandlerTwiceIsCalledTwice() {
    EventBus bus;
    int calls = 0;
    const EventBus::Handler handler = [&](const QJsonValue&) { ++calls; };
    // The same handler object gets a registration of its own with each call, so off with the first
    // id removes one of the two: 2 calls, then 1 more, makes 3.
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
    // Declared before the handler that captures it by reference. It gets its value when on
    // returns, well before emit makes the handler read it.
    int selfId = 0;
    bus.on(Event_alarmStartDelay, [&](const QJsonValue&) { calls << QStringLiteral("first"); });
    selfId = bus.on(Event_alarmStartDelay, [&](const QJsonValue&) {
        calls << QStringLiteral("self");
        bus.off(Event_alarmStartDelay, selfId);
    });
    bus.on(Event_alarmStartDelay, [&](const QJsonValue&) { calls << QStringLiteral("last"); });
    bus.emit(Event_alarmStartDelay);
    // The removal in the middle of the emit must not make it skip the handler that follows, so
    // "last" is still called.
    QCOMPARE(calls, (QStringList{QStringLiteral("first"), QStringLiteral("self"), QStringLiteral("last")}));
    calls.clear();
    bus.emit(Event_alarmStartDelay);
    QCOMPARE(calls, (QStringList{QStringLiteral("first"), QStringLiteral("last")}));
}

void TestEventBus::handlerAddedDuringEmitWaitsForNextEmit() {
    EventBus bus;
    QStringList calls;
    int removedLater = 0;
    bus.on(Event_updateAccount, [&](const QJsonValue&) {
        calls << QStringLiteral("adder");
        // True in both emits, since calls is cleared between them. The second emit therefore
        // registers one more "added" handler, which has to wait again, and that is why the last
        // comparison still finds a single "added".
        if (calls.size() == 1) {
            bus.on(Event_updateAccount, [&](const QJsonValue&) { calls << QStringLiteral("added"); });
            bus.off(Event_updateAccount, removedLater); // removed during the emit: still called by it
        }
    });
    // Registered after the adder, so during the first emit it is removed before its turn has come.
    removedLater =
        bus.on(Event_updateAccount, [&](const QJsonValue&) { calls << QStringLiteral("removed"); });
    bus.emit(Event_updateAccount);
    QCOMPARE(calls, (QStringList{QStringLiteral("adder"), QStringLiteral("removed")}));
    calls.clear();
    bus.emit(Event_updateAccount);
    QCOMPARE(calls, (QStringList{QStringLiteral("adder"), QStringLiteral("added")}));
}

void TestEventBus::offUnknownHandlerLeavesListUnchanged() {
    EventBus bus;
    int calls = 0;
    const int id = bus.on(Event_updateAlarmList, [&](const QJsonValue&) { ++calls; });
    // An id that was not handed out here. This call and the two after it must leave the one real
    // registration in place.
    bus.off(Event_updateAlarmList, id + 100);
    bus.off(Event_updateAccount, id); // an id of another name
    bus.off(QStringLiteral("never-used"), 1);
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
    // Without an id, both tick handlers go while the other name keeps its own. The sum is
    // therefore 10, not 12.
    bus.off(Event_pomodoroTick);
    bus.emit(Event_pomodoroTick);
    bus.emit(Event_pomodoroCountGained);
    QCOMPARE(calls, 10);
}

void TestEventBus::absentPayloadIsUndefined() {
    EventBus bus;
    // Starts as a number, which is neither undefined nor null, so a handler that was not called
    // would fail the check below.
    QJsonValue seen(42);
    bus.on(Event_showLoginPanel, [&](const QJsonValue& p) { seen = p; });
    bus.emit(Event_showLoginPanel);
    QVERIFY(seen.isUndefined());
    // An explicit null must arrive as null and not be taken for an absent payload.
    bus.emit(Event_showLoginPanel, QJsonValue::Null);
    QVERIFY(seen.isNull());
}

void TestEventBus::eventNames() {
    // Pins the exact text of each name, so a changed constant fails here even though the tests
    // above, which use the constants on both sides, would still pass.
    QCOMPARE(Event_showLoginPanel, QStringLiteral("on-show-login-panel"));
    QCOMPARE(Event_updateLocalDataByOnChanged, QStringLiteral("on-update-local-data-by-on-change"));
    QCOMPARE(Event_updateAlarmList, QStringLiteral("on-update-alarm-list"));
    QCOMPARE(Event_updateLocalDataByCountDown, QStringLiteral("on-update-local-data-by-countdown"));
    QCOMPARE(Event_updateAccount, QStringLiteral("on-update-account"));
    QCOMPARE(Event_pomodoroStateChanged, QStringLiteral("on-pomodoro-state-changed"));
    QCOMPARE(Event_pomodoroTick, QStringLiteral("on-pomodoro-tick"));
    QCOMPARE(Event_pomodoroCountGained, QStringLiteral("on-pomodoro-count-gained"));
    QCOMPARE(Event_alarmStartDelay, QStringLiteral("alarm-start-delay"));
}

QTEST_GUILESS_MAIN(TestEventBus)
#include "tst_event_bus.moc"
