// SPDX-License-Identifier: MIT
// The course bell rule (across midnight, days rules, stale and odd input),
// today's bell times, and the rules of the course alarm drawer and editor.
#include "ui/alarms/alarm_record.h"
#include "ui/core/local_storage.h"
#include "ui/course/course_alarm_rules.h"
#include "ui/course/course_bell_rule.h"
#include "ui/course/course_page_model.h"
#include "ui/course/timetable_parser.h"
#include "ui/course/workbook_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace brimbell;

namespace {

// Checks when course alarms ring and how the drawer and the editor treat their records, all
// without a window. The helpers build alarm records and moments of one fixed week, and
// initTestCase() reads the section list of the built-in template once into builtIn_. The bell
// tests put a section list under courseSections in a LocalStorage on a fresh temporary directory
// and ask a CourseBellRule made on it. The drawer and editor tests call the static functions of
// CourseAlarmRules with sections already parsed. Most checks are tables, and a row that says
// "builtin" gets the text of builtIn_ in the test body.
QJsonObject obj(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// 2024-01-01 is a Monday; day 1..7 of that week.
QDateTime at(int weekday, const QString& hhmm) {
    // The weekday doubles as the day of the month, so at(7, ...) is Sunday 7 January. The day
    // before at(1, ...) is Sunday 31 December 2023, which the rows across midnight need as the day
    // of the late class.
    return QDateTime(QDate(2024, 1, weekday), QTime::fromString(hhmm, QStringLiteral("HH:mm")));
}

// Goes from the template's bytes to a preview, then to sections, then to their JSON text, the form
// that is kept in storage. When the bytes are missing or the workbook does not read, the result is
// empty, and initTestCase() turns that into a failure.
QString builtInSectionsText() {
    const std::optional<QByteArray> bytes = CoursePageModel::readBuiltInTemplate();
    if (!bytes)
        return {};
    const WorkbookReadResult read = readWorkbookPreview(*bytes);
    return read.ok() ? QString::fromUtf8(sectionsToJsonText(buildSections(read.preview->rows))) : QString();
}

// A bell given as null ({}) is off; undefined is on without a number.
QJsonObject courseContent(const QStringList& sections, QJsonValue before, QJsonValue after) {
    QJsonObject c{{QStringLiteral("type"), QStringLiteral("course")},
                  {QStringLiteral("name"), QStringLiteral("bell")},
                  {QStringLiteral("sections"), QJsonArray::fromStringList(sections)}};
    // The flag comes from the kind of value alone. With 10 the bell is on with a number, with {}
    // (a null value) it is off, and with an undefined value it is on while the minutes key is left
    // out below.
    c.insert(QStringLiteral("beforeEnabled"), !before.isNull());
    c.insert(QStringLiteral("afterEnabled"), !after.isNull());
    if (!before.isUndefined() && !before.isNull())
        c.insert(QStringLiteral("beforeMinutes"), before);
    if (!after.isUndefined() && !after.isNull())
        c.insert(QStringLiteral("afterMinutes"), after);
    return c;
}

// Wraps content as a stored alarm. The id defaults to one fixed text, so tests that tell records
// apart must pass their own; it is a JSON value because an id may also be a number, as the 7 in
// saveSendsContentAndSwitch().
QJsonObject record(const QJsonObject& content, int onState = 1, const QJsonValue& id = QStringLiteral("c1")) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("category"), QStringLiteral("101")},
            {QStringLiteral("on_state"), onState},
            {QStringLiteral("content"), content}};
}

// Both classes lie so close to midnight that an offset moves the bell to another date. 20 minutes
// before Monday 00:10 is Sunday 23:50, and 10 minutes after Sunday 23:55 is Monday 00:05.
const char* kMidnight = R"([
  {"name":"早课","type":"course","ranges":[{"start":"00:10","end":"00:50","days":[1]}]},
  {"name":"夜课","type":"course","ranges":[{"start":"23:30","end":"23:55","days":[7]}]}
])";
// A list item with one time text in place of ranges, and with no type and no days. It must still
// be read: it rings on the weekend days asked below and falls into the group "other".
const char* kOlder = R"([{"name":"午休","time":"12:00-14:00"}])";

} // namespace

// Qt Test pairs each slot with the slot of the same name plus _data and runs it once for each row
// of that table. A renamed test therefore needs its data slot renamed with it, or its QFETCH calls
// find no data.
class TestCourseAlarms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void bellRule_data();
    void bellRule();
    void storedListThatIsNoListRingsNothing_data();
    void storedListThatIsNoListRingsNothing();
    void ruleReadsTheStoredListAtEachAsk();
    void courseTimesOfToday_data();
    void courseTimesOfToday();
    void drawerListSortsByEarliestBell();
    void listItemTexts_data();
    void listItemTexts();
    void editorFormFromRecord_data();
    void editorFormFromRecord();
    void sectionClicksKeepListOrder();
    void sectionGroupsAndTitles();
    void saveChecksInOrder_data();
    void saveChecksInOrder();
    void saveSendsContentAndSwitch_data();
    void saveSendsContentAndSwitch();
    void listUpdateNamesCourseCategory_data();
    void listUpdateNamesCourseCategory();

