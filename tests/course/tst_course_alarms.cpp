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
using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject obj(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// 2024-01-01 is a Monday; day 1..7 of that week.
QDateTime at(int weekday, const QString& hhmm) {
    return QDateTime(QDate(2024, 1, weekday), QTime::fromString(hhmm, u"HH:mm"_s));
}

QString builtInSectionsText() {
    const std::optional<QByteArray> bytes = CoursePageModel::readBuiltInTemplate();
    if (!bytes)
        return {};
    const WorkbookReadResult read = readWorkbookPreview(*bytes);
    return read.ok() ? QString::fromUtf8(sectionsToJsonText(buildSections(read.preview->rows))) : QString();
}

// A bell given as null ({}) is off; undefined is on without a number.
QJsonObject courseContent(const QStringList& sections, QJsonValue before, QJsonValue after) {
    QJsonObject c{{u"type"_s, u"course"_s},
                  {u"name"_s, u"bell"_s},
                  {u"sections"_s, QJsonArray::fromStringList(sections)}};
    c.insert(u"beforeEnabled"_s, !before.isNull());
    c.insert(u"afterEnabled"_s, !after.isNull());
    if (!before.isUndefined() && !before.isNull())
        c.insert(u"beforeMinutes"_s, before);
    if (!after.isUndefined() && !after.isNull())
        c.insert(u"afterMinutes"_s, after);
    return c;
}

QJsonObject record(const QJsonObject& content, int onState = 1, const QJsonValue& id = u"c1"_s) {
    return {{u"id"_s, id}, {u"category"_s, u"101"_s}, {u"on_state"_s, onState}, {u"content"_s, content}};
}

const char* kMidnight = R"([
  {"name":"早课","type":"course","ranges":[{"start":"00:10","end":"00:50","days":[1]}]},
  {"name":"夜课","type":"course","ranges":[{"start":"23:30","end":"23:55","days":[7]}]}
])";
const char* kOlder = R"([{"name":"午休","time":"12:00-14:00"}])";

} // namespace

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
    QString builtIn_;
};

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

    const QString builtin = u"builtin"_s;
    const QJsonObject maths = courseContent({u"高等数学"_s}, 10, 5);
    // Mondays at 07:50, 08:45, 08:50 and 09:45; other days never.
    QTest::newRow("maths before first period") << builtin << maths << at(1, u"07:50"_s) << true;
    QTest::newRow("maths after first period") << builtin << maths << at(1, u"08:50"_s) << true;
    QTest::newRow("maths before second period") << builtin << maths << at(1, u"08:45"_s) << true;
    QTest::newRow("maths after second period") << builtin << maths << at(1, u"09:45"_s) << true;
    QTest::newRow("maths at class start") << builtin << maths << at(1, u"08:00"_s) << false;
    QTest::newRow("maths a minute late") << builtin << maths << at(1, u"07:51"_s) << false;
    QTest::newRow("maths on tuesday") << builtin << maths << at(2, u"07:50"_s) << false;
    QTest::newRow("maths on sunday") << builtin << maths << at(7, u"09:45"_s) << false;
    QTest::newRow("after only, before minute")
        << builtin << courseContent({u"高等数学"_s}, {}, 5) << at(1, u"07:50"_s) << false;

    const QJsonObject lunch = courseContent({u"午休"_s}, 10, {});
    QTest::newRow("lunch friday") << builtin << lunch << at(5, u"11:50"_s) << true;
    QTest::newRow("lunch monday") << builtin << lunch << at(1, u"11:50"_s) << true;
    QTest::newRow("lunch saturday") << builtin << lunch << at(6, u"11:50"_s) << false;
    QTest::newRow("older list, days none, saturday")
        << QString::fromUtf8(kOlder) << lunch << at(6, u"11:50"_s) << true;
    QTest::newRow("older list, days none, sunday")
        << QString::fromUtf8(kOlder) << lunch << at(7, u"11:50"_s) << true;
    QTest::newRow("empty days list rings every day")
        << u"[{\"name\":\"午休\",\"type\":\"other\",\"ranges\":[{\"start\":\"12:00\",\"end\":\"14:00\",\"days\":[]}]}]"_s
        << lunch << at(6, u"11:50"_s) << true;

    // Across midnight: the bell belongs to the class of the other day.
    const QString midnight = QString::fromUtf8(kMidnight);
    const QJsonObject early = courseContent({u"早课"_s}, 20, {});
    QTest::newRow("00:10 monday class, 20 before, sunday 23:50")
        << midnight << early << at(7, u"23:50"_s) << true;
    QTest::newRow("00:10 monday class, 20 before, monday 23:50")
        << midnight << early << at(1, u"23:50"_s) << false;
    QTest::newRow("00:10 monday class, 5 before, monday 00:05")
        << midnight << courseContent({u"早课"_s}, 5, {}) << at(1, u"00:05"_s) << true;
    const QJsonObject late = courseContent({u"夜课"_s}, {}, 10);
    QTest::newRow("23:55 sunday class, 10 after, monday 00:05")
        << midnight << late << at(1, u"00:05"_s) << true;
    QTest::newRow("23:55 sunday class, 10 after, sunday 00:05")
        << midnight << late << at(7, u"00:05"_s) << false;
    QTest::newRow("23:55 sunday class, 3 after, sunday 23:58")
        << midnight << courseContent({u"夜课"_s}, {}, 3) << at(7, u"23:58"_s) << true;

    // What never rings.
    QTest::newRow("no sections chosen") << builtin << courseContent({}, 10, 5) << at(1, u"07:50"_s) << false;
    QJsonObject neither = maths;
    neither.insert(u"beforeEnabled"_s, false);
    neither.insert(u"afterEnabled"_s, false);
    QTest::newRow("neither bell") << builtin << neither << at(1, u"07:50"_s) << false;
    QJsonObject textFlag = maths;
    textFlag.insert(u"beforeEnabled"_s, u"true"_s);
    textFlag.insert(u"afterEnabled"_s, false);
    QTest::newRow("flag as text is not on") << builtin << textFlag << at(1, u"07:50"_s) << false;
    QTest::newRow("stale name only") << builtin << courseContent({u"物理"_s}, 10, 5) << at(1, u"07:50"_s)
                                     << false;
    QTest::newRow("stale name beside a live one")
        << builtin << courseContent({u"物理"_s, u"高等数学"_s}, 10, 5) << at(1, u"07:50"_s) << true;
    QTest::newRow("offset not a number")
        << builtin << courseContent({u"高等数学"_s}, u"ten"_s, {}) << at(1, u"08:00"_s) << false;
    QTest::newRow("offset as numeric text")
        << builtin << courseContent({u"高等数学"_s}, u"10"_s, {}) << at(1, u"07:50"_s) << true;
    QTest::newRow("missing offset counts as 0")
        << builtin << courseContent({u"高等数学"_s}, QJsonValue(QJsonValue::Undefined), {})
        << at(1, u"08:00"_s) << true;
    QTest::newRow("nothing stored") << QString() << maths << at(1, u"07:50"_s) << false;
    QJsonObject notList = maths;
    notList.insert(u"sections"_s, u"高等数学"_s);
    QTest::newRow("sections not a list") << builtin << notList << at(1, u"07:50"_s) << false;
}

