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
using namespace Qt::Literals::StringLiterals;

namespace {

struct Seen {
    QString name;
    QJsonObject payload;
};

QJsonObject parsed(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QJsonObject answerWithRows(const QJsonArray& rows) {
    return {{u"retcode"_s, 0},
            {u"msg"_s, u""_s},
            {u"data"_s, QJsonObject{{u"rows"_s, rows}, {u"total"_s, rows.size()}}}};
}

QJsonObject addAnswer(const QString& id) {
    return {{u"retcode"_s, 0}, {u"msg"_s, u""_s}, {u"data"_s, QJsonObject{{u"id"_s, id}}}};
}

// One timer with everything it talks to; the bus events in the order sent.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<LocalStorage> storage;
    EventBus bus;
    HostBridge bridge;
    HostClient host{bridge};
    ManualClock clock{1'700'000'000'000};
    FakeRecordStore records;
    FakePopups popups;
    std::unique_ptr<PomodoroMgr> mgr;
    QList<Seen> seen;

    Fixture() {
        storage = std::make_unique<LocalStorage>(dir.path());
        for (const QString& name :
             {Event_pomodoroStateChanged, Event_pomodoroTick, Event_pomodoroCountGained})
            bus.on(name, [this, name](const QJsonValue& v) { seen.append({name, v.toObject()}); });
    }
    PomodoroMgr& make() {
        mgr = std::make_unique<PomodoroMgr>(clock, *storage, bus, host, records, popups);
        mgr->init();
        return *mgr;
    }
    // A timer that knows its record already, so a change is an update.
    PomodoroMgr& makeWithRecord(const QString& id = u"rec-1"_s) {
        storage->set(u"null_pomodoroData"_s,
                     QString::fromUtf8(QJsonDocument(QJsonObject{{u"alarmId"_s, id}}).toJson()));
        return make();
    }
    int countOf(const QString& name) const {
        int n = 0;
        for (const Seen& s : seen)
            n += s.name == name ? 1 : 0;
        return n;
    }
    QJsonObject cache() const { return parsed(storage->value(u"null_pomodoroData"_s)); }
};

} // namespace

class TestPomodoroMgr : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
    mgr.setRing(u"focus"_s, 7);
    f.seen.clear();
    f.records.calls.clear();

    mgr.start();
    QCOMPARE(mgr.phase(), u"focus"_s);
    QCOMPARE(mgr.remaining(), 1500);
    QCOMPARE(f.seen.size(), 1);
    QCOMPARE(f.seen.first().name, Event_pomodoroStateChanged);
    QCOMPARE(f.seen.first().payload.value(u"phase"_s).toString(), u"focus"_s);
    f.seen.clear();

    f.clock.advance(1499 * 1000);
    QCOMPARE(f.countOf(Event_pomodoroTick), 1499);
    QCOMPARE(f.seen.first().payload.value(u"remaining"_s).toInt(), 1499);
    QCOMPARE(f.seen.last().payload.value(u"remaining"_s).toInt(), 1);
    QCOMPARE(f.seen.last().payload.value(u"phase"_s).toString(), u"focus"_s);
    QVERIFY(f.seen.last().payload.value(u"running"_s).toBool());
    QVERIFY(f.popups.shown.isEmpty());
    f.seen.clear();

    // The 1500th tick ends the phase: no tick event, the count before the state.
    f.clock.advance(1000);
    QCOMPARE(f.seen.size(), 2);
    QCOMPARE(f.seen.at(0).name, Event_pomodoroCountGained);
    QCOMPARE(f.seen.at(0).payload, (QJsonObject{{u"kind"_s, u"good"_s}}));
    QCOMPARE(f.seen.at(1).name, Event_pomodoroStateChanged);
    const QJsonObject state = f.seen.at(1).payload;
    QCOMPARE(state.value(u"phase"_s).toString(), u"idle"_s);
    QCOMPARE(state.value(u"running"_s).toBool(true), false);
    QCOMPARE(state.value(u"remaining"_s).toInt(), 1500);
    QCOMPARE(state.value(u"goodCount"_s).toInt(), 1);
    QCOMPARE(state.value(u"badCount"_s).toInt(), 0);
    QCOMPARE(state.value(u"sessionSeconds"_s).toInt(), 1500);
    QCOMPARE(state.value(u"breakSeconds"_s).toInt(), 300);
    QVERIFY(!mgr.hasTimer());
    QCOMPARE(mgr.goodCount(), 1);

    QCOMPARE(f.popups.shown.size(), 1);
    const QJsonObject popup = f.popups.shown.first();
    QCOMPARE(popup.value(u"kind"_s).toString(), u"focus"_s);
    QCOMPARE(popup.value(u"focusLabel"_s).toString(), u"25分钟"_s);
    QCOMPARE(popup.value(u"breakLabel"_s).toString(), u"5分钟"_s);
    QCOMPARE(popup.value(u"goodCount"_s).toInt(), 1);
    QCOMPARE(popup.value(u"badCount"_s).toInt(), 0);
    QCOMPARE(popup.value(u"ringId"_s).toInt(), 7);

    // Saved: the cache, and the record on the service.
    QCOMPARE(f.cache().value(u"goodCount"_s).toInt(), 1);
    QCOMPARE(f.records.count(u"update"_s), 1);
    const FakeRecordStore::Call& update = f.records.calls.at(f.records.last(u"update"_s));
    QCOMPARE(update.id, u"rec-1"_s);
    QCOMPARE(update.content.value(u"type"_s).toString(), u"pomodoro"_s);
    QCOMPARE(update.content.value(u"goodCount"_s).toInt(), 1);
    QCOMPARE(update.content.value(u"focusRing"_s).toInt(), 7);
    QVERIFY(update.content.value(u"breakRing"_s).isNull());

    // Nothing starts a break by itself.
    f.clock.advance(10 * 60 * 1000);
    QCOMPARE(mgr.phase(), u"idle"_s);
    QCOMPARE(f.countOf(Event_pomodoroTick), 0);
}

