// SPDX-License-Identifier: MIT
// The calendar page's rules without widgets: summaries and day rows from
// cached records (malformed ones included), the sub-alarm form's copy and
// what it saves as, the content of an update and of a delete, the cell
// height, and which list-refresh payloads reach the calendar.
#include "tests/support/json_text.h"
#include "ui/editing/calendar_rules.h"
#include "ui/editing/record_list_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace brimbell;

namespace {

// Checks the calendar's rules as plain functions on JSON, with no widgets, clock or service.
// Records pass through them in steps: buildSummaries() serves the month cells, recordFor() picks
// the record of a date and dayEntries() makes the drawer's rows from it. formCopy() then fills the
// form, subAlarmFrom() turns the form back into a sub-alarm, and the content functions put it into
// a record or take one out. The tests share no state, so their order does not matter.
QJsonArray list(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).array();
}
// Text that does not parse gives an empty object and no error, so a slip in a literal shows up as
// a failed comparison in the test that uses it.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
using brimbell::test::compact;
// Keeps the order of the list, since the order is what the comparisons are about.
QStringList names(const QList<CalendarRules::Summary>& summaries) {
    QStringList out;
    for (const auto& s : summaries)
        out.append(s.name);
    return out;
}
// Keeps empty names too: day rows, unlike summaries, include sub-alarms without a name.
QStringList names(const QList<CalendarRules::DayEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out.append(e.name);
    return out;
}

} // namespace

// A slot ending in _data fills a table for the test of the same name, which QtTest then runs once
// for each row.
class TestCalendarRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void summariesOrderedByEarliestTime();
    void malformedRecordsShowWhatTheyCan_data();
    void malformedRecordsShowWhatTheyCan();
    void twoRecordsOfOneDate();
    void dayRowsKeepTheirPositions();
    void formCopyOfNewAndOfHeldSubAlarm();
    void savedSubAlarmHasSortedValidTimes();
    void updateContentReplacesOrAppends();
    void deletingTheLastSubAlarmDropsTheRecord();
    void cellHeight_data();
    void cellHeight();
    void pastDates();
    void refreshPayloads_data();
    void refreshPayloads();
};

void TestCalendarRules::summariesOrderedByEarliestTime() {
    const QJsonArray records = list(R"([
        {"id":"c1","category":"100","on_state":1,"content":{"type":"calendar","date":"2024-05-06","subAlarms":[
            {"name":"早会","times":["09:00"]},
            {"name":"晨跑","times":["18:00","08:00"]},
            {"name":"","times":["07:00"]},
            {"name":"无时间","times":[]}]}},
        {"id":"c2","category":"0","on_state":1,"content":{"type":"day","name":"别处","time":["07:00"]}}])");
    const auto map = CalendarRules::buildSummaries(records);
    // The second record must leave no key at all. Its content decides that, not its category:
    // other tests here use records without any category, and those are shown.
    QCOMPARE(map.keys(), QStringList{QStringLiteral("2024-05-06")});
    const auto day = map.value(QStringLiteral("2024-05-06"));
    // A sub-alarm without times sorts first (its key is empty); the unnamed one is left out.
    QCOMPARE(names(day),
             (QStringList{QStringLiteral("无时间"), QStringLiteral("晨跑"), QStringLiteral("早会")}));
    // 晨跑 is stored as 18:00, 08:00. Its text is sorted and its key is the smaller time, which puts
    // it before 早会 at 09:00.
    QCOMPARE(day.at(1).timesText, QStringLiteral("08:00、18:00"));
    QCOMPARE(day.at(1).sortKey, QStringLiteral("08:00"));
    QCOMPARE(day.at(0).timesText, QString());
}