void TestCourseAlarms::bellRule() {
    QFETCH(QString, stored);
    QFETCH(QJsonObject, content);
    QFETCH(QDateTime, now);
    QFETCH(bool, due);
    const QString text = stored == u"builtin"_s ? builtIn_ : stored;

    QTemporaryDir dir;
    LocalStorage storage(dir.path());
    if (!text.isNull())
        QVERIFY(storage.set(u"courseSections"_s, text));
    const CourseBellRule rule(storage);
    QCOMPARE(rule.course(now, record(content)), due);
    // The scheduler's test and the pure rule agree.
    QCOMPARE(CourseBellRule::isDue(now, content,
                                   CourseBellRule::sectionsFromText(storage.get(u"courseSections"_s))),
             due);
}

void TestCourseAlarms::storedListThatIsNoListRingsNothing_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("not json") << u"[{\"name\":"_s;
    QTest::newRow("object") << u"{\"name\":\"高等数学\"}"_s;
    QTest::newRow("empty list") << u"[]"_s;
    QTest::newRow("items without names") << u"[{\"type\":\"course\",\"ranges\":[]}]"_s;
    QTest::newRow("ranges without times")
        << u"[{\"name\":\"高等数学\",\"ranges\":[{\"start\":\"\",\"end\":\"08:45\",\"days\":[1]}]}]"_s;
}

