// SPDX-License-Identifier: MIT
// The pomodoro timer over injected ticks: phases, counters, popups, the
// local cache and the account's record, with fakes for the record store and
// the popup windows.
#include "host/host_bridge.h"
#include "tests/pomodoro/pomodoro_fakes.h"
#include "tests/support/fake_requester.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/host_client.h"
#include "ui/core/local_storage.h"
#include "ui/pomodoro/pomodoro_mgr.h"
#include "ui/pomodoro/pomodoro_service_records.h"
#include "ui/service/endpoints.h"
#include "ui/service/records_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brimbell;
using brimbell::test::FakeRequester;

namespace {

// A bus event as the fixture stored it. The payload has already been turned into an object, so an
// event sent with anything else shows up here with an empty payload.
struct Seen {
    QString name;
    QJsonObject payload;
};

// Text that does not decode gives an empty object, not an error. A check on a member that must
// exist should therefore expect a value other than the default, or ask contains().
QJsonObject parsed(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Builds a successful query reply with the list at data.rows. Passing {} gives an empty list,
// which the timer treats differently from a reply that has no list at all: the first resets the
// state and adds a record, the second only makes sure that a record exists.
QJsonObject answerWithRows(const QJsonArray& rows) {
    return {{QStringLiteral("retcode"), 0},
            {QStringLiteral("msg"), QStringLiteral("")},
            {QStringLiteral("data"),
             QJsonObject{{QStringLiteral("rows"), rows}, {QStringLiteral("total"), rows.size()}}}};
}

// A successful add reply. The new id sits at data.id, one of the places PomodoroMgr::pickId looks.
QJsonObject addAnswer(const QString& id) {
    return {{QStringLiteral("retcode"), 0},
            {QStringLiteral("msg"), QStringLiteral("")},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), id}}}};
}

// One timer with everything it talks to; the bus events in the order sent.
struct Fixture {
    // Members are destroyed in reverse order, so the storage closes before its directory is
    // removed. Keep dir above storage.
    QTemporaryDir dir;
    std::unique_ptr<LocalStorage> storage;
    EventBus bus;
    HostBridge bridge;
    // Holds on to the bridge above, which must be built first. Tests send host events through the
    // bridge, and the timer hears them through this client.
    HostClient host{bridge};
    // Time stands still until a test calls advance() with milliseconds, so 1500 seconds of focus
    // pass at once and the number of ticks is exact.
    ManualClock clock{1'700'000'000'000};
    FakeRecordStore records;
    FakePopups popups;
    // Declared after everything it is built from, so it goes first on teardown. It is a pointer so
    // that a test can fill the storage before the timer exists, or destroy the timer while answers
    // are still pending.
    std::unique_ptr<PomodoroMgr> mgr;
    QList<Seen> seen;

    // The listeners are in place before any timer exists, so an event sent while the timer is
    // being set up would be recorded too. Several tests count on there being none.
    Fixture() {
        storage = std::make_unique<LocalStorage>(dir.path());
        for (const QString& name :
             {Event_pomodoroStateChanged, Event_pomodoroTick, Event_pomodoroCountGained})
            bus.on(name, [this, name](const QJsonValue& v) { seen.append({name, v.toObject()}); });
    }
    // The cached state is loaded by the time this returns, so a test must write its cache text to
    // the storage before calling it.
    PomodoroMgr& make() {
        mgr = std::make_unique<PomodoroMgr>(clock, *storage, bus, host, records, popups);
        mgr->init();
        return *mgr;
    }
    // A timer that knows its record already, so a change is an update.
    PomodoroMgr& makeWithRecord(const QString& id = QStringLiteral("rec-1")) {
        // The key used when no account is stored. Only the id is given, so both counters start at
        // 0 and both sounds at null.
        storage->set(QStringLiteral("null_pomodoroData"),
                     QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("alarmId"), id}}).toJson()));
        return make();
    }
    int countOf(const QString& name) const {
        int n = 0;
        for (const Seen& s : seen)
            n += s.name == name ? 1 : 0;
        return n;
    }
    // Reads only the key for no account. A test that stores a login has to look at the storage
    // itself.
    QJsonObject cache() const { return parsed(storage->value(QStringLiteral("null_pomodoroData"))); }
};

} // namespace

// The class is declared in a .cpp file, so the moc output has to be included at the end of it;
// without that the Q_OBJECT members would have no definitions.
class TestPomodoroMgr : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs these slots in the order declared. A slot ending in _data is not a test: it
    // fills the table, and the slot of the same name then runs once for each row.
    void focusPhaseRunsFifteenHundredTicksThenIdlesWithAGoodTomato();
    void abortInEachPhase_data();
    void abortInEachPhase();
    void startBreakRequestDuringFocusOnlyClosesThePopup();
    void startBreakRequestWhileIdleRunsABreakThatEndsInABreakPopup();
    void focusPopupWithoutSoundHasNoRingId();
    void popupThatFailsToOpenIsLoggedAndTheTimerGoesOn();
    void startWhileRunningChangesNothing();
    void durationLabel_data();
    void durationLabel();
    void cacheKeyFollowsTheStoredAccount();
    void restoreCacheReadsTheFiveMembers_data();
    void restoreCacheReadsTheFiveMembers();
    void setRingNoneStoresNullInCacheAndRecord();
    void clearCountsClearsOnlyThatCounter();
    void refreshTakesTheFirstRecord();
    void refreshWithBrokenContentLoadsZerosWithItsId();
    void refreshWithoutRecordAddsOneEvenWhenASecondRefreshAnswersDuringTheAdd();
    void refreshThatFailsOnlyAnnouncesTheCachedState();
    void refreshWithoutRowListEnsuresTheRecord();
    void failedAddLeavesNoIdAndTheNextChangeAddsAgain();
    void changesDuringAnAddAreCachedAndSentWithTheNextChange();
    void pickId_data();
    void pickId();
    void answersAfterTheTimerWentTouchNothing();
    void serviceRecordsSendTheRecordAsTheServiceWantsIt();
    void serviceQueryWithoutRowListCountsAsFailed();
};