void TestPomodoroMgr::abortInEachPhase_data() {
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("badAfter");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("updates");
    QTest::newRow("idle does nothing") << u"idle"_s << 0 << QStringList{} << 0;
    QTest::newRow("focus earns a bad tomato")
        << u"focus"_s << 1 << QStringList{Event_pomodoroCountGained, Event_pomodoroStateChanged} << 1;
    QTest::newRow("break earns nothing") << u"break"_s << 0 << QStringList{Event_pomodoroStateChanged} << 0;
}

void TestPomodoroMgr::abortInEachPhase() {
    QFETCH(QString, phase);
    QFETCH(int, badAfter);
    QFETCH(QStringList, events);
    QFETCH(int, updates);
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    if (phase == u"focus"_s)
        mgr.start();
    else if (phase == u"break"_s)
        mgr.startBreak();
    f.clock.advance(42 * 1000);
    QCOMPARE(mgr.phase(), phase);
    f.seen.clear();
    f.records.calls.clear();

    mgr.abort();
    QStringList names;
    for (const Seen& s : f.seen)
        names << s.name;
    QCOMPARE(names, events);
    if (!events.isEmpty() && events.first() == Event_pomodoroCountGained)
        QCOMPARE(f.seen.first().payload.value(u"kind"_s).toString(), u"bad"_s);
    QCOMPARE(mgr.phase(), u"idle"_s);
    QCOMPARE(mgr.remaining(), 1500);
    QCOMPARE(mgr.badCount(), badAfter);
    QCOMPARE(mgr.goodCount(), 0);
    QVERIFY(!mgr.hasTimer());
    QCOMPARE(f.records.count(u"update"_s), updates);
    if (updates)
        QCOMPARE(f.records.calls.first().content.value(u"badCount"_s).toInt(), badAfter);
    QVERIFY(f.popups.shown.isEmpty());
    // The timer is really off.
    f.clock.advance(5000);
    QCOMPARE(f.countOf(Event_pomodoroTick), 0);
}

void TestPomodoroMgr::startBreakRequestDuringFocusOnlyClosesThePopup() {
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    mgr.start();
    f.clock.advance(10 * 1000);
    f.bridge.emitEvent(u"pomodoro-start-break"_s, QJsonObject{{u"popup_id"_s, u"old-popup"_s}});
    QTRY_COMPARE(f.popups.destroyed, QStringList{u"old-popup"_s});
    QCOMPARE(mgr.phase(), u"focus"_s);
    QCOMPARE(mgr.remaining(), 1490);
    f.clock.advance(1000);
    QCOMPARE(mgr.remaining(), 1489); // one timer, still ticking once a second
}