void TestCourseAlarms::storedListThatIsNoListRingsNothing() {
    QFETCH(QString, stored);
    QTemporaryDir dir;
    LocalStorage storage(dir.path());
    QVERIFY(storage.set(u"courseSections"_s, stored));
    const CourseBellRule rule(storage);
    const QJsonObject content = courseContent({u"高等数学"_s}, 10, 5);
    for (const QString& t : {u"07:50"_s, u"08:50"_s, u"00:00"_s})
        QVERIFY(!rule.course(at(1, t), record(content)));
    QVERIFY(rule.buildCourseTimes(content, at(1, u"00:00"_s)).isEmpty());
}

void TestCourseAlarms::ruleReadsTheStoredListAtEachAsk() {
    QTemporaryDir dir;
    LocalStorage storage(dir.path());
    const CourseBellRule rule(storage);
    const QJsonObject r = record(courseContent({u"午休"_s}, 10, {}));
    QVERIFY(!rule.course(at(6, u"11:50"_s), r));
    QVERIFY(storage.set(u"courseSections"_s, QString::fromUtf8(kOlder)));
    QVERIFY(rule.course(at(6, u"11:50"_s), r));
    QVERIFY(storage.set(u"courseSections"_s, builtIn_));
    QVERIFY(!rule.course(at(6, u"11:50"_s), r));
}

void TestCourseAlarms::courseTimesOfToday_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("times"); // sorted, without repeats

    const QString builtin = u"builtin"_s;
    QTest::newRow("maths on monday") << builtin << courseContent({u"高等数学"_s}, 10, 5) << at(1, u"06:00"_s)
                                     << QStringList{u"07:50"_s, u"08:45"_s, u"08:50"_s, u"09:45"_s};
    QTest::newRow("maths on tuesday")
        << builtin << courseContent({u"高等数学"_s}, 10, 5) << at(2, u"06:00"_s) << QStringList{};
    QTest::newRow("two sections") << builtin << courseContent({u"晚自习"_s, u"早操"_s}, 10, {})
                                  << at(3, u"06:00"_s) << QStringList{u"06:30"_s, u"18:50"_s};
    QTest::newRow("weekend, other sections")
        << builtin << courseContent({u"晚自习"_s}, 10, {}) << at(6, u"06:00"_s) << QStringList{};
    const QString midnight = QString::fromUtf8(kMidnight);
    QTest::newRow("sunday: monday's early class")
        << midnight << courseContent({u"早课"_s}, 20, {}) << at(7, u"06:00"_s) << QStringList{u"23:50"_s};
    QTest::newRow("monday: early class not tonight")
        << midnight << courseContent({u"早课"_s}, 20, {}) << at(1, u"06:00"_s) << QStringList{};
    QTest::newRow("monday: sunday's late class")
        << midnight << courseContent({u"夜课"_s}, {}, 10) << at(1, u"00:00"_s) << QStringList{u"00:05"_s};
    QTest::newRow("same bell twice")
        << u"[{\"name\":\"A\",\"type\":\"course\",\"ranges\":[{\"start\":\"08:10\",\"end\":\"08:40\",\"days\":[1]},{\"start\":\"09:50\",\"end\":\"10:30\",\"days\":[1]}]}]"_s
        << courseContent({u"A"_s}, 40, 30) << at(1, u"00:00"_s)
        << QStringList{u"07:30"_s, u"09:10"_s, u"11:00"_s};
}