void TestPomodoroMgr::focusPhaseRunsFifteenHundredTicksThenIdlesWithAGoodTomato() {
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    mgr.setRing(QStringLiteral("focus"), 7);
    // setRing already announced the state and sent an update, so both logs are emptied to leave
    // only what start() causes.
    f.seen.clear();
    f.records.calls.clear();

    mgr.start();
    QCOMPARE(mgr.phase(), QStringLiteral("focus"));
    QCOMPARE(mgr.remaining(), 1500);
    QCOMPARE(f.seen.size(), 1);
    QCOMPARE(f.seen.first().name, Event_pomodoroStateChanged);
    QCOMPARE(f.seen.first().payload.value(QStringLiteral("phase")).toString(), QStringLiteral("focus"));
    f.seen.clear();

    // One tick short of the end. The first tick event reports 1499 and the last reports 1, so a
    // tick event never carries 0.
    f.clock.advance(1499 * 1000);
    QCOMPARE(f.countOf(Event_pomodoroTick), 1499);
    QCOMPARE(f.seen.first().payload.value(QStringLiteral("remaining")).toInt(), 1499);
    QCOMPARE(f.seen.last().payload.value(QStringLiteral("remaining")).toInt(), 1);
    QCOMPARE(f.seen.last().payload.value(QStringLiteral("phase")).toString(), QStringLiteral("focus"));
    QVERIFY(f.seen.last().payload.value(QStringLiteral("running")).toBool());
    QVERIFY(f.popups.shown.isEmpty());
    f.seen.clear();

    // The 1500th tick ends the phase: no tick event, the count before the state.
    f.clock.advance(1000);
    QCOMPARE(f.seen.size(), 2);
    QCOMPARE(f.seen.at(0).name, Event_pomodoroCountGained);
    QCOMPARE(f.seen.at(0).payload, (QJsonObject{{QStringLiteral("kind"), QStringLiteral("good")}}));
    QCOMPARE(f.seen.at(1).name, Event_pomodoroStateChanged);
    const QJsonObject state = f.seen.at(1).payload;
    QCOMPARE(state.value(QStringLiteral("phase")).toString(), QStringLiteral("idle"));
    // The default is true, so a missing member fails this check instead of passing as false.
    QCOMPARE(state.value(QStringLiteral("running")).toBool(true), false);
    // While idle, the remaining time is the full length of the next focus phase, not 0.
    QCOMPARE(state.value(QStringLiteral("remaining")).toInt(), 1500);
    QCOMPARE(state.value(QStringLiteral("goodCount")).toInt(), 1);
    QCOMPARE(state.value(QStringLiteral("badCount")).toInt(), 0);
    QCOMPARE(state.value(QStringLiteral("sessionSeconds")).toInt(), 1500);
    QCOMPARE(state.value(QStringLiteral("breakSeconds")).toInt(), 300);
    QVERIFY(!mgr.hasTimer());
    QCOMPARE(mgr.goodCount(), 1);

    // The popup data already holds the new count, so the tomato is added before the popup is
    // shown.
    QCOMPARE(f.popups.shown.size(), 1);
    const QJsonObject popup = f.popups.shown.first();
    QCOMPARE(popup.value(QStringLiteral("kind")).toString(), QStringLiteral("focus"));
    QCOMPARE(popup.value(QStringLiteral("focusLabel")).toString(), QStringLiteral("25分钟"));
    QCOMPARE(popup.value(QStringLiteral("breakLabel")).toString(), QStringLiteral("5分钟"));
    QCOMPARE(popup.value(QStringLiteral("goodCount")).toInt(), 1);
    QCOMPARE(popup.value(QStringLiteral("badCount")).toInt(), 0);
    QCOMPARE(popup.value(QStringLiteral("ringId")).toInt(), 7);

    // Saved: the cache, and the record on the service.
    QCOMPARE(f.cache().value(QStringLiteral("goodCount")).toInt(), 1);
    QCOMPARE(f.records.count(QStringLiteral("update")), 1);
    // last() gives the position of the latest call of that kind in the log, not the call itself.
    const FakeRecordStore::Call& update = f.records.calls.at(f.records.last(QStringLiteral("update")));
    QCOMPARE(update.id, QStringLiteral("rec-1"));
    QCOMPARE(update.content.value(QStringLiteral("type")).toString(), QStringLiteral("pomodoro"));
    QCOMPARE(update.content.value(QStringLiteral("goodCount")).toInt(), 1);
    QCOMPARE(update.content.value(QStringLiteral("focusRing")).toInt(), 7);
    // isNull() is false for a missing member, so this also proves that the unset sound is sent as
    // an explicit null.
    QVERIFY(update.content.value(QStringLiteral("breakRing")).isNull());

    // Nothing starts a break by itself.
    f.clock.advance(10 * 60 * 1000);
    // Ten more minutes pass. The log was last emptied before the 1500th tick, so the zero tick
    // events below cover that final tick as well as the idle time.
    QCOMPARE(mgr.phase(), QStringLiteral("idle"));
    QCOMPARE(f.countOf(Event_pomodoroTick), 0);
}

