// SPDX-License-Identifier: MIT
// Weekly alarms by China's official working days: the minute pass, the
// next-ring rule, today's list and the missed-alarm walk all follow the
// holiday table; the program's table takes the service's answers over the
// built-in one and keeps them for a start without the service.

#include "alarm_harness.h"
#include "ui/alarms/coming_alarms.h"
#include "ui/alarms/holiday_store.h"
#include "ui/alarms/holiday_table.h"
#include "ui/alarms/missed_alarms.h"
#include "ui/alarms/ring_rules.h"
#include "ui/service/endpoints.h"
#include "ui/service/holidays_client.h"

#include <QSignalSpy>
#include <QTest>

using namespace brimbell;
using namespace brimbell::test;

namespace {

// Checks that a Monday-to-Friday 07:00 alarm with a workday rule follows the holiday table
// wherever the program decides whether it rings. The data-driven tests pass the same record
// through the scheduler's minute pass, RingRules, ComingAlarms and MissedAlarms, using the
// built-in table_ and a manual clock. The later tests drive a HolidayStore inside ProgramTable.
// Where they need the service, refresh() queues requests in HolidayService, the test answers or
// fails them by index, and the table or storage is read back. refresh() has to come before an
// answer, because the indexes refer to the calls it made.
QJsonObject weekly(const QString& rule, const QString& name = QStringLiteral("上班")) {
    QJsonObject content{{QStringLiteral("type"), QStringLiteral("week")},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("freq"), QJsonArray{1, 2, 3, 4, 5}},
                        {QStringLiteral("time"), QJsonArray{QStringLiteral("07:00")}}};
    // An empty rule leaves the key out, so the "weekdays" rows test a record without workdayRule
    // rather than one holding an empty string.
    if (!rule.isEmpty())
        content.insert(QStringLiteral("workdayRule"), rule);
    return QJsonObject{{QStringLiteral("id"), name},
                       {QStringLiteral("category"), QStringLiteral("0")},
                       {QStringLiteral("on_state"), 1},
                       {QStringLiteral("content"), content}};
}

// Turns a ring time into text so that a missing ring compares as "none" and a failed QCOMPARE
// prints readable values. Seconds are dropped.
QString text(const std::optional<QDateTime>& at) {
    return at ? at->toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("none");
}

// One year as the service answers it.
QJsonObject yearAnswer(int year, bool published, const QJsonArray& days,
                       const QString& region = QStringLiteral("cn")) {
    return QJsonObject{{QStringLiteral("region"), region},
                       {QStringLiteral("year"), year},
                       {QStringLiteral("published"), published},
                       {QStringLiteral("days"), days}};
}

// One entry of a year's days. The tests use "rest" as a kind the store accepts and "off" as one it
// refuses.
QJsonObject day(const QString& date, const QString& kind, const QString& name) {
    return QJsonObject{
        {QStringLiteral("date"), date}, {QStringLiteral("kind"), kind}, {QStringLiteral("name"), name}};
}

// Answers GETs with a body the test sets, or fails them.
class HolidayService final : public Requester {
public:
    struct Call {
        QString path;
        QString method;
        OnSuccess onSuccess;
        OnFailure onFailure;
    };
    // Only records the call and keeps its callbacks. Nothing is answered until the test calls
    // answer() or fail(), so the test decides the order and can look at the table in between. The
    // request body is not recorded.
    void request(const QString& path, const QJsonValue&, const QString& method, OnSuccess onSuccess,
                 OnFailure onFailure) override {
        calls.append(Call{path, method, std::move(onSuccess), std::move(onFailure)});
    }
    // Wraps the year in the service's envelope with retcode 0 and runs the success callback before
    // returning, so the table can be checked on the next line. The call stays in the list, so
    // later indexes do not shift; i must be below calls.size().
    void answer(qsizetype i, const QJsonObject& year) {
        calls[i].onSuccess(QJsonObject{{QStringLiteral("retcode"), 0},
                                       {QStringLiteral("msg"), QStringLiteral("")},
                                       {QStringLiteral("data"), year}});
    }
    void fail(qsizetype i) { calls[i].onFailure(QStringLiteral("network down")); }
    QList<Call> calls;
};

// The program's table over a storage folder, answered by a service the test
// drives; a second one on the same folder is the program's next start.
struct ProgramTable {
    // Members are built in declaration order and destroyed in reverse, so storage and service have
    // to stand above the store that is constructed from them.
    LocalStorage storage;
    HolidayService service;
    HolidayStore store;
    ProgramTable(const QString& dir, Clock& clock) : storage(dir), store(storage, service, clock) {}
};

} // namespace