// shown is what the month cell lists and rows what the drawer lists. They differ where a sub-alarm
// has no name, as that one gets a row but no place in the cell.
void TestCalendarRules::malformedRecordsShowWhatTheyCan_data() {
    QTest::addColumn<QString>("records");
    QTest::addColumn<QStringList>("shown"); // names on 2024-05-06
    QTest::addColumn<QStringList>("rows");  // names in that date's drawer

    // Placed after the bad record in the first row, to show that one bad record does not take its
    // neighbours with it.
    const char* good =
        R"({"type":"calendar","date":"2024-05-06","subAlarms":[{"name":"好的","times":["10:00"]}]})";
    QTest::newRow("date is a number")
        << (QStringLiteral("[{\"id\":1,\"content\":{\"type\":\"calendar\",\"date\":20240506,"
                           "\"subAlarms\":[{\"name\":\"x\",\"times\":[\"10:00\"]}]}},"
                           "{\"id\":2,\"content\":") +
            QString::fromUtf8(good) + QStringLiteral("}]"))
        << QStringList{QStringLiteral("好的")} << QStringList{QStringLiteral("好的")};
    QTest::newRow("date is no date")
        << QStringLiteral(
               R"([{"id":1,"content":{"type":"calendar","date":"明天","subAlarms":[{"name":"x","times":["10:00"]}]}}])")
        << QStringList() << QStringList();
    QTest::newRow("subAlarms not a list")
        << QStringLiteral(
               R"([{"id":1,"content":{"type":"calendar","date":"2024-05-06","subAlarms":{"name":"x"}}}])")
        << QStringList() << QStringList();
    // Missing times and times given as a text both count as none, so these two come first, in
    // stored order. The number 930 does not keep 数字 from showing. The unnamed one at 10:00 comes
    // last, and only in the drawer, while 7, null and the bare text are skipped.
    QTest::newRow("sub-alarms without name or times")
        << QStringLiteral(R"([{"id":1,"content":{"type":"calendar","date":"2024-05-06","subAlarms":[
               {"times":["10:00"]},{"name":"无时"},{"name":"坏时间","times":"10:00"},{"name":"数字","times":[930,"08:00"]},
               7,null,"x"]}}])")
        << QStringList{QStringLiteral("无时"), QStringLiteral("坏时间"), QStringLiteral("数字")}
        << QStringList{QStringLiteral("无时"), QStringLiteral("坏时间"), QStringLiteral("数字"),
                       QStringLiteral("")};
    // The content is a text that also lacks its closing brace, so parsing it would give no object
    // either.
    QTest::newRow("content still text")
        << QStringLiteral(R"([{"id":1,"content":"{\"type\":\"calendar\",\"date\":\"2024-05-06\""}])")
        << QStringList() << QStringList();
    QTest::newRow("rows that are no objects")
        << QStringLiteral(R"([3,"x",null,[1]])") << QStringList() << QStringList();
}

void TestCalendarRules::malformedRecordsShowWhatTheyCan() {
    QFETCH(QString, records);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, rows);
    const QJsonArray parsed = QJsonDocument::fromJson(records.toUtf8()).array();
    // Guards the table itself: a broken literal would parse to an empty list, and the rows that
    // expect nothing would then pass without testing anything.
    QVERIFY(!parsed.isEmpty());
    const auto map = CalendarRules::buildSummaries(parsed);
    QCOMPARE(names(map.value(QStringLiteral("2024-05-06"))), shown);
    // When no record fits the date this is an empty optional, which dayEntries() answers with no
    // rows.
    const auto record = CalendarRules::recordFor(parsed, QStringLiteral("2024-05-06"));
    QCOMPARE(names(CalendarRules::dayEntries(record)), rows);
    // A form opened on any of them starts valid.
    for (const auto& entry : CalendarRules::dayEntries(record)) {
        // Even a sub-alarm whose times were unusable must get at least one time, or the form would
        // open without a row to edit.
        const QJsonObject copy = CalendarRules::formCopy(entry.sub);
        QVERIFY(!copy.value(QStringLiteral("time")).toArray().isEmpty());
        QCOMPARE(copy.value(QStringLiteral("systemAction")).toString(), QStringLiteral("none"));
    }
}