private:
    // Set once before the first test and only read afterwards. Tables write "builtin" in its
    // place, which keeps the rows short and leaves the lookup to the test bodies.
    QString builtIn_;
};

// Qt Test runs no test function when a check in here fails, so a broken template shows as one
// clear failure and not as many wrong bell times. The count of 9 also guards the expectations
// below, which name sections of that template.
void TestCourseAlarms::initTestCase() {
    builtIn_ = builtInSectionsText();
    QVERIFY(!builtIn_.isEmpty());
    QCOMPARE(CourseBellRule::sectionsFromText(builtIn_).size(), 9);
}

void TestCourseAlarms::bellRule_data() {
    QTest::addColumn<QString>("stored"); // "builtin" for the built-in template's list
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("due");

    const QString builtin = QStringLiteral("builtin");
    // The section has two Monday periods, 08:00-08:45 and 08:55-09:40. Ten minutes before the
    // starts gives 07:50 and 08:45, five minutes after the ends gives 08:50 and 09:45.
    const QJsonObject maths = courseContent({QStringLiteral("高等数学")}, 10, 5);
    // Mondays at 07:50, 08:45, 08:50 and 09:45; other days never.
    QTest::newRow("maths before first period") << builtin << maths << at(1, QStringLiteral("07:50")) << true;
    QTest::newRow("maths after first period") << builtin << maths << at(1, QStringLiteral("08:50")) << true;
    QTest::newRow("maths before second period") << builtin << maths << at(1, QStringLiteral("08:45")) << true;
    QTest::newRow("maths after second period") << builtin << maths << at(1, QStringLiteral("09:45")) << true;
    // Only the shifted times are bells. With 10 minutes before, the start of the class at 08:00 is
    // itself silent.
    QTest::newRow("maths at class start") << builtin << maths << at(1, QStringLiteral("08:00")) << false;
    // A bell belongs to its own minute and is not caught up later: 07:50 has passed, so 07:51 is
    // not due.
    QTest::newRow("maths a minute late") << builtin << maths << at(1, QStringLiteral("07:51")) << false;
    QTest::newRow("maths on tuesday") << builtin << maths << at(2, QStringLiteral("07:50")) << false;
    QTest::newRow("maths on sunday") << builtin << maths << at(7, QStringLiteral("09:45")) << false;
    // The minute of the other bell must not count. 07:50 would be right for a bell 10 minutes
    // before, but here only the bell after class is on.
    QTest::newRow("after only, before minute")
        << builtin << courseContent({QStringLiteral("高等数学")}, {}, 5) << at(1, QStringLiteral("07:50"))
        << false;

    const QJsonObject lunch = courseContent({QStringLiteral("午休")}, 10, {});
    QTest::newRow("lunch friday") << builtin << lunch << at(5, QStringLiteral("11:50")) << true;
    QTest::newRow("lunch monday") << builtin << lunch << at(1, QStringLiteral("11:50")) << true;
    QTest::newRow("lunch saturday") << builtin << lunch << at(6, QStringLiteral("11:50")) << false;
    // The older item names no days, and that means every day and not none. The same time on a
    // Saturday is silent with the built-in list, which does give days for this section.
    QTest::newRow("older list, days none, saturday")
        << QString::fromUtf8(kOlder) << lunch << at(6, QStringLiteral("11:50")) << true;
    QTest::newRow("older list, days none, sunday")
        << QString::fromUtf8(kOlder) << lunch << at(7, QStringLiteral("11:50")) << true;
    // An empty days list has to act like a missing one. Taken literally, as a list that no weekday
    // is in, it would silence the section for good.
    QTest::newRow("empty days list rings every day")
        << QStringLiteral("[{\"name\":\"午休\",\"type\":\"other\",\"ranges\":[{\"start\":\"12:00\",\"end\":"
                          "\"14:00\",\"days\":[]}]}]")
        << lunch << at(6, QStringLiteral("11:50")) << true;

    // Across midnight: the bell belongs to the class of the other day.
    const QString midnight = QString::fromUtf8(kMidnight);
    // The days of a range name the day of the class and not the day of the bell. On Sunday at
    // 23:50 the rule must look at Monday's classes, since 23:50 plus 20 minutes is 00:10 on
    // Monday; on Monday at 23:50 it would need a Tuesday class, and there is none.
    const QJsonObject early = courseContent({QStringLiteral("早课")}, 20, {});
    QTest::newRow("00:10 monday class, 20 before, sunday 23:50")
        << midnight << early << at(7, QStringLiteral("23:50")) << true;
    QTest::newRow("00:10 monday class, 20 before, monday 23:50")
        << midnight << early << at(1, QStringLiteral("23:50")) << false;
    // The same class with a shorter offset stays on its own day: 00:10 less 5 minutes is 00:05,
    // still Monday. It shows that a class near midnight is not always moved to the day before.
    QTest::newRow("00:10 monday class, 5 before, monday 00:05")
        << midnight << courseContent({QStringLiteral("早课")}, 5, {}) << at(1, QStringLiteral("00:05"))
        << true;
    // The mirror case. 23:55 plus 10 minutes is 00:05 on the next day, so the bell of the Sunday
    // class is due on Monday. On Sunday at 00:05 it would have to belong to a Saturday class.
    const QJsonObject late = courseContent({QStringLiteral("夜课")}, {}, 10);
    QTest::newRow("23:55 sunday class, 10 after, monday 00:05")
        << midnight << late << at(1, QStringLiteral("00:05")) << true;
    QTest::newRow("23:55 sunday class, 10 after, sunday 00:05")
        << midnight << late << at(7, QStringLiteral("00:05")) << false;
    QTest::newRow("23:55 sunday class, 3 after, sunday 23:58")
        << midnight << courseContent({QStringLiteral("夜课")}, {}, 3) << at(7, QStringLiteral("23:58"))
        << true;

    // What never rings.
    QTest::newRow("no sections chosen")
        << builtin << courseContent({}, 10, 5) << at(1, QStringLiteral("07:50")) << false;
    // Both minute values stay in the content, so this row shows that the flags decide and that
    // left-over numbers ring nothing.
    QJsonObject neither = maths;
    neither.insert(QStringLiteral("beforeEnabled"), false);
    neither.insert(QStringLiteral("afterEnabled"), false);
    QTest::newRow("neither bell") << builtin << neither << at(1, QStringLiteral("07:50")) << false;
    // The flag has to be a JSON true. The text "true" counts as off, although 07:50 would
    // otherwise be a bell of this content.
    QJsonObject textFlag = maths;
    textFlag.insert(QStringLiteral("beforeEnabled"), QStringLiteral("true"));
    textFlag.insert(QStringLiteral("afterEnabled"), false);
    QTest::newRow("flag as text is not on") << builtin << textFlag << at(1, QStringLiteral("07:50")) << false;
    // The alarm still names a section that the list no longer has. Such a name has no times and
    // rings nothing, and the next row shows that it does not stop a valid name beside it.
    QTest::newRow("stale name only") << builtin << courseContent({QStringLiteral("物理")}, 10, 5)
                                     << at(1, QStringLiteral("07:50")) << false;
    QTest::newRow("stale name beside a live one")
        << builtin << courseContent({QStringLiteral("物理"), QStringLiteral("高等数学")}, 10, 5)
        << at(1, QStringLiteral("07:50")) << true;
    // Asked at 08:00 on purpose. If "ten" were read as 0 the bell would fall on the start of the
    // class, so silence here proves that a bad number switches the bell off. A missing number does
    // count as 0, as the row at the same time further down expects.
    QTest::newRow("offset not a number")
        << builtin << courseContent({QStringLiteral("高等数学")}, QStringLiteral("ten"), {})
        << at(1, QStringLiteral("08:00")) << false;
    QTest::newRow("offset as numeric text")
        << builtin << courseContent({QStringLiteral("高等数学")}, QStringLiteral("10"), {})
        << at(1, QStringLiteral("07:50")) << true;
    QTest::newRow("missing offset counts as 0")
        << builtin << courseContent({QStringLiteral("高等数学")}, QJsonValue(QJsonValue::Undefined), {})
        << at(1, QStringLiteral("08:00")) << true;
    // The null text tells bellRule() to store nothing, so the key is missing altogether. That is a
    // different case from a stored but empty list.
    QTest::newRow("nothing stored") << QString() << maths << at(1, QStringLiteral("07:50")) << false;
    // A single name given as plain text is not taken as a list of one; the content then has no
    // sections and stays silent.
    QJsonObject notList = maths;
    notList.insert(QStringLiteral("sections"), QStringLiteral("高等数学"));
    QTest::newRow("sections not a list") << builtin << notList << at(1, QStringLiteral("07:50")) << false;
}