void TestPomodoroMgr::startBreakRequestWhileIdleRunsABreakThatEndsInABreakPopup() {
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    mgr.setRing(u"break"_s, u"12"_s); // digit text as a picker may hold it
    f.seen.clear();
    f.records.calls.clear();

    f.bridge.emitEvent(u"pomodoro-start-break"_s, QJsonObject{{u"popup_id"_s, u"p1"_s}});
    QTRY_COMPARE(mgr.phase(), u"break"_s);
    QCOMPARE(f.popups.destroyed, QStringList{u"p1"_s});
    QCOMPARE(mgr.remaining(), 300);
    QCOMPARE(f.seen.size(), 1);
    QCOMPARE(f.seen.first().payload.value(u"phase"_s).toString(), u"break"_s);
    f.seen.clear();

    f.clock.advance(300 * 1000);
    QCOMPARE(f.countOf(Event_pomodoroTick), 299);
    QCOMPARE(f.countOf(Event_pomodoroCountGained), 0);
    QCOMPARE(f.seen.last().name, Event_pomodoroStateChanged);
    QCOMPARE(f.seen.last().payload.value(u"phase"_s).toString(), u"idle"_s);
    QCOMPARE(mgr.remaining(), 1500);
    QCOMPARE(mgr.goodCount(), 0);
    QCOMPARE(f.popups.shown.size(), 1);
    QCOMPARE(f.popups.shown.first().value(u"kind"_s).toString(), u"break"_s);
    QCOMPARE(f.popups.shown.first().value(u"breakLabel"_s).toString(), u"5分钟"_s);
    QCOMPARE(f.popups.shown.first().value(u"ringId"_s).toInt(), 12);
    QCOMPARE(f.records.count(u"update"_s), 0); // a break earns nothing to save
}

void TestPomodoroMgr::focusPopupWithoutSoundHasNoRingId() {
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    mgr.setRing(u"break"_s, 3); // only the break has a sound
    mgr.start();
    f.clock.advance(1500 * 1000);
    QCOMPARE(f.popups.shown.size(), 1);
    QVERIFY(!f.popups.shown.first().contains(u"ringId"_s));
}

void TestPomodoroMgr::popupThatFailsToOpenIsLoggedAndTheTimerGoesOn() {
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    f.popups.failWith = u"no screen"_s;
    mgr.start();
    QTest::ignoreMessage(QtWarningMsg, "[pomodoroMgr] show popup failed: no screen");
    f.clock.advance(1500 * 1000);
    QCOMPARE(mgr.phase(), u"idle"_s);
    QCOMPARE(mgr.goodCount(), 1);
    mgr.start();
    QCOMPARE(mgr.phase(), u"focus"_s);
}

void TestPomodoroMgr::startWhileRunningChangesNothing() {
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    mgr.start();
    f.clock.advance(100 * 1000);
    f.seen.clear();
    mgr.start();
    QVERIFY(f.seen.isEmpty());
    QCOMPARE(mgr.remaining(), 1400);
    // A break asked for in code while focusing replaces the one timer.
    mgr.startBreak();
    f.clock.advance(1000);
    QCOMPARE(mgr.remaining(), 299);
    QCOMPARE(f.countOf(Event_pomodoroTick), 1);
}

void TestPomodoroMgr::durationLabel_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("1500") << 1500 << u"25分钟"_s;
    QTest::newRow("300") << 300 << u"5分钟"_s;
    QTest::newRow("120") << 120 << u"2分钟"_s;
    QTest::newRow("60") << 60 << u"1分钟"_s;
    QTest::newRow("90") << 90 << u"90秒钟"_s;
    QTest::newRow("30") << 30 << u"30秒钟"_s;
    QTest::newRow("0") << 0 << u"0秒钟"_s;
}

void TestPomodoroMgr::durationLabel() {
    QFETCH(int, seconds);
    QFETCH(QString, label);
    QCOMPARE(PomodoroMgr::durationLabel(seconds), label);
}