// The events column lists the names in the order they must arrive, and updates counts the saves to
// the service. Only an aborted focus phase changes a counter, so only that row expects a save.
void TestPomodoroMgr::abortInEachPhase_data() {
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("badAfter");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("updates");
    QTest::newRow("idle does nothing") << QStringLiteral("idle") << 0 << QStringList{} << 0;
    QTest::newRow("focus earns a bad tomato")
        << QStringLiteral("focus") << 1 << QStringList{Event_pomodoroCountGained, Event_pomodoroStateChanged}
        << 1;
    QTest::newRow("break earns nothing")
        << QStringLiteral("break") << 0 << QStringList{Event_pomodoroStateChanged} << 0;
}

// Brings the timer into the wanted phase, lets 42 seconds pass and aborts. In the idle row nothing
// was started, so the clock moves without effect and abort() must stay silent.
void TestPomodoroMgr::abortInEachPhase() {
    QFETCH(QString, phase);
    QFETCH(int, badAfter);
    QFETCH(QStringList, events);
    QFETCH(int, updates);
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    if (phase == QStringLiteral("focus"))
        mgr.start();
    else if (phase == QStringLiteral("break"))
        mgr.startBreak();
    f.clock.advance(42 * 1000);
    QCOMPARE(mgr.phase(), phase);
    // Drops the start event and the ticks so far, so that everything compared below comes from
    // abort().
    f.seen.clear();
    f.records.calls.clear();

    mgr.abort();
    QStringList names;
    for (const Seen& s : f.seen)
        names << s.name;
    QCOMPARE(names, events);
    if (!events.isEmpty() && events.first() == Event_pomodoroCountGained)
        QCOMPARE(f.seen.first().payload.value(QStringLiteral("kind")).toString(), QStringLiteral("bad"));
    // All three rows end in the same resting state, whatever phase they came from.
    QCOMPARE(mgr.phase(), QStringLiteral("idle"));
    QCOMPARE(mgr.remaining(), 1500);
    QCOMPARE(mgr.badCount(), badAfter);
    QCOMPARE(mgr.goodCount(), 0);
    QVERIFY(!mgr.hasTimer());
    QCOMPARE(f.records.count(QStringLiteral("update")), updates);
    // The log was emptied just before the abort, so its first entry is the save that abort() made.
    if (updates)
        QCOMPARE(f.records.calls.first().content.value(QStringLiteral("badCount")).toInt(), badAfter);
    QVERIFY(f.popups.shown.isEmpty());
    // The timer is really off.
    f.clock.advance(5000);
    QCOMPARE(f.countOf(Event_pomodoroTick), 0);
}

// A host request for a break is honoured only when the timer is idle. The popup that sent it is
// closed in either case, since it has done its job.
void TestPomodoroMgr::startBreakRequestDuringFocusOnlyClosesThePopup() {
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    mgr.start();
    f.clock.advance(10 * 1000);
    f.bridge.emitEvent(QStringLiteral("pomodoro-start-break"),
                       QJsonObject{{QStringLiteral("popup_id"), QStringLiteral("old-popup")}});
    // QTRY_COMPARE keeps running the event loop until the value matches or a timeout passes, so
    // the test does not depend on the host event being handled at once.
    QTRY_COMPARE(f.popups.destroyed, QStringList{QStringLiteral("old-popup")});
    QCOMPARE(mgr.phase(), QStringLiteral("focus"));
    // 1500 less the 10 seconds before the request, so the request neither reset nor paused the
    // focus phase.
    QCOMPARE(mgr.remaining(), 1490);
    f.clock.advance(1000);
    QCOMPARE(mgr.remaining(), 1489); // one timer, still ticking once a second
}

void TestPomodoroMgr::startBreakRequestWhileIdleRunsABreakThatEndsInABreakPopup() {
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    mgr.setRing(QStringLiteral("break"), QStringLiteral("12")); // digit text as a picker may hold it
    f.seen.clear();
    // setRing saved once by itself. Without this reset the check for no updates at the end would
    // count that save.
    f.records.calls.clear();

    f.bridge.emitEvent(QStringLiteral("pomodoro-start-break"),
                       QJsonObject{{QStringLiteral("popup_id"), QStringLiteral("p1")}});
    QTRY_COMPARE(mgr.phase(), QStringLiteral("break"));
    QCOMPARE(f.popups.destroyed, QStringList{QStringLiteral("p1")});
    QCOMPARE(mgr.remaining(), 300);
    QCOMPARE(f.seen.size(), 1);
    QCOMPARE(f.seen.first().payload.value(QStringLiteral("phase")).toString(), QStringLiteral("break"));
    f.seen.clear();

    f.clock.advance(300 * 1000);
    // A break of 300 seconds gives 299 tick events, because the last tick ends the phase instead
    // of being announced.
    QCOMPARE(f.countOf(Event_pomodoroTick), 299);
    QCOMPARE(f.countOf(Event_pomodoroCountGained), 0);
    QCOMPARE(f.seen.last().name, Event_pomodoroStateChanged);
    QCOMPARE(f.seen.last().payload.value(QStringLiteral("phase")).toString(), QStringLiteral("idle"));
    // Back in idle, the time shown is that of a focus phase again, not the 300 seconds of the
    // break.
    QCOMPARE(mgr.remaining(), 1500);
    QCOMPARE(mgr.goodCount(), 0);
    QCOMPARE(f.popups.shown.size(), 1);
    QCOMPARE(f.popups.shown.first().value(QStringLiteral("kind")).toString(), QStringLiteral("break"));
    QCOMPARE(f.popups.shown.first().value(QStringLiteral("breakLabel")).toString(), QStringLiteral("5分钟"));
    // toInt() gives 0 for a JSON string, so the value 12 shows that the digit text was turned into
    // a number before it reached the popup.
    QCOMPARE(f.popups.shown.first().value(QStringLiteral("ringId")).toInt(), 12);
    QCOMPARE(f.records.count(QStringLiteral("update")), 0); // a break earns nothing to save
}