void TestCalendarRules::twoRecordsOfOneDate() {
    // Another client may have written a second record for the same date.
    const QJsonArray records = list(R"([
        {"id":"a","content":{"type":"calendar","date":"2024-05-06","subAlarms":[{"name":"甲","times":["12:00"]}]}},
        {"id":"b","content":{"type":"calendar","date":"2024-05-06","subAlarms":[{"name":"乙","times":["08:00"]}]}}])");
    // The cell merges both records and sorts across them, so 乙 at 08:00 leads although its record
    // is second.
    QCOMPARE(names(CalendarRules::buildSummaries(records).value(QStringLiteral("2024-05-06"))),
             (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
    // Here the place in the list decides, not the time: record a at 12:00 is taken before b at
    // 08:00.
    const auto first = CalendarRules::recordFor(records, QStringLiteral("2024-05-06"));
    QVERIFY(first);
    QCOMPARE(first->value(QStringLiteral("id")).toString(), QStringLiteral("a"));
    QVERIFY(!CalendarRules::recordFor(records, QStringLiteral("2024-05-07")));
}

// A position counts places in the stored array, unusable items included. The stray text takes
// place 1, so 八点 is at 2. Edits and deletes go by this number, and counting only the usable items
// would hit the wrong sub-alarm.
void TestCalendarRules::dayRowsKeepTheirPositions() {
    const QJsonObject record = obj(R"({"id":"c","content":{"type":"calendar","date":"2024-05-06","subAlarms":[
        {"name":"九点","times":["09:00"]},"stray",{"name":"八点","times":["18:00","08:00"]},{"name":"也九点","times":["09:00"]}]}})");
    const auto rows = CalendarRules::dayEntries(record);
    // Two reminders share 09:00 and must keep their stored order, so the sort has to be stable.
    QCOMPARE(names(rows),
             (QStringList{QStringLiteral("八点"), QStringLiteral("九点"), QStringLiteral("也九点")}));
    QCOMPARE(rows.at(0).position, 2);
    QCOMPARE(rows.at(1).position, 0);
    QCOMPARE(rows.at(2).position, 3);
    QCOMPARE(rows.at(0).times, (QStringList{QStringLiteral("08:00"), QStringLiteral("18:00")}));
    QCOMPARE(CalendarRules::hoverText(rows.at(0).times), QStringLiteral("08:00\n18:00"));
    QVERIFY(CalendarRules::dayEntries(std::nullopt).isEmpty());
}

// A record keeps its times under times and the form under time; formCopy() translates one way and
// subAlarmFrom() the other. Whatever is missing gets a default, and an empty list of times becomes
// a single 00:00. A once given as the text yes is not read as true.
void TestCalendarRules::formCopyOfNewAndOfHeldSubAlarm() {
    QCOMPARE(compact(CalendarRules::formCopy(std::nullopt)),
             compact(obj(
                 R"({"name":"","time":["00:00"],"once":false,"ring":"","systemAction":"none","exec":""})")));
    // Held values are taken over as they are: 20:00 stays before 08:00, since sorting waits for
    // the save, and ring stays the number 3.
    QCOMPARE(
        compact(CalendarRules::formCopy(obj(
            R"({"name":"吃药","times":["20:00","08:00"],"once":true,"ring":3,"systemAction":"shutdown","exec":"ls"})"))),
        compact(obj(
            R"({"name":"吃药","time":["20:00","08:00"],"once":true,"ring":3,"systemAction":"shutdown","exec":"ls"})")));
    // Missing fields and a once that is no boolean.
    QCOMPARE(
        compact(CalendarRules::formCopy(obj(R"({"name":"空","once":"yes","times":[]})"))),
        compact(
            obj(R"({"name":"空","time":["00:00"],"once":false,"ring":"","systemAction":"none","exec":""})")));
}

