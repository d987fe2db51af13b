// SPDX-License-Identifier: MIT
// The scheduler over a hand-driven clock in a fixed time zone: kind and day
// rules, the aligned tick, write-backs, calendar sub-alarms and delays.
#include "alarm_harness.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace brimbell;
using namespace brimbell::test;

namespace {

// Decodes the literals as UTF-8, so that lists with Chinese names compare equal to names that came
// out of JSON.
QStringList sl(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts)
        out.append(QString::fromUtf8(t));
    return out;
}

// Gives one local date per ring and does not merge equal ones, so an alarm that rang twice on a
// day shows up as a repeated date in the comparison.
QStringList datesOf(const QList<qint64>& moments) {
    QStringList out;
    for (qint64 m : moments)
        out.append(QDateTime::fromMSecsSinceEpoch(m).date().toString(Qt::ISODate));
    return out;
}

} // namespace

// Each test gets a fresh directory, clock and engine. A typical test puts records into a category,
// starts the scheduler at a chosen moment, moves the clock, and then looks at the popups, the
// cached record and the requests sent.
class TestAlarmScheduler : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Declared before the engine, which keeps a reference to it, so that on destruction the engine
    // goes first.
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<Engine> e_;

    // Starts the scheduler at a moment.
    void startAt(const QString& moment) {
        // The clock is set before init(), because init() works out its first wake from the current
        // time: the next whole second plus 5 ms.
        clock_->setNow(at(moment));
        e_->scheduler.init();
    }
    // Moves to a moment, letting every tick in between run.
    void runUntil(const QString& moment) { clock_->advance(at(moment) - clock_->nowMs()); }

    // Pairs each popup with the moment it was shown, the two lists having the same index, and
    // gives texts such as "08:00 药". Seconds are dropped, so rings of one minute are told apart by
    // name and order.
    QStringList ringsAsText() const {
        QStringList out;
        for (qsizetype i = 0; i < e_->popups.shown.size(); ++i)
            out.append(
                QDateTime::fromMSecsSinceEpoch(e_->popups.moments.at(i)).toString(QStringLiteral("HH:mm")) %
                u' ' % AlarmRecord::name(e_->popups.shown.at(i)));
        return out;
    }

