// SPDX-License-Identifier: MIT
// The official working days of mainland China: the built-in table, the
// lookups and the checks on every year that comes in from outside.
#include "ui/alarms/holiday_table.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using brimbell::HolidayTable;
using brimbell::OfficialDayKind;

// The data rows carry the enum through QVariant when addColumn and QFETCH handle it, so it has to
// be a declared meta type.
Q_DECLARE_METATYPE(OfficialDayKind)

namespace {

// One entry of a days list. The name has a default because an entry without a name is refused, so
// a test that is about the date or the kind still gets a complete entry.
QJsonObject day(const QString& date, const QString& kind, const QString& name = QStringLiteral("春节")) {
    return QJsonObject{
        {QStringLiteral("date"), date}, {QStringLiteral("kind"), kind}, {QStringLiteral("name"), name}};
}

// The shape of one year as mergeYear takes it and yearToJson gives it back. Tests compare whole
// objects made here with the output of yearToJson, so a field added to that output has to be added
// here too.
QJsonObject answer(int year, bool published, const QJsonArray& days) {
    return QJsonObject{{QStringLiteral("region"), QStringLiteral("cn")},
                       {QStringLiteral("year"), year},
                       {QStringLiteral("published"), published},
                       {QStringLiteral("days"), days}};
}

// Text that is not an ISO date gives a null QDate without any message. The table answers false for
// a null date, so a mistyped date in a check for "not a workday" would pass unnoticed.
QDate date(const char* text) {
    return QDate::fromString(QLatin1String(text), Qt::ISODate);
}

} // namespace

