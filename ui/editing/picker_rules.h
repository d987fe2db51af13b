// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonValue>

namespace brimbell {

// The rules of the weekday, day-of-month and month pickers: how a click
// changes the bound list, and which value carries today's mark.
namespace PickerRules {
enum class Kind { WeekDay, Date, Month };

// A click on value: removes it (every member loosely equal to it) when
// the list holds it, else inserts it before the first member that is
// greater, or at the end. The weekday picker counts Sunday (0) as 7, so
// a week reads 1, 2, 3, 4, 5, 6, 0. A value that is not a list gives a
// list holding just the value.
QJsonArray toggle(const QJsonValue& list, int value, Kind kind);
bool contains(const QJsonValue& list, int value);
// How many members the list holds (0 for anything but a list).
int count(const QJsonValue& list);

// The value of today that the picker marks: the weekday (0 = Sunday),
// the day of the month or the month; with cc the lunar day or month.
// -1 when there is none (a date outside the lunar table).
int todayMark(Kind kind, const QDate& today, bool cc);
} // namespace PickerRules

} // namespace brimbell