void TestPomodoroMgr::cacheKeyFollowsTheStoredAccount() {
    Fixture f;
    PomodoroMgr& mgr = f.make();
    QCOMPARE(mgr.cfgKey(), u"null_pomodoroData"_s);
    f.storage->set(u"loginAccount"_s, QString());
    QCOMPARE(mgr.cfgKey(), u"null_pomodoroData"_s);
    f.storage->set(u"loginAccount"_s, u"a@mail.example"_s);
    QCOMPARE(mgr.cfgKey(), u"a@mail.example_pomodoroData"_s);
    mgr.clearCounts(u"good"_s);
    QVERIFY(f.storage->get(u"a@mail.example_pomodoroData"_s).has_value());
}

void TestPomodoroMgr::restoreCacheReadsTheFiveMembers_data() {
    QTest::addColumn<QString>("cached");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("good");
    QTest::addColumn<int>("bad");
    QTest::addColumn<QJsonValue>("focus");
    QTest::addColumn<QJsonValue>("rest");
    QTest::newRow("all there")
        << uR"({"alarmId":"r9","goodCount":4,"badCount":2,"focusRing":5,"breakRing":null})"_s << u"r9"_s << 4
        << 2 << QJsonValue(5) << QJsonValue(QJsonValue::Null);
    QTest::newRow("missing members") << u"{}"_s << QString() << 0 << 0 << QJsonValue(QJsonValue::Null)
                                     << QJsonValue(QJsonValue::Null);
    QTest::newRow("counters not numbers")
        << uR"({"goodCount":"x","badCount":-3,"breakRing":16})"_s << QString() << 0 << 0
        << QJsonValue(QJsonValue::Null) << QJsonValue(16);
    QTest::newRow("text that does not decode")
        << u"{not json"_s << QString() << 0 << 0 << QJsonValue(QJsonValue::Null)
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
    f.storage->set(u"null_pomodoroData"_s, cached);
    if (cached.startsWith(u"{not"_s))
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"^\\[pomodoroMgr\\] cached state does not decode"_s));
    PomodoroMgr& mgr = f.make();
    QCOMPARE(mgr.alarmId(), id);
    QCOMPARE(mgr.goodCount(), good);
    QCOMPARE(mgr.badCount(), bad);
    QCOMPARE(mgr.focusRing(), focus);
    QCOMPARE(mgr.breakRing(), rest);
    QCOMPARE(mgr.phase(), u"idle"_s);
    QCOMPARE(mgr.remaining(), 1500);
}

void TestPomodoroMgr::setRingNoneStoresNullInCacheAndRecord() {
    Fixture f;
    PomodoroMgr& mgr = f.makeWithRecord();
    mgr.setRing(u"break"_s, 9);
    QCOMPARE(f.cache().value(u"breakRing"_s).toInt(), 9);
    f.records.calls.clear();
    mgr.setRing(u"break"_s, QJsonValue(QJsonValue::Undefined)); // the picker's "- 无 -"
    QVERIFY(f.cache().contains(u"breakRing"_s));
    QVERIFY(f.cache().value(u"breakRing"_s).isNull());
    QCOMPARE(f.records.count(u"update"_s), 1);
    const QJsonObject content = f.records.calls.first().content;
    QVERIFY(content.contains(u"breakRing"_s));
    QVERIFY(content.value(u"breakRing"_s).isNull());
    QVERIFY(f.seen.last().payload.value(u"breakRing"_s).isNull());
    // Any other kind is the focus sound.
    mgr.setRing(u"whatever"_s, 2);
    QCOMPARE(mgr.focusRing(), QJsonValue(2));
    QVERIFY(mgr.breakRing().isNull());
}

void TestPomodoroMgr::clearCountsClearsOnlyThatCounter() {
    Fixture f;
    f.storage->set(u"null_pomodoroData"_s, uR"({"alarmId":"r1","goodCount":5,"badCount":3})"_s);
    PomodoroMgr& mgr = f.make();
    mgr.clearCounts(u"bad"_s);
    QCOMPARE(mgr.badCount(), 0);
    QCOMPARE(mgr.goodCount(), 5);
    QCOMPARE(f.records.calls.last().content.value(u"badCount"_s).toInt(), 0);
    mgr.clearCounts(u"good"_s);
    QCOMPARE(mgr.goodCount(), 0);
    QCOMPARE(f.cache().value(u"goodCount"_s).toInt(), 0);
    QCOMPARE(f.seen.last().name, Event_pomodoroStateChanged);
}