class TestWorkdayRule : public QObject {
    Q_OBJECT

    HolidayTable table_ = HolidayTable::builtIn();

private Q_SLOTS:
    // Qt Test runs this before the test functions and skips them if a check here fails. The rows
    // below rest on both years: 2025 has to be in the built-in table and 2027 must not be, or the
    // "unpublished" rows would no longer test the Monday-to-Friday fallback.
    void initTestCase() {
        fixTimeZone();
        QVERIFY(table_.isPublished(2025));
        QVERIFY(!table_.isPublished(2027));
    }

    // 2025: 国庆 and 中秋 from Wednesday 1 October to Wednesday 8 October,
    // made up on Sunday 28 September and Saturday 11 October.
    void minutePassFollowsTheTable_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("rings");
        // The record's freq lists only 1 to 5, so a ring on Saturday 11 October shows that the
        // rule decides by the table and not by freq.
        QTest::newRow("work: make-up Saturday rings") << "cn-work"
                                                      << "2025-10-11" << true;
        QTest::newRow("work: make-up Sunday rings") << "cn-work"
                                                    << "2025-09-28" << true;
        QTest::newRow("work: 国庆 Wednesday is silent") << "cn-work"
                                                        << "2025-10-01" << false;
        QTest::newRow("work: ordinary Thursday rings") << "cn-work"
                                                       << "2025-10-09" << true;
        QTest::newRow("work: ordinary Sunday is silent") << "cn-work"
                                                         << "2025-10-12" << false;
        QTest::newRow("rest: make-up Saturday is silent") << "cn-rest"
                                                          << "2025-10-11" << false;
        QTest::newRow("rest: 国庆 Wednesday rings") << "cn-rest"
                                                    << "2025-10-01" << true;
        QTest::newRow("rest: ordinary Thursday is silent") << "cn-rest"
                                                           << "2025-10-09" << false;
        QTest::newRow("rest: ordinary Sunday rings") << "cn-rest"
                                                     << "2025-10-12" << true;
        // Without a rule the holiday table plays no part: Wednesday 1 October is in freq and
        // rings, Saturday 11 October is not and stays silent.
        QTest::newRow("weekdays: 国庆 Wednesday rings") << ""
                                                        << "2025-10-01" << true;
        QTest::newRow("weekdays: make-up Saturday is silent") << ""
                                                              << "2025-10-11" << false;
        // 2027 is not published: Monday to Friday.
        QTest::newRow("unpublished: Friday is a workday") << "cn-work"
                                                          << "2027-10-01" << true;
        QTest::newRow("unpublished: Saturday is not") << "cn-work"
                                                      << "2027-10-02" << false;
        // For an unpublished year, the rest rule is the complement of the same fallback: Saturday
        // 2 October 2027 is not a workday, so the rest alarm rings.
        QTest::newRow("unpublished rest: Saturday") << "cn-rest"
                                                    << "2027-10-02" << true;
    }
    void minutePassFollowsTheTable() {
        QFETCH(QString, rule);
        QFETCH(QString, day);
        QFETCH(bool, rings);
        QTemporaryDir dir;
        // The clock starts 30 seconds before the alarm, and the 60-second step below ends at
        // 07:00:30. It crosses 07:00 once, so the popup count can only be 1 or 0 by the rule.
        ManualClock clock(at(day + QStringLiteral(" 06:59:30")));
        Engine e(clock, dir.path());
        // The table and the record are both in place before init() and before the clock moves, so
        // the pass at 07:00 works with them.
        e.scheduler.setHolidayTable(&table_);
        e.put(QStringLiteral("0"), QJsonArray{weekly(rule)});
        e.scheduler.init();
        clock.advance(60 * 1000);
        QCOMPARE(e.popups.shown.size(), rings ? 1 : 0);
        // The same rule where the list and the drawer read it.
        QCOMPARE(RingRules::weekDay(QDate::fromString(day, Qt::ISODate), AlarmRecord::content(weekly(rule)),
                                    &table_),
                 rings);
        // Built as of 06:00, an hour before the ring, so a missing entry means that the rule left
        // the day out and not that the time had gone by.
        const QList<QJsonObject> coming =
            ComingAlarms::build(local(day + QStringLiteral(" 06:00")), {}, e.cache, {}, &table_);
        QCOMPARE(coming.size(), rings ? 1 : 0);
    }

    void nextRingOverTheHoliday_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("expected");
        // On Tuesday 30 September 07:00 has already passed at 08:00, and 1 to 8 October are rest
        // days, so the next workday ring is Thursday 9 October.
        QTest::newRow("work after 30 September") << "cn-work"
                                                 << "2025-09-30 08:00"
                                                 << "2025-10-09 07:00";
        // The next day is a Saturday, but a made-up workday, so the search must not jump to Monday
        // 13 October.
        QTest::newRow("work on Friday 10 October") << "cn-work"
                                                   << "2025-10-10 08:00"
                                                   << "2025-10-11 07:00";
        QTest::newRow("rest after 30 September") << "cn-rest"
                                                 << "2025-09-30 08:00"
                                                 << "2025-10-01 07:00";
        // At 08:00 on the last holiday its own 07:00 is past. 9 and 10 October are ordinary
        // workdays and the 11th is made up, which leaves Sunday 12 October as the next rest day.
        QTest::newRow("rest after the holiday") << "cn-rest"
                                                << "2025-10-08 08:00"
                                                << "2025-10-12 07:00";
    }
    void nextRingOverTheHoliday() {
        QFETCH(QString, rule);
        QFETCH(QString, now);
        QFETCH(QString, expected);
        QCOMPARE(text(RingRules::nextRing(weekly(rule), local(now), &table_)), expected);
    }

    // The missed-alarm walk over a night and a holiday morning: the
    // workday alarm was not due on 1 October, so nothing was missed.
    void missedWalkFollowsTheTable_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("missed");
        // The walk from 22:00 to 09:00 contains a single 07:00, on 1 October. The work alarm was
        // not due then, giving 0; the rest alarm was, giving 1.
        QTest::newRow("work") << "cn-work" << 0;
        QTest::newRow("rest") << "cn-rest" << 1;
    }
    void missedWalkFollowsTheTable() {
        QFETCH(QString, rule);
        QFETCH(int, missed);
        QTemporaryDir dir;
        // The clock stands at the end of the walked span, as if the program had just come back at
        // 09:00.
        ManualClock clock(at(QStringLiteral("2025-10-01 09:00")));
        Engine e(clock, dir.path());
        e.scheduler.setHolidayTable(&table_);
        e.put(QStringLiteral("0"), QJsonArray{weekly(rule)});
        MissedAlarms walker(clock, e.storage, e.cache, e.scheduler, e.bus, e.requester);
        const MissedAlarms::Walk w =
            walker.walk(at(QStringLiteral("2025-09-30 22:00")), at(QStringLiteral("2025-10-01 09:00")));
        // size() is a qsizetype, and the cast gives QCOMPARE two values of the same type.
        QCOMPARE(int(w.rings.size()), missed);
    }

    // ---- the program's table ----

    void refreshAsksForThisYearAndTheNext() {
        QTemporaryDir dir;
        // Late December, when the next year is close. The order of the two requests matters to the
        // other tests as well: index 0 is the current year and index 1 the following one.
        ManualClock clock(at(QStringLiteral("2026-12-21 10:00")));
        ProgramTable p(dir.path(), clock);
        p.store.refresh();
        QCOMPARE(p.service.calls.size(), 2);
        QCOMPARE(p.service.calls[0].method, QStringLiteral("GET"));
        QCOMPARE(p.service.calls[0].path, Endpoints::holidays + QStringLiteral("?region=cn&year=2026"));
        QCOMPARE(p.service.calls[1].path, Endpoints::holidays + QStringLiteral("?region=cn&year=2027"));
    }

    // An answer replaces the built-in year, and a start without the
    // service still knows it.
    void serviceAnswerReplacesTheBuiltInYearAndIsKept() {
        QTemporaryDir dir;
        ManualClock clock(at(QStringLiteral("2025-06-01 10:00")));
        const QDate extra(2025, 6, 3); // an ordinary Tuesday in the built-in table
        const QDate national(2025, 10, 1);
        {
            // This inner block ends the first run. Its store is destroyed before the second one is
            // built, so the two share nothing but the folder and the clock.
            ProgramTable p(dir.path(), clock);
            p.store.load();
            QVERIFY(p.store.table().isOfficialWorkday(extra));
            QVERIFY(!p.store.table().isOfficialWorkday(national));
            p.store.refresh();
            // The spy is attached after refresh() and before the answer, so the single signal
            // counted below comes from the accepted year. The failed request for 2026 adds none.
            QSignalSpy changed(&p.store, &HolidayStore::changed);
            // The answered year holds one rest day and nothing else. That lets the checks tell a
            // replaced year from a merged one: 3 June becomes a rest day, and 1 October, absent
            // from the answer, falls back to an ordinary Wednesday.
            p.service.answer(0,
                             yearAnswer(2025, true,
                                        QJsonArray{day(QStringLiteral("2025-06-03"), QStringLiteral("rest"),
                                                       QStringLiteral("测试假日"))}));
            p.service.fail(1);
            QCOMPARE(changed.size(), 1);
            QVERIFY(!p.store.table().isOfficialWorkday(extra));
            QCOMPARE(p.store.table().nameOf(extra), QStringLiteral("测试假日"));
            // The whole year was replaced: 国庆 is no longer in it.
            QVERIFY(p.store.table().isOfficialWorkday(national));
        }
        // Restart, service out of reach.
        ProgramTable p(dir.path(), clock);
        // load() runs first and both requests then fail, so what differs from the built-in 2025
        // can only have come from storage. The failures must not undo it.
        p.store.load();
        p.store.refresh();
        p.service.fail(0);
        p.service.fail(1);
        QVERIFY(!p.store.table().isOfficialWorkday(extra));
        QVERIFY(p.store.table().isOfficialWorkday(national));
        // Other years are still the built-in ones.
        QVERIFY(!p.store.table().isOfficialWorkday(QDate(2024, 10, 1)));
    }

    void answersThatAreNotTheYearAskedForAreIgnored_data() {
        QTest::addColumn<QJsonObject>("answer");
        // 3 June is an ordinary Tuesday in the built-in table. If an answer carrying this rest day
        // were wrongly taken, the workday check in the test would fail.
        const QJsonArray days{day(QStringLiteral("2025-06-03"), QStringLiteral("rest"), QStringLiteral("x"))};
        QTest::newRow("another year") << yearAnswer(2024, true, days);
        QTest::newRow("another region") << yearAnswer(2025, true, days, QStringLiteral("hk"));
        QTest::newRow("a date outside its year") << yearAnswer(
            2025, true,
            QJsonArray{day(QStringLiteral("2024-06-03"), QStringLiteral("rest"), QStringLiteral("x"))});
        QTest::newRow("an unknown kind") << yearAnswer(
            2025, true,
            QJsonArray{day(QStringLiteral("2025-06-03"), QStringLiteral("off"), QStringLiteral("x"))});
        // Region, year and published are right here, and only the days key is absent. It must not
        // be read as a year without holidays, which would wipe out 1 October.
        QTest::newRow("no days") << QJsonObject{{QStringLiteral("region"), QStringLiteral("cn")},
                                                {QStringLiteral("year"), 2025},
                                                {QStringLiteral("published"), true}};
    }
    void answersThatAreNotTheYearAskedForAreIgnored() {
        QFETCH(QJsonObject, answer);
        QTemporaryDir dir;
        ManualClock clock(at(QStringLiteral("2025-06-01 10:00")));
        ProgramTable p(dir.path(), clock);
        p.store.load();
        p.store.refresh();
        // Index 0 is the request for 2025, so each row is measured against that year. The request
        // for 2026 is left unanswered.
        p.service.answer(0, answer);
        QVERIFY(p.store.table().isOfficialWorkday(QDate(2025, 6, 3)));
        QVERIFY(!p.store.table().isOfficialWorkday(QDate(2025, 10, 1)));
        // A refused answer must not reach storage either, or the next start would load it.
        QVERIFY(!p.storage.get(HolidayStore::storageKey()));
    }

    // A damaged cache leaves the built-in table in charge.
    void damagedCacheIsLeftOut_data() {
        QTest::addColumn<QString>("cached");
        QTest::newRow("not JSON") << "{{{";
        // This one parses as JSON and fails only at its date, which has month 13, so it gets past
        // the check that stops "{{{".
        QTest::newRow("a year that does not read")
            << R"({"years":[{"region":"cn","year":2025,"published":true,"days":[{"date":"2025-13-01","kind":"rest","name":"x"}]}]})";
    }
    void damagedCacheIsLeftOut() {
        QFETCH(QString, cached);
        QTemporaryDir dir;
        ManualClock clock(at(QStringLiteral("2025-06-01 10:00")));
        ProgramTable p(dir.path(), clock);
        // The text is written straight to the store's own key before load(), standing in for what
        // an earlier run left behind.
        p.storage.set(HolidayStore::storageKey(), cached);
        p.store.load();
        QVERIFY(!p.store.table().isOfficialWorkday(QDate(2025, 10, 1)));
        // Saturday 11 October is a workday only by the built-in table. Together with the holiday
        // check above, this rules out the plain Monday-to-Friday fallback.
        QVERIFY(p.store.table().isOfficialWorkday(QDate(2025, 10, 11)));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include below is
// required because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestWorkdayRule)
#include "tst_workday_rule.moc"