void TestCourseAlarms::courseTimesOfToday() {
    QFETCH(QString, stored);
    QFETCH(QJsonObject, content);
    QFETCH(QDateTime, now);
    QFETCH(QStringList, times);
    QTemporaryDir dir;
    LocalStorage storage(dir.path());
    QVERIFY(storage.set(u"courseSections"_s, stored == u"builtin"_s ? builtIn_ : stored));
    QStringList got = CourseBellRule(storage).buildCourseTimes(content, now);
    got.sort();
    got.removeDuplicates();
    QCOMPARE(got, times);
}

void TestCourseAlarms::drawerListSortsByEarliestBell() {
    const QList<Section> sections = CourseBellRule::sectionsFromText(builtIn_);
    QJsonArray cached;
    cached.append(record(courseContent({u"午休"_s}, 10, {}), 1, u"lunch"_s));     // 11:50
    cached.append(record(courseContent({u"高等数学"_s}, 10, {}), 0, u"maths"_s)); // 07:50
    cached.append(record(courseContent({u"物理"_s}, 10, {}), 1, u"stale"_s));     // none: ""
    cached.append(record(courseContent({u"午休"_s}, 10, {}), 1, u"lunch2"_s));    // 11:50, after lunch
    cached.append(
        record(obj(u"{\"type\":\"day\",\"name\":\"d\",\"time\":[\"09:00\",\"06:00\"]}"_s), 1, u"day"_s));
    const QList<CourseAlarmItem> items = CourseAlarmRules::listItems(cached, sections, {});
    QStringList ids;
    for (const CourseAlarmItem& item : items)
        ids.append(item.id.toString());
    QCOMPARE(ids, (QStringList{u"stale"_s, u"day"_s, u"maths"_s, u"lunch"_s, u"lunch2"_s}));
    QCOMPARE(items.at(1).sortKey, u"06:00"_s);
    QCOMPARE(items.at(1).offsetTexts, (QStringList{u"06:00"_s, u"09:00"_s}));
    QCOMPARE(items.at(1).courseText, QString());
    QCOMPARE(items.at(2).onState, 0);
    QCOMPARE(items.at(2).sortKey, u"07:50"_s);
}

void TestCourseAlarms::listItemTexts_data() {
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QJsonValue>("onState");
    QTest::addColumn<int>("expectOn");
    QTest::addColumn<QString>("courseText");
    QTest::addColumn<QStringList>("offsets");
    QTest::addColumn<QString>("sortKey");

    QTest::newRow("both bells") << courseContent({u"高等数学"_s, u"晚自习"_s}, 10, 5) << QJsonValue(1) << 1
                                << u"高等数学 晚自习"_s << QStringList{u"上课前10分钟"_s, u"下课后5分钟"_s}
                                << u"07:50"_s;
    QTest::newRow("after only, on as text") << courseContent({u"晚自习"_s}, {}, 15) << QJsonValue(u"1"_s) << 1
                                            << u"晚自习"_s << QStringList{u"下课后15分钟"_s} << u"20:45"_s;
    QTest::newRow("switched off") << courseContent({u"早操"_s}, 240, {}) << QJsonValue(0) << 0 << u"早操"_s
                                  << QStringList{u"上课前240分钟"_s} << u"02:40"_s;
    QTest::newRow("offset not a number") << courseContent({u"早操"_s}, u"x"_s, {}) << QJsonValue(1) << 1
                                         << u"早操"_s << QStringList{u"上课前x分钟"_s} << QString();
}

void TestCourseAlarms::listItemTexts() {
    QFETCH(QJsonObject, content);
    QFETCH(QJsonValue, onState);
    QFETCH(int, expectOn);
    QFETCH(QString, courseText);
    QFETCH(QStringList, offsets);
    QFETCH(QString, sortKey);
    QJsonObject r = record(content);
    r.insert(u"on_state"_s, onState);
    const CourseAlarmItem item =
        CourseAlarmRules::listItem(r, CourseBellRule::sectionsFromText(builtIn_), {});
    QCOMPARE(item.onState, expectOn);
    QCOMPARE(item.name, u"bell"_s);
    QCOMPARE(item.courseText, courseText);
    QCOMPARE(item.offsetTexts, offsets);
    QCOMPARE(item.sortKey, sortKey);
    // The words go through the catalogue.
    const CourseAlarmItem translated = CourseAlarmRules::listItem(
        r, {}, [](const QString& key) { return key == u"分钟"_s ? u" min"_s : key; });
    if (!offsets.isEmpty())
        QVERIFY(translated.offsetTexts.first().endsWith(u" min"_s));
}