void TestPomodoroMgr::refreshTakesTheFirstRecord() {
    Fixture f;
    PomodoroMgr& mgr = f.make();
    mgr.refresh();
    QCOMPARE(f.records.count(u"query"_s), 1);
    const QJsonObject first{
        {u"id"_s, u"r1"_s},
        {u"category"_s, u"102"_s},
        {u"content"_s, uR"({"type":"pomodoro","goodCount":8,"badCount":1,"focusRing":4})"_s}};
    const QJsonObject second{{u"id"_s, u"r2"_s}, {u"content"_s, uR"({"goodCount":99})"_s}};
    f.records.answer(0, answerWithRows({first, second}));
    QCOMPARE(mgr.alarmId(), u"r1"_s);
    QCOMPARE(mgr.goodCount(), 8);
    QCOMPARE(mgr.badCount(), 1);
    QCOMPARE(mgr.focusRing(), QJsonValue(4));
    QVERIFY(mgr.breakRing().isNull());
    QCOMPARE(f.cache().value(u"alarmId"_s).toString(), u"r1"_s);
    QCOMPARE(f.cache().value(u"goodCount"_s).toInt(), 8);
    QCOMPARE(f.seen.last().name, Event_pomodoroStateChanged);
    QCOMPARE(f.seen.last().payload.value(u"goodCount"_s).toInt(), 8);
    QCOMPARE(f.records.count(u"add"_s), 0);
}

void TestPomodoroMgr::refreshWithBrokenContentLoadsZerosWithItsId() {
    Fixture f;
    f.storage->set(u"null_pomodoroData"_s, uR"({"goodCount":3,"badCount":2,"focusRing":1})"_s);
    PomodoroMgr& mgr = f.make();
    mgr.refresh();
    f.records.answer(0, answerWithRows({QJsonObject{{u"id"_s, u"r7"_s}, {u"content"_s, u"{broken"_s}}}));
    QCOMPARE(mgr.alarmId(), u"r7"_s);
    QCOMPARE(mgr.goodCount(), 0);
    QCOMPARE(mgr.badCount(), 0);
    QVERIFY(mgr.focusRing().isNull());
    QVERIFY(mgr.breakRing().isNull());
    QCOMPARE(f.records.count(u"add"_s), 0);
    QCOMPARE(f.seen.last().name, Event_pomodoroStateChanged);
}

void TestPomodoroMgr::refreshWithoutRecordAddsOneEvenWhenASecondRefreshAnswersDuringTheAdd() {
    Fixture f;
    f.storage->set(u"null_pomodoroData"_s, uR"({"goodCount":3,"badCount":2,"focusRing":1})"_s);
    PomodoroMgr& mgr = f.make();
    mgr.refresh();
    mgr.refresh();
    f.records.answer(0, answerWithRows({}));
    QCOMPARE(mgr.goodCount(), 0);
    QCOMPARE(mgr.badCount(), 0);
    QVERIFY(mgr.focusRing().isNull());
    QCOMPARE(f.cache().value(u"goodCount"_s).toInt(), 0);
    QCOMPARE(f.records.count(u"add"_s), 1);
    QVERIFY(mgr.isAdding());
    const int add = f.records.last(u"add"_s);
    QCOMPARE(f.records.calls.at(add).content, (QJsonObject{{u"type"_s, u"pomodoro"_s},
                                                           {u"goodCount"_s, 0},
                                                           {u"badCount"_s, 0},
                                                           {u"focusRing"_s, QJsonValue::Null},
                                                           {u"breakRing"_s, QJsonValue::Null}}));
    f.seen.clear();

    // The second answer comes while the add is under way: no second add.
    f.records.answer(1, answerWithRows({}));
    QCOMPARE(f.records.count(u"add"_s), 1);
    QCOMPARE(f.countOf(Event_pomodoroStateChanged), 0); // both wait for the add

    f.records.answer(add, addAnswer(u"new-id"_s));
    QVERIFY(!mgr.isAdding());
    QCOMPARE(mgr.alarmId(), u"new-id"_s);
    QCOMPARE(f.cache().value(u"alarmId"_s).toString(), u"new-id"_s);
    QCOMPARE(f.countOf(Event_pomodoroStateChanged), 2);
    QCOMPARE(f.records.count(u"add"_s), 1);

    // From now on a change is an update of that record.
    mgr.clearCounts(u"good"_s);
    QCOMPARE(f.records.count(u"add"_s), 1);
    QCOMPARE(f.records.calls.last().op, u"update"_s);
    QCOMPARE(f.records.calls.last().id, u"new-id"_s);
}

