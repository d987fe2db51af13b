// SPDX-License-Identifier: MIT
#include "ui/course/course_alarm_rules.h"

#include "ui/alarms/alarm_record.h"
#include "ui/course/course_bell_rule.h"

#include <algorithm>

namespace brimbell {

namespace {

// Turns course alarm records into drawer rows and editor forms, and an edited form back into the
// content and fields of a save. The functions share no state: initialForm makes the form, check
// names its first problem, buildContent turns it into content and saveFields wraps that for
// sending. buildContent does not repeat the tests of check, so a caller that relies on them has to
// run check first. Bell times come from CourseBellRule, so the drawer sorts by times computed with
// the same offset functions as the bells themselves.
const QString nameKey = QStringLiteral("name");
const QString beforeEnabledKey = QStringLiteral("beforeEnabled");
const QString beforeMinutesKey = QStringLiteral("beforeMinutes");
const QString afterEnabledKey = QStringLiteral("afterEnabled");
const QString afterMinutesKey = QStringLiteral("afterMinutes");
const QString sectionsKey = QStringLiteral("sections");
const QString ringKey = QStringLiteral("ring");
const QString systemActionKey = QStringLiteral("systemAction");
const QString execKey = QStringLiteral("exec");

// Strict on purpose of type: a number 1 or the text "true" counts as off.
bool isTrue(const QJsonValue& v) {
    return v.isBool() && v.toBool();
}

QString textOr(const QJsonValue& v, const QString& fallback) {
    return v.isString() ? v.toString() : fallback;
}

// Minutes as the editor shows them: a missing, zero or non-numeric value
// gives the default.
int formMinutes(const QJsonValue& v) {
    const std::optional<double> n = AlarmRecord::numberOf(v);
    if (!n || *n == 0)
        return CourseAlarmRules::defaultMinutes;
    // The fraction is cut off, so 7.9 shows as 7.
    return int(*n);
}

QString word(const CourseAlarmRules::Translate& translate, const QString& key) {
    // The keys are themselves readable Chinese text, so without a translator they are shown as
    // they are.
    return translate ? translate(key) : key;
}

} // namespace

QList<CourseAlarmItem> CourseAlarmRules::listItems(const QJsonArray& cached, const QList<Section>& sections,
                                                   const Translate& translate) {
    QList<CourseAlarmItem> items;
    // Entries that are not objects get no row, so row numbers need not match positions in the
    // cache.
    for (const QJsonValue& v : cached)
        if (v.isObject())
            items.append(listItem(v.toObject(), sections, translate));
    // A row without any bell has an empty key and therefore comes before all rows with a time.
    std::stable_sort(items.begin(), items.end(), [](const CourseAlarmItem& a, const CourseAlarmItem& b) {
        return a.sortKey < b.sortKey;
    });
    return items;
}

CourseAlarmItem CourseAlarmRules::listItem(const QJsonObject& record, const QList<Section>& sections,
                                           const Translate& translate) {
    CourseAlarmItem item;
    item.id = record.value(QLatin1String("id"));
    item.onState = AlarmRecord::isOn(record) ? 1 : 0;
    item.alarm = record;
    const QJsonObject content = AlarmRecord::content(record);
    item.name = textOr(content.value(nameKey), QString());
    // The record's kind decides the layout: a course record shows its sections and offsets, any
    // other kind shows its plain list of times.
    if (AlarmRecord::kind(record) == AlarmKind::course) {
        item.courseText = CourseBellRule::chosenSections(content).join(QLatin1Char(' '));
        // With beforeMinutes 10 and no translator this reads "上课前10分钟". The stored value is shown,
        // not the form's default, so the row reflects what the record holds.
        if (isTrue(content.value(beforeEnabledKey)))
            item.offsetTexts.append(word(translate, QStringLiteral("上课前")) +
                                    AlarmRecord::scalarText(content.value(beforeMinutesKey)) +
                                    word(translate, QStringLiteral("分钟")));
        if (isTrue(content.value(afterEnabledKey)))
            item.offsetTexts.append(word(translate, QStringLiteral("下课后")) +
                                    AlarmRecord::scalarText(content.value(afterMinutesKey)) +
                                    word(translate, QStringLiteral("分钟")));
        item.sortKey = getEarliestRingTime(content, sections);
    } else {
        QStringList times;
        for (const QJsonValue& t : content.value(QLatin1String("time")).toArray())
            if (t.isString())
                times.append(t.toString());
        // Sorting first makes the first entry the earliest time, which then serves as the sort
        // key.
        times.sort();
        item.offsetTexts = times;
        // value(0) gives an empty string for an empty list, where at(0) would be out of range.
        item.sortKey = times.value(0);
    }
    return item;
}

// Takes the smallest bell over the chosen sections as text. The weekdays of a range are not looked
// at, so the result does not depend on the current day. Ranges starting at 08:00 and 10:00 with a
// bell 10 minutes before give 07:50 and 09:50, and 07:50 is returned.
QString CourseAlarmRules::getEarliestRingTime(const QJsonObject& content, const QList<Section>& sections) {
    const QStringList chosen = CourseBellRule::chosenSections(content);
    const bool before = isTrue(content.value(beforeEnabledKey));
    const bool after = isTrue(content.value(afterEnabledKey));
    QString earliest;
    const auto consider = [&earliest](const QString& t) {
        // Empty means that no time could be worked out. It has to be skipped, because an empty
        // string sorts before every time and would win.
        if (!t.isEmpty() && (earliest.isEmpty() || t < earliest))
            earliest = t;
    };
    for (const Section& section : sections) {
        if (!chosen.contains(section.name))
            continue;
        for (const SectionRange& range : section.ranges) {
            if (before)
                consider(CourseBellRule::beforeTime(range.start, content.value(beforeMinutesKey)));
            if (after)
                consider(CourseBellRule::afterTime(range.end, content.value(afterMinutesKey)));
        }
    }
    return earliest;
}

// Holds every key the editor's form uses; initialForm starts from it, so a form is complete even
// when the record lacks fields.
QJsonObject CourseAlarmRules::defaultForm() {
    return QJsonObject{{nameKey, QString()},
                       {beforeEnabledKey, false},
                       {beforeMinutesKey, defaultMinutes},
                       {afterEnabledKey, false},
                       {afterMinutesKey, defaultMinutes},
                       {sectionsKey, QJsonArray()},
                       {ringKey, QString()},
                       {systemActionKey, QStringLiteral("none")},
                       {execKey, QString()}};
}

QJsonObject CourseAlarmRules::initialForm(const std::optional<QJsonObject>& record) {
    QJsonObject form = defaultForm();
    // A record of another kind is treated like no record: its name and other fields are not taken
    // over.
    if (!record || AlarmRecord::kind(*record) != AlarmKind::course)
        return form;
    const QJsonObject c = AlarmRecord::content(*record);
    form.insert(nameKey, textOr(c.value(nameKey), QString()));
    form.insert(beforeEnabledKey, isTrue(c.value(beforeEnabledKey)));
    form.insert(afterEnabledKey, isTrue(c.value(afterEnabledKey)));
    form.insert(beforeMinutesKey, formMinutes(c.value(beforeMinutesKey)));
    form.insert(afterMinutesKey, formMinutes(c.value(afterMinutesKey)));
    form.insert(sectionsKey, QJsonArray::fromStringList(CourseBellRule::chosenSections(c)));
    // The ring picker holds a sound id (a number) or nothing.
    const QJsonValue ring = c.value(ringKey);
    form.insert(ringKey, ring.isDouble() || ring.isString() ? ring : QJsonValue(QString()));
    form.insert(systemActionKey, textOr(c.value(systemActionKey), QStringLiteral("none")));
    form.insert(execKey, textOr(c.value(execKey), QString()));
    return form;
}

QStringList CourseAlarmRules::toggleSection(const QStringList& chosen, const QString& name,
                                            const QList<Section>& sections) {
    // Works on a copy; the caller's list stays as it was.
    QStringList next = chosen;
    if (next.contains(name))
        next.removeAll(name);
    else
        next.append(name);
    // An unknown name gets -1, which puts it ahead of the known ones; the stable sort keeps
    // several such names in their previous order.
    const auto position = [&sections](const QString& n) {
        for (qsizetype i = 0; i < sections.size(); ++i)
            if (sections.at(i).name == n)
                return i;
        return qsizetype(-1);
    };
    // With sections A, B, C and only C chosen, toggling A appends it to give C, A, and the sort
    // turns that into A, C.
    std::stable_sort(next.begin(), next.end(),
                     [&position](const QString& a, const QString& b) { return position(a) < position(b); });
    return next;
}

QList<CourseSectionGroup> CourseAlarmRules::sectionGroups(const QList<Section>& sections) {
    // normalizeSections works on JSON, hence the way there and back before grouping.
    const QList<Section> normal = normalizeSections(sectionsToJson(sections));
    CourseSectionGroup courses{QStringLiteral("课程"), QStringLiteral("course"), {}};
    CourseSectionGroup others{QStringLiteral("非上课时段"), QStringLiteral("other"), {}};
    // Only the exact type "other" goes to the second group; every other type counts as a course.
    for (const Section& s : normal)
        (s.type == QLatin1String("other") ? others : courses).sections.append(s);
    // A group without sections is left out, so the result holds zero, one or two groups, courses
    // first.
    QList<CourseSectionGroup> groups;
    if (!courses.sections.isEmpty())
        groups.append(courses);
    if (!others.sections.isEmpty())
        groups.append(others);
    return groups;
}

QString CourseAlarmRules::sectionTimeTitle(const Section& section, const Translate& translate) {
    static const QStringList dayKeys{QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                                     QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
                                     QStringLiteral("周日")};
    QStringList lines;
    for (const SectionRange& r : section.ranges) {
        QString line;
        // No day list and an empty one both leave the line as start-end alone.
        if (r.days && !r.days->isEmpty()) {
            QStringList days;
            // Days run from 1 for Monday to 7 for Sunday; the range test keeps the index d - 1
            // inside the seven names.
            for (int d : *r.days)
                if (d >= 1 && d <= 7)
                    days.append(word(translate, dayKeys.at(d - 1)));
            line = days.join(QStringLiteral("、")) + QLatin1Char(' ');
        }
        lines.append(line + r.start + QLatin1Char('-') + r.end);
    }
    return lines.join(QLatin1Char('\n'));
}

// The order of the tests decides which message appears: with both the name and the sections
// missing, only the name is reported.
QString CourseAlarmRules::check(const QJsonObject& form) {
    if (form.value(nameKey).toString().isEmpty())
        return QStringLiteral("请输入闹钟名称");
    if (!isTrue(form.value(beforeEnabledKey)) && !isTrue(form.value(afterEnabledKey)))
        return QStringLiteral("请至少选择上课前或下课后");
    if (form.value(sectionsKey).toArray().isEmpty())
        return QStringLiteral("请选择课程");
    return {};
}

QJsonObject CourseAlarmRules::buildContent(const QJsonObject& form) {
    // A box left without a number saves 0.
    const auto minutes = [&form](const QString& key) {
        // This differs from formMinutes, which gives the default for a missing number. A saved 0
        // is shown as 10 when the record is opened again.
        const std::optional<double> n = AlarmRecord::numberOf(form.value(key));
        return n ? int(*n) : 0;
    };
    // The name is cut to nameMaxLength UTF-16 units here, whatever the input widget allowed. A
    // missing ring is written as an empty string, because an undefined value would leave the key
    // out of the object.
    return QJsonObject{
        {QStringLiteral("type"), AlarmKind::course},
        {nameKey, form.value(nameKey).toString().left(nameMaxLength)},
        {beforeEnabledKey, isTrue(form.value(beforeEnabledKey))},
        {beforeMinutesKey, minutes(beforeMinutesKey)},
        {afterEnabledKey, isTrue(form.value(afterEnabledKey))},
        {afterMinutesKey, minutes(afterMinutesKey)},
        {sectionsKey, QJsonArray::fromStringList(CourseBellRule::chosenSections(form))},
        {ringKey, form.value(ringKey).isUndefined() ? QJsonValue(QString()) : form.value(ringKey)},
        {systemActionKey, textOr(form.value(systemActionKey), QStringLiteral("none"))},
        {execKey, textOr(form.value(execKey), QString())}};
}

std::optional<QJsonValue> CourseAlarmRules::editedId(const std::optional<QJsonObject>& alarmInfo) {
    if (!alarmInfo)
        return std::nullopt;
    const QJsonValue id = alarmInfo->value(QLatin1String("id"));
    // Absent, null and empty-text ids all mean that there is no record to change. A numeric 0 is
    // still returned as an id.
    if (id.isUndefined() || id.isNull() || (id.isString() && id.toString().isEmpty()))
        return std::nullopt;
    return id;
}

RecordFields CourseAlarmRules::saveFields(const QJsonObject& content, bool changing, bool turnonAfterEdit) {
    RecordFields fields;
    fields.category = AlarmRecord::courseCategory();
    fields.content = content;
    // For a change without the setting, onState keeps the initial value RecordFields gives it.
    if (!changing || turnonAfterEdit)
        fields.onState = 1;
    return fields;
}

// In doubt the answer is yes: a payload that is not an object, or has no category, may concern any
// alarm. Once a category is given, it has to match.
bool CourseAlarmRules::namesCourseCategory(const QJsonValue& payload) {
    if (!payload.isObject())
        return true;
    const QJsonObject o = payload.toObject();
    if (!o.contains(QLatin1String("category")))
        return true;
    const QJsonValue category = o.value(QLatin1String("category"));
    if (category.isString())
        return category.toString() == AlarmRecord::courseCategory();
    if (category.isArray())
        return category.toArray().contains(AlarmRecord::courseCategory());
    // A category that is neither text nor a list, such as a number or null, names nothing.
    return false;
}

} // namespace brimbell