void TestCourseAlarms::bellRule() {
    QFETCH(QString, stored);
    QFETCH(QJsonObject, content);
    QFETCH(QDateTime, now);
    QFETCH(bool, due);
    const QString text = stored == QStringLiteral("builtin") ? builtIn_ : stored;

    QTemporaryDir dir;
    LocalStorage storage(dir.path());
    // The check is for null and not for empty, because only the null text of the "nothing stored"
    // row means that the key must not exist.
    if (!text.isNull())
        QVERIFY(storage.set(QStringLiteral("courseSections"), text));
    const CourseBellRule rule(storage);
    // Each row is asked twice, once through the record and the storage and once through the static
    // function with the sections parsed here. If one way changes alone, the two checks part.
    QCOMPARE(rule.course(now, record(content)), due);
    // The scheduler's test and the pure rule agree.
    QCOMPARE(
        CourseBellRule::isDue(
            now, content, CourseBellRule::sectionsFromText(storage.get(QStringLiteral("courseSections")))),
        due);
}

void TestCourseAlarms::storedListThatIsNoListRingsNothing_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("not json") << QStringLiteral("[{\"name\":");
    QTest::newRow("object") << QStringLiteral("{\"name\":\"高等数学\"}");
    QTest::newRow("empty list") << QStringLiteral("[]");
    QTest::newRow("items without names") << QStringLiteral("[{\"type\":\"course\",\"ranges\":[]}]");
    // This range has a name, a day and a usable end, but no start. With 5 minutes after class the
    // end alone would give 08:50 on Monday, and the test expects silence there too, so a range
    // that lacks one of its times is dropped as a whole.
    QTest::newRow("ranges without times") << QStringLiteral(
        "[{\"name\":\"高等数学\",\"ranges\":[{\"start\":\"\",\"end\":\"08:45\",\"days\":[1]}]}]");
}