void TestCourseAlarms::editorFormFromRecord_data() {
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QJsonObject>("form");
    const QJsonObject defaults = CourseAlarmRules::defaultForm();
    QTest::newRow("none is the defaults") << QJsonObject() << defaults;
    QTest::newRow("other kind is the defaults") << obj(u"{\"type\":\"day\",\"name\":\"x\"}"_s) << defaults;
    QTest::newRow("full record")
        << obj(u"{\"type\":\"course\",\"name\":\"铃\",\"beforeEnabled\":true,\"beforeMinutes\":15,"
               "\"afterEnabled\":false,\"afterMinutes\":20,\"sections\":[\"体育\"],\"ring\":3,"
               "\"systemAction\":\"shutdown\",\"exec\":\"notify-send hi\"}"_s)
        << obj(u"{\"name\":\"铃\",\"beforeEnabled\":true,\"beforeMinutes\":15,\"afterEnabled\":false,"
               "\"afterMinutes\":20,\"sections\":[\"体育\"],\"ring\":3,\"systemAction\":\"shutdown\","
               "\"exec\":\"notify-send hi\"}"_s);
    QTest::newRow("zero, text and missing minutes give 10")
        << obj(u"{\"type\":\"course\",\"beforeEnabled\":\"yes\",\"beforeMinutes\":0,\"afterMinutes\":\"abc\","
               "\"sections\":\"体育\"}"_s)
        << defaults;
}

void TestCourseAlarms::editorFormFromRecord() {
    QFETCH(QJsonObject, content);
    QFETCH(QJsonObject, form);
    const std::optional<QJsonObject> r =
        content.isEmpty() ? std::nullopt : std::optional<QJsonObject>(record(content));
    QCOMPARE(CourseAlarmRules::initialForm(r), form);
}

void TestCourseAlarms::sectionClicksKeepListOrder() {
    const QList<Section> sections = CourseBellRule::sectionsFromText(builtIn_);
    QStringList chosen = CourseAlarmRules::toggleSection({}, u"晚自习"_s, sections);
    chosen = CourseAlarmRules::toggleSection(chosen, u"高等数学"_s, sections);
    QCOMPARE(chosen, (QStringList{u"高等数学"_s, u"晚自习"_s}));
    // A stored name the template lacks moves to the front.
    chosen = CourseAlarmRules::toggleSection({u"体育"_s, u"物理"_s}, u"早操"_s, sections);
    QCOMPARE(chosen, (QStringList{u"物理"_s, u"体育"_s, u"早操"_s}));
    chosen = CourseAlarmRules::toggleSection(chosen, u"体育"_s, sections);
    QCOMPARE(chosen, (QStringList{u"物理"_s, u"早操"_s}));
}

void TestCourseAlarms::sectionGroupsAndTitles() {
    const QList<Section> sections = CourseBellRule::sectionsFromText(builtIn_);
    const QList<CourseSectionGroup> groups = CourseAlarmRules::sectionGroups(sections);
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups.at(0).title, u"课程"_s);
    QCOMPARE(groups.at(0).sections.size(), 4);
    QCOMPARE(groups.at(1).title, u"非上课时段"_s);
    QCOMPARE(groups.at(1).sections.first().name, u"早操"_s);
    QCOMPARE(CourseAlarmRules::sectionTimeTitle(groups.at(0).sections.first(), {}),
             u"周一 08:00-08:45\n周一 08:55-09:40"_s);
    QCOMPARE(CourseAlarmRules::sectionTimeTitle(groups.at(1).sections.first(), {}),
             u"周一、周二、周三、周四、周五 06:40-07:00"_s);
    // Only groups with sections; a range without days shows only its times.
    const QList<Section> older = CourseBellRule::sectionsFromText(QString::fromUtf8(kOlder));
    const QList<CourseSectionGroup> one = CourseAlarmRules::sectionGroups(older);
    QCOMPARE(one.size(), 1);
    QCOMPARE(one.first().kind, u"other"_s);
    QCOMPARE(CourseAlarmRules::sectionTimeTitle(one.first().sections.first(), {}), u"12:00-14:00"_s);
    QVERIFY(CourseAlarmRules::sectionGroups({}).isEmpty());
}