// Each test works on its own table object and merges into that. A second call of builtIn() is the
// reference it is compared with, so a merge must not reach back into what builtIn() returns.
class TestHolidayTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The bounds 2010 and 2026 are the announced years. When a year is added to the built-in table
    // the bounds move, and so do the tests that use 2027 as the example of an unpublished year.
    void builtInHoldsTheAnnouncedYears() {
        const HolidayTable table = HolidayTable::builtIn();
        for (int year = 2010; year <= 2026; ++year)
            QVERIFY2(table.isPublished(year), qPrintable(QString::number(year)));
        QVERIFY(!table.isPublished(2009));
        QVERIFY(!table.isPublished(2027));
        // years() has to come in ascending order for the first and last entry to be the bounds. It
        // also holds years that are known but not published, so this shows too that the built-in
        // list has no such year beyond either end.
        QCOMPARE(table.years().constFirst(), 2010);
        QCOMPARE(table.years().constLast(), 2026);
    }

    // The resource is the file in the repository, read by the same reader.
    void builtInIsTheRepositoryFile() {
        // The test needs BRIMBELL_SOURCE_DIR in its environment. If it is unset the path starts at
        // /assets, the open fails and the message shows that path.
        QFile file(qEnvironmentVariable("BRIMBELL_SOURCE_DIR") + QStringLiteral("/assets/holidays/cn.json"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QString error;
        const std::optional<HolidayTable> read = HolidayTable::fromJson(file.readAll(), &error);
        QVERIFY2(read, qPrintable(error));
        // Equality covers the whole table, so a resource that was built from an older copy of the
        // file fails here even if the year bounds still agree.
        QVERIFY(*read == HolidayTable::builtIn());
        // What toJson writes, fromJson reads back unchanged.
        const std::optional<HolidayTable> again =
            HolidayTable::fromJson(QJsonDocument(read->toJson()).toJson(), &error);
        QVERIFY2(again, qPrintable(error));
        QVERIFY(*again == *read);
    }

    // The workday flag and the kind are separate columns because Ordinary alone does not settle
    // the flag: an ordinary Monday is worked and an ordinary Saturday is not.
    void officialDays_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("workday");
        QTest::addColumn<OfficialDayKind>("kind");
        QTest::addColumn<QString>("name");
        // The date text is also the name of the row, so a failure names the day by itself.
        const auto row = [](const char* text, bool workday, OfficialDayKind kind, const QString& name) {
            QTest::newRow(text) << date(text) << workday << kind << name;
        };
        // The first two rows are weekend days that are worked. Counting Monday to Friday would get
        // both wrong, so they show that the listed kind goes before the weekday.
        row("2025-01-26", true, OfficialDayKind::Work, QStringLiteral("春节"));            // Sunday
        row("2024-10-12", true, OfficialDayKind::Work, QStringLiteral("国庆节"));          // Saturday
        row("2025-10-01", false, OfficialDayKind::Rest, QStringLiteral("中秋节、国庆节")); // Wednesday
        row("2025-10-08", false, OfficialDayKind::Rest, QStringLiteral("中秋节、国庆节"));
        row("2025-10-09", true, OfficialDayKind::Ordinary, QString());  // Thursday after the week off
        row("2025-10-12", false, OfficialDayKind::Ordinary, QString()); // ordinary Sunday
        row("2025-03-03", true, OfficialDayKind::Ordinary, QString());  // ordinary Monday
        row("2025-03-08", false, OfficialDayKind::Ordinary, QString()); // ordinary Saturday
        // A make-up day of 2012's New Year that falls in 2011.
        row("2011-12-31", true, OfficialDayKind::Work, QStringLiteral("元旦"));
        // The spring festival of 2020, lengthened after its announcement.
        row("2020-01-31", false, OfficialDayKind::Rest, QStringLiteral("春节"));
        // The day after the lengthened rest is a Saturday. It is free because of its weekday
        // alone, so its kind stays Ordinary and it has no name.
        row("2020-02-01", false, OfficialDayKind::Ordinary, QString());
        row("2015-09-03", false, OfficialDayKind::Rest, QStringLiteral("抗战胜利纪念日"));
        // Not published: Monday to Friday, whatever the festival.
        row("2027-01-01", true, OfficialDayKind::Ordinary, QString()); // Friday
        row("2027-02-08", true, OfficialDayKind::Ordinary, QString()); // Monday of the spring festival
        row("2027-02-06", false, OfficialDayKind::Ordinary, QString());
        // The year before the table begins behaves like one after its end: 1 October 2009 was a
        // Thursday and counts as worked.
        row("2009-10-01", true, OfficialDayKind::Ordinary, QString());
    }

    void officialDays() {
        QFETCH(QDate, date);
        QFETCH(bool, workday);
        QFETCH(OfficialDayKind, kind);
        QFETCH(QString, name);
        const HolidayTable table = HolidayTable::builtIn();
        // Work gives true and Rest gives false whatever the weekday, and only Ordinary falls back
        // to Monday to Friday. So Sunday 2025-01-26 is worked, Wednesday 2025-10-01 is free, and
        // Saturday 2025-03-08 is free without being listed.
        QCOMPARE(table.isOfficialWorkday(date), workday);
        QCOMPARE(table.kindOf(date), kind);
        QCOMPARE(table.nameOf(date), name);
    }

    void unpublishedYearCountsMondayToFriday() {
        HolidayTable table = HolidayTable::builtIn();
        // An answer that says "not published" is a valid one and returns true. It makes the year
        // known, so years() contains it, while isPublished stays false.
        QVERIFY(table.mergeYear(answer(2027, false, {})));
        QVERIFY(table.years().contains(2027));
        QVERIFY(!table.isPublished(2027));
        for (QDate d(2027, 1, 1); d.year() == 2027; d = d.addDays(1)) {
            QCOMPARE(table.kindOf(d), OfficialDayKind::Ordinary);
            // dayOfWeek() runs from 1 for Monday to 7 for Sunday. 2027-01-01 is a Friday, 5, and
            // counts as worked; the next day is 6 and does not. The loop ends when adding a day
            // leads into 2028.
            QCOMPARE(table.isOfficialWorkday(d), d.dayOfWeek() <= 5);
        }
        // An unpublished year is written with an empty days list, not without the field.
        QCOMPARE(table.yearToJson(2027), answer(2027, false, {}));
        // A year nobody has heard of answers the same.
        QCOMPARE(HolidayTable().yearToJson(2030), answer(2030, false, {}));
        // A null QDate has 0 as its day of the week, which would pass a bare "at most 5" test. The
        // table has to turn such a date away before it looks at the weekday.
        QVERIFY(!HolidayTable().isOfficialWorkday(QDate()));
    }

    void publishedAnswerReplacesItsYear() {
        HolidayTable table = HolidayTable::builtIn();
        // Both entries turn the usual answer round: 2025-03-03 is a Monday made free and
        // 2025-03-09 a Sunday made a workday. They stand in date order, since the whole object is
        // compared with yearToJson further down and the order in an array counts.
        const QJsonObject corrected =
            answer(2025, true,
                   {day(QStringLiteral("2025-03-03"), QStringLiteral("rest"), QStringLiteral("测试")),
                    day(QStringLiteral("2025-03-09"), QStringLiteral("work"))});
        QString error;
        QVERIFY2(table.mergeYear(corrected, &error), qPrintable(error));
        QVERIFY(table.isPublished(2025));
        QVERIFY(!table.isOfficialWorkday(date("2025-03-03")));
        QCOMPARE(table.nameOf(date("2025-03-03")), QStringLiteral("测试"));
        QVERIFY(table.isOfficialWorkday(date("2025-03-09")));
        // Nothing of the built-in 2025 is left.
        QVERIFY(table.isOfficialWorkday(date("2025-10-01")));
        // In the built-in table this Sunday is a make-up workday. The new answer does not list it,
        // so it is an ordinary Sunday again: a merge replaces the year and does not add to it.
        QVERIFY(!table.isOfficialWorkday(date("2025-01-26")));
        QCOMPARE(table.yearToJson(2025), corrected);
        // Other years keep theirs.
        QCOMPARE(table.yearToJson(2024), HolidayTable::builtIn().yearToJson(2024));

        // A later announcement for a year not yet published is taken.
        QVERIFY(table.mergeYear(answer(2027, false, {})));
        // The year goes from unknown to known but unpublished, and then to published. Monday
        // 2027-02-08 is a workday until the second merge lists it as rest.
        QVERIFY(
            table.mergeYear(answer(2027, true, {day(QStringLiteral("2027-02-08"), QStringLiteral("rest"))})));
        QVERIFY(table.isPublished(2027));
        QVERIFY(!table.isOfficialWorkday(date("2027-02-08")));
    }

    // An unpublished answer must not wipe out days that are already known. The merge still returns
    // true, because the answer is well formed and only has nothing to add, so callers cannot read
    // true as "the table changed".
    void unpublishedAnswerKeepsAPublishedYear() {
        HolidayTable table = HolidayTable::builtIn();
        QVERIFY(table.mergeYear(answer(2025, false, {})));
        QVERIFY(table.isPublished(2025));
        QVERIFY(!table.isOfficialWorkday(date("2025-10-01")));
        QVERIFY(table == HolidayTable::builtIn());
    }

    // A rest day may be listed on a weekend too: it only names the day.
    void restOnAWeekendIsNamedOnly() {
        // The table starts empty, so the kind and the name can only come from the merged answer.
        // 2026-10-03 is a Saturday and would be free without the entry; what the entry adds is
        // Rest and the name.
        HolidayTable table;
        QVERIFY(table.mergeYear(
            answer(2026, true,
                   {day(QStringLiteral("2026-10-03"), QStringLiteral("rest"), QStringLiteral("国庆节"))})));
        QCOMPARE(table.kindOf(date("2026-10-03")), OfficialDayKind::Rest);
        QCOMPARE(table.nameOf(date("2026-10-03")), QStringLiteral("国庆节"));
        QVERIFY(!table.isOfficialWorkday(date("2026-10-03")));
    }

    // Nearly every row changes one thing in an answer that would otherwise be accepted, so the
    // refusal can be put down to that one thing. Keep this when adding a row, because the test
    // itself does not check which rule refused it.
    void badAnswersAreRefused_data() {
        QTest::addColumn<QJsonObject>("answer");
        const QJsonObject good =
            answer(2025, true, {day(QStringLiteral("2025-01-28"), QStringLiteral("rest"))});
        // Copies the good answer and changes one top-level field. Undefined stands for a missing
        // field and takes the key out, which is a different case from a field of the wrong type.
        const auto with = [&good](const QString& key, const QJsonValue& value) {
            QJsonObject o = good;
            if (value.isUndefined())
                o.remove(key);
            else
                o.insert(key, value);
            return o;
        };
        const auto withDay = [](const QJsonObject& d) { return answer(2025, true, {d}); };
        QTest::newRow("wrong region") << with(QStringLiteral("region"), QStringLiteral("tw"));
        QTest::newRow("no region") << with(QStringLiteral("region"), QJsonValue::Undefined);
        // The region is compared with its case: "cn" is accepted and "CN" is not.
        QTest::newRow("region upper case") << with(QStringLiteral("region"), QStringLiteral("CN"));
        QTest::newRow("year as text") << with(QStringLiteral("year"), QStringLiteral("2025"));
        QTest::newRow("year fraction") << with(QStringLiteral("year"), 2025.5);
        // This row and the next lie just outside the accepted range of years. Both are empty
        // unpublished answers, a form that is accepted for 2027, so only the year can be the
        // reason.
        QTest::newRow("year too early") << answer(1899, false, {});
        QTest::newRow("year too late") << answer(2101, false, {});
        QTest::newRow("no published") << with(QStringLiteral("published"), QJsonValue::Undefined);
        QTest::newRow("published as text") << with(QStringLiteral("published"), QStringLiteral("true"));
        QTest::newRow("days not a list") << with(QStringLiteral("days"), QJsonObject{});
        QTest::newRow("no days") << with(QStringLiteral("days"), QJsonValue::Undefined);
        QTest::newRow("day not an object")
            << with(QStringLiteral("days"), QJsonArray{QStringLiteral("2025-01-28")});
        QTest::newRow("date without leading zero")
            << withDay(day(QStringLiteral("2025-1-28"), QStringLiteral("rest")));
        QTest::newRow("date with slashes")
            << withDay(day(QStringLiteral("2025/01/28"), QStringLiteral("rest")));
        // The text has the right form, but February has no day 30, so matching the pattern of
        // digits and dashes is not enough.
        QTest::newRow("no such date") << withDay(day(QStringLiteral("2025-02-30"), QStringLiteral("rest")));
        QTest::newRow("date with time")
            << withDay(day(QStringLiteral("2025-01-28T00:00"), QStringLiteral("rest")));
        // The entry is spelled out because the day() helper only takes text for the date.
        QTest::newRow("date as number")
            << withDay(QJsonObject{{QStringLiteral("date"), 20250128},
                                   {QStringLiteral("kind"), QStringLiteral("rest")},
                                   {QStringLiteral("name"), QStringLiteral("春节")}});
        // An entry has to lie in the year of its answer, even if it belongs to a festival of the
        // next one. The make-up day 2011-12-31 for New Year 2012 is such a day and goes under
        // 2011.
        QTest::newRow("date outside the year")
            << withDay(day(QStringLiteral("2024-12-31"), QStringLiteral("rest")));
        QTest::newRow("unknown kind")
            << withDay(day(QStringLiteral("2025-01-28"), QStringLiteral("holiday")));
        QTest::newRow("no kind") << withDay(
            QJsonObject{{QStringLiteral("date"), QStringLiteral("2025-01-28")},
                        {QStringLiteral("name"), QStringLiteral("春节")}});
        // 2025-01-27 is a Monday and is worked anyway, so listing it as work is taken as an error.
        // The opposite case, a rest day on a weekend, is accepted.
        QTest::newRow("work day on a weekday")
            << withDay(day(QStringLiteral("2025-01-27"), QStringLiteral("work")));
        QTest::newRow("no name") << withDay(
            QJsonObject{{QStringLiteral("date"), QStringLiteral("2025-01-28")},
                        {QStringLiteral("kind"), QStringLiteral("rest")}});
        // The name is one space, not an empty string: a name that is only blank is refused as
        // well.
        QTest::newRow("empty name") << withDay(
            day(QStringLiteral("2025-01-28"), QStringLiteral("rest"), QStringLiteral(" ")));
        QTest::newRow("name too long")
            << withDay(day(QStringLiteral("2025-01-28"), QStringLiteral("rest"), QString(33, u'节')));
        QTest::newRow("name with control") << withDay(
            day(QStringLiteral("2025-01-28"), QStringLiteral("rest"), QStringLiteral("春\u0007节")));
        // The second entry has another name, so it is the repeated date and not a repeated entry
        // that is refused.
        QTest::newRow("duplicate date")
            << answer(2025, true,
                      {day(QStringLiteral("2025-01-28"), QStringLiteral("rest")),
                       day(QStringLiteral("2025-01-28"), QStringLiteral("rest"), QStringLiteral("除夕"))});
        // Good days before the bad one are not merged either.
        QTest::newRow("bad day after good ones")
            << answer(2025, true,
                      {day(QStringLiteral("2025-03-03"), QStringLiteral("rest")),
                       day(QStringLiteral("2025-13-01"), QStringLiteral("rest"))});
        // The same single day for 2027 is accepted when published is true. With false the answer
        // contradicts itself.
        QTest::newRow("unpublished with days")
            << answer(2027, false, {day(QStringLiteral("2027-02-08"), QStringLiteral("rest"))});
    }

    // A refusal has to return false, give a reason and leave the table as it was. The last check
    // compares the whole table, so an entry taken over before the bad one was met would show up.
    void badAnswersAreRefused() {
        // From here on this local hides the answer() helper, as QFETCH needs a variable with the
        // name of the column.
        QFETCH(QJsonObject, answer);
        HolidayTable table = HolidayTable::builtIn();
        QString error;
        QVERIFY(!table.mergeYear(answer, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(table == HolidayTable::builtIn());
    }

    // One bad year refuses the whole file. The expected text is the start of the message, and it
    // leads to the place: the index in the list counted from 0, then the year, then the field.
    void badFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("{\"region\": ") << QStringLiteral("not a JSON object");
        QTest::newRow("a list") << QByteArray("[]") << QStringLiteral("not a JSON object");
        QTest::newRow("wrong region")
            << QByteArray(R"({"region": "hk", "years": []})") << QStringLiteral("region");
        QTest::newRow("no years") << QByteArray(R"({"region": "cn"})")
                                  << QStringLiteral("years must be a list");
        QTest::newRow("year twice")
            << QByteArray(R"({"region": "cn", "years": [{"year": 2027, "published": false, "days": []},
                                                         {"year": 2027, "published": false, "days": []}]})")
            << QStringLiteral("years[1]: 2027 is listed twice");
        // The first year is fine, so the message has to point at the second: "years[1]", then
        // 2028, then the date of its first day.
        QTest::newRow("bad day")
            << QByteArray(R"({"region": "cn", "years": [{"year": 2027, "published": false, "days": []},
                 {"year": 2028, "published": true, "days": [{"date": "2028-02-30", "kind": "rest", "name": "x"}]}]})")
            << QStringLiteral("years[1]: 2028: days[0].date");
        // A year inside a file may leave the region out, as the rows above do, but one that is
        // given has to be "cn" as well.
        QTest::newRow("year with another region")
            << QByteArray(
                   R"({"region": "cn", "years": [{"region": "mo", "year": 2027, "published": false, "days": []}]})")
            << QStringLiteral("years[0]: region");
    }

    void badFilesAreRefused() {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        QString got;
        QVERIFY(!HolidayTable::fromJson(file, &got));
        // Only the start is compared, so the wording after the place may change. On failure the
        // full message is printed.
        QVERIFY2(got.startsWith(error), qPrintable(got));
    }
};

// The table needs no window system, so the test runs on a core application. The moc include after
// it is needed because the QObject class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestHolidayTable)
#include "tst_holiday_table.moc"