void TestCourseAlarms::storedListThatIsNoListRingsNothing() {
    QFETCH(QString, stored);
    QTemporaryDir dir;
    LocalStorage storage(dir.path());
    QVERIFY(storage.set(QStringLiteral("courseSections"), stored));
    const CourseBellRule rule(storage);
    const QJsonObject content = courseContent({QStringLiteral("高等数学")}, 10, 5);
    // Were the start of the last row 08:00, its Monday bells would be 07:50 and 08:50, so these
    // are the minutes where a half-read list would show.
    for (const QString& t : {QStringLiteral("07:50"), QStringLiteral("08:50"), QStringLiteral("00:00")})
        QVERIFY(!rule.course(at(1, t), record(content)));
    QVERIFY(rule.buildCourseTimes(content, at(1, QStringLiteral("00:00"))).isEmpty());
}

// One rule object lives through the whole test while the list under it changes. On the same
// Saturday minute it is silent with nothing stored, rings with the older list that has no days,
// and is silent again with the built-in list. A rule that kept its sections from an earlier call
// would fail the second or the third question.
void TestCourseAlarms::ruleReadsTheStoredListAtEachAsk() {
    QTemporaryDir dir;
    LocalStorage storage(dir.path());
    const CourseBellRule rule(storage);
    const QJsonObject r = record(courseContent({QStringLiteral("午休")}, 10, {}));
    QVERIFY(!rule.course(at(6, QStringLiteral("11:50")), r));
    QVERIFY(storage.set(QStringLiteral("courseSections"), QString::fromUtf8(kOlder)));
    QVERIFY(rule.course(at(6, QStringLiteral("11:50")), r));
    QVERIFY(storage.set(QStringLiteral("courseSections"), builtIn_));
    QVERIFY(!rule.course(at(6, QStringLiteral("11:50")), r));
}