// Each popup takes only the sound of the phase that ended. With none chosen the member is left out
// altogether, unlike in the cache and the record, where it is stored as null.
void TestPomodoroMgr::focusPopupWithoutSoundHasNoRingId() {
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    mgr.setRing(QStringLiteral("break"), 3); // only the break has a sound
    mgr.start();
    f.clock.advance(1500 * 1000);
    QCOMPARE(f.popups.shown.size(), 1);
    QVERIFY(!f.popups.shown.first().contains(QStringLiteral("ringId")));
}

void TestPomodoroMgr::popupThatFailsToOpenIsLoggedAndTheTimerGoesOn() {
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    f.popups.failWith = QStringLiteral("no screen");
    mgr.start();
    // Has to be registered before the phase ends. The text must match exactly, and the test fails
    // if the warning never comes, so this line is itself the check that the failure is logged.
    QTest::ignoreMessage(QtWarningMsg, "[pomodoroMgr] show popup failed: no screen");
    f.clock.advance(1500 * 1000);
    QCOMPARE(mgr.phase(), QStringLiteral("idle"));
    // The tomato counts even though its popup never opened, and the timer can be started again
    // straight away.
    QCOMPARE(mgr.goodCount(), 1);
    mgr.start();
    QCOMPARE(mgr.phase(), QStringLiteral("focus"));
}

void TestPomodoroMgr::startWhileRunningChangesNothing() {
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    mgr.start();
    f.clock.advance(100 * 1000);
    f.seen.clear();
    mgr.start();
    QVERIFY(f.seen.isEmpty());
    // 1500 less 100. A restart would have set it back to 1500.
    QCOMPARE(mgr.remaining(), 1400);
    // A break asked for in code while focusing replaces the one timer.
    mgr.startBreak();
    // 300 less one second. If the focus timer were still running beside the break, this second
    // would bring two tick events instead of one.
    f.clock.advance(1000);
    QCOMPARE(mgr.remaining(), 299);
    QCOMPARE(f.countOf(Event_pomodoroTick), 1);
}

// Whole minutes are shown in minutes and everything else in seconds: 120 gives 2 minutes, while 90
// is not a multiple of 60 and stays 90 seconds. Zero divides evenly but is still shown in seconds.
void TestPomodoroMgr::durationLabel_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("1500") << 1500 << QStringLiteral("25分钟");
    QTest::newRow("300") << 300 << QStringLiteral("5分钟");
    QTest::newRow("120") << 120 << QStringLiteral("2分钟");
    QTest::newRow("60") << 60 << QStringLiteral("1分钟");
    QTest::newRow("90") << 90 << QStringLiteral("90秒钟");
    QTest::newRow("30") << 30 << QStringLiteral("30秒钟");
    QTest::newRow("0") << 0 << QStringLiteral("0秒钟");
}

void TestPomodoroMgr::durationLabel() {
    QFETCH(int, seconds);
    QFETCH(QString, label);
    QCOMPARE(PomodoroMgr::durationLabel(seconds), label);
}

// The key is worked out from the storage at each call, so a login while the timer lives changes it
// without a new init().
void TestPomodoroMgr::cacheKeyFollowsTheStoredAccount() {
    Fixture f;
    PomodoroMgr& mgr = f.make();
    QCOMPARE(mgr.cfgKey(), QStringLiteral("null_pomodoroData"));
    f.storage->set(QStringLiteral("loginAccount"), QString());
    QCOMPARE(mgr.cfgKey(), QStringLiteral("null_pomodoroData"));
    f.storage->set(QStringLiteral("loginAccount"), QStringLiteral("a@mail.example"));
    QCOMPARE(mgr.cfgKey(), QStringLiteral("a@mail.example_pomodoroData"));
    // Any change that saves would do here; the point is that the cache is written under the new
    // account's key.
    mgr.clearCounts(QStringLiteral("good"));
    QVERIFY(f.storage->get(QStringLiteral("a@mail.example_pomodoroData")).has_value());
}