void TestCalendarRules::savedSubAlarmHasSortedValidTimes() {
    // 7:5 has to be padded to 07:05 before the times are sorted. As raw text it would land behind
    // 18:00, because 7 sorts after 1.
    const QJsonObject sub = CalendarRules::subAlarmFrom(
        obj(R"({"name":"出门","time":["18:00","07:30","7:5"],"once":false,"ring":5,"exec":"x"})"));
    QCOMPARE(
        compact(sub),
        compact(obj(
            R"({"name":"出门","times":["07:05","07:30","18:00"],"once":false,"ring":5,"systemAction":"none","exec":"x"})")));
    const QJsonObject bare = CalendarRules::subAlarmFrom(obj(R"({"name":"n","time":["18:00","07:30"]})"));
    QCOMPARE(compact(bare.value(QStringLiteral("times"))), QStringLiteral("[\"07:30\",\"18:00\"]"));
    // The fallback ? tells an empty text from a missing field: a missing ring would give ? here.
    QCOMPARE(bare.value(QStringLiteral("ring")).toString(QStringLiteral("?")), QString());
    QCOMPARE(bare.value(QStringLiteral("exec")).toString(QStringLiteral("?")), QString());
    // Compared as a JSON value, because toBool() would give false for a missing field as well.
    QCOMPARE(bare.value(QStringLiteral("once")), QJsonValue(false));
}

void TestCalendarRules::updateContentReplacesOrAppends() {
    // note is a field the calendar itself does not use. It has to survive an update, so the new
    // content must start from the stored one and not from scratch.
    const QJsonObject record =
        obj(R"({"id":"c","on_state":1,"content":{"type":"calendar","date":"2024-05-06","note":"kept",
        "subAlarms":[{"name":"a","times":["09:00"]},{"name":"b","times":["10:00"]}]}})");
    const QJsonObject sub = obj(R"({"name":"new","times":["11:00"]})");
    // Position 1 replaces b and leaves a alone. Without a position, as in the next call, the
    // sub-alarm goes to the end.
    QCOMPARE(compact(CalendarRules::contentWith(record, QStringLiteral("2024-05-06"), 1, sub)
                         .value(QStringLiteral("subAlarms"))),
             compact(list(R"([{"name":"a","times":["09:00"]},{"name":"new","times":["11:00"]}])")));
    const QJsonObject appended =
        CalendarRules::contentWith(record, QStringLiteral("2024-05-06"), std::nullopt, sub);
    QCOMPARE(appended.value(QStringLiteral("subAlarms")).toArray().size(), 3);
    QCOMPARE(appended.value(QStringLiteral("note")).toString(), QStringLiteral("kept"));
    QCOMPARE(appended.value(QStringLiteral("type")).toString(), QStringLiteral("calendar"));
    // A position the list no longer has appends instead.
    QCOMPARE(CalendarRules::contentWith(record, QStringLiteral("2024-05-06"), 5, sub)
                 .value(QStringLiteral("subAlarms"))
                 .toArray()
                 .size(),
             3);
    QCOMPARE(
        compact(CalendarRules::newDayContent(QStringLiteral("2024-05-07"), sub)),
        compact(obj(
            R"({"type":"calendar","date":"2024-05-07","subAlarms":[{"name":"new","times":["11:00"]}]})")));
}

// An empty result tells the caller to delete the whole record instead of storing one with an empty
// list.
void TestCalendarRules::deletingTheLastSubAlarmDropsTheRecord() {
    const QJsonObject two = obj(R"({"id":"c","content":{"type":"calendar","date":"2024-05-06",
        "subAlarms":[{"name":"a","times":["09:00"]},{"name":"b","times":["10:00"]}]}})");
    const auto shorter = CalendarRules::contentWithout(two, 0);
    QVERIFY(shorter);
    QCOMPARE(compact(shorter->value(QStringLiteral("subAlarms"))),
             compact(list(R"([{"name":"b","times":["10:00"]}])")));
    const QJsonObject one =
        obj(R"({"id":"c","content":{"type":"calendar","date":"2024-05-06","subAlarms":[{"name":"a"}]}})");
    QVERIFY(!CalendarRules::contentWithout(one, 0));
    // subAlarms that is no list counts as having nothing left, so such a record can be deleted as
    // well.
    QVERIFY(!CalendarRules::contentWithout(obj(R"({"id":"c","content":{"subAlarms":"bad"}})"), 0));
}

