// SPDX-License-Identifier: MIT
#include "ui/editing/calendar_rules.h"

#include "ui/alarms/alarm_record.h"
#include "ui/editing/digit_input_rules.h"

#include <QDate>
#include <algorithm>

namespace brimbell::CalendarRules {

namespace {

// Works in two directions on JSON values and keeps no state. For display, dateOf picks out
// calendar records by their date text, buildSummaries groups all of them, and recordFor finds one
// whose sub-alarms dayEntries sorts. For saving, formCopy makes the form's object, subAlarmFrom
// turns it back into a sub-alarm, and newDayContent or contentWith puts that into a content.
// Because dayEntries sorts, contentWith and contentWithout must be given an entry's stored
// position, not its row on screen. Form copies hold their times under "time", stored sub-alarms
// under "times".
const QLatin1String contentDateKey("date");
const QLatin1String subAlarmsKey("subAlarms");
const QLatin1String timesKey("times");
const QLatin1String nameKey("name");
const QLatin1String timeKey("time");
const QLatin1String onceKey("once");
const QLatin1String ringKey("ring");
const QLatin1String systemActionKey("systemAction");
const QLatin1String execKey("exec");

QString textOf(const QJsonValue& v) {
    return v.isString() ? v.toString() : QString();
}

// The date text of a calendar record, or nothing for another kind or a
// date that is not a text.
std::optional<QString> dateOf(const QJsonObject& record) {
    if (AlarmRecord::kind(record) != AlarmKind::calendar)
        return std::nullopt;
    const QJsonValue date = AlarmRecord::content(record).value(contentDateKey);
    if (!date.isString())
        return std::nullopt;
    return date.toString();
}

// Zero and false count as set, so a ring held as a number or boolean is kept; undefined, null and
// the empty text give way to the default.
bool isSet(const QJsonValue& v) {
    return !v.isUndefined() && !v.isNull() && !(v.isString() && v.toString().isEmpty());
}

} // namespace

QStringList sortedTimes(const QJsonValue& times) {
    QStringList out;
    if (times.isArray()) {
        for (const QJsonValue& t : times.toArray())
            if (t.isString())
                out.append(t.toString());
    }
    // This is text order, which equals time order only while hours and minutes have two digits:
    // "09:05" comes before "10:00", but "9:05" would come after it.
    out.sort();
    return out;
}

QString dateKey(const QDate& date) {
    return AlarmRecord::dateText(date);
}

SummaryMap buildSummaries(const QJsonArray& records) {
    SummaryMap map;
    for (const QJsonValue& v : records) {
        const QJsonObject record = v.toObject();
        const std::optional<QString> date = dateOf(record);
        if (!date)
            continue;
        const QJsonValue subs = AlarmRecord::content(record).value(subAlarmsKey);
        if (!subs.isArray())
            continue;
        // The lookup creates an empty list for a new date and finds the existing one when a second
        // record has the same date, so both append to one list.
        QList<Summary>& list = map[*date];
        for (const QJsonValue& s : subs.toArray()) {
            const QJsonObject sub = s.toObject();
            const QString name = textOf(sub.value(nameKey));
            if (name.isEmpty())
                continue;
            const QStringList times = sortedTimes(sub.value(timesKey));
            // value(0) gives an empty text when there are no times, so such a summary sorts ahead
            // of the timed ones.
            list.append({name, times.join(QStringLiteral("、")), times.value(0)});
        }
        // Keeps dates without a named sub-alarm out of the map. The removal ends the life of the
        // list reference, so nothing may use it afterwards.
        if (list.isEmpty())
            map.remove(*date);
    }
    // Sorting waits until every record is read, since a later record may still add to a date's
    // list.
    for (QList<Summary>& list : map)
        std::stable_sort(list.begin(), list.end(),
                         [](const Summary& a, const Summary& b) { return a.sortKey < b.sortKey; });
    return map;
}

std::optional<QJsonObject> recordFor(const QJsonArray& records, const QString& date) {
    for (const QJsonValue& v : records) {
        const QJsonObject record = v.toObject();
        // An empty optional never equals a text, so records of other kinds and records without a
        // date text fall through here, even when date is empty.
        if (dateOf(record) == date)
            return record;
    }
    return std::nullopt;
}

QList<DayEntry> dayEntries(const std::optional<QJsonObject>& record) {
    QList<DayEntry> entries;
    if (!record)
        return entries;
    const QJsonValue subs = AlarmRecord::content(*record).value(subAlarmsKey);
    if (!subs.isArray())
        return entries;
    const QJsonArray list = subs.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Skipped members still advance i, so position stays an index into the stored array: for
        // [5, {...}] the single entry has position 1.
        if (!list.at(i).isObject())
            continue;
        const QJsonObject sub = list.at(i).toObject();
        entries.append({int(i), sub, textOf(sub.value(nameKey)), sortedTimes(sub.value(timesKey))});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const DayEntry& a, const DayEntry& b) {
        return a.times.value(0) < b.times.value(0);
    });
    return entries;
}