// Each member is read on its own, so a bad one falls back to its default and does not spoil the
// others.
void TestPomodoroMgr::restoreCacheReadsTheFiveMembers_data() {
    QTest::addColumn<QString>("cached");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("good");
    QTest::addColumn<int>("bad");
    QTest::addColumn<QJsonValue>("focus");
    QTest::addColumn<QJsonValue>("rest");
    QTest::newRow("all there")
        << QStringLiteral(R"({"alarmId":"r9","goodCount":4,"badCount":2,"focusRing":5,"breakRing":null})")
        << QStringLiteral("r9") << 4 << 2 << QJsonValue(5) << QJsonValue(QJsonValue::Null);
    QTest::newRow("missing members") << QStringLiteral("{}") << QString() << 0 << 0
                                     << QJsonValue(QJsonValue::Null) << QJsonValue(QJsonValue::Null);
    // Text and negative numbers both count as 0, while the valid sound beside them is still taken.
    QTest::newRow("counters not numbers")
        << QStringLiteral(R"({"goodCount":"x","badCount":-3,"breakRing":16})") << QString() << 0 << 0
        << QJsonValue(QJsonValue::Null) << QJsonValue(16);
    QTest::newRow("text that does not decode")
        << QStringLiteral("{not json") << QString() << 0 << 0 << QJsonValue(QJsonValue::Null)
        << QJsonValue(QJsonValue::Null);
}

void TestPomodoroMgr::restoreCacheReadsTheFiveMembers() {
    QFETCH(QString, cached);
    QFETCH(QString, id);
    QFETCH(int, good);
    QFETCH(int, bad);
    QFETCH(QJsonValue, focus);
    QFETCH(QJsonValue, rest);
    Fixture f;
    f.storage->set(QStringLiteral("null_pomodoroData"), cached);
    // Only the broken row logs a warning. Expecting it for the other rows would make them fail,
    // because an expected message that never arrives is a test failure.
    if (cached.startsWith(QStringLiteral("{not")))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^\\[pomodoroMgr\\] cached state does not decode")));
    PomodoroMgr& mgr = f.make();
    QCOMPARE(mgr.alarmId(), id);
    QCOMPARE(mgr.goodCount(), good);
    QCOMPARE(mgr.badCount(), bad);
    QCOMPARE(mgr.focusRing(), focus);
    QCOMPARE(mgr.breakRing(), rest);
    // Neither the phase nor the remaining time comes from the cache: a new timer always starts
    // idle with a full focus phase ahead.
    QCOMPARE(mgr.phase(), QStringLiteral("idle"));
    QCOMPARE(mgr.remaining(), 1500);
}

void TestPomodoroMgr::setRingNoneStoresNullInCacheAndRecord() {
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    mgr.setRing(QStringLiteral("break"), 9);
    QCOMPARE(f.cache().value(QStringLiteral("breakRing")).toInt(), 9);
    f.records.calls.clear();
    // Putting an undefined value into a QJsonObject removes the member, so the timer has to turn
    // it into null first. The contains() checks below guard this for both the cache and the
    // record.
    mgr.setRing(QStringLiteral("break"), QJsonValue(QJsonValue::Undefined)); // the picker's "- 无 -"
    QVERIFY(f.cache().contains(QStringLiteral("breakRing")));
    QVERIFY(f.cache().value(QStringLiteral("breakRing")).isNull());
    QCOMPARE(f.records.count(QStringLiteral("update")), 1);
    const QJsonObject content = f.records.calls.first().content;
    QVERIFY(content.contains(QStringLiteral("breakRing")));
    QVERIFY(content.value(QStringLiteral("breakRing")).isNull());
    QVERIFY(f.seen.last().payload.value(QStringLiteral("breakRing")).isNull());
    // Any other kind is the focus sound.
    mgr.setRing(QStringLiteral("whatever"), 2);
    // The break sound stays null, so an unknown kind changes the focus sound alone.
    QCOMPARE(mgr.focusRing(), QJsonValue(2));
    QVERIFY(mgr.breakRing().isNull());
}

void TestPomodoroMgr::clearCountsClearsOnlyThatCounter() {
    Fixture f;
    f.storage->set(QStringLiteral("null_pomodoroData"),
                   QStringLiteral(R"({"alarmId":"r1","goodCount":5,"badCount":3})"));
    PomodoroMgr& mgr = f.make();
    // The cache holds an id, so each clearing goes out at once as an update carrying the new
    // count.
    mgr.clearCounts(QStringLiteral("bad"));
    QCOMPARE(mgr.badCount(), 0);
    QCOMPARE(mgr.goodCount(), 5);
    QCOMPARE(f.records.calls.last().content.value(QStringLiteral("badCount")).toInt(), 0);
    mgr.clearCounts(QStringLiteral("good"));
    QCOMPARE(mgr.goodCount(), 0);
    QCOMPARE(f.cache().value(QStringLiteral("goodCount")).toInt(), 0);
    QCOMPARE(f.seen.last().name, Event_pomodoroStateChanged);
}