void TestCourseAlarms::saveChecksInOrder_data() {
    QTest::addColumn<QJsonObject>("form");
    QTest::addColumn<QString>("error");
    QJsonObject f = CourseAlarmRules::defaultForm();
    QTest::newRow("empty name before anything else") << f << u"请输入闹钟名称"_s;
    f.insert(u"name"_s, u"铃"_s);
    QTest::newRow("neither bell") << f << u"请至少选择上课前或下课后"_s;
    f.insert(u"afterEnabled"_s, true);
    QTest::newRow("no section") << f << u"请选择课程"_s;
    f.insert(u"sections"_s, QJsonArray{u"体育"_s});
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
    QTest::newRow("add") << false << false << true;
    QTest::newRow("change, setting off") << true << false << false;
    QTest::newRow("change, setting on") << true << true << true;
}

void TestCourseAlarms::saveSendsContentAndSwitch() {
    QFETCH(bool, changing);
    QFETCH(bool, turnonAfterEdit);
    QFETCH(bool, sendsOn);
    QJsonObject form = CourseAlarmRules::defaultForm();
    form.insert(u"name"_s, u"铃"_s);
    form.insert(u"beforeEnabled"_s, true);
    form.insert(u"afterMinutes"_s, QJsonValue::Null); // a box left empty
    form.insert(u"sections"_s, QJsonArray{u"体育"_s});
    form.insert(u"ring"_s, 4);
    const QJsonObject content = CourseAlarmRules::buildContent(form);
    QCOMPARE(content, obj(u"{\"type\":\"course\",\"name\":\"铃\",\"beforeEnabled\":true,\"beforeMinutes\":10,"
                          "\"afterEnabled\":false,\"afterMinutes\":0,\"sections\":[\"体育\"],\"ring\":4,"
                          "\"systemAction\":\"none\",\"exec\":\"\"}"_s));
    const RecordFields fields = CourseAlarmRules::saveFields(content, changing, turnonAfterEdit);
    QCOMPARE(fields.category, std::optional<QString>(u"101"_s));
    QCOMPARE(fields.content, std::optional<QJsonObject>(content));
    QCOMPARE(fields.onState.has_value(), sendsOn);
    if (sendsOn)
        QCOMPARE(*fields.onState, 1);
    QCOMPARE(CourseAlarmRules::editedId(record(content, 1, 7)), std::optional<QJsonValue>(7));
    QVERIFY(!CourseAlarmRules::editedId(std::nullopt));
    QVERIFY(!CourseAlarmRules::editedId(QJsonObject{{u"id"_s, u""_s}}));
}

void TestCourseAlarms::listUpdateNamesCourseCategory_data() {
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<bool>("names");
    QTest::newRow("no payload") << QJsonValue(QJsonValue::Undefined) << true;
    QTest::newRow("no category") << QJsonValue(QJsonObject{{u"x"_s, 1}}) << true;
    QTest::newRow("101") << QJsonValue(QJsonObject{{u"category"_s, u"101"_s}}) << true;
    QTest::newRow("list with 101") << QJsonValue(QJsonObject{{u"category"_s, QJsonArray{u"0"_s, u"101"_s}}})
                                   << true;
    QTest::newRow("0") << QJsonValue(QJsonObject{{u"category"_s, u"0"_s}}) << false;
    QTest::newRow("list without 101")
        << QJsonValue(QJsonObject{{u"category"_s, QJsonArray{u"0"_s, u"100"_s}}}) << false;
}

void TestCourseAlarms::listUpdateNamesCourseCategory() {
    QFETCH(QJsonValue, payload);
    QFETCH(bool, names);
    QCOMPARE(CourseAlarmRules::namesCourseCategory(payload), names);
}

QTEST_GUILESS_MAIN(TestCourseAlarms)
#include "tst_course_alarms.moc"