QString hoverText(const QStringList& times) {
    return times.join(QLatin1Char('\n'));
}

bool isPast(const QString& date, const QString& today) {
    // Year, month and day run from largest to smallest at fixed width, so text order is date
    // order: "2024-02-10" is before "2024-03-01". Today itself is not past.
    return date < today;
}

QJsonObject formCopy(const std::optional<QJsonObject>& sub) {
    if (!sub) {
        return {
            {nameKey, QString()}, {timeKey, QJsonArray{DigitInputRules::zeroTime()}}, {onceKey, false},
            {ringKey, QString()}, {systemActionKey, QStringLiteral("none")},          {execKey, QString()}};
    }
    // The times keep their stored order here; sorting happens when the form is saved.
    QStringList times;
    const QJsonValue held = sub->value(timesKey);
    if (held.isArray()) {
        for (const QJsonValue& t : held.toArray())
            if (t.isString())
                times.append(t.toString());
    }
    // Covers a missing list, an empty one and one without any text member, so the form has a time
    // to show in each case.
    if (times.isEmpty())
        times.append(DigitInputRules::zeroTime());
    const QJsonValue once = sub->value(onceKey);
    const QJsonValue ring = sub->value(ringKey);
    const QJsonValue action = sub->value(systemActionKey);
    // The object is built anew from these six fields, so any other field of sub does not reach the
    // form or what is saved from it.
    return {{nameKey, textOf(sub->value(nameKey))},
            {timeKey, QJsonArray::fromStringList(times)},
            {onceKey, once.isBool() && once.toBool()},
            {ringKey, isSet(ring) ? ring : QJsonValue(QString())},
            {systemActionKey,
             action.isString() && !action.toString().isEmpty() ? action : QStringLiteral("none")},
            {execKey, textOf(sub->value(execKey))}};
}

QJsonObject subAlarmFrom(const QJsonObject& copy) {
    QStringList times;
    // Validation has to come before the sort, because it pads the parts: "10:00" and "9:5" become
    // "10:00" and "09:05" and then sort correctly, while the raw texts would not. timeTexts
    // returns at least one entry, so the saved list is never empty. Equal times are kept.
    for (const QString& t : DigitInputRules::timeTexts(copy.value(timeKey)))
        times.append(DigitInputRules::validate(t));
    times.sort();
    const QJsonValue once = copy.value(onceKey);
    const QJsonValue ring = copy.value(ringKey);
    const QJsonValue action = copy.value(systemActionKey);
    return {{nameKey, textOf(copy.value(nameKey))},
            {timesKey, QJsonArray::fromStringList(times)},
            {onceKey, once.isBool() && once.toBool()},
            {ringKey, isSet(ring) ? ring : QJsonValue(QString())},
            {systemActionKey,
             action.isString() && !action.toString().isEmpty() ? action : QStringLiteral("none")},
            {execKey, textOf(copy.value(execKey))}};
}

QJsonObject newDayContent(const QString& date, const QJsonObject& sub) {
    return {{QStringLiteral("type"), AlarmKind::calendar},
            {contentDateKey, date},
            {subAlarmsKey, QJsonArray{sub}}};
}

QJsonObject contentWith(const QJsonObject& record, const QString& date, std::optional<int> position,
                        const QJsonObject& sub) {
    QJsonObject content = AlarmRecord::content(record);
    QJsonArray subs = content.value(subAlarmsKey).toArray();
    // The position counts members of the stored array. With three members, 0 to 2 replace; 3, a
    // negative value or no position appends. A missing list reads as empty, so it also ends in an
    // append.
    if (position && *position >= 0 && *position < subs.size())
        subs.replace(*position, sub);
    else
        subs.append(sub);
    content.insert(QStringLiteral("type"), AlarmKind::calendar);
    content.insert(contentDateKey, date);
    content.insert(subAlarmsKey, subs);
    return content;
}

std::optional<QJsonObject> contentWithout(const QJsonObject& record, int position) {
    QJsonObject content = AlarmRecord::content(record);
    QJsonArray subs = content.value(subAlarmsKey).toArray();
    if (position >= 0 && position < subs.size())
        subs.removeAt(position);
    // Tested whether or not something was removed: a position out of range leaves a filled list as
    // it is, but a list that was already empty still gives nothing.
    if (subs.isEmpty())
        return std::nullopt;
    content.insert(subAlarmsKey, subs);
    return content;
}

// For a page of 600 with a header of 40 and a weekday row of 30, 513 pixels remain and each row
// gets 85. Integer division rounds towards zero, hence the separate negative case: -7 gives -2
// rather than -1. The clamp then lifts any such result to the minimum.
int cellHeight(int pageHeight, int headerHeight, int weekdayRowHeight) {
    const int free = pageHeight - headerHeight - weekdayRowHeight - 10 - 7;
    // Floor, also for a page too small to hold anything.
    const int row = free >= 0 ? free / 6 : -((-free + 5) / 6);
    return std::clamp(row, minCellHeight, maxCellHeight);
}

} // namespace brimbell::CalendarRules