void TestPomodoroMgr::refreshTakesTheFirstRecord() {
    Fixture f;
    PomodoroMgr& mgr = f.make();
    mgr.refresh();
    QCOMPARE(f.records.count(QStringLiteral("query")), 1);
    // The content of a row is JSON text inside the JSON reply, so it has to be decoded a second
    // time.
    const QJsonObject first{
        {QStringLiteral("id"), QStringLiteral("r1")},
        {QStringLiteral("category"), QStringLiteral("102")},
        {QStringLiteral("content"),
         QStringLiteral(R"({"type":"pomodoro","goodCount":8,"badCount":1,"focusRing":4})")}};
    const QJsonObject second{{QStringLiteral("id"), QStringLiteral("r2")},
                             {QStringLiteral("content"), QStringLiteral(R"({"goodCount":99})")}};
    // Answers the call at position 0 of the log, the query. Only the first row may be used: a
    // count of 99 would mean the second was read.
    f.records.answer(0, answerWithRows({first, second}));
    QCOMPARE(mgr.alarmId(), QStringLiteral("r1"));
    QCOMPARE(mgr.goodCount(), 8);
    QCOMPARE(mgr.badCount(), 1);
    QCOMPARE(mgr.focusRing(), QJsonValue(4));
    // The row has no breakRing, and a missing sound is loaded as null.
    QVERIFY(mgr.breakRing().isNull());
    QCOMPARE(f.cache().value(QStringLiteral("alarmId")).toString(), QStringLiteral("r1"));
    QCOMPARE(f.cache().value(QStringLiteral("goodCount")).toInt(), 8);
    QCOMPARE(f.seen.last().name, Event_pomodoroStateChanged);
    QCOMPARE(f.seen.last().payload.value(QStringLiteral("goodCount")).toInt(), 8);
    QCOMPARE(f.records.count(QStringLiteral("add")), 0);
}

// A row whose content does not decode is still the account's record. Its id is kept, so the next
// change repairs it with an update and no second record is made. The cached 3, 2 and 1 give way to
// zeros and nulls.
void TestPomodoroMgr::refreshWithBrokenContentLoadsZerosWithItsId() {
    Fixture f;
    f.storage->set(QStringLiteral("null_pomodoroData"),
                   QStringLiteral(R"({"goodCount":3,"badCount":2,"focusRing":1})"));
    PomodoroMgr& mgr = f.make();
    mgr.refresh();
    f.records.answer(0,
                     answerWithRows({QJsonObject{{QStringLiteral("id"), QStringLiteral("r7")},
                                                 {QStringLiteral("content"), QStringLiteral("{broken")}}}));
    QCOMPARE(mgr.alarmId(), QStringLiteral("r7"));
    QCOMPARE(mgr.goodCount(), 0);
    QCOMPARE(mgr.badCount(), 0);
    QVERIFY(mgr.focusRing().isNull());
    QVERIFY(mgr.breakRing().isNull());
    QCOMPARE(f.records.count(QStringLiteral("add")), 0);
    QCOMPARE(f.seen.last().name, Event_pomodoroStateChanged);
}

// The fake answers only when told to, so the test sets the order: the two queries are calls 0 and
// 1, and the add started by the first answer follows them.
void TestPomodoroMgr::refreshWithoutRecordAddsOneEvenWhenASecondRefreshAnswersDuringTheAdd() {
    Fixture f;
    f.storage->set(QStringLiteral("null_pomodoroData"),
                   QStringLiteral(R"({"goodCount":3,"badCount":2,"focusRing":1})"));
    PomodoroMgr& mgr = f.make();
    mgr.refresh();
    mgr.refresh();
    f.records.answer(0, answerWithRows({}));
    // An empty list is taken as the truth about the account: the cached counts and sounds are
    // dropped before the new record is added, so it starts from zero.
    QCOMPARE(mgr.goodCount(), 0);
    QCOMPARE(mgr.badCount(), 0);
    QVERIFY(mgr.focusRing().isNull());
    QCOMPARE(f.cache().value(QStringLiteral("goodCount")).toInt(), 0);
    QCOMPARE(f.records.count(QStringLiteral("add")), 1);
    QVERIFY(mgr.isAdding());
    const int add = f.records.last(QStringLiteral("add"));
    // The whole object is compared, so an extra member fails the test just as a missing one does.
    QCOMPARE(f.records.calls.at(add).content,
             (QJsonObject{{QStringLiteral("type"), QStringLiteral("pomodoro")},
                          {QStringLiteral("goodCount"), 0},
                          {QStringLiteral("badCount"), 0},
                          {QStringLiteral("focusRing"), QJsonValue::Null},
                          {QStringLiteral("breakRing"), QJsonValue::Null}}));
    f.seen.clear();

    // The second answer comes while the add is under way: no second add.
    f.records.answer(1, answerWithRows({}));
    QCOMPARE(f.records.count(QStringLiteral("add")), 1);
    QCOMPARE(f.countOf(Event_pomodoroStateChanged), 0); // both wait for the add

    f.records.answer(add, addAnswer(QStringLiteral("new-id")));
    QVERIFY(!mgr.isAdding());
    QCOMPARE(mgr.alarmId(), QStringLiteral("new-id"));
    QCOMPARE(f.cache().value(QStringLiteral("alarmId")).toString(), QStringLiteral("new-id"));
    // One for each refresh. The second joined the add already under way and was announced when
    // that add ended.
    QCOMPARE(f.countOf(Event_pomodoroStateChanged), 2);
    QCOMPARE(f.records.count(QStringLiteral("add")), 1);

    // From now on a change is an update of that record.
    mgr.clearCounts(QStringLiteral("good"));
    QCOMPARE(f.records.count(QStringLiteral("add")), 1);
    QCOMPARE(f.records.calls.last().op, QStringLiteral("update"));
    QCOMPARE(f.records.calls.last().id, QStringLiteral("new-id"));
}

