// SPDX-License-Identifier: MIT
#include "ui/editing/picker_rules.h"

#include "ui/alarms/alarm_record.h"
#include "ui/alarms/lunar_calendar.h"

#include <optional>

namespace brimbell {

namespace {

// Changes and queries the value lists behind the pickers and works out today's mark. toggle
// compares through this key so that a Sunday stored as 0 sorts as 7, after Saturday; the stored
// value itself stays 0.
double orderKey(double v, PickerRules::Kind kind) {
    return kind == PickerRules::Kind::WeekDay && v == 0 ? 7 : v;
}

} // namespace

QJsonArray PickerRules::toggle(const QJsonValue& list, int value, Kind kind) {
    if (!list.isArray())
        return QJsonArray{value};
    QJsonArray array = list.toArray();
    const QJsonValue wanted(value);
    bool removed = false;
    // Runs backwards so that a removal does not shift members still to be visited, and goes on
    // after a match so that duplicates go too.
    for (qsizetype i = array.size() - 1; i >= 0; --i) {
        if (AlarmRecord::looseEquals(array.at(i), wanted)) {
            array.removeAt(i);
            removed = true;
        }
    }
    if (removed)
        return array;
    const double key = orderKey(value, kind);
    for (qsizetype i = 0; i < array.size(); ++i) {
        const std::optional<double> n = AlarmRecord::numberOf(array.at(i));
        // Clicking 5 in the weekday list [1, 3, 0] stops at 0, which counts as 7, and gives [1, 3,
        // 5, 0]. Members that are not numbers are passed over.
        if (n && orderKey(*n, kind) > key) {
            array.insert(i, value);
            return array;
        }
    }
    array.append(value);
    return array;
}

bool PickerRules::contains(const QJsonValue& list, int value) {
    return AlarmRecord::looseContains(list, value);
}

int PickerRules::count(const QJsonValue& list) {
    return list.isArray() ? int(list.toArray().size()) : 0;
}

int PickerRules::todayMark(Kind kind, const QDate& today, bool cc) {
    if (!today.isValid())
        return -1;
    switch (kind) {
    case Kind::WeekDay:
        // Qt counts Monday as 1 and Sunday as 7; the remainder turns 7 into 0 and leaves the
        // others alone.
        return today.dayOfWeek() % 7;
    case Kind::Date:
    case Kind::Month: {
        if (!cc)
            return kind == Kind::Date ? today.day() : today.month();
        const std::optional<LunarCalendar::Date> lunar = LunarCalendar::solar2lunar(today);
        if (!lunar)
            return -1;
        return kind == Kind::Date ? lunar->lDay : lunar->lMonth;
    }
    }
    return -1;
}

} // namespace brimbell
