// SPDX-License-Identifier: MIT
// Alarms that did not ring while nothing tested their minute: the gap
// between two passes, walked with the scheduler's own tests over the cache,
// listed once and never rung late; and the wall-clock timer that wakes the
// scheduler when the clock jumps.
#include "alarm_harness.h"
#include "ui/alarms/lunar_calendar.h"
#include "ui/alarms/missed_alarms.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/wall_clock_timer.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace brimbell;
using namespace brimbell::test;

namespace {

// "yyyy-MM-dd HH:mm name" per missed ring, newest first.
QStringList listed(const QList<MissedRing>& rings) {
    // Keeps the order it is given, so the tests also check that the newest ring comes first. The
    // moments are shown in local time and depend on the fixed time zone.
    QStringList out;
    for (const MissedRing& r : rings)
        out.append(QDateTime::fromMSecsSinceEpoch(r.at).toString(QStringLiteral("yyyy-MM-dd HH:mm")) % u' ' %
                   r.name);
    return out;
}

QStringList sl(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts)
        out.append(QString::fromUtf8(t));
    return out;
}

} // namespace

// The engine of the harness with the missed alarms on its passes and a popup
// that only records what it was asked to show.
struct MissedEngine {
    // Hooks the missed alarms into the scheduler by hand. The callbacks hold this, so the object
    // must stay where it is; the tests keep it behind a unique_ptr or as a plain local.
    MissedEngine(Clock& clock, const QString& dir)
        : engine(clock, dir),
          missed(clock, engine.storage, engine.cache, engine.scheduler, engine.bus, engine.requester) {
        engine.scheduler.setPassObserver([this](const QDateTime& now) { missed.onPass(now); });
        missed.setPopup(
            [this](const QJsonObject& data) {
                // The popup is stored first and counted afterwards, so the first one gets the id
                // "missed1", the second "missed2".
                popups.append(data);
                return QStringLiteral("missed%1").arg(popups.size());
            },
            [this](const QString& id) { closed.append(id); });
    }
    // Puts a last pass into the storage as an earlier run would have left it: milliseconds since
    // the epoch, written as decimal text. It has to be called before the scheduler starts, since
    // the first pass measures the gap from it.
    void lastPassAt(const QString& moment) {
        engine.storage.set(MissedAlarms::lastPassKey(), QString::number(at(moment)));
    }

    // The engine has to stand before missed: missed is built from its storage, cache and
    // scheduler, and is destroyed before them.
    Engine engine;
    MissedAlarms missed;
    QList<QJsonObject> popups;
    QStringList closed;
};

class TestMissedAlarms : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // The engine keeps a reference to this clock, so the clock is declared before it and outlives
    // it.
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<MissedEngine> m_;

    // Starts the scheduler at the given moment and lets its first pass run. That pass comes 5 ms
    // after the next whole second, so a start at 05:30:00 has its pass at 05:30:01.005, within the
    // 1100 ms that are advanced.
    void startAt(const QString& moment) {
        clock_->setNow(at(moment));
        m_->engine.scheduler.init();
        clock_->advance(1100); // the first tick
    }
    // Lets time run normally, with the timers that fall due on the way. The moment has to lie
    // ahead of the current one.
    void runUntil(const QString& moment) { clock_->advance(at(moment) - clock_->nowMs()); }
    // The computer is off or asleep: the wall clock moves, no timer runs.
    void jumpTo(const QString& moment) {
        // Setting the clock fires nothing. The timer that was pending comes due only in the
        // advance that follows, and its pass then sees the gap.
        clock_->setNow(at(moment));
        clock_->advance(1100);
    }
    // Looks the engine up on each call, so it stays right after a test has replaced m_ to play a
    // restart.
    Engine& e() { return m_->engine; }