void TestCalendarRules::cellHeight_data() {
    QTest::addColumn<int>("pageHeight");
    QTest::addColumn<int>("cell");
    // Header 40, weekday row 30, spacing 10, borders 7: 87 pixels go first.
    QTest::newRow("very tall") << 3000 << 170;
    QTest::newRow("just at the top") << 87 + 6 * 170 << 170;
    // The height is 620. Less 87 that leaves 533, and 533 / 6 is 88.8, so the cell gets 88 and
    // five pixels are left over.
    QTest::newRow("in between, rounded down") << 87 + 6 * 88 + 5 << 88;
    QTest::newRow("just at the bottom") << 87 + 6 * 46 << 46;
    // 113 pixels remain for six rows, 18 each, so the lower bound applies.
    QTest::newRow("very short") << 200 << 46;
    // Here the remainder is negative, 20 - 87 = -67, and the result must still be 46.
    QTest::newRow("nothing left") << 20 << 46;
}

void TestCalendarRules::cellHeight() {
    QFETCH(int, pageHeight);
    QFETCH(int, cell);
    // Only the header and weekday heights are passed in; the 17 pixels of spacing and borders are
    // part of the rule itself.
    QCOMPARE(CalendarRules::cellHeight(pageHeight, 40, 30), cell);
}

// The first text is the day asked about, the second is today. An earlier day is past, also across
// a change of year, but today itself is not.
void TestCalendarRules::pastDates() {
    QVERIFY(CalendarRules::isPast(QStringLiteral("2024-05-05"), QStringLiteral("2024-05-06")));
    QVERIFY(CalendarRules::isPast(QStringLiteral("2023-12-31"), QStringLiteral("2024-01-01")));
    QVERIFY(!CalendarRules::isPast(QStringLiteral("2024-05-06"), QStringLiteral("2024-05-06")));
    QVERIFY(!CalendarRules::isPast(QStringLiteral("2024-05-07"), QStringLiteral("2024-05-06")));
}

// A JSON document needs an array or object at the top, so each payload is wrapped in an array of
// one; that way a bare null or text can be tested too. A payload that names no category is meant
// for every list.
void TestCalendarRules::refreshPayloads_data() {
    QTest::addColumn<QString>("payload"); // JSON of [payload]
    QTest::addColumn<bool>("reloads");
    QTest::newRow("nothing") << QStringLiteral("[null]") << true;
    QTest::newRow("no category") << QStringLiteral(R"([{}])") << true;
    QTest::newRow("empty category") << QStringLiteral(R"([{"category":""}])") << true;
    QTest::newRow("calendar as text") << QStringLiteral(R"([{"category":"100"}])") << true;
    // A category may arrive as a number, and 100 must match the text 100.
    QTest::newRow("calendar as number") << QStringLiteral(R"([{"category":100}])") << true;
    QTest::newRow("in a list") << QStringLiteral(R"([{"category":["0","100"]}])") << true;
    QTest::newRow("empty list") << QStringLiteral(R"([{"category":[]}])") << true;
    QTest::newRow("another group") << QStringLiteral(R"([{"category":"0"}])") << false;
    QTest::newRow("a list of others") << QStringLiteral(R"([{"category":["0","101"]}])") << false;
    QTest::newRow("bare text of another") << QStringLiteral(R"(["1"])") << false;
}

void TestCalendarRules::refreshPayloads() {
    QFETCH(QString, payload);
    QFETCH(bool, reloads);
    // Takes the payload back out of its wrapping array.
    const QJsonValue value = QJsonDocument::fromJson(payload.toUtf8()).array().at(0);
    // The calendar follows the list model's reading of the payload.
    QCOMPARE(RecordListModel::namesCategory(value, QStringLiteral("100")), reloads);
}

// Runs on a core application without a GUI, which is enough as no widget is made here.
QTEST_GUILESS_MAIN(TestCalendarRules)
#include "tst_calendar_rules.moc"