void TestPomodoroMgr::refreshThatFailsOnlyAnnouncesTheCachedState() {
    Fixture f;
    f.storage->set(QStringLiteral("null_pomodoroData"),
                   QStringLiteral(R"({"alarmId":"r1","goodCount":3,"badCount":2})"));
    PomodoroMgr& mgr = f.make();
    mgr.refresh();
    // Call 0 is the query. On failure the id and the counts stay as cached, and the listeners
    // still get a state to show.
    f.records.fail(0);
    QCOMPARE(f.seen.size(), 1);
    QCOMPARE(f.seen.first().name, Event_pomodoroStateChanged);
    QCOMPARE(f.seen.first().payload.value(QStringLiteral("goodCount")).toInt(), 3);
    QCOMPARE(mgr.alarmId(), QStringLiteral("r1"));
    // Just the query: a failure says nothing about whether a record exists, so none may be added.
    QCOMPARE(f.records.calls.size(), 1);
}

void TestPomodoroMgr::refreshWithoutRowListEnsuresTheRecord() {
    {
        // No id is known and the reply has no list, so a record is added and the state event waits
        // for the outcome of that add.
        Fixture f;
        PomodoroMgr& mgr = f.make();
        mgr.refresh();
        f.records.answer(
            0, QJsonObject{{QStringLiteral("retcode"), 0}, {QStringLiteral("data"), QJsonObject{}}});
        QCOMPARE(f.records.count(QStringLiteral("add")), 1);
        QVERIFY(f.seen.isEmpty());
        f.records.fail(1); // whatever the outcome, the state follows
        QCOMPARE(f.seen.size(), 1);
        QVERIFY(mgr.alarmId().isEmpty());
    }
    {
        // With an id already known there is nothing to add, so the state is announced at once.
        Fixture f;
        PomodoroMgr& mgr = f.makeWithRecord(QStringLiteral("r5"));
        mgr.refresh();
        f.records.answer(
            0, QJsonObject{{QStringLiteral("retcode"), 0}, {QStringLiteral("data"), QJsonValue::Null}});
        QCOMPARE(f.records.count(QStringLiteral("add")), 0);
        QCOMPARE(f.seen.size(), 1);
        QCOMPARE(mgr.alarmId(), QStringLiteral("r5"));
    }
}

void TestPomodoroMgr::failedAddLeavesNoIdAndTheNextChangeAddsAgain() {
    Fixture f;
    PomodoroMgr& mgr = f.make();
    // Without an id, a change is saved by adding a record. The timer sent nothing while it was set
    // up, so this add is call 0.
    mgr.setRing(QStringLiteral("focus"), 3);
    QCOMPARE(f.records.count(QStringLiteral("add")), 1);
    f.records.fail(0);
    QVERIFY(!mgr.isAdding());
    QVERIFY(mgr.alarmId().isEmpty());
    // A refused add (retcode not 0) gives no id either.
    mgr.setRing(QStringLiteral("focus"), 4);
    QCOMPARE(f.records.count(QStringLiteral("add")), 2);
    // The refusal carries an id on purpose: retcode decides, and the id must be ignored.
    f.records.answer(
        1, QJsonObject{{QStringLiteral("retcode"), 1},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}}}});
    QVERIFY(mgr.alarmId().isEmpty());
    mgr.setRing(QStringLiteral("focus"), 5);
    QCOMPARE(f.records.count(QStringLiteral("add")), 3);
    // The retry sends the state as it is now, with 5, and not the 3 or 4 of the adds that failed.
    QCOMPARE(f.records.calls.last().content.value(QStringLiteral("focusRing")).toInt(), 5);
}

void TestPomodoroMgr::changesDuringAnAddAreCachedAndSentWithTheNextChange() {
    Fixture f;
    PomodoroMgr& mgr = f.make();
    // Starts the add, which stays unanswered until the test answers it below.
    mgr.clearCounts(QStringLiteral("good"));
    QCOMPARE(f.records.count(QStringLiteral("add")), 1);
    mgr.start();
    mgr.abort(); // a bad tomato while the record is being made
    QCOMPARE(mgr.badCount(), 1);
    QCOMPARE(f.cache().value(QStringLiteral("badCount")).toInt(), 1);
    QCOMPARE(f.records.calls.size(), 1); // sent nowhere yet
    f.records.answer(0, addAnswer(QStringLiteral("made")));
    // An update carries the full content rather than just the difference, so the bad tomato earned
    // during the add goes out together with the new sound.
    mgr.setRing(QStringLiteral("break"), 2);
    QCOMPARE(f.records.calls.last().op, QStringLiteral("update"));
    QCOMPARE(f.records.calls.last().content.value(QStringLiteral("badCount")).toInt(), 1);
}

// The id may be found in data.id, in the first row, or as data itself when that is text. A numeric
// id becomes text, so 42 gives "42". Where there is none the result is empty, which the timer
// treats as having no record.
void TestPomodoroMgr::pickId_data() {
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("id");
    QTest::newRow("data.id") << QJsonObject{{QStringLiteral("data"),
                                             QJsonObject{{QStringLiteral("id"), QStringLiteral("a1")}}}}
                             << QStringLiteral("a1");
    QTest::newRow("numeric id") << QJsonObject{{QStringLiteral("data"),
                                                QJsonObject{{QStringLiteral("id"), 42}}}}
                                << QStringLiteral("42");
    QTest::newRow("first row")
        << QJsonObject{{QStringLiteral("data"),
                        QJsonObject{{QStringLiteral("rows"),
                                     QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("r")}}}}}}}
        << QStringLiteral("r");
    QTest::newRow("data as text") << QJsonObject{{QStringLiteral("data"), QStringLiteral("t9")}}
                                  << QStringLiteral("t9");
    QTest::newRow("nothing") << QJsonObject{{QStringLiteral("data"), QJsonObject{}}} << QString();
    QTest::newRow("no data") << QJsonObject{} << QString();
}