void TestCourseAlarms::courseTimesOfToday_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("times"); // sorted, without repeats

    const QString builtin = QStringLiteral("builtin");
    QTest::newRow("maths on monday") << builtin << courseContent({QStringLiteral("高等数学")}, 10, 5)
                                     << at(1, QStringLiteral("06:00"))
                                     << QStringList{QStringLiteral("07:50"), QStringLiteral("08:45"),
                                                    QStringLiteral("08:50"), QStringLiteral("09:45")};
    QTest::newRow("maths on tuesday") << builtin << courseContent({QStringLiteral("高等数学")}, 10, 5)
                                      << at(2, QStringLiteral("06:00")) << QStringList{};
    // The two names are given with the evening one first. The morning section starts at 06:40 and
    // the evening one at 19:00, so 10 minutes before gives 06:30 and 18:50.
    QTest::newRow("two sections") << builtin
                                  << courseContent({QStringLiteral("晚自习"), QStringLiteral("早操")}, 10, {})
                                  << at(3, QStringLiteral("06:00"))
                                  << QStringList{QStringLiteral("06:30"), QStringLiteral("18:50")};
    QTest::newRow("weekend, other sections") << builtin << courseContent({QStringLiteral("晚自习")}, 10, {})
                                             << at(6, QStringLiteral("06:00")) << QStringList{};
    const QString midnight = QString::fromUtf8(kMidnight);
    // The result holds the bells that fall on the date of now, whichever day the class is on.
    // Sunday's list therefore has 23:50 for the class of Monday 00:10, and Monday's list leaves it
    // out because that bell was on the evening before.
    QTest::newRow("sunday: monday's early class")
        << midnight << courseContent({QStringLiteral("早课")}, 20, {}) << at(7, QStringLiteral("06:00"))
        << QStringList{QStringLiteral("23:50")};
    QTest::newRow("monday: early class not tonight")
        << midnight << courseContent({QStringLiteral("早课")}, 20, {}) << at(1, QStringLiteral("06:00"))
        << QStringList{};
    QTest::newRow("monday: sunday's late class")
        << midnight << courseContent({QStringLiteral("夜课")}, {}, 10) << at(1, QStringLiteral("00:00"))
        << QStringList{QStringLiteral("00:05")};
    // Two different bells meet in one minute: 08:40 plus 30 and 09:50 less 40 are both 09:10. With
    // 07:30 and 11:00 that makes four bells but three times.
    QTest::newRow("same bell twice")
        << QStringLiteral("[{\"name\":\"A\",\"type\":\"course\",\"ranges\":[{\"start\":\"08:10\",\"end\":"
                          "\"08:40\",\"days\":[1]},{\"start\":\"09:50\",\"end\":\"10:30\",\"days\":[1]}]}]")
        << courseContent({QStringLiteral("A")}, 40, 30) << at(1, QStringLiteral("00:00"))
        << QStringList{QStringLiteral("07:30"), QStringLiteral("09:10"), QStringLiteral("11:00")};
}

void TestCourseAlarms::courseTimesOfToday() {
    QFETCH(QString, stored);
    QFETCH(QJsonObject, content);
    QFETCH(QDateTime, now);
    QFETCH(QStringList, times);
    QTemporaryDir dir;
    LocalStorage storage(dir.path());
    QVERIFY(storage.set(QStringLiteral("courseSections"),
                        stored == QStringLiteral("builtin") ? builtIn_ : stored));
    QStringList got = CourseBellRule(storage).buildCourseTimes(content, now);
    // Sorting and dropping repeats comes before the comparison, so the order and the repeats in
    // what buildCourseTimes() returns are not part of what is checked. Times written as HH:mm sort
    // as text in the order of the clock.
    got.sort();
    got.removeDuplicates();
    QCOMPARE(got, times);
}

void TestCourseAlarms::drawerListSortsByEarliestBell() {
    const QList<Section> sections = CourseBellRule::sectionsFromText(builtIn_);
    QJsonArray cached;
    cached.append(
        record(courseContent({QStringLiteral("午休")}, 10, {}), 1, QStringLiteral("lunch"))); // 11:50
    cached.append(
        record(courseContent({QStringLiteral("高等数学")}, 10, {}), 0, QStringLiteral("maths"))); // 07:50
    cached.append(
        record(courseContent({QStringLiteral("物理")}, 10, {}), 1, QStringLiteral("stale"))); // none: ""
    cached.append(record(courseContent({QStringLiteral("午休")}, 10, {}), 1,
                         QStringLiteral("lunch2"))); // 11:50, after lunch
    // An alarm of another kind in the same list, with its own times in the wrong order. It sorts
    // by the earlier one, 06:00, and its times are shown sorted.
    cached.append(
        record(obj(QStringLiteral("{\"type\":\"day\",\"name\":\"d\",\"time\":[\"09:00\",\"06:00\"]}")), 1,
               QStringLiteral("day")));
    const QList<CourseAlarmItem> items = CourseAlarmRules::listItems(cached, sections, {});
    QStringList ids;
    for (const CourseAlarmItem& item : items)
        ids.append(item.id.toString());
    // The empty key of the stale alarm sorts before every time, then come 06:00, 07:50 and 11:50.
    // The two alarms at 11:50 keep the order they had in the cache, and the one that is switched
    // off keeps its place as well.
    QCOMPARE(ids, (QStringList{QStringLiteral("stale"), QStringLiteral("day"), QStringLiteral("maths"),
                               QStringLiteral("lunch"), QStringLiteral("lunch2")}));
    QCOMPARE(items.at(1).sortKey, QStringLiteral("06:00"));
    QCOMPARE(items.at(1).offsetTexts, (QStringList{QStringLiteral("06:00"), QStringLiteral("09:00")}));
    QCOMPARE(items.at(1).courseText, QString());
    QCOMPARE(items.at(2).onState, 0);
    QCOMPARE(items.at(2).sortKey, QStringLiteral("07:50"));
}