private Q_SLOTS:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        qputenv("XDG_DATA_HOME", dir_->path().toUtf8());
        clock_ = std::make_unique<ManualClock>(at(QStringLiteral("2024-05-06 00:00:00")));
        e_ = std::make_unique<Engine>(*clock_, dir_->path());
    }
    void cleanup() {
        // The engine must go before the clock it refers to and the directory it writes in.
        e_.reset();
        clock_.reset();
        dir_.reset();
    }

    // Guards the other tests: their moments are local times and their expected days come from
    // local dates, so a different offset would shift both.
    void timeZoneIsFixed() { QCOMPARE(local(QStringLiteral("2024-05-06 08:00")).offsetFromUtc(), 8 * 3600); }

    // ---- kind tests, one moment each ----

    void kindTests_data() {
        // A row gives the content as JSON text, a local minute, and whether the record is due in
        // that minute. The same row is used twice, once for the bare rule and once through the
        // running scheduler.
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("due");
        // 2024-05-06 is a Monday.
        QTest::newRow("day at its time") << R"({"type":"day","time":["07:30"]})"
                                         << "2024-05-06 07:30" << true;
        // There is no grace period for a missed time: one minute later the alarm is simply not
        // due.
        QTest::newRow("day a minute late") << R"({"type":"day","time":["07:30"]})"
                                           << "2024-05-06 07:31" << false;
        QTest::newRow("day second of two times") << R"({"type":"day","time":["06:00","07:30"]})"
                                                 << "2024-05-06 07:30" << true;
        // Entries of a "day" list are read as numbers, so "7:5" means 07:05. The times of calendar
        // sub-alarms are stricter, see the unpadded row there.
        QTest::newRow("day unpadded entry") << R"({"type":"day","time":["7:5"]})"
                                            << "2024-05-06 07:05" << true;
        // The cc flag selects the lunar calendar for the month and year kinds; a daily alarm has
        // no date to convert, so the flag changes nothing.
        QTest::newRow("day ignores cc") << R"({"type":"day","cc":true,"time":["07:30"]})"
                                        << "2024-05-06 07:30" << true;
        QTest::newRow("week on Monday") << R"({"type":"week","freq":[1],"time":["07:30"]})"
                                        << "2024-05-06 07:30" << true;
        QTest::newRow("week not on Tuesday") << R"({"type":"week","freq":[1],"time":["07:30"]})"
                                             << "2024-05-07 07:30" << false;
        // 2024-05-05 is a Sunday. QDate counts Sunday as 7 but the records store it as 0, so the
        // rule has to map between the two.
        QTest::newRow("week Sunday is 0") << R"({"type":"week","freq":[0],"time":["07:30"]})"
                                          << "2024-05-05 07:30" << true;
        // The Qt number for Sunday is not accepted in a record: 7 matches no day, not even Sunday.
        QTest::newRow("week 7 is no day") << R"({"type":"week","freq":[7],"time":["07:30"]})"
                                          << "2024-05-05 07:30" << false;
        // Weekdays have to be JSON numbers. Days of the month and months of the year are more
        // lenient and may also be texts, as the rows with "15" and "6" show.
        QTest::newRow("week text 1 is not Monday") << R"({"type":"week","freq":["1"],"time":["07:30"]})"
                                                   << "2024-05-06 07:30" << false;
        QTest::newRow("week full") << R"({"type":"week","freq":[1,2,3,4,5,6,0],"time":["07:30"]})"
                                   << "2024-05-11 07:30" << true;
        QTest::newRow("month 31 in January") << R"({"type":"month","freq":[31],"time":["07:30"]})"
                                             << "2024-01-31 07:30" << true;
        // A day the month does not have is skipped, not moved to the last day; an alarm for the
        // end of each month needs isLastDay.
        QTest::newRow("month 31 not on 30 April") << R"({"type":"month","freq":[31],"time":["07:30"]})"
                                                  << "2024-04-30 07:30" << false;
        QTest::newRow("month day as text") << R"({"type":"month","freq":["15"],"time":["07:30"]})"
                                           << "2024-05-15 07:30" << true;
        // Day 29 in a 28-day February must not roll over to 1 March.
        QTest::newRow("month 29 in common February") << R"({"type":"month","freq":[29],"time":["07:30"]})"
                                                     << "2023-03-01 07:30" << false;
        QTest::newRow("month end 28 Feb 2023")
            << R"({"type":"month","freq":[],"isLastDay":true,"time":["07:30"]})"
            << "2023-02-28 07:30" << true;
        QTest::newRow("month end 29 Feb 2024")
            << R"({"type":"month","freq":[],"isLastDay":true,"time":["07:30"]})"
            << "2024-02-29 07:30" << true;
        // With isLastDay set, the freq list is not looked at: 28 is listed, yet on 28 February
        // 2024 nothing is due because the leap year's month ends on the 29th.
        QTest::newRow("month end not 28 Feb 2024")
            << R"({"type":"month","freq":[28],"isLastDay":true,"time":["07:30"]})"
            << "2024-02-28 07:30" << false;
        // The freq list may be missing altogether when isLastDay is set.
        QTest::newRow("month end 30 April") << R"({"type":"month","isLastDay":true,"time":["07:30"]})"
                                            << "2024-04-30 07:30" << true;
        QTest::newRow("month end 31 May") << R"({"type":"month","isLastDay":true,"time":["07:30"]})"
                                          << "2024-05-31 07:30" << true;
        QTest::newRow("year 29 Feb leap")
            << R"({"type":"year","freqMonth":[2],"freqDate":[29],"time":["07:30"]})"
            << "2024-02-29 07:30" << true;
        QTest::newRow("year 29 Feb common")
            << R"({"type":"year","freqMonth":[2],"freqDate":[29],"time":["07:30"]})"
            << "2025-03-01 07:30" << false;
        // Months and dates combine freely: [1,6] with [1,15] gives 1 and 15 January and 1 and 15
        // June, not just the pairs at equal positions.
        QTest::newRow("year combinations")
            << R"({"type":"year","freqMonth":[1,6],"freqDate":[1,15],"time":["07:30"]})"
            << "2024-06-15 07:30" << true;
        QTest::newRow("year month as text")
            << R"({"type":"year","freqMonth":["6"],"freqDate":[15],"time":["07:30"]})"
            << "2024-06-15 07:30" << true;
        // In 2023 the second lunar month has 30 days and is followed by a leap second month with
        // 29. This row and the next three rest on that pair of months.
        QTest::newRow("lunar month 2/30") << R"({"type":"month","cc":true,"freq":[30],"time":["07:30"]})"
                                          << "2023-03-21 07:30" << true;
        // The last day of the leap month is its 29th, so an alarm for day 30 is not due; the lunar
        // rule does not clamp either.
        QTest::newRow("lunar month leap 2/29 not 30")
            << R"({"type":"month","cc":true,"freq":[30],"time":["07:30"]})"
            << "2023-04-19 07:30" << false;
        // A leap month counts as a month of its own for a monthly alarm, so its first day is due
        // like any other first day.
        QTest::newRow("lunar month day 1 of leap")
            << R"({"type":"month","cc":true,"freq":[1],"time":["07:30"]})"
            << "2023-03-22 07:30" << true;
        QTest::newRow("lunar end on 30") << R"({"type":"month","cc":true,"isLastDay":true,"time":["07:30"]})"
                                         << "2023-03-21 07:30" << true;
        QTest::newRow("lunar end of leap month on 29")
            << R"({"type":"month","cc":true,"isLastDay":true,"time":["07:30"]})"
            << "2023-04-19 07:30" << true;
        QTest::newRow("lunar end not mid month")
            << R"({"type":"month","cc":true,"isLastDay":true,"time":["07:30"]})"
            << "2023-04-18 07:30" << false;
        // Beyond the range of the lunar table no lunar date can be found, and the answer is "not
        // due" instead of a guess or a crash. The row after it checks the lower end.
        QTest::newRow("lunar end past the table")
            << R"({"type":"month","cc":true,"isLastDay":true,"time":["07:30"]})"
            << "2100-12-31 07:30" << false;
        QTest::newRow("lunar day before the table")
            << R"({"type":"month","cc":true,"freq":[1],"time":["07:30"]})"
            << "1900-01-30 07:30" << false;
        QTest::newRow("lunar year 4/5")
            << R"({"type":"year","cc":true,"freqMonth":[4],"freqDate":[5],"time":["07:30"]})"
            << "2020-04-27 07:30" << true;
        // In 2020 the fourth lunar month was followed by a leap fourth month. A yearly alarm for
        // 4/5 is due in both, so it rings twice that year, on 27 April and 27 May.
        QTest::newRow("lunar year leap 4/5")
            << R"({"type":"year","cc":true,"freqMonth":[4],"freqDate":[5],"time":["07:30"]})"
            << "2020-05-27 07:30" << true;
        // Guards against falling back to the solar date: 5 April matches month 4 and day 5 by the
        // ordinary calendar, but cc is set.
        QTest::newRow("lunar year solar 4/5 is not it")
            << R"({"type":"year","cc":true,"freqMonth":[4],"freqDate":[5],"time":["07:30"]})"
            << "2020-04-05 07:30" << false;
        // The freq list of this kind holds two flags, not days: the first is for minute 0 and the
        // second for minute 30 of each hour.
        QTest::newRow("full hour") << R"({"type":"halfOrOne","freq":[true,false]})"
                                   << "2024-05-06 13:00" << true;
        QTest::newRow("full hour not at half") << R"({"type":"halfOrOne","freq":[true,false]})"
                                               << "2024-05-06 13:30" << false;
        QTest::newRow("half hour") << R"({"type":"halfOrOne","freq":[false,true]})"
                                   << "2024-05-06 00:30" << true;
        QTest::newRow("half hour not at 15") << R"({"type":"halfOrOne","freq":[true,true]})"
                                             << "2024-05-06 00:15" << false;
        QTest::newRow("calendar today")
            << R"({"type":"calendar","date":"2024-05-06","subAlarms":[{"name":"a","times":["10:00"]}]})"
            << "2024-05-06 10:00" << true;
        QTest::newRow("calendar other day")
            << R"({"type":"calendar","date":"2024-05-07","subAlarms":[{"name":"a","times":["10:00"]}]})"
            << "2024-05-06 10:00" << false;
        // Sub-alarm times have to be padded: "9:00" does not match 09:00, unlike the entries of a
        // "day" list.
        QTest::newRow("calendar unpadded time")
            << R"({"type":"calendar","date":"2024-05-06","subAlarms":[{"name":"a","times":["9:00"]}]})"
            << "2024-05-06 09:00" << false;
        // A course is never judged from its own fields here. Without a rule given through
        // setCourseRule() it is not due, whatever its content says.
        QTest::newRow("course without its rule")
            << R"({"type":"course","beforeEnabled":true,"beforeMinutes":10,"sections":["x"]})"
            << "2024-05-06 07:50" << false;
        QTest::newRow("pomodoro never") << R"({"type":"pomodoro","goodCount":1})"
                                        << "2024-05-06 07:50" << false;

        // Damaged content: never rings, never crashes.
        QTest::newRow("bad: unknown kind") << R"({"type":"daily","time":["07:30"]})"
                                           << "2024-05-06 07:30" << false;
        QTest::newRow("bad: no kind") << R"({"time":["07:30"]})"
                                      << "2024-05-06 07:30" << false;
        QTest::newRow("bad: kind a number") << R"({"type":1,"time":["07:30"]})"
                                            << "2024-05-06 07:30" << false;
        QTest::newRow("bad: time a number") << R"({"type":"day","time":730})"
                                            << "2024-05-06 07:30" << false;
        QTest::newRow("bad: time a text") << R"({"type":"day","time":"07:30"})"
                                          << "2024-05-06 07:30" << false;
        QTest::newRow("bad: time entries numbers") << R"({"type":"day","time":[7.3, 730]})"
                                                   << "2024-05-06 07:30" << false;
        // An empty part must not be read as zero, or "07:" would ring at 07:00 and ":30" at half
        // past midnight.
        QTest::newRow("bad: empty minute") << R"({"type":"day","time":["07:"]})"
                                           << "2024-05-06 07:00" << false;
        QTest::newRow("bad: empty hour") << R"({"type":"day","time":[":30"]})"
                                         << "2024-05-06 00:30" << false;
        QTest::newRow("bad: three parts") << R"({"type":"day","time":["07:30:00"]})"
                                          << "2024-05-06 07:30" << false;
        // QString::toInt() would accept "+7" as 7 and "-0" as 0, so a plain conversion would let
        // this entry ring at 07:00; signs have to be refused separately.
        QTest::newRow("bad: signs") << R"({"type":"day","time":["+7:-0"]})"
                                    << "2024-05-06 07:00" << false;
        QTest::newRow("bad: time empty list") << R"({"type":"day","time":[]})"
                                              << "2024-05-06 00:00" << false;
        QTest::newRow("bad: week freq text") << R"({"type":"week","freq":"1","time":["07:30"]})"
                                             << "2024-05-06 07:30" << false;
        QTest::newRow("bad: month freq text") << R"({"type":"month","freq":"6","time":["07:30"]})"
                                              << "2024-05-06 07:30" << false;
        // The flag counts only as a JSON boolean; the text "true" on the last day of May rings
        // nothing.
        QTest::newRow("bad: month isLastDay text")
            << R"({"type":"month","isLastDay":"true","time":["07:30"]})"
            << "2024-05-31 07:30" << false;
        QTest::newRow("bad: year lists missing") << R"({"type":"year","time":["07:30"]})"
                                                 << "2024-05-06 07:30" << false;
        QTest::newRow("bad: half flags text") << R"({"type":"halfOrOne","freq":"true,true"})"
                                              << "2024-05-06 13:00" << false;
        // Same strictness for the half-hour flags: the number 1 does not stand for true.
        QTest::newRow("bad: half flags numbers") << R"({"type":"halfOrOne","freq":[1,1]})"
                                                 << "2024-05-06 13:00" << false;
        QTest::newRow("bad: half flags empty") << R"({"type":"halfOrOne","freq":[]})"
                                               << "2024-05-06 13:00" << false;
        // With a last ring at 0, any valid length would be long overdue, so the text in "time" is
        // the one thing that can keep this countdown silent.
        QTest::newRow("bad: countdown minutes text")
            << R"({"type":"countDown","time":"15","lastAlarmTimestamp":0})"
            << "2024-05-06 13:00" << false;
        // A length of zero would be due at each look and ring without end, so it has to count as
        // no countdown.
        QTest::newRow("bad: countdown zero minutes")
            << R"({"type":"countDown","time":0,"lastAlarmTimestamp":0})"
            << "2024-05-06 13:00" << false;
        QTest::newRow("bad: countdown negative") << R"({"type":"countDown","time":-5})"
                                                 << "2024-05-06 13:00" << false;
        QTest::newRow("bad: subAlarms not a list")
            << R"({"type":"calendar","date":"2024-05-06","subAlarms":{"name":"a","times":["10:00"]}})"
            << "2024-05-06 10:00" << false;
        QTest::newRow("bad: sub not an object")
            << R"({"type":"calendar","date":"2024-05-06","subAlarms":["10:00"]})"
            << "2024-05-06 10:00" << false;
        QTest::newRow("bad: sub times text")
            << R"({"type":"calendar","date":"2024-05-06","subAlarms":[{"times":"10:00"}]})"
            << "2024-05-06 10:00" << false;
        QTest::newRow("bad: date a number")
            << R"({"type":"calendar","date":20240506,"subAlarms":[{"times":["10:00"]}]})"
            << "2024-05-06 10:00" << false;
    }
    void kindTests() {
        QFETCH(QString, content);
        QFETCH(QString, moment);
        QFETCH(bool, due);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8(), &error);
        // Catches a typing error in a row. An unparsable text would otherwise give an empty
        // record, and the rows that expect no ring would pass for the wrong reason.
        QVERIFY2(doc.isObject(), qPrintable(error.errorString()));
        const QJsonObject record = rec(QStringLiteral("1"), doc.object());
        QCOMPARE(e_->scheduler.isAlarmRing(local(moment), record), due);

        // The same record in the cache, through the real tick, at that minute.
        e_->put(QStringLiteral("0"), arr({record}));
        // Starting exactly on the minute puts the first look at one second and 5 ms past it. The
        // 59 s that follow end just short of the next minute, so the pass tests this minute and no
        // other.
        startAt(moment % QStringLiteral(":00.000"));
        clock_->advance(59 * 1000);
        // Shown once and not 59 times when due: the passes within one minute must not repeat a
        // ring.
        QCOMPARE(e_->popups.shown.size(), due ? 1 : 0);
    }

    void contentThatIsNotAnObjectNeverRings_data() {
        QTest::addColumn<QString>("list");
        // The content is itself valid JSON, but packed in a text. The scheduler wants an object
        // and does not unpack it, although records are sent to the service in that packed form.
        QTest::newRow("content text") << "[{\"id\":\"1\",\"on_state\":1,\"content\":\"{\\\"type\\\":"
                                         "\\\"day\\\",\\\"time\\\":[\\\"07:30\\\"]}\"}]";
        QTest::newRow("content null") << R"([{"id":"1","on_state":1,"content":null}])";
        QTest::newRow("content list")
            << R"([{"id":"1","on_state":1,"content":[{"type":"day","time":["07:30"]}]}])";
        QTest::newRow("no content") << R"([{"id":"1","on_state":1,"type":"day","time":["07:30"]}])";
        QTest::newRow("record a number") << R"([7, "day", null, [1]])";
        QTest::newRow("switched off")
            << R"([{"id":"1","on_state":0,"content":{"type":"day","time":["07:30"]}}])";
        // The switch is a number in the records; true is not taken for 1, and a missing switch, in
        // the next row, does not mean on.
        QTest::newRow("on_state true")
            << R"([{"id":"1","on_state":true,"content":{"type":"day","time":["07:30"]}}])";
        QTest::newRow("on_state missing") << R"([{"id":"1","content":{"type":"day","time":["07:30"]}}])";
        // A delay mark could stand in for the missing on_state, but not as a text.
        QTest::newRow("delay mark as text")
            << R"([{"id":"1","isDelayMindAlarm":"true","content":{"type":"day","time":["07:30"]}}])";
    }
    void contentThatIsNotAnObjectNeverRings() {
        QFETCH(QString, list);
        // Written as raw text under the category's own key, because put() takes a proper array and
        // some rows are meant to be damaged further down.
        e_->storage.set(e_->cache.getCfgKey(QStringLiteral("0")), list);
        startAt(QStringLiteral("2024-05-06 07:29:58"));
        runUntil(QStringLiteral("2024-05-06 07:31:00"));
        QCOMPARE(e_->popups.shown.size(), 0);
        // Nothing rang, so nothing may be written back either: no request goes to the service.
        QCOMPARE(e_->requester.calls.size(), 0);
    }

    void enormousListsStayCheap() {
        // A time list of 200000 entries and a list of 20000 records: the pass
        // walks them without trouble and rings only what is due.
        QJsonArray times;
        // The one entry that is due comes last, so the pass has to walk all 200001 entries to find
        // it.
        for (int i = 0; i < 200000; ++i)
            times.append(QStringLiteral("23:59"));
        times.append(QStringLiteral("07:30"));
        QJsonArray records{
            rec(QStringLiteral("big"), QJsonObject{{QStringLiteral("type"), AlarmKind::day},
                                                   {QStringLiteral("name"), QStringLiteral("big")},
                                                   {QStringLiteral("time"), times}})};
        // These are for Tuesdays while the day is a Monday: each one has to be examined and none
        // may ring.
        for (int i = 0; i < 20000; ++i)
            records.append(rec(QString::number(i), json(R"({"type":"week","freq":[2],"time":["07:30"]})")));
        e_->put(QStringLiteral("0"), records);
        startAt(QStringLiteral("2024-05-06 07:29:59"));
        runUntil(QStringLiteral("2024-05-06 07:30:30"));
        QCOMPARE(e_->popups.names(), QStringList{QStringLiteral("big")});
    }

    // ---- the tick ----

    void minutePassRunsOnceRightAfterTheMinuteStarts() {
        // The same time is listed twice, yet the alarm must ring once: a minute is matched against
        // the list as a whole, not per entry.
        e_->put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"),
                         json(R"({"type":"day","name":"起床","time":["07:30","07:30"]})"))}));
        startAt(QStringLiteral("2024-05-06 07:29:00.777"));
        runUntil(QStringLiteral("2024-05-06 07:32:00"));
        QCOMPARE(e_->popups.shown.size(), 1);
        const qint64 late = e_->popups.moments.first() - at(QStringLiteral("2024-05-06 07:30:00"));
        // Up to 50 ms is allowed after the minute starts, and nothing before it, since an early
        // pass would still read the previous minute.
        QVERIFY2(late >= 0 && late <= 50, qPrintable(QString::number(late)));
        // The parts of the key are not padded. It names 07:31 although the clock reads 07:32:00,
        // because the pass for that minute comes 5 ms later.
        QCOMPARE(*e_->scheduler.lastMinuteKey(), QStringLiteral("2024-5-6-7-31"));
        // One tick pending at any time, never a growing pile.
        QCOMPARE(clock_->pendingCount(), 1);
    }

    void startedWithinTheMinuteRingsAtTheFirstTick() {
        e_->put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"a","time":["07:30"]})"))}));
        startAt(QStringLiteral("2024-05-06 07:30:40"));
        // init() arms the first look but tests nothing itself, so no minute has been noted yet.
        QVERIFY(!e_->scheduler.lastMinuteKey());
        runUntil(QStringLiteral("2024-05-06 07:30:41.100"));
        // The look comes at the next whole second plus 5 ms, and 07:30 is still running then, so
        // the alarm rings 41 s late instead of being lost.
        QCOMPARE(e_->popups.moments, QList<qint64>{at(QStringLiteral("2024-05-06 07:30:41.005"))});
    }

    void aSleepOverAMinuteSkipsIt() {
        e_->put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"07:30","time":["07:30"]})")),
                     rec(QStringLiteral("2"), json(R"({"type":"day","name":"07:35","time":["07:35"]})"))}));
        startAt(QStringLiteral("2024-05-06 07:29:00"));
        runUntil(QStringLiteral("2024-05-06 07:29:30"));
        // The clock jumps from 07:29:30 to 07:35:00, so no pass ever reads 07:30. Missed minutes
        // are not made up for; the alarm of the minute that is current after the jump rings as
        // usual.
        clock_->setNow(at(QStringLiteral("2024-05-06 07:35:00.000"))); // the computer wakes up
        runUntil(QStringLiteral("2024-05-06 07:37:00"));
        QCOMPARE(e_->popups.names(), QStringList{QStringLiteral("07:35")});
    }

    void aClockSetBackTestsTheEarlierMinuteAgain() {
        // Real timers run on a monotonic clock; only the wall time jumps.
        MonotonicTestClock clock(at(QStringLiteral("2024-05-06 07:29:50")));
        QTemporaryDir dir;
        Engine engine(clock, dir.path());
        engine.put(QStringLiteral("0"),
                   arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"a","time":["07:30"]})"))}));
        engine.scheduler.init();
        clock.advance(80 * 1000); // 07:31:10
        QCOMPARE(engine.popups.shown.size(), 1);
        // jumpWall() stands for a clock change the system announces, so the wall-clock timer hears
        // of it; driftWall(), used in other tests, moves the clock silently.
        clock.jumpWall(-90 * 1000); // 07:29:40
        clock.advance(30 * 1000);   // 07:30:10
        QCOMPARE(engine.popups.shown.size(), 2);
        // Back by seconds within the same minute: same key, no repeat.
        clock.jumpWall(-8 * 1000);
        clock.advance(20 * 1000);
        QCOMPARE(engine.popups.shown.size(), 2);
        const qint64 late = engine.popups.moments.at(1) - at(QStringLiteral("2024-05-06 07:30:00"));
        // The second ring may be up to a second later than the first kind of bound allows, since
        // after a change the minute may be caught by a look on a whole second.
        QVERIFY2(late >= 0 && late <= 1050, qPrintable(QString::number(late)));
    }

    // The two rings of a clock change, with the command and shutdown they
    // bring: at most once within 30 s of elapsed time, whatever the wall
    // clock reads.
    void duplicateWindowRunsOnElapsedTime_data() {
        QTest::addColumn<qint64>("skewBeforeFirstTick"); // the wall clock a few ms ahead
        QTest::addColumn<QString>("stepAt");
        QTest::addColumn<qint64>("stepBy");
        QTest::addColumn<qint64>("thenRunFor");
        QTest::addColumn<QStringList>("rings");
        QTest::addColumn<int>("runs");
        // First ring at 07:30:00.006. The step at 07:30:01.500 leads to 07:29:41.500, and 18.505 s
        // later the minute rings again at .005. By the wall clock that is 1 ms before the first
        // ring; by elapsed time it is 19.999 s after it, still inside the 30 s window.
        QTest::newRow("rang .006, stepped back 20 s, re-ring at .005: once")
            << qint64(1) << QStringLiteral("2024-05-06 07:30:01.500") << qint64(-20000) << qint64(25000)
            << sl({"07:30:00.006", "07:30:00.005"}) << 1;
        // Both rings read the same wall time, a gap of 0 by that clock, yet an hour has really
        // passed. The window must be over, so command and shutdown run a second time.
        QTest::newRow("rang .005, set back an hour at 07:30:10: rings and runs again")
            << qint64(0) << QStringLiteral("2024-05-06 07:30:10") << qint64(-3600 * 1000)
            << qint64(3600 * 1000) << sl({"07:30:00.005", "07:30:00.005"}) << 2;
        QTest::newRow("no change: once a day")
            << qint64(0) << QStringLiteral("2024-05-06 07:30:10") << qint64(0) << qint64(3600 * 1000)
            << sl({"07:30:00.005"}) << 1;
    }
    void duplicateWindowRunsOnElapsedTime() {
        QFETCH(qint64, skewBeforeFirstTick);
        QFETCH(QString, stepAt);
        QFETCH(qint64, stepBy);
        QFETCH(qint64, thenRunFor);
        QFETCH(QStringList, rings);
        QFETCH(int, runs);
        MonotonicTestClock clock(at(QStringLiteral("2024-05-06 07:29:59")));
        QTemporaryDir dir;
        Engine engine(clock, dir.path());
        // Without approval the command would just be asked for, and the count of runs would stay
        // at zero in all rows.
        engine.approvals.approve(QStringLiteral("echo hi"));
        engine.put(
            QStringLiteral("0"),
            arr({rec(
                QStringLiteral("1"),
                json(R"({"type":"day","time":["07:30"],"exec":"echo hi","systemAction":"shutdown"})"))}));
        engine.scheduler.init();
        // Shifts the wall clock after the first wake has been armed, so the wake comes at its
        // planned elapsed time while the wall reads 1 ms more: .006 instead of .005.
        clock.driftWall(skewBeforeFirstTick);
        // The distance is taken from the shifted wall clock, so the step happens at the wall time
        // named in the row.
        clock.advance(at(stepAt) - clock.nowMs());
        clock.jumpWall(stepBy);
        clock.advance(thenRunFor);
        QStringList rang;
        for (qint64 m : std::as_const(engine.popups.moments))
            rang.append(QDateTime::fromMSecsSinceEpoch(m).toString(QStringLiteral("HH:mm:ss.zzz")));
        QCOMPARE(rang, rings);
        const QStringList commands = engine.commands();
        QCOMPARE(commands.count(QStringLiteral("exec_command:echo hi")), runs);
        QCOMPARE(commands.count(QStringLiteral("shutdown_system")), runs);
    }

    void everyWriteIsSeenAtTheNextPass() {
        startAt(QStringLiteral("2024-05-06 10:00:30"));
        runUntil(QStringLiteral("2024-05-06 10:00:30.500"));
        // Put after init() but before the first look at 10:00:31.005. The countdown has a last
        // ring of 0, so it is overdue and rings at that look.
        e_->put(
            QStringLiteral("2"),
            arr({rec(
                QStringLiteral("1"),
                json(R"({"type":"countDown","name":"cd","time":1,"repeat":true,"lastAlarmTimestamp":0})"))}));
        runUntil(QStringLiteral("2024-05-06 10:00:31.100"));
        QCOMPARE(e_->popups.names(), sl({"cd"}));
        // Written straight into storage by someone else, just before the minute.
        runUntil(QStringLiteral("2024-05-06 10:00:59.900"));
        // Bypasses put() and with it any notice to the scheduler. The next pass must still see the
        // record, so it cannot work from a list it kept from before.
        e_->storage.set(
            e_->cache.getCfgKey(QStringLiteral("3")),
            QStringLiteral(
                R"([{"id":"2","on_state":1,"content":{"type":"day","name":"d","time":["10:01"]}}])"));
        runUntil(QStringLiteral("2024-05-06 10:01:00.100"));
        QCOMPARE(e_->popups.names(), sl({"cd", "d"}));
        // Switched off by a list item within the minute: no later pass rings it.
        e_->bus.emit(Event_updateLocalDataByOnChanged, json(R"({"id":"1","on_state":0,"category":"2"})"));
        runUntil(QStringLiteral("2024-05-06 10:05:00"));
        QCOMPARE(e_->popups.names(), sl({"cd", "d"}));
    }

    void initTwiceDoesNothing() {
        startAt(QStringLiteral("2024-05-06 07:00:00"));
        // A second init() must not subscribe or arm again: two handlers would store each delay
        // twice, and two timers would double the passes.
        e_->scheduler.init();
        QCOMPARE(e_->bus.handlerCount(Event_alarmStartDelay), 1);
        QCOMPARE(clock_->pendingCount(), 1);
    }

    // ---- waking only when something can be due ----

    void wakesAtEachMinuteStartAndNothingBetween() {
        e_->put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"a","time":["07:30"]})"))}));
        startAt(QStringLiteral("2024-05-06 07:29:40.300"));
        // The first look at the next whole second, then the start of each minute.
        QCOMPARE(e_->scheduler.nextWakeMs(), at(QStringLiteral("2024-05-06 07:29:41.005")));
        runUntil(QStringLiteral("2024-05-06 07:29:41.005"));
        QCOMPARE(e_->scheduler.nextWakeMs(), at(QStringLiteral("2024-05-06 07:30:00.005")));
        QCOMPARE(e_->wallTimer.armedAt(), at(QStringLiteral("2024-05-06 07:30:00.005")));
        // Counted from here, after the first look has armed the minute, so that the difference
        // below covers whole minutes only.
        const int arms = e_->wallTimer.armCount();
        runUntil(QStringLiteral("2024-05-06 08:29:59"));
        // One wake a minute, each arming the next: 60 in the hour, one timer pending.
        QCOMPARE(e_->wallTimer.armCount() - arms, 60);
        QCOMPARE(clock_->pendingCount(), 1);
        QCOMPARE(e_->wallTimer.armedAt(), at(QStringLiteral("2024-05-06 08:30:00.005")));
        QCOMPARE(e_->popups.moments, QList<qint64>{at(QStringLiteral("2024-05-06 07:30:00.005"))});
    }

    void noTimerOfTheSchedulerRunsBetweenWakes() {
        // The wake is the wall-clock timer's alone: the clock's timers hold
        // nothing of the scheduler's, with or without countdowns that are off.
        ManualWallClockTimer timer;
        // Replaces the engine's own timer before init(), so that wakes happen just when the test
        // calls fire(), and the armed moment can be read at each step.
        e_->scheduler.setWallClockTimer(&timer);
        e_->put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"a","time":["07:30"]})")),
                     rec(QStringLiteral("2"),
                         json(R"({"type":"countDown","name":"off","time":1,"lastAlarmTimestamp":0})"), 0)}));
        startAt(QStringLiteral("2024-05-06 07:29:40"));
        // The switched-off countdown is overdue by its numbers, but it must not cause a wake: no
        // timer of the clock is pending.
        QCOMPARE(clock_->pendingCount(), 0);
        QCOMPARE(timer.armedAt(), at(QStringLiteral("2024-05-06 07:29:41.005")));
        clock_->setNow(timer.armedAt());
        // The first look tests 07:29 and finds nothing. What matters is that it arms the next
        // minute's start and not the next second.
        timer.fire();
        QCOMPARE(timer.armedAt(), at(QStringLiteral("2024-05-06 07:30:00.005")));
        QCOMPARE(clock_->pendingCount(), 0);
        clock_->setNow(timer.armedAt());
        timer.fire();
        QCOMPARE(e_->popups.names(), sl({"a"}));
        QCOMPARE(timer.armedAt(), at(QStringLiteral("2024-05-06 07:31:00.005")));
        // A wake that comes early (a coarse timer) tests nothing twice and
        // waits for the same moment again.
        clock_->setNow(at(QStringLiteral("2024-05-06 07:30:58")));
        // The clock reads 07:30:58, two seconds short of the wake. The minute 07:30 has already
        // been tested, so its key keeps the alarm from ringing again.
        timer.fire();
        QCOMPARE(timer.armedAt(), at(QStringLiteral("2024-05-06 07:31:00.005")));
        QCOMPARE(e_->popups.shown.size(), 1);
        // Gone with the scheduler.
        e_.reset();
        // A timer that outlives the scheduler must not stay armed, or its wake would call into an
        // object that is gone. The value -1 means not armed.
        QCOMPARE(timer.armedAt(), qint64(-1));
    }

    void withoutAWallClockTimerTheClockLooksEachSecond() {
        // Nothing tells of a clock change then: the one-second look stays.
        MonotonicTestClock clock(at(QStringLiteral("2024-05-06 07:29:40")));
        QTemporaryDir dir;
        Engine engine(clock, dir.path());
        // Passing null takes the timer away before init(); the scheduler then has to fall back on
        // the plain timers of the clock.
        engine.scheduler.setWallClockTimer(nullptr);
        engine.put(QStringLiteral("0"),
                   arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"a","time":["07:30"]})"))}));
        engine.scheduler.init();
        clock.advance(50 * 1000); // 07:30:30
        QCOMPARE(engine.wallTimer.armedAt(), qint64(-1));
        QCOMPARE(engine.popups.moments, QList<qint64>{at(QStringLiteral("2024-05-06 07:30:00.005"))});
        QCOMPARE(clock.pendingCountForTest(), 1);
        // The next look is 5 ms away, at a whole second plus 5 ms, and not at 07:31: in this mode
        // the scheduler looks each second.
        QCOMPARE(engine.scheduler.nextWakeMs(), at(QStringLiteral("2024-05-06 07:30:30.005")));
        // Set back unannounced: the earlier minute is tested again within a second.
        clock.driftWall(-30500); // 07:29:59.500
        clock.advance(600);
        QCOMPARE(engine.popups.shown.size(), 2);
        QCOMPARE(engine.popups.moments.last(), at(QStringLiteral("2024-05-06 07:30:00.005")));
        QCOMPARE(engine.scheduler.nextWakeMs(), at(QStringLiteral("2024-05-06 07:30:01.005")));
    }

    void aClockChangeRearmsFromTheNewTime_data() {
        QTest::addColumn<qint64>("stepBy");
        // The moment the timer must be armed for right after the step; in all rows the clock reads
        // 07:31:10 just before it.
        QTest::addColumn<QString>("armedAfter");
        QTest::addColumn<QStringList>("rings");
        // From 07:31:10 back to 07:29:40: the timer armed for 07:32 has to be moved forward to
        // 07:30, or the repeated minute would pass unseen.
        QTest::newRow("set back 90 s: 07:30 again")
            << qint64(-90 * 1000) << QStringLiteral("2024-05-06 07:30:00.005")
            << sl({"07:30:00.005", "07:30:00.005"});
        // Goes to 07:41:10. The minutes jumped over are not tested, so the first ring stays the
        // only one.
        QTest::newRow("set forward 10 min")
            << qint64(10 * 60 * 1000) << QStringLiteral("2024-05-06 07:42:00.005") << sl({"07:30:00.005"});
        // A day less 40 s leads to 07:30:30 on the next day. The change itself triggers a pass, so
        // the alarm rings at that very moment, with no 5 ms offset, instead of being missed until
        // the day after.
        QTest::newRow("set forward into 07:30")
            << qint64(-40 * 1000 + 24 * 3600 * 1000) << QStringLiteral("2024-05-07 07:31:00.005")
            << sl({"07:30:00.005", "07:30:30.000"});
    }
    void aClockChangeRearmsFromTheNewTime() {
        QFETCH(qint64, stepBy);
        QFETCH(QString, armedAfter);
        QFETCH(QStringList, rings);
        // Real timers run on a monotonic clock; the kernel says when the wall clock is set.
        MonotonicTestClock clock(at(QStringLiteral("2024-05-06 07:29:50")));
        QTemporaryDir dir;
        Engine engine(clock, dir.path());
        engine.put(QStringLiteral("0"),
                   arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"a","time":["07:30"]})"))}));
        engine.scheduler.init();
        clock.advance(80 * 1000); // 07:31:10
        // Shows what is pending before the change, so that the comparison after it proves the
        // timer was moved.
        QCOMPARE(engine.wallTimer.armedAt(), at(QStringLiteral("2024-05-06 07:32:00.005")));
        clock.jumpWall(stepBy);
        // Tested at the moment of the change, then armed from the new time.
        QCOMPARE(engine.wallTimer.armedAt(), at(armedAfter));
        clock.advance(60 * 1000);
        QStringList rang;
        for (qint64 m : std::as_const(engine.popups.moments))
            rang.append(QDateTime::fromMSecsSinceEpoch(m).toString(QStringLiteral("HH:mm:ss.zzz")));
        QCOMPARE(rang, rings);
        QCOMPARE(clock.pendingCountForTest(), 1);
    }

    void aResumeRearmsFromTheNewTime() {
        // Suspended from 07:29:10 to 09:15:20.400: the monotonic clock stood
        // still, the wall clock did not.
        MonotonicTestClock clock(at(QStringLiteral("2024-05-06 07:29:00")));
        QTemporaryDir dir;
        Engine engine(clock, dir.path());
        engine.put(QStringLiteral("0"),
                   arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"a","time":["09:15"]})"))}));
        engine.scheduler.init();
        clock.advance(10 * 1000);
        // A silent shift, as a suspend gives no clock-change notice: the timer still waits for
        // 07:30 on a clock that stood still.
        clock.driftWall(at(QStringLiteral("2024-05-06 09:15:20.400")) - clock.nowMs());
        engine.scheduler.wakeNow(); // the sleep watcher's word
        // wakeNow() tests the current minute at once. Waiting for the next minute start would have
        // skipped 09:15, which is already 20 s old.
        QCOMPARE(engine.popups.moments, QList<qint64>{at(QStringLiteral("2024-05-06 09:15:20.400"))});
        QCOMPARE(engine.wallTimer.armedAt(), at(QStringLiteral("2024-05-06 09:16:00.005")));
        // The tested minute is noted as in an ordinary pass, so nothing repeats it before the wake
        // at 09:16:00.005.
        QCOMPARE(*engine.scheduler.lastMinuteKey(), QStringLiteral("2024-5-6-9-15"));
        QCOMPARE(clock.pendingCountForTest(), 1);
    }

    void countdownWakesAtItsSecond_data() {
        // The one-second tick rang a countdown at the first whole second and
        // 5 ms at which its minutes had run; the wake comes at that very moment.
        QTest::addColumn<QString>("since");
        QTest::addColumn<double>("minutes");
        QTest::addColumn<QString>("rings");
        // Due at exactly 10:01:00.005, the moment of a look, so it rings there: a countdown whose
        // time has just run out is due, not one look later.
        QTest::newRow("due on a tick")
            << QStringLiteral("2024-05-06 10:00:00.005") << 1.0 << QStringLiteral("2024-05-06 10:01:00.005");
        QTest::newRow("due just before a tick")
            << QStringLiteral("2024-05-06 10:00:00.004") << 1.0 << QStringLiteral("2024-05-06 10:01:00.005");
        // Due at 10:01:00.006, 1 ms after a look, so it has to wait for the next whole second plus
        // 5 ms. Together with the two rows above this pins the rounding.
        QTest::newRow("due just after a tick")
            << QStringLiteral("2024-05-06 10:00:00.006") << 1.0 << QStringLiteral("2024-05-06 10:01:01.005");
        // A length may be fractional: 2.5 minutes from 10:00:00.300 end at 10:02:30.300, and the
        // next look is at 10:02:31.005.
        QTest::newRow("half minutes")
            << QStringLiteral("2024-05-06 10:00:00.300") << 2.5 << QStringLiteral("2024-05-06 10:02:31.005");
        QTest::newRow("across midnight")
            << QStringLiteral("2024-05-06 23:59:50.700") << 1.0 << QStringLiteral("2024-05-07 00:00:51.005");
        // Ran out days ago, so it rings at the first look after the start. It is not rung from
        // within init().
        QTest::newRow("overdue at start")
            << QStringLiteral("2024-05-01 08:00:00") << 15.0 << QStringLiteral("2024-05-06 10:00:01.005");
    }
    void countdownWakesAtItsSecond() {
        QFETCH(QString, since);
        QFETCH(double, minutes);
        QFETCH(QString, rings);
        QJsonObject content = json(R"({"type":"countDown","name":"c","repeat":false})");
        content.insert(QStringLiteral("time"), minutes);
        content.insert(QStringLiteral("lastAlarmTimestamp"), double(at(since)));
        e_->put(QStringLiteral("1"), arr({rec(QStringLiteral("c1"), content)}));
        // These texts run from year to milliseconds, so comparing them as strings orders them by
        // time. The start is the moment of saving, but not before 10:00 on the 6th, which matters
        // for the overdue row.
        startAt(std::max(since, QStringLiteral("2024-05-06 10:00:00.000")));
        runUntil(rings);
        if (at(rings) - at(since) >= 60000 && e_->scheduler.nextWakeMs() < 0)
            QFAIL("not armed");
        QCOMPARE(e_->popups.moments, QList<qint64>{at(rings)});
        // Switched off once rung: nothing but the minute is waited for.
        QCOMPARE(e_->scheduler.nextWakeMs() % 60000, qint64(AlarmScheduler::tickOffsetMs));
    }

    void countdownWakeCountsNoSecondsBetween() {
        // A repeating 2-minute countdown and nothing else: over ten minutes
        // the wakes are the minutes' and the countdown's, not 600 ticks.
        QJsonObject content = json(R"({"type":"countDown","name":"c","time":2,"repeat":true})");
        // Due at 10:02:20.000 and rung at the look 5 ms later. From then on the ring's moment is
        // the new start, so the next due moments fall right on a look and no further delay builds
        // up.
        content.insert(QStringLiteral("lastAlarmTimestamp"),
                       double(at(QStringLiteral("2024-05-06 10:00:20"))));
        e_->put(QStringLiteral("1"), arr({rec(QStringLiteral("c1"), content)}));
        startAt(QStringLiteral("2024-05-06 10:00:20"));
        // Read after the start, so the arming done by init() is not in the count; each later wake
        // adds one.
        const int arms = e_->wallTimer.armCount();
        runUntil(QStringLiteral("2024-05-06 10:10:21"));
        // Rings at 20 s past 10:02, 10:04, 10:06, 10:08 and 10:10; the run ends one second after
        // the last of them.
        QCOMPARE(e_->popups.moments.size(), 5);
        QCOMPARE(e_->popups.moments.first(), at(QStringLiteral("2024-05-06 10:02:20.005")));
        // The first look, 10 minutes and 5 rings (a ring's write-back arms nothing of its own).
        QVERIFY2(e_->wallTimer.armCount() - arms <= 16,
                 qPrintable(QString::number(e_->wallTimer.armCount() - arms)));
    }

    void aCountdownSwitchedOnBetweenWakesIsArmed() {
        startAt(QStringLiteral("2024-05-06 10:00:10"));
        runUntil(QStringLiteral("2024-05-06 10:00:15"));
        QCOMPARE(e_->scheduler.nextWakeMs(), at(QStringLiteral("2024-05-06 10:01:00.005")));
        QJsonObject content = json(R"({"type":"countDown","name":"c","time":1,"repeat":false})");
        // One minute from 09:59:15.500 ends at 10:00:15.500, half a second after the current
        // moment, so the first look that may ring it is at 10:00:16.005.
        content.insert(QStringLiteral("lastAlarmTimestamp"),
                       double(at(QStringLiteral("2024-05-06 09:59:15.500"))));
        e_->put(QStringLiteral("1"), arr({rec(QStringLiteral("c1"), content)}));
        // The write alone has to bring the wake forward from 10:01. A scheduler that worked out
        // countdowns just at its own wakes would ring this one 44 s late.
        QCOMPARE(e_->scheduler.nextWakeMs(), at(QStringLiteral("2024-05-06 10:00:16.005")));
        runUntil(QStringLiteral("2024-05-06 10:00:20"));
        QCOMPARE(e_->popups.moments, QList<qint64>{at(QStringLiteral("2024-05-06 10:00:16.005"))});
        // The minute that was pending is kept.
        QCOMPARE(e_->scheduler.nextWakeMs(), at(QStringLiteral("2024-05-06 10:01:00.005")));
    }

    // ---- days over spans of dates, through the real tick ----

    void ringDays_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("expected");

        // Seven dates in the year: the months with 30 days and February are passed over and
        // nothing is moved to their last day.
        QTest::newRow("month 31") << R"({"type":"month","freq":[31],"time":["07:30"]})" << QDate(2024, 1, 1)
                                  << QDate(2024, 12, 31)
                                  << sl({"2024-01-31", "2024-03-31", "2024-05-31", "2024-07-31", "2024-08-31",
                                         "2024-10-31", "2024-12-31"});
        QTest::newRow("month 29 never in common February")
            << R"({"type":"month","freq":[29],"time":["07:30"]})" << QDate(2023, 2, 1) << QDate(2023, 3, 31)
            << sl({"2023-03-29"});
        // Worked out day by day from QDate, apart from the scheduler's rule, so that a shared
        // mistake is unlikely.
        QStringList lastDays;
        for (QDate d(2023, 1, 1); d <= QDate(2024, 6, 30); d = d.addDays(1)) {
            if (d.day() == d.daysInMonth())
                lastDays.append(d.toString(Qt::ISODate));
        }
        // Checks the expected list itself: it must hold the end of February for a common and for a
        // leap year, the two cases the row is there for.
        QVERIFY(lastDays.contains(QStringLiteral("2023-02-28")) &&
                lastDays.contains(QStringLiteral("2024-02-29")));
        QTest::newRow("month end") << R"({"type":"month","freq":[],"isLastDay":true,"time":["07:30"]})"
                                   << QDate(2023, 1, 1) << QDate(2024, 6, 30) << lastDays;
        QTest::newRow("year 29 February")
            << R"({"type":"year","freqMonth":[2],"freqDate":[29],"time":["07:30"]})" << QDate(2024, 1, 1)
            << QDate(2025, 12, 31) << sl({"2024-02-29"});
        // The span holds a leap second month. Only months with a 30th day give a ring, seven in
        // all here.
        QTest::newRow("lunar day 30 only in long months")
            << R"({"type":"month","cc":true,"freq":[30],"time":["07:30"]})" << QDate(2023, 1, 22)
            << QDate(2024, 2, 9)
            << sl({"2023-03-21", "2023-06-17", "2023-07-17", "2023-09-14", "2023-10-14", "2023-12-12",
                   "2024-02-09"});
        // The second month ends on its 30th, the leap month after it on its 29th, and the third on
        // its 29th again, so the length has to be looked up for each month.
        QTest::newRow("lunar month end across a leap month")
            << R"({"type":"month","cc":true,"isLastDay":true,"time":["07:30"]})" << QDate(2023, 3, 1)
            << QDate(2023, 5, 31) << sl({"2023-03-21", "2023-04-19", "2023-05-18"});
        QTest::newRow("lunar yearly in a leap fourth month")
            << R"({"type":"year","cc":true,"freqMonth":[4],"freqDate":[5],"time":["07:30"]})"
            << QDate(2020, 1, 25) << QDate(2021, 2, 11) << sl({"2020-04-27", "2020-05-27"});
        QTest::newRow("weekly on Sundays")
            << R"({"type":"week","freq":[0],"time":["07:30"]})" << QDate(2024, 5, 1) << QDate(2024, 5, 14)
            << sl({"2024-05-05", "2024-05-12"});
        QTest::newRow("weekly Monday Wednesday Friday")
            << R"({"type":"week","freq":[1,3,5],"time":["07:30"]})" << QDate(2024, 5, 6) << QDate(2024, 5, 12)
            << sl({"2024-05-06", "2024-05-08", "2024-05-10"});
        QTest::newRow("daily across 29 February")
            << R"({"type":"day","time":["07:30"]})" << QDate(2024, 2, 27) << QDate(2024, 3, 2)
            << sl({"2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01", "2024-03-02"});
    }
    void ringDays() {
        QFETCH(QString, content);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, expected);
        e_->put(QStringLiteral("2"),
                arr({rec(QStringLiteral("1"), QJsonDocument::fromJson(content.toUtf8()).object())}));
        // Two seconds before 07:30, which leaves room for the first look and then the start of the
        // minute.
        clock_->setNow(QDateTime(from, QTime(7, 29, 58)).toMSecsSinceEpoch());
        e_->scheduler.init();
        for (QDate d = from; d <= to; d = d.addDays(1)) {
            // Jumps to shortly before the alarm time instead of running whole days. The maximum
            // keeps the clock from being set back, which would count as a clock change.
            clock_->setNow(std::max(clock_->nowMs(), QDateTime(d, QTime(7, 29, 58)).toMSecsSinceEpoch()));
            // Three seconds reach past 07:30:00.005 and stop there, so each day has one pass over
            // the minute in question.
            clock_->advance(3000);
        }
        // An extra ring, a missing one or a double one all break this comparison, since datesOf()
        // keeps one entry per ring.
        QCOMPARE(datesOf(e_->popups.moments), expected);
    }

    void halfHoursRing48TimesADay() {
        e_->put(
            QStringLiteral("0"),
            arr({rec(QStringLiteral("1"), json(R"({"type":"halfOrOne","name":"h","freq":[true,true]})"))}));
        startAt(QStringLiteral("2024-05-06 00:00:00"));
        // The start falls on midnight, and the first look a second later still belongs to 00:00,
        // so that ring is part of the 48.
        runUntil(QStringLiteral("2024-05-06 23:59:59.999"));
        QCOMPARE(e_->popups.shown.size(), 48);
        for (qsizetype i = 0; i < 48; ++i) {
            const QTime t = QDateTime::fromMSecsSinceEpoch(e_->popups.moments.at(i)).time();
            // Ring i belongs to hour i / 2, with odd ones at the half hour: 0 is 00:00, 1 is 00:30
            // and 47 is 23:30.
            QCOMPARE(t.hour(), int(i / 2));
            QCOMPARE(t.minute(), i % 2 ? 30 : 0);
        }
        // Without "once" a ring changes nothing in the record, so there is nothing to send.
        QCOMPARE(e_->requester.calls.size(), 0);
    }

    void halfHourWithOnceSwitchesOffAfterItsFirstRing() {
        // This kind has no list of times: "time" is an empty text. With no latest time to wait
        // for, "once" ends with the first ring.
        e_->put(
            QStringLiteral("0"),
            arr({rec(QStringLiteral("1"),
                     json(R"({"type":"halfOrOne","name":"h","freq":[false,true],"once":true,"time":""})"))}));
        startAt(QStringLiteral("2024-05-06 09:00:00"));
        runUntil(QStringLiteral("2024-05-06 12:00:00"));
        // At 09:00 the first flag is false and nothing rings; 09:30 rings and switches the alarm
        // off, so 10:30 and 11:30 stay silent.
        QCOMPARE(ringsAsText(), QStringList{QStringLiteral("09:30 h")});
        QCOMPARE(e_->cached(QStringLiteral("0"), 0).value(QLatin1String("on_state")).toInt(), 0);
        QCOMPARE(e_->requester.calls.size(), 1);
    }

    // ---- countdowns ----

    void countdownAcrossMidnight_data() {
        QTest::addColumn<bool>("repeat");
        QTest::newRow("repeating") << true;
        QTest::newRow("once") << false;
    }
    void countdownAcrossMidnight() {
        QFETCH(bool, repeat);
        // Fifteen minutes from here end at 00:05:10 on the next day, so a rule that compared times
        // of day without the date would go wrong.
        const qint64 saved = at(QStringLiteral("2024-05-06 23:50:10"));
        QJsonObject content = json(
            R"({"type":"countDown","name":"茶","time":15,"freq":[false,false,false,false,false,false,false]})");
        content.insert(QStringLiteral("repeat"), repeat);
        content.insert(QStringLiteral("lastAlarmTimestamp"), saved);
        e_->put(QStringLiteral("1"), arr({rec(QStringLiteral("c1"), content)}));

        QList<QJsonValue> patches;
        // Subscribed before the scheduler starts, so that the events of the first ring are in the
        // lists checked below.
        e_->bus.on(Event_updateLocalDataByCountDown, [&](const QJsonValue& p) { patches.append(p); });
        QList<QJsonValue> reloads;
        e_->bus.on(Event_updateAlarmList, [&](const QJsonValue& p) { reloads.append(p); });

        clock_->setNow(saved);
        e_->scheduler.init();
        // Stops 1 ms before the time is up, to prove that a countdown never rings early.
        runUntil(QStringLiteral("2024-05-07 00:05:09.999"));
        QCOMPARE(e_->popups.shown.size(), 0);
        // Leaves room for the rings due at about 00:05:10, 00:20:10 and 00:35:10, while the one
        // after them, near 00:50:10, is out of reach.
        runUntil(QStringLiteral("2024-05-07 00:40:00"));

        const qint64 first = at(QStringLiteral("2024-05-07 00:05:10"));
        if (repeat) {
            QCOMPARE(e_->popups.shown.size(), 3);
            for (int i = 0; i < 3; ++i) {
                const qint64 late = e_->popups.moments.at(i) - (first + i * 15 * 60000);
                // Each round starts from the real moment of the ring before it, and a ring can be
                // up to a second late. The allowed delay therefore grows by one second per round.
                QVERIFY2(late >= 0 && late < 1000 * (i + 1), qPrintable(QString::number(late)));
            }
        } else {
            QCOMPARE(e_->popups.shown.size(), 1);
        }
        const qint64 rang = e_->popups.moments.first();
        QVERIFY(rang - first >= 0 && rang - first < 1000);

        // The cache is patched at once with the ring's own moment.
        const QJsonObject cached = e_->cached(QStringLiteral("1"), 0);
        // A repeating countdown stays switched on with its new start; a single one is switched off
        // by the same write.
        QCOMPARE(cached.value(QLatin1String("on_state")).toInt(), repeat ? 1 : 0);
        QCOMPARE(qint64(AlarmRecord::content(cached).value(QLatin1String("lastAlarmTimestamp")).toDouble()),
                 e_->popups.moments.last());
        // The event carries just the changed fields. Its content holds the timestamp alone, so a
        // receiver has to merge it into the record and not put it in the record's place.
        QCOMPARE(patches.first().toObject(),
                 (QJsonObject{
                     {QStringLiteral("id"), QStringLiteral("c1")},
                     {QStringLiteral("on_state"), repeat ? 1 : 0},
                     {QStringLiteral("content"), QJsonObject{{QStringLiteral("lastAlarmTimestamp"), rang}}},
                     {QStringLiteral("category"), QStringLiteral("1")}}));

        // The whole record goes to the service, content as text.
        const FakeRequester::Call& call = e_->requester.calls.first();
        QCOMPARE(call.path, QStringLiteral("/api/alarm/update"));
        const QJsonObject body = call.body.toObject();
        QCOMPARE(body.value(QLatin1String("id")).toString(), QStringLiteral("c1"));
        // In the cache the content is an object, in the request it is a text, so it has to be
        // parsed again before its fields can be compared.
        QVERIFY(body.value(QLatin1String("content")).isString());
        QJsonObject sentContent;
        QVERIFY(AlarmRecord::parseObject(body.value(QLatin1String("content")).toString(), &sentContent));
        // This is the first request, so it carries the moment of the first ring, while the cache
        // above already holds that of the last.
        QCOMPARE(qint64(sentContent.value(QLatin1String("lastAlarmTimestamp")).toDouble()), rang);
        QCOMPARE(sentContent.value(QLatin1String("name")).toString(), QStringLiteral("茶"));

        // The lists reload only once the request is over, whatever its outcome.
        QCOMPARE(reloads.size(), 0);
        // Fails the first request. The list reload has to follow all the same, and just once,
        // because the other requests of the repeating row are still open.
        e_->requester.fail(0);
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(reloads.first().toObject().value(QLatin1String("category")).toString(), QStringLiteral("1"));
    }

    void countdownOverdueAtStartRingsAtTheFirstPass() {
        QJsonObject content = json(R"({"type":"countDown","name":"a","time":15,"repeat":true})");
        // Ran out at 09:15, before the program was started; several whole rounds have passed, but
        // they give a single ring and not one for each.
        content.insert(QStringLiteral("lastAlarmTimestamp"), at(QStringLiteral("2024-05-06 09:00:00")));
        e_->put(
            QStringLiteral("0"),
            arr({rec(QStringLiteral("1"), content),
                 rec(QStringLiteral("2"), json(R"({"type":"countDown","name":"never saved","time":15})"))}));
        startAt(QStringLiteral("2024-05-06 12:00:00.500"));
        runUntil(QStringLiteral("2024-05-06 12:00:01.010"));
        QCOMPARE(e_->popups.names(), (QStringList{QStringLiteral("a"), QStringLiteral("never saved")}));
        // The repeating one starts anew at 12:00:01.005 and is next due at 12:15, and the other
        // was switched off by its ring, so ten minutes bring nothing more.
        runUntil(QStringLiteral("2024-05-06 12:10:00"));
        QCOMPARE(e_->popups.shown.size(), 2);
    }

    void countdownRunsAcrossARestart() {
        QJsonObject content = json(R"({"type":"countDown","name":"a","time":15,"repeat":false})");
        content.insert(QStringLiteral("lastAlarmTimestamp"), at(QStringLiteral("2024-05-06 10:00:00")));
        e_->put(QStringLiteral("0"), arr({rec(QStringLiteral("1"), content)}));
        startAt(QStringLiteral("2024-05-06 10:00:00"));
        runUntil(QStringLiteral("2024-05-06 10:05:00"));
        e_.reset(); // the program ends
        clock_->setNow(at(QStringLiteral("2024-05-06 10:10:00")));
        // Built on the same directory, so the new engine has to find the countdown in what the
        // first one stored, with its original start.
        e_ = std::make_unique<Engine>(*clock_, dir_->path());
        e_->scheduler.init();
        // The start saved at 10:00 still counts, so the ring is due at 10:15. Had the restart
        // begun a new round, it would come at 10:25 and the check at 10:16 would fail.
        runUntil(QStringLiteral("2024-05-06 10:14:59"));
        QCOMPARE(e_->popups.shown.size(), 0);
        runUntil(QStringLiteral("2024-05-06 10:16:00"));
        QCOMPARE(e_->popups.shown.size(), 1);
        QVERIFY(e_->popups.moments.first() - at(QStringLiteral("2024-05-06 10:15:00")) < 1000);
    }

    void listItemFallbackRingsAgainButRunsTheCommandOnce() {
        QJsonObject content =
            json(R"({"type":"countDown","name":"茶","time":1,"repeat":true,"exec":"echo tea"})");
        content.insert(QStringLiteral("lastAlarmTimestamp"), at(QStringLiteral("2024-05-06 10:00:00")));
        // Kept as a copy from before the ring: its lastAlarmTimestamp stays at 10:00:00 while the
        // cache moves on.
        const QJsonObject record = rec(QStringLiteral("c"), content);
        e_->put(QStringLiteral("0"), arr({record}));
        e_->approvals.approve(QStringLiteral("echo tea"));
        startAt(QStringLiteral("2024-05-06 10:00:00"));
        runUntil(QStringLiteral("2024-05-06 10:01:00.500"));
        QCOMPARE(e_->popups.shown.size(), 1);
        // The list item still holds the record it was built from and, its
        // time being past, asks for a check itself a few seconds later.
        clock_->advance(5000);
        // By the stale copy the countdown is overdue, so checkAlarm() rings and the popup comes
        // again. The command was run about 5 s ago under the same id and name, so the runner's 30
        // s window holds it back.
        e_->scheduler.checkAlarm(clock_->now(), QStringLiteral("0"), record);
        QCOMPARE(e_->popups.shown.size(), 2);
        QCOMPARE(e_->commands(), sl({"exec_command:echo tea"}));
    }

    void countdownSwitchedOffIsSkipped() {
        e_->put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"),
                         json(R"({"type":"countDown","name":"a","time":1,"lastAlarmTimestamp":0})"), 0)}));
        startAt(QStringLiteral("2024-05-06 10:00:00"));
        runUntil(QStringLiteral("2024-05-06 10:05:00"));
        QCOMPARE(e_->popups.shown.size(), 0);
    }

    // ---- once ----

    void onceWithSeveralTimesSwitchesOffAfterTheLatest() {
        e_->put(QStringLiteral("0"),
                arr({rec(QStringLiteral("d1"),
                         json(R"({"type":"day","name":"药","once":true,"time":["09:00","08:00"]})"))}));
        QList<QJsonValue> onChanged;
        e_->bus.on(Event_updateLocalDataByOnChanged, [&](const QJsonValue& p) { onChanged.append(p); });
        QList<QJsonValue> reloads;
        e_->bus.on(Event_updateAlarmList, [&](const QJsonValue& p) { reloads.append(p); });

        startAt(QStringLiteral("2024-05-06 07:59:50"));
        runUntil(QStringLiteral("2024-05-06 08:30:00"));
        QCOMPARE(ringsAsText(), QStringList{QStringLiteral("08:00 药")});
        // After the earlier of the two times the alarm must still be on, with no event and no
        // request; switching off here would lose the 09:00 ring.
        QCOMPARE(e_->cached(QStringLiteral("0"), 0).value(QLatin1String("on_state")).toInt(), 1);
        QVERIFY(onChanged.isEmpty());
        QVERIFY(e_->requester.calls.isEmpty());

        runUntil(QStringLiteral("2024-05-06 09:00:30"));
        QCOMPARE(ringsAsText(), (QStringList{QStringLiteral("08:00 药"), QStringLiteral("09:00 药")}));
        QCOMPARE(e_->cached(QStringLiteral("0"), 0).value(QLatin1String("on_state")).toInt(), 0);
        QCOMPARE(onChanged.size(), 1);
        // Unlike a countdown's patch this event has no content, because only the switch changed.
        QCOMPARE(onChanged.first().toObject(),
                 (QJsonObject{{QStringLiteral("id"), QStringLiteral("d1")},
                              {QStringLiteral("on_state"), 0},
                              {QStringLiteral("category"), QStringLiteral("0")}}));
        QCOMPARE(e_->requester.calls.size(), 1);
        // The request is just as small: id and switch, not the whole record.
        QCOMPARE(
            e_->requester.calls.first().body.toObject(),
            (QJsonObject{{QStringLiteral("id"), QStringLiteral("d1")}, {QStringLiteral("on_state"), 0}}));
        QVERIFY(reloads.isEmpty());
        // Until the service has answered, no reload is asked for, or the lists might load the
        // state from before the change.
        e_->requester.succeed(0);
        QCOMPARE(reloads.size(), 1);

        // Off now: the next day brings nothing.
        runUntil(QStringLiteral("2024-05-07 09:30:00"));
        QCOMPARE(e_->popups.shown.size(), 2);
    }

    void popupFailureDoesNotStopTheWriteBack() {
        // Makes the popup step fail, to show that the write-back after it does not depend on it.
        // Otherwise a "once" alarm with a failing popup would stay on and be due again the next
        // day.
        e_->popups.failWith = QStringLiteral("no screen");
        e_->put(QStringLiteral("0"),
                arr({rec(QStringLiteral("d1"),
                         json(R"({"type":"day","name":"a","once":true,"time":["08:00"]})"))}));
        QTest::ignoreMessage(QtWarningMsg, "显示闹钟失败: no screen");
        startAt(QStringLiteral("2024-05-06 07:59:59"));
        runUntil(QStringLiteral("2024-05-06 08:00:30"));
        QCOMPARE(e_->cached(QStringLiteral("0"), 0).value(QLatin1String("on_state")).toInt(), 0);
    }

    // ---- order, calendar, course ----

    void alarmsOfOneMinuteRingInCategoryThenListOrder() {
        // Gives daily alarms that differ in name only, all due at 10:00, so the order of the
        // popups shows the order of the pass.
        const auto day = [](const char* name) {
            QJsonObject content = json(R"({"type":"day","time":["10:00"]})");
            content.insert(QStringLiteral("name"), QString::fromUtf8(name));
            return content;
        };
        // The categories are filled in mixed order and the highest of the expected ones first, so
        // the order of writing cannot produce the expected result by chance.
        e_->put(QStringLiteral("101"),
                arr({rec(QStringLiteral("6"), json(R"({"type":"course","name":"课"})"))}));
        e_->put(
            QStringLiteral("100"),
            arr({rec(
                QStringLiteral("5"),
                json(
                    R"({"type":"calendar","date":"2024-05-06","subAlarms":[{"name":"日历","times":["10:00"]}]})"))}));
        e_->put(QStringLiteral("3"), arr({rec(QStringLiteral("4"), day("丁"))}));
        // Within a category the list position decides: 乙二 stands first and must ring first.
        e_->put(QStringLiteral("1"),
                arr({rec(QStringLiteral("2"), day("乙二")), rec(QStringLiteral("3"), day("乙一"))}));
        e_->put(QStringLiteral("0"), arr({rec(QStringLiteral("1"), day("甲"))}));
        // Due at the same minute by its content, but missing from the expected names: the pass
        // does not ring records of this category.
        e_->put(QStringLiteral("102"), arr({rec(QStringLiteral("7"), day("番茄"))}));
        // Stands in for the real course rule and says yes at minute 0, so the course takes part in
        // the comparison.
        e_->scheduler.setCourseRule(
            [](const QDateTime& now, const QJsonObject&) { return now.time().minute() == 0; });
        startAt(QStringLiteral("2024-05-06 09:59:59"));
        runUntil(QStringLiteral("2024-05-06 10:00:30"));
        QCOMPARE(e_->popups.names(), (sl({"甲", "乙二", "乙一", "丁", "日历", "课"})));
    }

    void courseRecordsRingOnlyByTheirRule() {
        e_->put(QStringLiteral("101"),
                arr({rec(QStringLiteral("6"), json(R"({"type":"course","name":"课","once":true})"))}));
        startAt(QStringLiteral("2024-05-06 07:40:00"));
        // Twenty minutes without a rule: the course is switched on and still stays silent.
        runUntil(QStringLiteral("2024-05-06 08:00:00"));
        QCOMPARE(e_->popups.shown.size(), 0);
        QJsonObject seen;
        // The rule is given the current moment and the record, and its answer decides alone. The
        // record is kept so that the test can check which one was handed over.
        e_->scheduler.setCourseRule([&seen](const QDateTime& now, const QJsonObject& record) {
            seen = record;
            return now.time() >= QTime(8, 50) && now.time() < QTime(8, 51);
        });
        runUntil(QStringLiteral("2024-05-06 09:00:00"));
        // The rule says yes for all of 08:50, but the minute is passed once, so there is one ring.
        QCOMPARE(ringsAsText(), QStringList{QStringLiteral("08:50 课")});
        QCOMPARE(seen.value(QLatin1String("id")).toString(), QStringLiteral("6"));
        // "once" is not applied to courses: after the ring the record is still switched on.
        QCOMPARE(e_->cached(QStringLiteral("101"), 0).value(QLatin1String("on_state")).toInt(), 1);
    }

    void calendarSubAlarmsRingAsTheirOwnAlarms() {
        e_->put(
            QStringLiteral("100"),
            arr({rec(QStringLiteral("cal"), json(R"({"type":"calendar","date":"2024-05-06","subAlarms":[
                              {"name":"开会","times":["10:00","10:00"],"once":true,"ring":3,"systemAction":"none","exec":""},
                              {"name":"打电话","times":["09:00","10:00"]},
                              {"name":"下午","times":["15:00"]}]})")),
                 rec(QStringLiteral("other"),
                     json(
                         R"({"type":"calendar","date":"2024-05-07","subAlarms":[{"name":"明天","times":["10:00"]}]})"))}));
        QList<QJsonValue> events;
        e_->bus.on(Event_updateLocalDataByOnChanged, [&](const QJsonValue& p) { events.append(p); });
        // The message names the two sub-alarms that are due, in list order; it has to be logged in
        // exactly this form or the test fails.
        QTest::ignoreMessage(
            QtInfoMsg, R"([runner] calendar hit at 10:00:00 date: 2024-05-06 hit subs: ["开会","打电话"])");
        startAt(QStringLiteral("2024-05-06 09:59:59"));
        runUntil(QStringLiteral("2024-05-06 10:01:00"));

        QCOMPARE(e_->popups.names(), (sl({"开会", "打电话"})));
        const QJsonObject first = e_->popups.shown.at(0);
        // A ring made from a sub-alarm has the id of its calendar; the name is what tells such
        // rings apart.
        QCOMPARE(first.value(QLatin1String("id")).toString(), QStringLiteral("cal"));
        QCOMPARE(AlarmRecord::content(first).value(QLatin1String("ring")).toInt(), 3);
        const QJsonObject second = AlarmRecord::content(e_->popups.shown.at(1));
        // This sub-alarm gives just a name and times. The missing fields are filled in, with
        // "none" for the system action and empty texts for ring and exec, and the date is taken
        // over from the calendar.
        QCOMPARE(second.value(QLatin1String("ring")).toString(), QString());
        QCOMPARE(second.value(QLatin1String("systemAction")).toString(), QStringLiteral("none"));
        QCOMPARE(second.value(QLatin1String("exec")).toString(), QString());
        QCOMPARE(second.value(QLatin1String("date")).toString(), QStringLiteral("2024-05-06"));
        // A sub-alarm's once switches nothing off.
        QVERIFY(events.isEmpty());
        QVERIFY(e_->requester.calls.isEmpty());
        QCOMPARE(e_->cached(QStringLiteral("100"), 0).value(QLatin1String("on_state")).toInt(), 1);
    }

    // ---- a whole day ----

    void aWholeDay() {
        // Monday 2024-05-06, lunar 3/28.
        QJsonObject water = json(R"({"type":"countDown","name":"喝水","time":90,"repeat":true})");
        // Counts from midnight, so it rings each 90 minutes from 01:30 to 22:30. Half of these
        // fall on a full hour, which tests the order of the two passes.
        water.insert(QStringLiteral("lastAlarmTimestamp"), at(QStringLiteral("2024-05-06 00:00:00")));
        e_->put(
            QStringLiteral("0"),
            arr({rec(QStringLiteral("a"), json(R"({"type":"day","name":"起床","time":["07:30"]})")),
                 rec(QStringLiteral("b"),
                     json(R"({"type":"week","name":"周会","freq":[1],"time":["08:00"]})")),
                 rec(QStringLiteral("c"),
                     json(R"({"type":"week","name":"周二","freq":[2],"time":["08:00"]})")),
                 rec(QStringLiteral("d"), json(R"({"type":"halfOrOne","name":"整点","freq":[true,false]})")),
                 rec(QStringLiteral("e"), water),
                 rec(QStringLiteral("f"), json(R"({"type":"day","name":"关着","time":["09:00"]})"), 0)}));
        e_->put(
            QStringLiteral("1"),
            arr({rec(QStringLiteral("g"),
                     json(R"({"type":"day","name":"午饭","once":true,"time":["12:00"]})")),
                 rec(QStringLiteral("h"),
                     json(R"({"type":"month","name":"六号","freq":[6],"time":["18:00"]})")),
                 rec(QStringLiteral("i"),
                     json(
                         R"({"type":"year","name":"五月六","freqMonth":[5],"freqDate":[6],"time":["20:00"]})")),
                 rec(QStringLiteral("j"),
                     json(R"({"type":"month","name":"廿八","cc":true,"freq":[28],"time":["21:15"]})"))}));
        e_->put(
            QStringLiteral("100"),
            arr({rec(
                QStringLiteral("k"),
                json(
                    R"({"type":"calendar","date":"2024-05-06","subAlarms":[{"name":"甲","times":["10:00"]},{"name":"乙","times":["10:00"]}]})"))}));

        // The first look comes at 00:00:01.005, still within the first minute, so the midnight
        // ring of 整点 is in the list.
        startAt(QStringLiteral("2024-05-06 00:00:00"));
        runUntil(QStringLiteral("2024-05-06 23:59:59.999"));

        QStringList expected;
        for (int h = 0; h < 24; ++h) {
            const QString hh = QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
            // Within a minute: the minute pass in category and list order,
            // then the countdown pass.
            if (h == 8)
                expected << QStringLiteral("08:00 周会");
            // 周会 comes before this one at 08:00 because it stands earlier in the same category;
            // what is added below belongs to higher categories or to the countdown.
            expected << hh % QStringLiteral(":00 整点");
            if (h == 12)
                expected << QStringLiteral("12:00 午饭");
            if (h == 18)
                expected << QStringLiteral("18:00 六号");
            if (h == 20)
                expected << QStringLiteral("20:00 五月六");
            // Two sub-alarms of one calendar at the same time give two rings, in the order they
            // are listed.
            if (h == 10)
                expected << QStringLiteral("10:00 甲") << QStringLiteral("10:00 乙");
            // The countdown falls on a full hour when the minutes since midnight divide by 90, as
            // at 03:00 with 180. Hour 0 is left out, since that is its start and not a ring.
            if (h > 0 && (h * 60) % 90 == 0)
                expected << hh % QStringLiteral(":00 喝水");
            if (h == 21)
                expected << QStringLiteral("21:15 廿八");
            if (h == 7)
                expected << QStringLiteral("07:30 起床");
            // The other half of its rings falls on half hours: for hour 1 the sum is 90, which
            // gives 01:30.
            if ((h * 60 + 30) % 90 == 0)
                expected << hh % QStringLiteral(":30 喝水");
        }
        QCOMPARE(ringsAsText(), expected);
        QCOMPARE(e_->cached(QStringLiteral("1"), 0).value(QLatin1String("on_state")).toInt(), 0);
        // One request for lunch, one per glass of water.
        QCOMPARE(e_->requester.calls.size(), 1 + 15);
    }

    // ---- delayed rings ----

    void delayRingsWithTheRecordAsItWasAtThePress() {
        e_->put(QStringLiteral("0"),
                arr({rec(QStringLiteral("7"),
                         json(R"({"type":"day","name":"起床","time":["07:30"],"once":true})"))}));
        startAt(QStringLiteral("2024-05-06 07:40:00"));
        // The id comes as the number 7 while the record stores the text "7"; the two have to
        // match.
        e_->bus.emit(Event_alarmStartDelay,
                     QJsonObject{{QStringLiteral("alarmId"), 7},
                                 {QStringLiteral("ringName"), QStringLiteral("起床")}});
        QCOMPARE(e_->scheduler.getDelayMindAlarms().size(), 1);
        // The delayed ring must come from a copy taken at the press, for now there is no record
        // left to look up.
        e_->put(QStringLiteral("0"), QJsonArray()); // deleted after the press
        runUntil(QStringLiteral("2024-05-06 07:44:59.999"));
        QCOMPARE(e_->popups.shown.size(), 0);
        runUntil(QStringLiteral("2024-05-06 07:45:00"));
        QCOMPARE(e_->popups.names(), QStringList{QStringLiteral("起床")});
        // Exactly five minutes after the press, without the 5 ms offset of the scheduler's passes:
        // a delay runs on a timer of its own.
        QCOMPARE(e_->popups.moments.first(), at(QStringLiteral("2024-05-06 07:45:00")));
        QVERIFY(e_->scheduler.getDelayMindAlarms().isEmpty());
        // No write-back for a delayed ring.
        QVERIFY(e_->requester.calls.isEmpty());
    }

    void delayOfAnAlarmDeletedBeforeThePressDoesNothing() {
        startAt(QStringLiteral("2024-05-06 07:40:00"));
        // Three presses that lead nowhere: an id without a record, a bare number without a record,
        // and an event with no payload. None may leave a pending delay behind.
        e_->bus.emit(Event_alarmStartDelay, QJsonObject{{QStringLiteral("alarmId"), QStringLiteral("gone")}});
        e_->bus.emit(Event_alarmStartDelay, QJsonValue(42));
        e_->bus.emit(Event_alarmStartDelay);
        QVERIFY(e_->scheduler.getDelayMindAlarms().isEmpty());
        runUntil(QStringLiteral("2024-05-06 08:00:00"));
        QCOMPARE(e_->popups.shown.size(), 0);
    }

    void delayReadsTheSettingAtThePress_data() {
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("minutes");
        // The value -1 tells the test not to write the setting at all. Both an unset and a zero
        // setting give the default of five minutes.
        QTest::newRow("unset") << -1 << 5;
        QTest::newRow("zero") << 0 << 5;
        QTest::newRow("ten") << 10 << 10;
        QTest::newRow("one") << 1 << 1;
    }
    void delayReadsTheSettingAtThePress() {
        QFETCH(int, setting);
        QFETCH(int, minutes);
        if (setting >= 0)
            QVERIFY(e_->settings.set(QStringLiteral("delayMindMin"), setting));
        // Switched off and overdue at once, so no ordinary pass rings it; each popup in this test
        // comes from a delay.
        e_->put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"),
                         json(R"({"type":"countDown","name":"a","time":15,"lastAlarmTimestamp":0})"), 0)}));
        startAt(QStringLiteral("2024-05-06 07:40:00"));
        e_->bus.emit(Event_alarmStartDelay, QJsonValue(QStringLiteral("1"))); // a bare id
        // Changed while pending: the pending one keeps its length.
        QVERIFY(e_->settings.set(QStringLiteral("delayMindMin"), 30));
        clock_->advance(qint64(minutes) * 60000 - 1);
        QCOMPARE(e_->popups.shown.size(), 0);
        clock_->advance(1);
        QCOMPARE(e_->popups.shown.size(), 1);
        // Switched off, yet the delay rings; and a countdown's delay writes nothing back.
        QVERIFY(e_->requester.calls.isEmpty());
        // The next press uses the new setting.
        e_->bus.emit(Event_alarmStartDelay, QJsonValue(QStringLiteral("1")));
        // Thirty minutes less 1 ms, by the setting written during the first delay; the last
        // millisecond brings the ring.
        clock_->advance(30 * 60000 - 1);
        QCOMPARE(e_->popups.shown.size(), 1);
        clock_->advance(1);
        QCOMPARE(e_->popups.shown.size(), 2);
    }

    void delayOfACalendarSubAlarmFindsItByName_data() {
        QTest::addColumn<QString>("ringName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("by name") << QStringLiteral("乙") << QStringLiteral("乙");
        // When no sub-alarm has the given name, or none is given, the first one of the calendar is
        // used, so the press is not lost.
        QTest::newRow("name gone") << QStringLiteral("丙") << QStringLiteral("甲");
        QTest::newRow("no name") << QString() << QStringLiteral("甲");
    }
    void delayOfACalendarSubAlarmFindsItByName() {
        QFETCH(QString, ringName);
        QFETCH(QString, shown);
        e_->put(
            QStringLiteral("100"),
            arr({rec(
                QStringLiteral("k"),
                json(
                    R"({"type":"calendar","date":"2024-05-06","subAlarms":[{"name":"甲","times":["10:00"]},{"name":"乙","times":["10:00"],"ring":2}]})"))}));
        // Two minutes past the sub-alarms' time, so they do not ring by themselves and the popup
        // can only be the delayed one.
        startAt(QStringLiteral("2024-05-06 10:02:00"));
        e_->bus.emit(Event_alarmStartDelay, QJsonObject{{QStringLiteral("alarmId"), QStringLiteral("k")},
                                                        {QStringLiteral("ringName"), ringName}});
        QCOMPARE(e_->scheduler.getDelayMindAlarms().size(), 1);
        // The sub-alarm is chosen at the press: the pending entry already carries its name, before
        // anything has rung.
        QCOMPARE(AlarmRecord::name(e_->scheduler.getDelayMindAlarms().first()), shown);
        runUntil(QStringLiteral("2024-05-06 10:07:00"));
        QCOMPARE(e_->popups.names(), QStringList{shown});
        // The delayed ring keeps the calendar's id, as an ordinary sub-alarm ring does.
        QCOMPARE(e_->popups.shown.first().value(QLatin1String("id")).toString(), QStringLiteral("k"));
    }

    void twoPendingDelaysOfOneAlarmEachRing() {
        e_->put(QStringLiteral("0"),
                arr({rec(QStringLiteral("1"), json(R"({"type":"day","name":"a","time":["07:30"]})"))}));
        startAt(QStringLiteral("2024-05-06 07:40:00"));
        e_->bus.emit(Event_alarmStartDelay, QJsonObject{{QStringLiteral("alarmId"), QStringLiteral("1")}});
        clock_->advance(60000);
        e_->bus.emit(Event_alarmStartDelay, QJsonObject{{QStringLiteral("alarmId"), QStringLiteral("1")}});
        // The second press neither replaces nor extends the first: two entries are pending, due at
        // 07:45 and 07:46.
        QCOMPARE(e_->scheduler.getDelayMindAlarms().size(), 2);
        clock_->advance(4 * 60000);
        QCOMPARE(e_->popups.shown.size(), 1);
        // The ring at 07:45 takes away its own entry and leaves the other, although both belong to
        // the same alarm id.
        QCOMPARE(e_->scheduler.getDelayMindAlarms().size(), 1);
        clock_->advance(60000);
        QCOMPARE(e_->popups.shown.size(), 2);
        QVERIFY(e_->scheduler.getDelayMindAlarms().isEmpty());
    }
};

int main(int argc, char** argv) {
    // Comes before everything else, since the moments of the tests and the scheduler's dates are
    // both worked out in the local zone.
    fixTimeZone();
    QCoreApplication app(argc, argv);
    TestAlarmScheduler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alarm_scheduler.moc"