void TestPomodoroMgr::pickId() {
    QFETCH(QJsonObject, answer);
    QFETCH(QString, id);
    QCOMPARE(PomodoroMgr::pickId(answer), id);
}

// Leaves a query and an add pending, then destroys the timer. The callbacks are still held by the
// fake store, so they must notice that their timer is gone before touching it.
void TestPomodoroMgr::answersAfterTheTimerWentTouchNothing() {
    Fixture f;
    f.make().refresh();
    f.mgr->clearCounts(QStringLiteral("good"));
    f.mgr.reset();
    f.seen.clear();
    f.records.answer(0, answerWithRows({}));
    f.records.answer(1, addAnswer(QStringLiteral("late")));
    QVERIFY(f.seen.isEmpty());
    // The one add is from clearCounts. The empty list would have led a living timer to reset its
    // state and announce it, so an empty event log shows that the answer was dropped.
    QCOMPARE(f.records.count(QStringLiteral("add")), 1);
}

// Checks the real record store down to the request bodies. The requester logs calls in order, so
// query, add and update are 0, 1 and 2, both here and when they are answered further down.
void TestPomodoroMgr::serviceRecordsSendTheRecordAsTheServiceWantsIt() {
    FakeRequester requester;
    RecordsClient client(requester);
    PomodoroServiceRecords records(client);
    const QJsonObject content{{QStringLiteral("type"), QStringLiteral("pomodoro")},
                              {QStringLiteral("goodCount"), 2},
                              {QStringLiteral("breakRing"), QJsonValue::Null}};
    QJsonObject added, queried;
    bool updated = false;
    records.query([&](const QJsonObject& a) { queried = a; }, {});
    records.add(content, [&](const QJsonObject& a) { added = a; }, {});
    records.update(QStringLiteral("r1"), content, [&](const QJsonObject&) { updated = true; }, {});
    QCOMPARE(requester.count(), 3);

    QCOMPARE(requester.calls.at(0).path, Endpoints::recordQuery);
    QCOMPARE(requester.calls.at(0).body.toObject().value(QStringLiteral("__EQS_category")).toString(),
             QStringLiteral("102"));
    QCOMPARE(requester.calls.at(0).body.toObject().value(QStringLiteral("size")).toInt(), 9999);
    QCOMPARE(requester.calls.at(1).path, Endpoints::recordAdd);
    const QJsonObject addBody = requester.calls.at(1).body.toObject();
    QCOMPARE(addBody.value(QStringLiteral("category")).toString(), QStringLiteral("102"));
    QCOMPARE(addBody.value(QStringLiteral("on_state")).toInt(), 1);
    // The content travels as JSON text. It is decoded before comparing, so member order and
    // spacing do not matter, but the null sound must survive the trip.
    QCOMPARE(QJsonDocument::fromJson(addBody.value(QStringLiteral("content")).toString().toUtf8()).object(),
             content);
    QCOMPARE(requester.calls.at(2).path, Endpoints::recordUpdate);
    const QJsonObject updateBody = requester.calls.at(2).body.toObject();
    QCOMPARE(updateBody.value(QStringLiteral("id")).toString(), QStringLiteral("r1"));
    QCOMPARE(updateBody.value(QStringLiteral("category")).toString(), QStringLiteral("102"));
    QCOMPARE(
        QJsonDocument::fromJson(updateBody.value(QStringLiteral("content")).toString().toUtf8()).object(),
        content);

    const QJsonArray rows{QJsonObject{{QStringLiteral("id"), QStringLiteral("r1")}}};
    // The reply is handed on with its data.rows intact, because the timer reads the rows from
    // there.
    requester.succeed(0, answerWithRows(rows));
    QCOMPARE(queried.value(QStringLiteral("data")).toObject().value(QStringLiteral("rows")).toArray(), rows);
    requester.succeed(1, addAnswer(QStringLiteral("new")));
    // Ties the two halves together: the add reply arrives in a shape from which the timer can pick
    // the id.
    QCOMPARE(PomodoroMgr::pickId(added), QStringLiteral("new"));
    requester.succeed(2, QJsonObject{{QStringLiteral("retcode"), 0}});
    QVERIFY(updated);
}

// The timer tells a reply without a list from a failed query, but through this class both arrive
// as a failure. The first query gets retcode 0 and no rows, the second fails outright, and neither
// may reach the success callback.
void TestPomodoroMgr::serviceQueryWithoutRowListCountsAsFailed() {
    FakeRequester requester;
    RecordsClient client(requester);
    PomodoroServiceRecords records(client);
    int answered = 0, failed = 0;
    records.query([&](const QJsonObject&) { ++answered; }, [&] { ++failed; });
    records.query([&](const QJsonObject&) { ++answered; }, [&] { ++failed; });
    requester.succeed(0,
                      QJsonObject{{QStringLiteral("retcode"), 0}, {QStringLiteral("data"), QJsonObject{}}});
    requester.fail(1);
    QCOMPARE(answered, 0);
    QCOMPARE(failed, 2);
}

// Creates a QCoreApplication, so the tests need no display but still have the event loop that
// QTRY_COMPARE runs.
QTEST_GUILESS_MAIN(TestPomodoroMgr)
#include "tst_pomodoro_mgr.moc"