void TestCourseAlarms::listItemTexts_data() {
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QJsonValue>("onState");
    QTest::addColumn<int>("expectOn");
    QTest::addColumn<QString>("courseText");
    QTest::addColumn<QStringList>("offsets");
    QTest::addColumn<QString>("sortKey");

    // The sort key is the earliest bell of all the chosen sections. 07:50 comes from the Monday
    // class, while the evening section only adds later times.
    QTest::newRow("both bells") << courseContent({QStringLiteral("高等数学"), QStringLiteral("晚自习")}, 10,
                                                 5)
                                << QJsonValue(1) << 1 << QStringLiteral("高等数学 晚自习")
                                << QStringList{QStringLiteral("上课前10分钟"), QStringLiteral("下课后5分钟")}
                                << QStringLiteral("07:50");
    // An on_state stored as the text "1" has to read as the number 1. The section ends at 20:30,
    // so 15 minutes after is 20:45.
    QTest::newRow("after only, on as text")
        << courseContent({QStringLiteral("晚自习")}, {}, 15) << QJsonValue(QStringLiteral("1")) << 1
        << QStringLiteral("晚自习") << QStringList{QStringLiteral("下课后15分钟")} << QStringLiteral("20:45");
    // The section starts at 06:40, and 240 minutes earlier is 02:40. Being switched off changes
    // neither the texts nor the key.
    QTest::newRow("switched off") << courseContent({QStringLiteral("早操")}, 240, {}) << QJsonValue(0) << 0
                                  << QStringLiteral("早操") << QStringList{QStringLiteral("上课前240分钟")}
                                  << QStringLiteral("02:40");
    // The value that cannot be read is still shown as it stands, but it gives no bell and so the
    // key is empty.
    QTest::newRow("offset not a number")
        << courseContent({QStringLiteral("早操")}, QStringLiteral("x"), {}) << QJsonValue(1) << 1
        << QStringLiteral("早操") << QStringList{QStringLiteral("上课前x分钟")} << QString();
}

void TestCourseAlarms::listItemTexts() {
    QFETCH(QJsonObject, content);
    QFETCH(QJsonValue, onState);
    QFETCH(int, expectOn);
    QFETCH(QString, courseText);
    QFETCH(QStringList, offsets);
    QFETCH(QString, sortKey);
    QJsonObject r = record(content);
    r.insert(QStringLiteral("on_state"), onState);
    const CourseAlarmItem item =
        CourseAlarmRules::listItem(r, CourseBellRule::sectionsFromText(builtIn_), {});
    QCOMPARE(item.onState, expectOn);
    QCOMPARE(item.name, QStringLiteral("bell"));
    QCOMPARE(item.courseText, courseText);
    QCOMPARE(item.offsetTexts, offsets);
    QCOMPARE(item.sortKey, sortKey);
    // The words go through the catalogue.
    const CourseAlarmItem translated = CourseAlarmRules::listItem(r, {}, [](const QString& key) {
        // Only the word for minutes is replaced and other keys come back unchanged. The ending
        // checked below therefore shows that the unit is looked up as a key of its own. No
        // sections are passed, as the offset texts do not depend on them.
        return key == QStringLiteral("分钟") ? QStringLiteral(" min") : key;
    });
    if (!offsets.isEmpty())
        QVERIFY(translated.offsetTexts.first().endsWith(QStringLiteral(" min")));
}

void TestCourseAlarms::editorFormFromRecord_data() {
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QJsonObject>("form");
    const QJsonObject defaults = CourseAlarmRules::defaultForm();
    QTest::newRow("none is the defaults") << QJsonObject() << defaults;
    QTest::newRow("other kind is the defaults")
        << obj(QStringLiteral("{\"type\":\"day\",\"name\":\"x\"}")) << defaults;
    // The form is the content without its type. Minutes are kept even for a bell that is off: 20
    // stays although afterEnabled is false.
    QTest::newRow("full record")
        << obj(QStringLiteral(
               "{\"type\":\"course\",\"name\":\"铃\",\"beforeEnabled\":true,\"beforeMinutes\":15,"
               "\"afterEnabled\":false,\"afterMinutes\":20,\"sections\":[\"体育\"],\"ring\":3,"
               "\"systemAction\":\"shutdown\",\"exec\":\"notify-send hi\"}"))
        << obj(QStringLiteral(
               "{\"name\":\"铃\",\"beforeEnabled\":true,\"beforeMinutes\":15,\"afterEnabled\":false,"
               "\"afterMinutes\":20,\"sections\":[\"体育\"],\"ring\":3,\"systemAction\":\"shutdown\","
               "\"exec\":\"notify-send hi\"}"));
    // Each value here is of the wrong kind or missing, and each falls back on its own: "yes" is
    // not true, 0 and "abc" become 10, and a plain text is no section list. Together that is
    // exactly the default form.
    QTest::newRow("zero, text and missing minutes give 10")
        << obj(QStringLiteral(
               "{\"type\":\"course\",\"beforeEnabled\":\"yes\",\"beforeMinutes\":0,\"afterMinutes\":\"abc\","
               "\"sections\":\"体育\"}"))
        << defaults;
}

