// SPDX-License-Identifier: MIT
// The official working days of mainland China: the built-in table, the
// lookups and the checks on every year that comes in from outside.
#include "ui/alarms/holiday_table.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using brimbell::HolidayTable;
using brimbell::OfficialDayKind;

Q_DECLARE_METATYPE(OfficialDayKind)

namespace {

QJsonObject day(const QString& date, const QString& kind, const QString& name = u"春节"_s) {
    return QJsonObject{{u"date"_s, date}, {u"kind"_s, kind}, {u"name"_s, name}};
}

QJsonObject answer(int year, bool published, const QJsonArray& days) {
    return QJsonObject{
        {u"region"_s, u"cn"_s}, {u"year"_s, year}, {u"published"_s, published}, {u"days"_s, days}};
}

QDate date(const char* text) {
    return QDate::fromString(QLatin1String(text), Qt::ISODate);
}

} // namespace

class TestHolidayTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void builtInHoldsTheAnnouncedYears() {
        const HolidayTable table = HolidayTable::builtIn();
        for (int year = 2010; year <= 2026; ++year)
            QVERIFY2(table.isPublished(year), qPrintable(QString::number(year)));
        QVERIFY(!table.isPublished(2009));
        QVERIFY(!table.isPublished(2027));
        QCOMPARE(table.years().constFirst(), 2010);
        QCOMPARE(table.years().constLast(), 2026);
    }

    // The resource is the file in the repository, read by the same reader.
    void builtInIsTheRepositoryFile() {
        QFile file(qEnvironmentVariable("BRIMBELL_SOURCE_DIR") + u"/assets/holidays/cn.json"_s);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QString error;
        const std::optional<HolidayTable> read = HolidayTable::fromJson(file.readAll(), &error);
        QVERIFY2(read, qPrintable(error));
        QVERIFY(*read == HolidayTable::builtIn());
        // What toJson writes, fromJson reads back unchanged.
        const std::optional<HolidayTable> again =
            HolidayTable::fromJson(QJsonDocument(read->toJson()).toJson(), &error);
        QVERIFY2(again, qPrintable(error));
        QVERIFY(*again == *read);
    }

    void officialDays_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("workday");
        QTest::addColumn<OfficialDayKind>("kind");
        QTest::addColumn<QString>("name");
        const auto row = [](const char* text, bool workday, OfficialDayKind kind, const QString& name) {
            QTest::newRow(text) << date(text) << workday << kind << name;
        };
        row("2025-01-26", true, OfficialDayKind::Work, u"春节"_s);            // Sunday
        row("2024-10-12", true, OfficialDayKind::Work, u"国庆节"_s);          // Saturday
        row("2025-10-01", false, OfficialDayKind::Rest, u"中秋节、国庆节"_s); // Wednesday
        row("2025-10-08", false, OfficialDayKind::Rest, u"中秋节、国庆节"_s);
        row("2025-10-09", true, OfficialDayKind::Ordinary, QString());  // Thursday after the week off
        row("2025-10-12", false, OfficialDayKind::Ordinary, QString()); // ordinary Sunday
        row("2025-03-03", true, OfficialDayKind::Ordinary, QString());  // ordinary Monday
        row("2025-03-08", false, OfficialDayKind::Ordinary, QString()); // ordinary Saturday
        // A make-up day of 2012's New Year that falls in 2011.
        row("2011-12-31", true, OfficialDayKind::Work, u"元旦"_s);
        // The spring festival of 2020, lengthened after its announcement.
        row("2020-01-31", false, OfficialDayKind::Rest, u"春节"_s);
        row("2020-02-01", false, OfficialDayKind::Ordinary, QString());
        row("2015-09-03", false, OfficialDayKind::Rest, u"抗战胜利纪念日"_s);
        // Not published: Monday to Friday, whatever the festival.
        row("2027-01-01", true, OfficialDayKind::Ordinary, QString()); // Friday
        row("2027-02-08", true, OfficialDayKind::Ordinary, QString()); // Monday of the spring festival
        row("2027-02-06", false, OfficialDayKind::Ordinary, QString());
        row("2009-10-01", true, OfficialDayKind::Ordinary, QString());
    }

    void officialDays() {
        QFETCH(QDate, date);
        QFETCH(bool, workday);
        QFETCH(OfficialDayKind, kind);
        QFETCH(QString, name);
        const HolidayTable table = HolidayTable::builtIn();
        QCOMPARE(table.isOfficialWorkday(date), workday);
        QCOMPARE(table.kindOf(date), kind);
        QCOMPARE(table.nameOf(date), name);
    }

    void unpublishedYearCountsMondayToFriday() {
        HolidayTable table = HolidayTable::builtIn();
        QVERIFY(table.mergeYear(answer(2027, false, {})));
        QVERIFY(table.years().contains(2027));
        QVERIFY(!table.isPublished(2027));
        for (QDate d(2027, 1, 1); d.year() == 2027; d = d.addDays(1)) {
            QCOMPARE(table.kindOf(d), OfficialDayKind::Ordinary);
            QCOMPARE(table.isOfficialWorkday(d), d.dayOfWeek() <= 5);
        }
        QCOMPARE(table.yearToJson(2027), answer(2027, false, {}));
        // A year nobody has heard of answers the same.
        QCOMPARE(HolidayTable().yearToJson(2030), answer(2030, false, {}));
        QVERIFY(!HolidayTable().isOfficialWorkday(QDate()));
    }

    void publishedAnswerReplacesItsYear() {
        HolidayTable table = HolidayTable::builtIn();
        const QJsonObject corrected =
            answer(2025, true, {day(u"2025-03-03"_s, u"rest"_s, u"测试"_s), day(u"2025-03-09"_s, u"work"_s)});
        QString error;
        QVERIFY2(table.mergeYear(corrected, &error), qPrintable(error));
        QVERIFY(table.isPublished(2025));
        QVERIFY(!table.isOfficialWorkday(date("2025-03-03")));
        QCOMPARE(table.nameOf(date("2025-03-03")), u"测试"_s);
        QVERIFY(table.isOfficialWorkday(date("2025-03-09")));
        // Nothing of the built-in 2025 is left.
        QVERIFY(table.isOfficialWorkday(date("2025-10-01")));
        QVERIFY(!table.isOfficialWorkday(date("2025-01-26")));
        QCOMPARE(table.yearToJson(2025), corrected);
        // Other years keep theirs.
        QCOMPARE(table.yearToJson(2024), HolidayTable::builtIn().yearToJson(2024));

        // A later announcement for a year not yet published is taken.
        QVERIFY(table.mergeYear(answer(2027, false, {})));
        QVERIFY(table.mergeYear(answer(2027, true, {day(u"2027-02-08"_s, u"rest"_s)})));
        QVERIFY(table.isPublished(2027));
        QVERIFY(!table.isOfficialWorkday(date("2027-02-08")));
    }

    void unpublishedAnswerKeepsAPublishedYear() {
        HolidayTable table = HolidayTable::builtIn();
        QVERIFY(table.mergeYear(answer(2025, false, {})));
        QVERIFY(table.isPublished(2025));
        QVERIFY(!table.isOfficialWorkday(date("2025-10-01")));
        QVERIFY(table == HolidayTable::builtIn());
    }

    // A rest day may be listed on a weekend too: it only names the day.
    void restOnAWeekendIsNamedOnly() {
        HolidayTable table;
        QVERIFY(table.mergeYear(answer(2026, true, {day(u"2026-10-03"_s, u"rest"_s, u"国庆节"_s)})));
        QCOMPARE(table.kindOf(date("2026-10-03")), OfficialDayKind::Rest);
        QCOMPARE(table.nameOf(date("2026-10-03")), u"国庆节"_s);
        QVERIFY(!table.isOfficialWorkday(date("2026-10-03")));
    }

    void badAnswersAreRefused_data() {
        QTest::addColumn<QJsonObject>("answer");
        const QJsonObject good = answer(2025, true, {day(u"2025-01-28"_s, u"rest"_s)});
        const auto with = [&good](const QString& key, const QJsonValue& value) {
            QJsonObject o = good;
            if (value.isUndefined())
                o.remove(key);
            else
                o.insert(key, value);
            return o;
        };
        const auto withDay = [](const QJsonObject& d) { return answer(2025, true, {d}); };
        QTest::newRow("wrong region") << with(u"region"_s, u"tw"_s);
        QTest::newRow("no region") << with(u"region"_s, QJsonValue::Undefined);
        QTest::newRow("region upper case") << with(u"region"_s, u"CN"_s);
        QTest::newRow("year as text") << with(u"year"_s, u"2025"_s);
        QTest::newRow("year fraction") << with(u"year"_s, 2025.5);
        QTest::newRow("year too early") << answer(1899, false, {});
        QTest::newRow("year too late") << answer(2101, false, {});
        QTest::newRow("no published") << with(u"published"_s, QJsonValue::Undefined);
        QTest::newRow("published as text") << with(u"published"_s, u"true"_s);
        QTest::newRow("days not a list") << with(u"days"_s, QJsonObject{});
        QTest::newRow("no days") << with(u"days"_s, QJsonValue::Undefined);
        QTest::newRow("day not an object") << with(u"days"_s, QJsonArray{u"2025-01-28"_s});
        QTest::newRow("date without leading zero") << withDay(day(u"2025-1-28"_s, u"rest"_s));
        QTest::newRow("date with slashes") << withDay(day(u"2025/01/28"_s, u"rest"_s));
        QTest::newRow("no such date") << withDay(day(u"2025-02-30"_s, u"rest"_s));
        QTest::newRow("date with time") << withDay(day(u"2025-01-28T00:00"_s, u"rest"_s));
        QTest::newRow("date as number")
            << withDay(QJsonObject{{u"date"_s, 20250128}, {u"kind"_s, u"rest"_s}, {u"name"_s, u"春节"_s}});
        QTest::newRow("date outside the year") << withDay(day(u"2024-12-31"_s, u"rest"_s));
        QTest::newRow("unknown kind") << withDay(day(u"2025-01-28"_s, u"holiday"_s));
        QTest::newRow("no kind") << withDay(
            QJsonObject{{u"date"_s, u"2025-01-28"_s}, {u"name"_s, u"春节"_s}});
        QTest::newRow("work day on a weekday") << withDay(day(u"2025-01-27"_s, u"work"_s));
        QTest::newRow("no name") << withDay(
            QJsonObject{{u"date"_s, u"2025-01-28"_s}, {u"kind"_s, u"rest"_s}});
        QTest::newRow("empty name") << withDay(day(u"2025-01-28"_s, u"rest"_s, u" "_s));
        QTest::newRow("name too long") << withDay(day(u"2025-01-28"_s, u"rest"_s, QString(33, u'节')));
        QTest::newRow("name with control") << withDay(day(u"2025-01-28"_s, u"rest"_s, u"春\u0007节"_s));
        QTest::newRow("duplicate date") << answer(
            2025, true, {day(u"2025-01-28"_s, u"rest"_s), day(u"2025-01-28"_s, u"rest"_s, u"除夕"_s)});
        // Good days before the bad one are not merged either.
        QTest::newRow("bad day after good ones")
            << answer(2025, true, {day(u"2025-03-03"_s, u"rest"_s), day(u"2025-13-01"_s, u"rest"_s)});
        QTest::newRow("unpublished with days") << answer(2027, false, {day(u"2027-02-08"_s, u"rest"_s)});
    }

    void badAnswersAreRefused() {
        QFETCH(QJsonObject, answer);
        HolidayTable table = HolidayTable::builtIn();
        QString error;
        QVERIFY(!table.mergeYear(answer, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(table == HolidayTable::builtIn());
    }

    void badFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("{\"region\": ") << u"not a JSON object"_s;
        QTest::newRow("a list") << QByteArray("[]") << u"not a JSON object"_s;
        QTest::newRow("wrong region") << QByteArray(R"({"region": "hk", "years": []})") << u"region"_s;
        QTest::newRow("no years") << QByteArray(R"({"region": "cn"})") << u"years must be a list"_s;
        QTest::newRow("year twice")
            << QByteArray(R"({"region": "cn", "years": [{"year": 2027, "published": false, "days": []},
                                                         {"year": 2027, "published": false, "days": []}]})")
            << u"years[1]: 2027 is listed twice"_s;
        QTest::newRow("bad day")
            << QByteArray(R"({"region": "cn", "years": [{"year": 2027, "published": false, "days": []},
                 {"year": 2028, "published": true, "days": [{"date": "2028-02-30", "kind": "rest", "name": "x"}]}]})")
            << u"years[1]: 2028: days[0].date"_s;
        QTest::newRow("year with another region")
            << QByteArray(
                   R"({"region": "cn", "years": [{"region": "mo", "year": 2027, "published": false, "days": []}]})")
            << u"years[0]: region"_s;
    }

    void badFilesAreRefused() {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        QString got;
        QVERIFY(!HolidayTable::fromJson(file, &got));
        QVERIFY2(got.startsWith(error), qPrintable(got));
    }
};

QTEST_GUILESS_MAIN(TestHolidayTable)
#include "tst_holiday_table.moc"
