// SPDX-License-Identifier: MIT
// When a record rings next: every kind's rules (lunar ones included), the
// skip passed over, and the look-ahead bound.

#include "ui/alarms/alarm_record.h"
#include "ui/alarms/ring_rules.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTest>

using namespace brimbell;

namespace {

// Parsed in the machine's local zone with no seconds field, so each moment falls exactly on a
// minute. Text in another format gives an invalid QDateTime rather than an error.
QDateTime local(const QString& text) {
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Malformed JSON parses to an empty object without any error, so a typo in a row's content only
// shows up through the result of the comparison. Content is nested as an object here, not as text.
QJsonObject record(const QString& contentText) {
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                       {QStringLiteral("on_state"), 1},
                       {QStringLiteral("content"), QJsonDocument::fromJson(contentText.toUtf8()).object()}};
}

// Folds "no ring" into the word none, so one string column can hold both a moment and its absence,
// and a failed comparison prints readable values.
QString text(const std::optional<QDateTime>& at) {
    return at ? at->toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("none");
}

} // namespace

// The moment counted as now is passed in with each call, so no clock or scheduler is involved and
// every row gives the same answer on any day it runs.
class TestRingRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Guards the fixtures: local time must be 28800 seconds ahead of UTC. When this check fails,
    // QtTest runs none of the other test functions, instead of reporting shifted results.
    void initTestCase() { QCOMPARE(local(QStringLiteral("2024-05-06 08:00")).offsetFromUtc(), 8 * 3600); }

    void nextRing_data() {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        // 2024-05-06 is a Monday.
        QTest::newRow("day later today") << "2024-05-06 06:00"
                                         << R"({"type":"day","time":["07:00"]})"
                                         << "2024-05-06 07:00";
        // The search is strict: a ring at exactly the current minute counts as already rung, so
        // 07:00 asked at 07:00 gives tomorrow.
        QTest::newRow("day at its minute: the next day") << "2024-05-06 07:00"
                                                         << R"({"type":"day","time":["07:00"]})"
                                                         << "2024-05-07 07:00";
        // At 08:00 the 07:00 entry is over for today. Of 21:00 and 09:15 the smaller wins, though
        // it is listed second, so stored times need no sorting.
        QTest::newRow("day smallest later time, any order")
            << "2024-05-06 08:00"
            << R"({"type":"day","time":["21:00","09:15","07:00"]})"
            << "2024-05-06 09:15";
        // An unfinished time, a word and a bare number are each passed over, with no default time
        // put in their place.
        QTest::newRow("day damaged entries only") << "2024-05-06 08:00"
                                                  << R"({"type":"day","time":["07:","x",7]})"
                                                  << "none";
        // Weekday 0 is Sunday, unlike QDate::dayOfWeek, which returns 7 for it. Monday the 6th
        // plus six days gives the 12th.
        QTest::newRow("week Sunday from Monday") << "2024-05-06 08:00"
                                                 << R"({"type":"week","freq":[0],"time":["07:00"]})"
                                                 << "2024-05-12 07:00";
        // An empty weekday list means no day at all, not every day.
        QTest::newRow("week no weekday") << "2024-05-06 08:00"
                                         << R"({"type":"week","freq":[],"time":["07:00"]})"
                                         << "none";
        // A missing day is not pulled back to the month's last one: April has 30 days, so the
        // answer is 31 May and not 30 April.
        QTest::newRow("month 31st skips April") << "2024-04-05 08:00"
                                                << R"({"type":"month","freq":[31],"time":["07:00"]})"
                                                << "2024-05-31 07:00";
        // isLastDay works with an empty freq and follows the real month length, 29 days in
        // February 2024.
        QTest::newRow("month end in a leap February")
            << "2024-02-10 08:00"
            << R"({"type":"month","freq":[],"isLastDay":true,"time":["07:00"]})"
            << "2024-02-29 07:00";
        // With cc set, freq counts days of the lunar month. The next lunar month starts on 8 May
        // 2024, while the solar reading would have given 1 June.
        QTest::newRow("lunar first of the month")
            << "2024-05-06 08:00"
            << R"({"type":"month","cc":true,"freq":[1],"time":["07:00"]})"
            << "2024-05-08 07:00";
        // A lunar month has 30 days at most, so nothing can match and the search has to end at its
        // bound.
        QTest::newRow("lunar 31st never comes")
            << "2024-05-06 08:00"
            << R"({"type":"month","cc":true,"freq":[31],"time":["07:00"]})"
            << "none";
        QTest::newRow("lunar new year")
            << "2024-05-06 08:00"
            << R"({"type":"year","cc":true,"freqMonth":[1],"freqDate":[1],"time":["07:00"]})"
            << "2025-01-29 07:00";
        // From 1 March 2027 to 29 February 2028 is 365 days, inside the bound. The next row needs
        // 1154 days and so gets none, although the date does exist.
        QTest::newRow("29 February within 400 days")
            << "2027-03-01 08:00"
            << R"({"type":"year","freqMonth":[2],"freqDate":[29],"time":["07:00"]})"
            << "2028-02-29 07:00";
        QTest::newRow("29 February beyond 400 days")
            << "2025-01-01 08:00"
            << R"({"type":"year","freqMonth":[2],"freqDate":[29],"time":["07:00"]})"
            << "none";
        // For this kind freq is a pair of flags, not a list of days: the first turns on full
        // hours, the second half hours.
        QTest::newRow("full hour") << "2024-05-06 10:10"
                                   << R"({"type":"halfOrOne","freq":[true,false]})"
                                   << "2024-05-06 11:00";
        QTest::newRow("half hour at hh:30 is the next one") << "2024-05-06 10:30"
                                                            << R"({"type":"halfOrOne","freq":[false,true]})"
                                                            << "2024-05-06 11:30";
        QTest::newRow("both after 23:40 cross midnight") << "2024-05-06 23:40"
                                                         << R"({"type":"halfOrOne","freq":[true,true]})"
                                                         << "2024-05-07 00:00";
        QTest::newRow("no flags") << "2024-05-06 10:10"
                                  << R"({"type":"halfOrOne","freq":[false,false]})"
                                  << "none";
        // Here time is a number of minutes, not a list. It is added to the last alarm's moment:
        // 09:50 plus 15 gives 10:05. The timestamp goes in unquoted so that it parses as a number.
        QTest::newRow("countdown due")
            << "2024-05-06 10:00"
            << QStringLiteral(R"({"type":"countDown","time":15,"lastAlarmTimestamp":%1})")
                   .arg(local(QStringLiteral("2024-05-06 09:50")).toMSecsSinceEpoch())
            << "2024-05-06 10:05";
        // The earliest time of the date wins again, 08:00 over the 09:00 listed before it.
        QTest::newRow("calendar day")
            << "2024-05-06 10:00"
            << R"({"type":"calendar","date":"2024-05-07","subAlarms":[{"times":["09:00","08:00"]}]})"
            << "2024-05-07 08:00";
        QTest::newRow("calendar day gone")
            << "2024-05-06 10:00"
            << R"({"type":"calendar","date":"2024-05-05","subAlarms":[{"times":["09:00"]}]})"
            << "none";
        QTest::newRow("course bells come from the timetable") << "2024-05-06 10:00"
                                                              << R"({"type":"course","sections":["第一节"]})"
                                                              << "none";
        // The time list is valid and still ahead, so none shows that an unknown type is not
        // treated as a daily one.
        QTest::newRow("unknown kind") << "2024-05-06 10:00"
                                      << R"({"type":"weird","time":["11:00"]})"
                                      << "none";
        QTest::newRow("skipped ring passed over")
            << "2024-05-06 08:00"
            << QStringLiteral(R"({"type":"day","time":["07:00"],"skipNext":%1})")
                   .arg(local(QStringLiteral("2024-05-07 07:00")).toMSecsSinceEpoch())
            << "2024-05-08 07:00";
        // Only the 10:30 occurrence drops out. The search goes on from there and finds the full
        // hour at 11:00.
        QTest::newRow("skipped half hour passed over")
            << "2024-05-06 10:10"
            << QStringLiteral(R"({"type":"halfOrOne","freq":[true,true],"skipNext":%1})")
                   .arg(local(QStringLiteral("2024-05-06 10:30")).toMSecsSinceEpoch())
            << "2024-05-06 11:00";
        QTest::newRow("a past skip changes nothing")
            << "2024-05-06 08:00"
            << QStringLiteral(R"({"type":"day","time":["07:00"],"skipNext":%1})")
                   .arg(local(QStringLiteral("2024-05-06 07:00")).toMSecsSinceEpoch())
            << "2024-05-07 07:00";
    }
    void nextRing() {
        QFETCH(QString, now);
        QFETCH(QString, content);
        QFETCH(QString, expected);
        // The skip is honoured by default, since the skip rows pass no fourth argument.
        QCOMPARE(text(RingRules::nextRing(record(content), local(now), nullptr)), expected);
    }

    // Passing false returns the skipped occurrence itself, 7 May, where the default call moves on
    // to 8 May.
    void nextRingCanIgnoreTheSkip() {
        const QJsonObject r = record(QStringLiteral(R"({"type":"day","time":["07:00"],"skipNext":%1})")
                                         .arg(local(QStringLiteral("2024-05-07 07:00")).toMSecsSinceEpoch()));
        QCOMPARE(text(RingRules::nextRing(r, local(QStringLiteral("2024-05-06 08:00")), nullptr, false)),
                 QStringLiteral("2024-05-07 07:00"));
    }

    // Values are pasted into the JSON as they stand, so the quotes in the text row make it a
    // string while the other rows stay numbers or null.
    void skipNextReadsOnlyAMoment_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("read");
        QTest::newRow("number") << "1715036400000" << true;
        QTest::newRow("text") << R"("1715036400000")" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("negative") << "-5" << false;
        QTest::newRow("null") << "null" << false;
        // Valid JSON, but far outside the range of a 64-bit integer, so it has to be refused
        // before any conversion to milliseconds.
        QTest::newRow("beyond any date") << "1e300" << false;
    }
    void skipNextReadsOnlyAMoment() {
        QFETCH(QString, value);
        QFETCH(bool, read);
        const QJsonObject content =
            QJsonDocument::fromJson(QStringLiteral(R"({"skipNext":%1})").arg(value).toUtf8()).object();
        QCOMPARE(RingRules::skipNext(content).has_value(), read);
    }

    // The skip covers a half-open minute: from 07:00:00 up to, but not including, 07:01:00. It
    // counts as passed from that same end point, so the two states never overlap at the moments
    // checked here.
    void skipMomentMatchesItsMinuteOnly() {
        const qint64 seven = local(QStringLiteral("2024-05-06 07:00")).toMSecsSinceEpoch();
        // JSON numbers are doubles, which hold millisecond timestamps of this size exactly.
        const QJsonObject content{{QStringLiteral("skipNext"), double(seven)}};
        QVERIFY(RingRules::isSkipped(content, QDateTime::fromMSecsSinceEpoch(seven + 59000)));
        QVERIFY(!RingRules::isSkipped(content, QDateTime::fromMSecsSinceEpoch(seven + 60000)));
        QVERIFY(!RingRules::isSkipped(content, QDateTime::fromMSecsSinceEpoch(seven - 1000)));
        QVERIFY(!RingRules::skipPassed(content, QDateTime::fromMSecsSinceEpoch(seven + 59000)));
        QVERIFY(RingRules::skipPassed(content, QDateTime::fromMSecsSinceEpoch(seven + 60000)));
        QVERIFY(RingRules::hasLiveSkip(content, QDateTime::fromMSecsSinceEpoch(seven - 3600000)));
    }

    void workdayRuleDefaultsToNone_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("rule");
        QTest::newRow("missing") << R"({})"
                                 << "none";
        QTest::newRow("work") << R"({"workdayRule":"cn-work"})"
                              << "cn-work";
        QTest::newRow("rest") << R"({"workdayRule":"cn-rest"})"
                              << "cn-rest";
        // An unrecognised rule is replaced by none rather than handed through, so callers see one
        // of the known words.
        QTest::newRow("unknown") << R"({"workdayRule":"us-work"})"
                                 << "none";
        QTest::newRow("not a text") << R"({"workdayRule":1})"
                                    << "none";
    }
    void workdayRuleDefaultsToNone() {
        QFETCH(QString, content);
        QFETCH(QString, rule);
        QCOMPARE(RingRules::workdayRule(QJsonDocument::fromJson(content.toUtf8()).object()), rule);
    }
};

QTEST_GUILESS_MAIN(TestRingRules)
#include "tst_ring_rules.moc"