void TestCourseAlarms::editorFormFromRecord() {
    QFETCH(QJsonObject, content);
    QFETCH(QJsonObject, form);
    // An empty content in the table stands for adding an alarm, where there is no record at all.
    const std::optional<QJsonObject> r =
        content.isEmpty() ? std::nullopt : std::optional<QJsonObject>(record(content));
    QCOMPARE(CourseAlarmRules::initialForm(r), form);
}

void TestCourseAlarms::sectionClicksKeepListOrder() {
    const QList<Section> sections = CourseBellRule::sectionsFromText(builtIn_);
    // The evening section is clicked first, and the class that comes earlier in the template
    // second. The result follows the template, so the stored content does not depend on the order
    // of the clicks.
    QStringList chosen = CourseAlarmRules::toggleSection({}, QStringLiteral("晚自习"), sections);
    chosen = CourseAlarmRules::toggleSection(chosen, QStringLiteral("高等数学"), sections);
    QCOMPARE(chosen, (QStringList{QStringLiteral("高等数学"), QStringLiteral("晚自习")}));
    // A stored name the template lacks moves to the front.
    chosen = CourseAlarmRules::toggleSection({QStringLiteral("体育"), QStringLiteral("物理")},
                                             QStringLiteral("早操"), sections);
    QCOMPARE(chosen, (QStringList{QStringLiteral("物理"), QStringLiteral("体育"), QStringLiteral("早操")}));
    // Clicking a chosen name takes it out again. The stale name stays, because a click changes
    // nothing but the section it is on.
    chosen = CourseAlarmRules::toggleSection(chosen, QStringLiteral("体育"), sections);
    QCOMPARE(chosen, (QStringList{QStringLiteral("物理"), QStringLiteral("早操")}));
}

void TestCourseAlarms::sectionGroupsAndTitles() {
    const QList<Section> sections = CourseBellRule::sectionsFromText(builtIn_);
    const QList<CourseSectionGroup> groups = CourseAlarmRules::sectionGroups(sections);
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups.at(0).title, QStringLiteral("课程"));
    QCOMPARE(groups.at(0).sections.size(), 4);
    QCOMPARE(groups.at(1).title, QStringLiteral("非上课时段"));
    QCOMPARE(groups.at(1).sections.first().name, QStringLiteral("早操"));
    // Each range becomes a line of its own, so this section shows two lines for the same day.
    // Several days of one range are joined in one line, as the next check shows.
    QCOMPARE(CourseAlarmRules::sectionTimeTitle(groups.at(0).sections.first(), {}),
             QStringLiteral("周一 08:00-08:45\n周一 08:55-09:40"));
    QCOMPARE(CourseAlarmRules::sectionTimeTitle(groups.at(1).sections.first(), {}),
             QStringLiteral("周一、周二、周三、周四、周五 06:40-07:00"));
    // Only groups with sections; a range without days shows only its times.
    const QList<Section> older = CourseBellRule::sectionsFromText(QString::fromUtf8(kOlder));
    const QList<CourseSectionGroup> one = CourseAlarmRules::sectionGroups(older);
    QCOMPARE(one.size(), 1);
    QCOMPARE(one.first().kind, QStringLiteral("other"));
    QCOMPARE(CourseAlarmRules::sectionTimeTitle(one.first().sections.first(), {}),
             QStringLiteral("12:00-14:00"));
    QVERIFY(CourseAlarmRules::sectionGroups({}).isEmpty());
}

void TestCourseAlarms::saveChecksInOrder_data() {
    QTest::addColumn<QJsonObject>("form");
    QTest::addColumn<QString>("error");
    // One form is completed step by step, and every row keeps the copy it was given. Each row
    // repairs just the fault that the row before reported, so the order of the messages is tested
    // along with their texts.
    QJsonObject f = CourseAlarmRules::defaultForm();
    QTest::newRow("empty name before anything else") << f << QStringLiteral("请输入闹钟名称");
    f.insert(QStringLiteral("name"), QStringLiteral("铃"));
    QTest::newRow("neither bell") << f << QStringLiteral("请至少选择上课前或下课后");
    f.insert(QStringLiteral("afterEnabled"), true);
    QTest::newRow("no section") << f << QStringLiteral("请选择课程");
    f.insert(QStringLiteral("sections"), QJsonArray{QStringLiteral("体育")});
    QTest::newRow("complete") << f << QString();
}