private Q_SLOTS:
    // Runs before each test and each data row, so no stored moment, list or popup is carried over.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        clock_ = std::make_unique<ManualClock>(at(QStringLiteral("2024-05-06 00:00:00")));
        m_ = std::make_unique<MissedEngine>(*clock_, dir_->path());
    }
    void cleanup() {
        // The order is the reverse of the construction: the engine uses the clock and the
        // directory and has to go first.
        m_.reset();
        clock_.reset();
        dir_.reset();
    }

    // The expected texts are local times in UTC+8. If this one fails, the failures of the others
    // come from the time zone and not from the walk.
    void timeZoneIsFixed() { QCOMPARE(local(QStringLiteral("2024-05-06 08:00")).offsetFromUtc(), 8 * 3600); }

    // ---- the walk ----

    void aJumpOfThreeHoursListsBothAndRunsNoCommand() {
        // The command is approved, so it would run if the alarm rang. Without the approval,
        // finding no command later would prove nothing.
        e().approvals.approve(QStringLiteral("echo hi"));
        e().put(QStringLiteral("0"),
                arr({rec(QStringLiteral("d"),
                         json(R"({"type":"day","name":"起床","time":["07:00"],"exec":"echo hi",
                                  "systemAction":"shutdown"})")),
                     rec(QStringLiteral("w"), json(R"({"type":"week","name":"周一会","freq":[1],
                                  "time":["07:15"],"systemAction":"restart"})"))}));
        startAt(QStringLiteral("2024-05-06 05:30:00")); // a Monday
        // The last pass before the jump is the one of 05:31, so both alarms, at 07:00 and 07:15,
        // lie inside the gap.
        runUntil(QStringLiteral("2024-05-06 05:31:30"));
        // Nothing is due in the minute 08:30 itself, so any ring or command after this would have
        // to come from a missed alarm.
        jumpTo(QStringLiteral("2024-05-06 08:30:20")); // slept, or the clock was set forward
        QCOMPARE(listed(m_->missed.current()), sl({"2024-05-06 07:15 周一会", "2024-05-06 07:00 起床"}));
        QCOMPARE(m_->popups.size(), 1);
        // Nothing of them ran late: no command, no shutdown, no restart, no ring.
        runUntil(QStringLiteral("2024-05-06 08:35:00"));
        QCOMPARE(e().commands(), QStringList());
        QCOMPARE(e().popups.shown.size(), 0);
        QVERIFY(e().prompt.asked.isEmpty());
    }

    void aStartTwoDaysLaterListsEachDayAndTheLunarDay() {
        // The lunar day of 2024-05-07, so that a lunar monthly alarm falls on it.
        const auto lunar = LunarCalendar::solar2lunar(QDate(2024, 5, 7));
        // Has to hold before the lunar day is read from it below.
        QVERIFY(lunar);
        QJsonObject lunarMonthly = json(R"({"type":"month","name":"初几","cc":true,"time":["12:00"]})");
        // With cc set, freq is matched against the lunar day of the month, so the alarm falls on
        // 2024-05-07 whatever lunar day that is.
        lunarMonthly.insert(QStringLiteral("freq"), QJsonArray{lunar->lDay});
        e().put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"早","time":["08:00"]})"))}));
        e().put(QStringLiteral("3"), arr({rec(QStringLiteral("2"), lunarMonthly)}));
        // The pass at 09:00 on the 6th comes after 08:00, so the morning alarm of that day is not
        // missed. The gap holds those of the 7th and the 8th, and the lunar one between them.
        m_->lastPassAt(QStringLiteral("2024-05-06 09:00:10"));
        startAt(QStringLiteral("2024-05-08 10:00:30"));
        QCOMPARE(listed(m_->missed.current()),
                 sl({"2024-05-08 08:00 早", "2024-05-07 12:00 初几", "2024-05-07 08:00 早"}));
    }

    // The walk has to use the same tests as a normal pass, so a kind of alarm that rings is also
    // found when missed. One record of each kind is placed in a gap from 08:50 to 17:05 on the
    // same day.
    void everyKindIsWalkedWithThePassTests() {
        // The course alarm is decided by a rule that is set from outside. This one is true in one
        // minute of the day, so the walk has to ask it minute by minute to find 16:40.
        e().scheduler.setCourseRule(
            [](const QDateTime& now, const QJsonObject&) { return now.time() == QTime(16, 40); });
        e().put(
            QStringLiteral("1"),
            arr({rec(QStringLiteral("h"), json(R"({"type":"halfOrOne","name":"半点","freq":[false,true]})")),
                 rec(QStringLiteral("y"), json(R"({"type":"year","name":"生日","freqMonth":[5],
                                  "freqDate":[7],"time":["09:09"]})")),
                 rec(QStringLiteral("off"), json(R"({"type":"day","name":"关着","time":["10:00"]})"), 0),
                 rec(QStringLiteral("cd"), json(R"({"type":"countDown","name":"倒数","time":5,
                                  "lastAlarmTimestamp":0})")),
                 rec(QStringLiteral("bad"), QJsonObject{{QStringLiteral("content"), QStringLiteral("{")}})}));
        // One record with two sub-alarms that share 15:00. Each is listed under its own name,
        // which gives three rings from this record.
        e().put(QStringLiteral("100"),
                arr({rec(QStringLiteral("c"), json(R"({"type":"calendar","date":"2024-05-07","subAlarms":[
                                  {"name":"甲事","times":["15:00"]},{"name":"乙事","times":["15:00","15:30"]}]})"))}));
        e().put(QStringLiteral("101"),
                arr({rec(QStringLiteral("k"), json(R"({"type":"course","name":"上课"})"))}));
        m_->lastPassAt(QStringLiteral("2024-05-07 08:50:00"));
        startAt(QStringLiteral("2024-05-07 17:05:00"));
        const QStringList got = listed(m_->missed.current());
        QCOMPARE(got.first(), QStringLiteral("2024-05-07 16:40 上课"));
        QVERIFY(got.contains(QStringLiteral("2024-05-07 09:09 生日")));
        QVERIFY(got.contains(QStringLiteral("2024-05-07 15:00 甲事")));
        QVERIFY(got.contains(QStringLiteral("2024-05-07 15:30 乙事")));
        // The name has two times, 15:00 and 15:30, and each is to be listed just once.
        QCOMPARE(got.count(QStringLiteral("2024-05-07 15:00 乙事")), 1);
        // The second entry of freq switches on the half hours. From 08:50 to 17:05 these are 09:30
        // to 16:30, eight in all; the full hours are off and add nothing.
        QCOMPARE(got.filter(QStringLiteral("半点")).size(), 8); // 09:30 .. 16:30
        // Switched off, a countdown (rung by its own pass) and broken content: not listed.
        QVERIFY(got.filter(QStringLiteral("关着")).isEmpty());
        QVERIFY(got.filter(QStringLiteral("倒数")).isEmpty());
        // One course, one birthday, three calendar rings and eight half hours make 13. The exact
        // total catches an extra entry that the checks by name would let through.
        QCOMPARE(got.size(), 1 + 1 + 3 + 8);
        // The overdue countdown rang at the first pass as it always does.
        QCOMPARE(e().popups.names(), sl({"倒数"}));
    }

    void aOneTimeAlarmMissedIsSwitchedOffOnTheService() {
        // Both alarms ring only once. The second has its times out of order, 09:00 before 07:30,
        // so its last time has to be found by the clock and not by its place in the list.
        e().put(QStringLiteral("2"),
                arr({rec(QStringLiteral("once"),
                         json(R"({"type":"day","name":"一次","once":true,"time":["07:00"]})")),
                     rec(QStringLiteral("later"),
                         json(R"({"type":"day","name":"两次","once":true,"time":["09:00","07:30"]})"))}));
        QStringList reloads;
        e().bus.on(Event_updateAlarmList, [&reloads](const QJsonValue& payload) {
            reloads.append(payload.toObject().value(QStringLiteral("category")).toString());
        });
        // The gap from 06:00 to 08:00 holds 07:00 and 07:30. That uses up the first alarm, while
        // the second still has 09:00 to come and must stay on.
        m_->lastPassAt(QStringLiteral("2024-05-06 06:00:00"));
        startAt(QStringLiteral("2024-05-06 08:00:00"));
        QCOMPARE(listed(m_->missed.current()), sl({"2024-05-06 07:30 两次", "2024-05-06 07:00 一次"}));
        // Only the one whose last time of the day went by is off, in the cache at once ...
        QCOMPARE(e().cached(QStringLiteral("2"), 0).value(QStringLiteral("on_state")).toInt(), 0);
        QCOMPARE(e().cached(QStringLiteral("2"), 1).value(QStringLiteral("on_state")).toInt(), 1);
        // ... and on the service, and the list reloads once it answered.
        QCOMPARE(e().requester.calls.size(), 1);
        // There is one call only, for the record "once". The second alarm is listed as missed, but
        // nothing is sent for it yet.
        QCOMPARE(e().requester.calls.at(0).path, QStringLiteral("/api/alarm/update"));
        QCOMPARE(e().requester.calls.at(0).body.toObject(), json(R"({"id":"once","on_state":0})"));
        QVERIFY(reloads.isEmpty());
        // The list is reloaded only after the service has answered. An earlier reload could bring
        // back the old state, in which the alarm is still on.
        e().requester.succeed(0);
        QCOMPARE(reloads, QStringList{QStringLiteral("2")});
        // The other still rings at 09:00 and then goes off as usual.
        runUntil(QStringLiteral("2024-05-06 09:00:30"));
        QCOMPARE(e().popups.names(), sl({"两次"}));
        QCOMPARE(e().cached(QStringLiteral("2"), 1).value(QStringLiteral("on_state")).toInt(), 0);
    }

    // A one-time alarm would have gone off after its first ring, so only that first one counts as
    // missed. The last pass was on 1 May at noon, hence 07:00 on 2 May, and the four later
    // mornings are left out.
    void aOneTimeAlarmIsListedOnceOverSeveralDays() {
        e().put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"),
                         json(R"({"type":"day","name":"一次","once":true,"time":["07:00"]})"))}));
        m_->lastPassAt(QStringLiteral("2024-05-01 12:00:00"));
        startAt(QStringLiteral("2024-05-06 12:00:00"));
        QCOMPARE(listed(m_->missed.current()), sl({"2024-05-02 07:00 一次"}));
        // It is also switched off with a single call, not one for each day of the gap.
        QCOMPARE(e().requester.calls.size(), 1);
    }

    void aThirtyDayGapWalksSevenDaysAndSaysSo() {
        e().put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"早","time":["08:00"]})"))}));
        m_->lastPassAt(QStringLiteral("2024-04-06 12:00:00"));
        // Has to be set before the start that logs the line. QTest fails the test if the message
        // does not come, so this also checks that the cut is logged.
        QTest::ignoreMessage(QtInfoMsg,
                             "[missed] the gap is longer than 7 days; only the last 7 days were walked");
        startAt(QStringLiteral("2024-05-06 12:00:00"));
        QVERIFY(m_->missed.currentCapped());
        QCOMPARE(listed(m_->missed.current()).size(), 7);
        // The walk starts on 29 April at noon, so 08:00 of that day is already outside. The seven
        // rings are those of 30 April to 6 May.
        QCOMPARE(listed(m_->missed.current()).last(), QStringLiteral("2024-04-30 08:00 早"));
        QCOMPARE(m_->popups.at(0).value(QStringLiteral("capped")).toBool(), true);

        // Asks the walk directly for its bounds, which the list of rings cannot show.
        const MissedAlarms::Walk w = m_->missed.walk(at(QStringLiteral("2024-04-06 12:00:00")),
                                                     at(QStringLiteral("2024-05-06 12:00:30")));
        QVERIFY(w.capped);
        QCOMPARE(w.from, at(QStringLiteral("2024-04-29 12:00:00")));
        // The walk ends with the last full minute before now. At 12:00:30 the minute 12:00 is
        // still current and belongs to the pass itself.
        QCOMPARE(w.to, at(QStringLiteral("2024-05-06 11:59:00")));
    }

    void aClockSetBackListsNothing() {
        // On this clock the wall time can be moved apart from the running time, so the timers go
        // on as they were while the wall time jumps back.
        MonotonicTestClock clock(at(QStringLiteral("2024-05-06 09:00:00")));
        QTemporaryDir dir;
        MissedEngine m(clock, dir.path());
        m.engine.put(QStringLiteral("0"),
                     arr({rec(QStringLiteral("1"),
                              json(R"({"type":"day","name":"早","time":["07:00"],"exec":"x"})"))}));
        m.engine.scheduler.init();
        clock.advance(65 * 1000);
        // The wall time goes from 09:01:05 to 06:01:05. A gap that runs backwards holds no missed
        // minutes.
        clock.jumpWall(-3 * 3600 * 1000); // 06:01
        clock.advance(65 * 1000);
        QVERIFY(m.missed.current().isEmpty());
        QVERIFY(m.popups.isEmpty());
        // The moment is kept from the new time on: a later jump forward is measured from it.
        QCOMPARE(*m.missed.lastPass(), at(QStringLiteral("2024-05-06 06:02:00.005")));
    }

    // The gap counts from the last pass to the first tick, not to the start, so the starts are
    // chosen with the tick in mind. More than 90 seconds is a gap; up to that, nothing is walked.
    void shortGapsListNothing_data() {
        // The first tick comes at the next whole second and 5 ms.
        QTest::addColumn<QString>("lastPass");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("rung");
        // The tick comes at 07:30:59.005, exactly 60 seconds after the last pass and still inside
        // 07:30, so the alarm simply rings.
        QTest::newRow("60 s") << QStringLiteral("2024-05-06 07:29:59.005")
                              << QStringLiteral("2024-05-06 07:30:58.500") << QStringList() << sl({"a"});
        // The tick comes at 07:31:00.005, exactly 90 seconds later. The minute 07:30 is over and
        // does not ring, but a gap of this length is not walked either, so it is not listed.
        QTest::newRow("90 s") << QStringLiteral("2024-05-06 07:29:30.005")
                              << QStringLiteral("2024-05-06 07:30:59.500") << QStringList() << QStringList();
        // The tick comes at 07:31:21.005, a little over 91 seconds after the last pass, so the gap
        // is walked and 07:30 is found.
        QTest::newRow("91 s across the minute")
            << QStringLiteral("2024-05-06 07:29:50") << QStringLiteral("2024-05-06 07:31:20")
            << sl({"2024-05-06 07:30 a"}) << QStringList();
        // Without a stored moment there is nothing to measure from, so a new installation does not
        // begin with a list of alarms from the past.
        QTest::newRow("no last pass: a first start")
            << QString() << QStringLiteral("2024-05-06 09:00:00") << QStringList() << QStringList();
        QTest::newRow("unreadable last pass")
            << QStringLiteral("soon") << QStringLiteral("2024-05-06 09:00:00") << QStringList()
            << QStringList();
    }
    void shortGapsListNothing() {
        QFETCH(QString, lastPass);
        QFETCH(QString, start);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, rung);
        e().put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"a","time":["07:30"]})"))}));
        // The text goes straight into the storage, because lastPassAt would first turn it into a
        // moment. The warning is expected, and the run goes on as a first start.
        if (lastPass == QLatin1String("soon")) {
            e().storage.set(MissedAlarms::lastPassKey(), lastPass);
            QTest::ignoreMessage(QtWarningMsg, "[missed] ignoring unreadable lastPassAt soon");
        } else if (!lastPass.isEmpty()) {
            m_->lastPassAt(lastPass);
        }
        clock_->setNow(at(start));
        e().scheduler.init();
        clock_->advance(1100);
        QCOMPARE(listed(m_->missed.current()), expected);
        QCOMPARE(m_->popups.size(), expected.isEmpty() ? 0 : 1);
        QCOMPARE(e().popups.names(), rung);
    }

    // The gap reaches into the very minute in which the alarm is due. The pass of that minute
    // rings it and the walk stops before it, so it is not reported twice.
    void theCurrentMinuteRingsAndIsNotListed() {
        e().put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"a","time":["07:30"]})"))}));
        m_->lastPassAt(QStringLiteral("2024-05-06 06:00:00"));
        startAt(QStringLiteral("2024-05-06 07:30:10"));
        QVERIFY(m_->missed.current().isEmpty());
        QCOMPARE(e().popups.names(), sl({"a"}));
    }

    // ---- the moment of the last pass ----

    void lastPassIsWrittenWhenALaterStartCouldTellIt() {
        // Not each quiet minute: the first pass, the pass of a minute with
        // something to ring, and a change of the lists.
        e().put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"a","time":["07:02"]})"))}));
        // Records each write of the stored moment with its value, so a needless write is seen as
        // well as a missing one.
        QStringList written;
        connect(&e().storage, &LocalStorage::changed, this, [&](const QString& key) {
            if (key == MissedAlarms::lastPassKey())
                written.append(stamp(e().storage.get(key)->toLongLong()));
        });
        startAt(QStringLiteral("2024-05-06 07:00:30"));
        runUntil(QStringLiteral("2024-05-06 07:04:30"));
        // The first pass writes, and so does the one of 07:02, where something is due. The quiet
        // passes of 07:01, 07:03 and 07:04 leave the stored moment alone.
        QCOMPARE(written, sl({"2024-05-06 07:00:31.005", "2024-05-06 07:02:00.005"}));
        QCOMPARE(*e().storage.get(MissedAlarms::lastPassKey()),
                 QString::number(at(QStringLiteral("2024-05-06 07:02:00.005"))));
        // A list written: the moment of the write, once the write is over.
        e().put(QStringLiteral("1"),
                arr({rec(QStringLiteral("2"), json(R"({"type":"day","name":"b","time":["07:03"]})"))}));
        // The moment is written from the event loop after the list itself, so without this call
        // there would still be only two writes.
        QCoreApplication::processEvents();
        QCOMPARE(written.size(), 3);
        // The time of the change is stored, not that of the last pass. The new alarm at 07:03 was
        // not in the list before, so a later start must not report it as missed.
        QCOMPARE(written.last(), QStringLiteral("2024-05-06 07:04:30.000"));
        runUntil(QStringLiteral("2024-05-06 07:08:30"));
        QCOMPARE(written.size(), 3);
        // Before a sleep and at quit: the moment itself.
        runUntil(QStringLiteral("2024-05-06 07:08:40.250"));
        // Outside a pass the moment is stored to the millisecond, so the gap after a sleep or a
        // quit starts where the program really stopped.
        m_->missed.saveNow();
        QCOMPARE(*e().storage.get(MissedAlarms::lastPassKey()),
                 QString::number(at(QStringLiteral("2024-05-06 07:08:40.250"))));
    }

    void aCrashBetweenQuietMinutesListsNoMoreThanBefore() {
        // The stored moment stays at 07:02 while nothing rings; a start at
        // 09:00 after a crash at 08:10 lists what the crash missed, not what rang.
        e().put(
            QStringLiteral("0"),
            arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"a","time":["07:02","08:30"]})"))}));
        startAt(QStringLiteral("2024-05-06 07:00:30"));
        runUntil(QStringLiteral("2024-05-06 08:10:00"));
        QCOMPARE(e().popups.names(), sl({"a"}));
        m_.reset(); // the crash: no saveNow
        clock_->setNow(at(QStringLiteral("2024-05-06 09:00:00")));
        // The new engine opens the same directory and finds the lists and the stored moment of the
        // old one there.
        m_ = std::make_unique<MissedEngine>(*clock_, dir_->path());
        m_->engine.scheduler.init();
        clock_->advance(1100);
        // The stored moment is that of the 07:02 pass, which rang, so the walk starts after it.
        // Only 08:30 is left, although the run went on until 08:10.
        QCOMPARE(listed(m_->missed.current()), sl({"2024-05-06 08:30 a"}));
    }

    void aRestartFindsTheGapSinceTheLastRun() {
        e().put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"早","time":["08:00"]})"))}));
        startAt(QStringLiteral("2024-05-06 07:00:30"));
        runUntil(QStringLiteral("2024-05-06 07:10:00"));
        // Stores 07:10, the moment of leaving. The alarm of 08:00 falls between that and the next
        // start at 09:00.
        m_->missed.saveNow(); // quit
        m_.reset();
        clock_->setNow(at(QStringLiteral("2024-05-06 09:00:00")));
        m_ = std::make_unique<MissedEngine>(*clock_, dir_->path());
        e().scheduler.init();
        clock_->advance(1100);
        QCOMPARE(listed(m_->missed.current()), sl({"2024-05-06 08:00 早"}));
    }

    // ---- the popup and the list it shows ----

    void onePopupHoldsThemAllUntilItIsClosed() {
        // Counts the changes of the list, as a view that shows it would be told of them.
        QSignalSpy changed(&m_->missed, &MissedAlarms::changed);
        QJsonArray many;
        for (int i = 0; i < 25; ++i)
            many.append(rec(QString::number(i), json(R"({"type":"day","time":["07:00"]})")));
        // Gives each record its own name, n0 to n24. The content object is a copy, so it has to be
        // put back into the record and the record back into the array.
        for (int i = 0; i < 25; ++i) {
            QJsonObject r = many.at(i).toObject();
            QJsonObject c = r.value(QStringLiteral("content")).toObject();
            c.insert(QStringLiteral("name"), QStringLiteral("n%1").arg(i));
            r.insert(QStringLiteral("content"), c);
            many.replace(i, r);
        }
        e().put(QStringLiteral("0"), many);
        m_->lastPassAt(QStringLiteral("2024-05-06 06:00:00"));
        startAt(QStringLiteral("2024-05-06 08:00:00"));
        QCOMPARE(m_->popups.size(), 1);
        const QJsonObject data = m_->popups.at(0);
        // The popup gets no more than maxLines entries, while total counts all 25, so it can say
        // how many it does not show.
        QCOMPARE(data.value(QStringLiteral("items")).toArray().size(), MissedAlarms::maxLines);
        QCOMPARE(data.value(QStringLiteral("total")).toInt(), 25);
        // All 25 fall on the same minute, and within one minute the order of the records is kept,
        // so n0 comes first.
        QCOMPARE(data.value(QStringLiteral("items")).toArray().at(0).toObject().value(QStringLiteral("name")),
                 QJsonValue(QStringLiteral("n0")));
        QCOMPARE(changed.size(), 1);

        // A second gap while it is open: one popup with both, the older one goes.
        jumpTo(QStringLiteral("2024-05-07 08:00:30"));
        QCOMPARE(m_->popups.size(), 2);
        QCOMPARE(m_->closed, QStringList{QStringLiteral("missed1")});
        QCOMPARE(m_->missed.current().size(), 50);
        QCOMPARE(m_->popups.at(1).value(QStringLiteral("total")).toInt(), 50);
        QCOMPARE(m_->missed.popupId(), QStringLiteral("missed2"));

        // The closing of the older one does not end the list; closing the popup does.
        m_->missed.popupClosed(QStringLiteral("missed1"));
        QCOMPARE(m_->missed.current().size(), 50);
        m_->missed.popupClosed(QStringLiteral("missed2"));
        QVERIFY(m_->missed.current().isEmpty());
        // One change for each of the two gaps and one for the final closing. The closing of the
        // replaced popup adds none.
        QCOMPARE(changed.size(), 3);
    }

    // The rows are read against a fixed now, 2024-12-21 09:00. The words for today and yesterday
    // go by the calendar day, so 22:30 of the evening before is yesterday although it is less than
    // eleven hours ago.
    void dayAndTimeTexts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("text");
        QTest::newRow("today") << QStringLiteral("zh-CN") << QStringLiteral("2024-12-21 07:00")
                               << QStringLiteral("今天 07:00");
        QTest::newRow("yesterday") << QStringLiteral("zh-CN") << QStringLiteral("2024-12-20 22:30")
                                   << QStringLiteral("昨天 22:30");
        QTest::newRow("earlier") << QStringLiteral("zh-CN") << QStringLiteral("2024-12-19 07:00")
                                 << QStringLiteral("12月19日 07:00");
        // A date in the year before is shown without its year, like any other earlier day.
        QTest::newRow("last year") << QStringLiteral("zh-CN") << QStringLiteral("2023-12-31 23:59")
                                   << QStringLiteral("12月31日 23:59");
        QTest::newRow("zh-TW today") << QStringLiteral("zh-TW") << QStringLiteral("2024-12-21 00:00")
                                     << QStringLiteral("今天 00:00");
        // The day of the month has no leading zero, while the hour and the minute keep theirs.
        QTest::newRow("zh-TW earlier") << QStringLiteral("zh-TW") << QStringLiteral("2024-12-05 07:05")
                                       << QStringLiteral("12月5日 07:05");
    }
    void dayAndTimeTexts() {
        QFETCH(QString, language);
        QFETCH(QString, moment);
        QFETCH(QString, text);
        MessageCatalogue catalogue(language);
        QCOMPARE(
            MissedAlarms::dayAndTime(local(QStringLiteral("2024-12-21 09:00:00")), at(moment), catalogue),
            text);
    }

    // The simplified text is itself the key, so the default catalogue gives it back and only fills
    // in the placeholder. The traditional one has to translate it first.
    void catalogueHoldsTheTextsInBothLanguages() {
        MessageCatalogue cn;
        MessageCatalogue tw(QStringLiteral("zh-TW"));
        QCOMPARE(tw.t(QStringLiteral("错过的闹钟")), QStringLiteral("錯過的鬧鐘"));
        QCOMPARE(tw.t(QStringLiteral("还有 {n} 个"), {{QStringLiteral("n"), QStringLiteral("5")}}),
                 QStringLiteral("還有 5 個"));
        QCOMPARE(cn.t(QStringLiteral("还有 {n} 个"), {{QStringLiteral("n"), QStringLiteral("5")}}),
                 QStringLiteral("还有 5 个"));
        // These keys have to be listed in extraKeys() as well. The key is also the failure
        // message, so a missing one is named.
        for (const char* key : {"错过的闹钟", "今天 {time}", "昨天 {time}", "{month}月{day}日 {time}",
                                "还有 {n} 个", "只列出了最近 7 天"})
            QVERIFY2(MessageCatalogue::extraKeys().contains(QString::fromUtf8(key)), key);
    }

    // ---- the wall-clock timer ----

    void wallClockTimerIsArmedAtEachNextMinute() {
        ClockWallTimer& timer = e().wallTimer;
        // Before init the timer is not armed, and -1 stands for that.
        QCOMPARE(timer.armedAt(), qint64(-1)); // not before init
        clock_->setNow(at(QStringLiteral("2024-05-06 07:29:40")));
        e().scheduler.init();
        // The first look at the next whole second, then each minute's start.
        QCOMPARE(timer.armedAt(), at(QStringLiteral("2024-05-06 07:29:41.005")));
        runUntil(QStringLiteral("2024-05-06 07:29:41.005"));
        QCOMPARE(timer.armedAt(), at(QStringLiteral("2024-05-06 07:30:00.005")));
        runUntil(QStringLiteral("2024-05-06 07:30:00.005"));
        QCOMPARE(timer.armedAt(), at(QStringLiteral("2024-05-06 07:31:00.005")));
    }

    void aClockChangeWakesThePassAtOnce() {
        ClockWallTimer& timer = e().wallTimer;
        e().put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"早","time":["08:00"]})"))}));
        startAt(QStringLiteral("2024-05-06 05:00:00"));
        // Taken after the first pass, when the next wake is already waiting, so that a second one
        // beside it would show in the comparison at the end.
        const int pending = clock_->pendingCount();
        clock_->setNow(at(QStringLiteral("2024-05-06 09:00:00.200"))); // set forward, no timer ran
        // Only this call tells the timer that the clock was set. Nothing is advanced afterwards,
        // so what follows was done inside the call itself.
        timer.wallWasSet();
        // Seen at this very moment, not at the next wake.
        QCOMPARE(listed(m_->missed.current()), sl({"2024-05-06 08:00 早"}));
        // The key is made of year, month, day, hour and minute without leading zeros. It shows
        // that 09:00 has been handled as the current minute, and the next wake is therefore 09:01.
        QCOMPARE(*e().scheduler.lastMinuteKey(), QStringLiteral("2024-5-6-9-0"));
        QCOMPARE(timer.armedAt(), at(QStringLiteral("2024-05-06 09:01:00.005")));
        // The wake was re-armed, not doubled.
        QCOMPARE(clock_->pendingCount(), pending);
    }

    // The timer is not told of the change here, as wallWasSet is not called. The gap is found all
    // the same because each pass measures it from the moment of the last one.
    void theTickAloneAlsoFindsTheGap() {
        // Without any wall-clock timer (a platform without one) the next tick finds it.
        e().put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"早","time":["08:00"]})"))}));
        startAt(QStringLiteral("2024-05-06 05:00:00"));
        jumpTo(QStringLiteral("2024-05-06 09:00:00"));
        QCOMPARE(listed(m_->missed.current()), sl({"2024-05-06 08:00 早"}));
    }
};

// A main of its own instead of the QTest macro, because the time zone has to be fixed before Qt
// reads it and before the first local time is made. The application object is needed for the event
// loop that the deferred writes use.
int main(int argc, char** argv) {
    fixTimeZone();
    QCoreApplication app(argc, argv);
    TestMissedAlarms t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_missed_alarms.moc"