void TestPomodoroMgr::refreshThatFailsOnlyAnnouncesTheCachedState() {
    Fixture f;
    f.storage->set(u"null_pomodoroData"_s, uR"({"alarmId":"r1","goodCount":3,"badCount":2})"_s);
    PomodoroMgr& mgr = f.make();
    mgr.refresh();
    f.records.fail(0);
    QCOMPARE(f.seen.size(), 1);
    QCOMPARE(f.seen.first().name, Event_pomodoroStateChanged);
    QCOMPARE(f.seen.first().payload.value(u"goodCount"_s).toInt(), 3);
    QCOMPARE(mgr.alarmId(), u"r1"_s);
    QCOMPARE(f.records.calls.size(), 1);
}

void TestPomodoroMgr::refreshWithoutRowListEnsuresTheRecord() {
    {
        Fixture f;
        PomodoroMgr& mgr = f.make();
        mgr.refresh();
        f.records.answer(0, QJsonObject{{u"retcode"_s, 0}, {u"data"_s, QJsonObject{}}});
        QCOMPARE(f.records.count(u"add"_s), 1);
        QVERIFY(f.seen.isEmpty());
        f.records.fail(1); // whatever the outcome, the state follows
        QCOMPARE(f.seen.size(), 1);
        QVERIFY(mgr.alarmId().isEmpty());
    }
    {
        Fixture f;
        PomodoroMgr& mgr = f.makeWithRecord(u"r5"_s);
        mgr.refresh();
        f.records.answer(0, QJsonObject{{u"retcode"_s, 0}, {u"data"_s, QJsonValue::Null}});
        QCOMPARE(f.records.count(u"add"_s), 0);
        QCOMPARE(f.seen.size(), 1);
        QCOMPARE(mgr.alarmId(), u"r5"_s);
    }
}

void TestPomodoroMgr::failedAddLeavesNoIdAndTheNextChangeAddsAgain() {
    Fixture f;
    PomodoroMgr& mgr = f.make();
    mgr.setRing(u"focus"_s, 3);
    QCOMPARE(f.records.count(u"add"_s), 1);
    f.records.fail(0);
    QVERIFY(!mgr.isAdding());
    QVERIFY(mgr.alarmId().isEmpty());
    // A refused add (retcode not 0) gives no id either.
    mgr.setRing(u"focus"_s, 4);
    QCOMPARE(f.records.count(u"add"_s), 2);
    f.records.answer(1, QJsonObject{{u"retcode"_s, 1}, {u"data"_s, QJsonObject{{u"id"_s, u"x"_s}}}});
    QVERIFY(mgr.alarmId().isEmpty());
    mgr.setRing(u"focus"_s, 5);
    QCOMPARE(f.records.count(u"add"_s), 3);
    QCOMPARE(f.records.calls.last().content.value(u"focusRing"_s).toInt(), 5);
}

void TestPomodoroMgr::changesDuringAnAddAreCachedAndSentWithTheNextChange() {
    Fixture f;
    PomodoroMgr& mgr = f.make();
    mgr.clearCounts(u"good"_s);
    QCOMPARE(f.records.count(u"add"_s), 1);
    mgr.start();
    mgr.abort(); // a bad tomato while the record is being made
    QCOMPARE(mgr.badCount(), 1);
    QCOMPARE(f.cache().value(u"badCount"_s).toInt(), 1);
    QCOMPARE(f.records.calls.size(), 1); // sent nowhere yet
    f.records.answer(0, addAnswer(u"made"_s));
    mgr.setRing(u"break"_s, 2);
    QCOMPARE(f.records.calls.last().op, u"update"_s);
    QCOMPARE(f.records.calls.last().content.value(u"badCount"_s).toInt(), 1);
}

void TestPomodoroMgr::pickId_data() {
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("id");
    QTest::newRow("data.id") << QJsonObject{{u"data"_s, QJsonObject{{u"id"_s, u"a1"_s}}}} << u"a1"_s;
    QTest::newRow("numeric id") << QJsonObject{{u"data"_s, QJsonObject{{u"id"_s, 42}}}} << u"42"_s;
    QTest::newRow("first row")
        << QJsonObject{{u"data"_s, QJsonObject{{u"rows"_s, QJsonArray{QJsonObject{{u"id"_s, u"r"_s}}}}}}}
        << u"r"_s;
    QTest::newRow("data as text") << QJsonObject{{u"data"_s, u"t9"_s}} << u"t9"_s;
    QTest::newRow("nothing") << QJsonObject{{u"data"_s, QJsonObject{}}} << QString();
    QTest::newRow("no data") << QJsonObject{} << QString();
}