void TestCourseAlarms::saveChecksInOrder() {
    QFETCH(QJsonObject, form);
    QFETCH(QString, error);
    QCOMPARE(CourseAlarmRules::check(form), error);
}

void TestCourseAlarms::saveSendsContentAndSwitch_data() {
    QTest::addColumn<bool>("changing");
    QTest::addColumn<bool>("turnonAfterEdit");
    QTest::addColumn<bool>("sendsOn");
    // A new alarm is sent switched on whatever the setting says. For a changed one the setting
    // decides, and with it off the field is left out, so that the service is not told to switch
    // anything.
    QTest::newRow("add") << false << false << true;
    QTest::newRow("change, setting off") << true << false << false;
    QTest::newRow("change, setting on") << true << true << true;
}

void TestCourseAlarms::saveSendsContentAndSwitch() {
    QFETCH(bool, changing);
    QFETCH(bool, turnonAfterEdit);
    QFETCH(bool, sendsOn);
    QJsonObject form = CourseAlarmRules::defaultForm();
    form.insert(QStringLiteral("name"), QStringLiteral("铃"));
    form.insert(QStringLiteral("beforeEnabled"), true);
    form.insert(QStringLiteral("afterMinutes"), QJsonValue::Null); // a box left empty
    form.insert(QStringLiteral("sections"), QJsonArray{QStringLiteral("体育")});
    form.insert(QStringLiteral("ring"), 4);
    const QJsonObject content = CourseAlarmRules::buildContent(form);
    // The emptied box is stored as 0, while the untouched one keeps the 10 of the default form.
    // The type is not in the form and is added here. Opening such a record again shows 10, since
    // initialForm() does not keep a 0.
    QCOMPARE(content, obj(QStringLiteral(
                          "{\"type\":\"course\",\"name\":\"铃\",\"beforeEnabled\":true,\"beforeMinutes\":10,"
                          "\"afterEnabled\":false,\"afterMinutes\":0,\"sections\":[\"体育\"],\"ring\":4,"
                          "\"systemAction\":\"none\",\"exec\":\"\"}")));
    const RecordFields fields = CourseAlarmRules::saveFields(content, changing, turnonAfterEdit);
    QCOMPARE(fields.category, std::optional<QString>(QStringLiteral("101")));
    QCOMPARE(fields.content, std::optional<QJsonObject>(content));
    QCOMPARE(fields.onState.has_value(), sendsOn);
    if (sendsOn)
        QCOMPARE(*fields.onState, 1);
    // The id keeps its JSON kind, so a number stays a number. No record and an empty id both give
    // nothing.
    QCOMPARE(CourseAlarmRules::editedId(record(content, 1, 7)), std::optional<QJsonValue>(7));
    QVERIFY(!CourseAlarmRules::editedId(std::nullopt));
    QVERIFY(!CourseAlarmRules::editedId(QJsonObject{{QStringLiteral("id"), QStringLiteral("")}}));
}

void TestCourseAlarms::listUpdateNamesCourseCategory_data() {
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<bool>("names");
    // An update that names no category could concern any list, so it counts as one for the course
    // alarms. When a category is given, it must be "101" or a list that contains it.
    QTest::newRow("no payload") << QJsonValue(QJsonValue::Undefined) << true;
    QTest::newRow("no category") << QJsonValue(QJsonObject{{QStringLiteral("x"), 1}}) << true;
    QTest::newRow("101") << QJsonValue(QJsonObject{{QStringLiteral("category"), QStringLiteral("101")}})
                         << true;
    QTest::newRow("list with 101") << QJsonValue(QJsonObject{
                                          {QStringLiteral("category"),
                                           QJsonArray{QStringLiteral("0"), QStringLiteral("101")}}})
                                   << true;
    QTest::newRow("0") << QJsonValue(QJsonObject{{QStringLiteral("category"), QStringLiteral("0")}}) << false;
    QTest::newRow("list without 101")
        << QJsonValue(QJsonObject{
               {QStringLiteral("category"), QJsonArray{QStringLiteral("0"), QStringLiteral("100")}}})
        << false;
}

void TestCourseAlarms::listUpdateNamesCourseCategory() {
    QFETCH(QJsonValue, payload);
    QFETCH(bool, names);
    QCOMPARE(CourseAlarmRules::namesCourseCategory(payload), names);
}

// Nothing here makes a widget, so a main without a GUI application is enough. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCourseAlarms)
#include "tst_course_alarms.moc"
