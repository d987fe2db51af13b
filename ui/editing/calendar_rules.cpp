// SPDX-License-Identifier: MIT
#include "ui/editing/calendar_rules.h"

#include "ui/alarms/alarm_record.h"
#include "ui/editing/digit_input_rules.h"

#include <QDate>
#include <algorithm>

namespace brimbell::CalendarRules {

namespace {

const QLatin1String kDate("date");
const QLatin1String kSubAlarms("subAlarms");
const QLatin1String kTimes("times");
const QLatin1String kName("name");
const QLatin1String kTime("time");
const QLatin1String kOnce("once");
const QLatin1String kRing("ring");
const QLatin1String kSystemAction("systemAction");
const QLatin1String kExec("exec");

QString textOf(const QJsonValue& v) {
    return v.isString() ? v.toString() : QString();
}

// The date text of a calendar record, or nothing for another kind or a
// date that is not a text.
std::optional<QString> dateOf(const QJsonObject& record) {
    if (AlarmRecord::kind(record) != AlarmKind::calendar)
        return std::nullopt;
    const QJsonValue date = AlarmRecord::content(record).value(kDate);
    if (!date.isString())
        return std::nullopt;
    return date.toString();
}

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
        const QJsonValue subs = AlarmRecord::content(record).value(kSubAlarms);
        if (!subs.isArray())
            continue;
        QList<Summary>& list = map[*date];
        for (const QJsonValue& s : subs.toArray()) {
            const QJsonObject sub = s.toObject();
            const QString name = textOf(sub.value(kName));
            if (name.isEmpty())
                continue;
            const QStringList times = sortedTimes(sub.value(kTimes));
            list.append({name, times.join(QStringLiteral("、")), times.value(0)});
        }
        if (list.isEmpty())
            map.remove(*date);
    }
    for (QList<Summary>& list : map)
        std::stable_sort(list.begin(), list.end(),
                         [](const Summary& a, const Summary& b) { return a.sortKey < b.sortKey; });
    return map;
}

std::optional<QJsonObject> recordFor(const QJsonArray& records, const QString& date) {
    for (const QJsonValue& v : records) {
        const QJsonObject record = v.toObject();
        if (dateOf(record) == date)
            return record;
    }
    return std::nullopt;
}

QList<DayEntry> dayEntries(const std::optional<QJsonObject>& record) {
    QList<DayEntry> entries;
    if (!record)
        return entries;
    const QJsonValue subs = AlarmRecord::content(*record).value(kSubAlarms);
    if (!subs.isArray())
        return entries;
    const QJsonArray list = subs.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject())
            continue;
        const QJsonObject sub = list.at(i).toObject();
        entries.append({int(i), sub, textOf(sub.value(kName)), sortedTimes(sub.value(kTimes))});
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
    return date < today;
}

QJsonObject formCopy(const std::optional<QJsonObject>& sub) {
    if (!sub) {
        return {{kName, QString()}, {kTime, QJsonArray{DigitInputRules::zeroTime()}}, {kOnce, false},
                {kRing, QString()}, {kSystemAction, QStringLiteral("none")},          {kExec, QString()}};
    }
    QStringList times;
    const QJsonValue held = sub->value(kTimes);
    if (held.isArray()) {
        for (const QJsonValue& t : held.toArray())
            if (t.isString())
                times.append(t.toString());
    }
    if (times.isEmpty())
        times.append(DigitInputRules::zeroTime());
    const QJsonValue once = sub->value(kOnce);
    const QJsonValue ring = sub->value(kRing);
    const QJsonValue action = sub->value(kSystemAction);
    return {
        {kName, textOf(sub->value(kName))},
        {kTime, QJsonArray::fromStringList(times)},
        {kOnce, once.isBool() && once.toBool()},
        {kRing, isSet(ring) ? ring : QJsonValue(QString())},
        {kSystemAction, action.isString() && !action.toString().isEmpty() ? action : QStringLiteral("none")},
        {kExec, textOf(sub->value(kExec))}};
}

QJsonObject subAlarmFrom(const QJsonObject& copy) {
    QStringList times;
    for (const QString& t : DigitInputRules::timeTexts(copy.value(kTime)))
        times.append(DigitInputRules::validate(t));
    times.sort();
    const QJsonValue once = copy.value(kOnce);
    const QJsonValue ring = copy.value(kRing);
    const QJsonValue action = copy.value(kSystemAction);
    return {
        {kName, textOf(copy.value(kName))},
        {kTimes, QJsonArray::fromStringList(times)},
        {kOnce, once.isBool() && once.toBool()},
        {kRing, isSet(ring) ? ring : QJsonValue(QString())},
        {kSystemAction, action.isString() && !action.toString().isEmpty() ? action : QStringLiteral("none")},
        {kExec, textOf(copy.value(kExec))}};
}

QJsonObject newDayContent(const QString& date, const QJsonObject& sub) {
    return {{QStringLiteral("type"), AlarmKind::calendar}, {kDate, date}, {kSubAlarms, QJsonArray{sub}}};
}

QJsonObject contentWith(const QJsonObject& record, const QString& date, std::optional<int> position,
                        const QJsonObject& sub) {
    QJsonObject content = AlarmRecord::content(record);
    QJsonArray subs = content.value(kSubAlarms).toArray();
    if (position && *position >= 0 && *position < subs.size())
        subs.replace(*position, sub);
    else
        subs.append(sub);
    content.insert(QStringLiteral("type"), AlarmKind::calendar);
    content.insert(kDate, date);
    content.insert(kSubAlarms, subs);
    return content;
}

std::optional<QJsonObject> contentWithout(const QJsonObject& record, int position) {
    QJsonObject content = AlarmRecord::content(record);
    QJsonArray subs = content.value(kSubAlarms).toArray();
    if (position >= 0 && position < subs.size())
        subs.removeAt(position);
    if (subs.isEmpty())
        return std::nullopt;
    content.insert(kSubAlarms, subs);
    return content;
}

int cellHeight(int pageHeight, int headerHeight, int weekdayRowHeight) {
    const int free = pageHeight - headerHeight - weekdayRowHeight - 10 - 7;
    // Floor, also for a page too small to hold anything.
    const int row = free >= 0 ? free / 6 : -((-free + 5) / 6);
    return std::clamp(row, minCellHeight, maxCellHeight);
}

} // namespace brimbell::CalendarRules