void TestPomodoroMgr::pickId() {
    QFETCH(QJsonObject, answer);
    QFETCH(QString, id);
    QCOMPARE(PomodoroMgr::pickId(answer), id);
}

void TestPomodoroMgr::answersAfterTheTimerWentTouchNothing() {
    Fixture f;
    f.make().refresh();
    f.mgr->clearCounts(u"good"_s);
    f.mgr.reset();
    f.seen.clear();
    f.records.answer(0, answerWithRows({}));
    f.records.answer(1, addAnswer(u"late"_s));
    QVERIFY(f.seen.isEmpty());
    QCOMPARE(f.records.count(u"add"_s), 1);
}

void TestPomodoroMgr::serviceRecordsSendTheRecordAsTheServiceWantsIt() {
    FakeRequester requester;
    RecordsClient client(requester);
    PomodoroServiceRecords records(client);
    const QJsonObject content{
        {u"type"_s, u"pomodoro"_s}, {u"goodCount"_s, 2}, {u"breakRing"_s, QJsonValue::Null}};
    QJsonObject added, queried;
    bool updated = false;
    records.query([&](const QJsonObject& a) { queried = a; }, {});
    records.add(content, [&](const QJsonObject& a) { added = a; }, {});
    records.update(u"r1"_s, content, [&](const QJsonObject&) { updated = true; }, {});
    QCOMPARE(requester.count(), 3);

    QCOMPARE(requester.calls.at(0).path, Endpoints::recordQuery);
    QCOMPARE(requester.calls.at(0).body.toObject().value(u"__EQS_category"_s).toString(), u"102"_s);
    QCOMPARE(requester.calls.at(0).body.toObject().value(u"size"_s).toInt(), 9999);
    QCOMPARE(requester.calls.at(1).path, Endpoints::recordAdd);
    const QJsonObject addBody = requester.calls.at(1).body.toObject();
    QCOMPARE(addBody.value(u"category"_s).toString(), u"102"_s);
    QCOMPARE(addBody.value(u"on_state"_s).toInt(), 1);
    QCOMPARE(QJsonDocument::fromJson(addBody.value(u"content"_s).toString().toUtf8()).object(), content);
    QCOMPARE(requester.calls.at(2).path, Endpoints::recordUpdate);
    const QJsonObject updateBody = requester.calls.at(2).body.toObject();
    QCOMPARE(updateBody.value(u"id"_s).toString(), u"r1"_s);
    QCOMPARE(updateBody.value(u"category"_s).toString(), u"102"_s);
    QCOMPARE(QJsonDocument::fromJson(updateBody.value(u"content"_s).toString().toUtf8()).object(), content);

    const QJsonArray rows{QJsonObject{{u"id"_s, u"r1"_s}}};
    requester.succeed(0, answerWithRows(rows));
    QCOMPARE(queried.value(u"data"_s).toObject().value(u"rows"_s).toArray(), rows);
    requester.succeed(1, addAnswer(u"new"_s));
    QCOMPARE(PomodoroMgr::pickId(added), u"new"_s);
    requester.succeed(2, QJsonObject{{u"retcode"_s, 0}});
    QVERIFY(updated);
}

void TestPomodoroMgr::serviceQueryWithoutRowListCountsAsFailed() {
    FakeRequester requester;
    RecordsClient client(requester);
    PomodoroServiceRecords records(client);
    int answered = 0, failed = 0;
    records.query([&](const QJsonObject&) { ++answered; }, [&] { ++failed; });
    records.query([&](const QJsonObject&) { ++answered; }, [&] { ++failed; });
    requester.succeed(0, QJsonObject{{u"retcode"_s, 0}, {u"data"_s, QJsonObject{}}});
    requester.fail(1);
    QCOMPARE(answered, 0);
    QCOMPARE(failed, 2);
}

QTEST_GUILESS_MAIN(TestPomodoroMgr)
#include "tst_pomodoro_mgr.moc"
