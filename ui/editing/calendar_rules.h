// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace brimbell {

// The calendar page's rules, apart from its widgets: from the cached
// calendar records (category "100", one record per date whose content holds
// "date" and "subAlarms") to what the grid and the day drawer show, and from
// a filled-in sub-alarm form back to the content that is saved. Records come
// from the service (or another client), so nothing here trusts a field's type.
namespace CalendarRules {

// One line of a date's cell and tooltip.
struct Summary {
    QString name;
    QString timesText; // the times sorted and joined by "、"
    QString sortKey;   // the earliest time, or empty when there is none
};
using SummaryMap = QHash<QString, QList<Summary>>;

// One row of the day drawer.
struct DayEntry {
    int position = -1; // index in the record's "subAlarms"
    QJsonObject sub;
    QString name;
    QStringList times; // sorted
};

// The texts of a time list, sorted (members that are not texts are left out).
QStringList sortedTimes(const QJsonValue& times);

// Date text "yyyy-MM-dd" of a date.
QString dateKey(const QDate& date);

// The summaries of every record of kind "calendar", by the record's date
// text, each date's list ordered by earliest time (stable: equal keys keep
// their order). Only sub-alarms with a non-empty name count. Two records of
// one date both contribute.
SummaryMap buildSummaries(const QJsonArray& records);

// The first record of kind "calendar" whose date equals date.
std::optional<QJsonObject> recordFor(const QJsonArray& records, const QString& date);

// The sub-alarms of record (objects only; a stray member keeps its place in
// the list but is not shown), ordered by earliest time.
QList<DayEntry> dayEntries(const std::optional<QJsonObject>& record);

// The hover text of a row's times: one per line.
QString hoverText(const QStringList& times);

// Whether date lies before today (both date texts; compared as texts).
bool isPast(const QString& date, const QString& today);

// The sub-alarm form's working copy: for a new sub-alarm (nothing) or a
// copy of sub. {name, time (a list, never empty), once, ring, systemAction,
// exec}.
QJsonObject formCopy(const std::optional<QJsonObject>& sub);

// The sub-alarm a form copy saves as: its times each made a valid time of
// day and sorted, once as a boolean, and the defaults of the missing fields.
QJsonObject subAlarmFrom(const QJsonObject& formCopy);

// The content of a date's first reminder: a new record.
QJsonObject newDayContent(const QString& date, const QJsonObject& sub);

// The content of record with sub in place of the one at position (when
// position is within the list) or appended; every other field of the
// content stays.
QJsonObject contentWith(const QJsonObject& record, const QString& date, std::optional<int> position,
                        const QJsonObject& sub);

// The content of record without the sub-alarm at position, or nothing when
// the list is then empty (the whole record goes).
std::optional<QJsonObject> contentWithout(const QJsonObject& record, int position);

// Height of every day cell for a page of pageHeight pixels: what is left
// after the header, the weekday row, 10 pixels of spacing and 7 of borders,
// shared by the six week rows, between 46 and 170 pixels.
int cellHeight(int pageHeight, int headerHeight, int weekdayRowHeight);
inline constexpr int minCellHeight = 46;
inline constexpr int maxCellHeight = 170;
inline constexpr int initialCellHeight = 88;

} // namespace CalendarRules

} // namespace brimbell
