// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

namespace brimbell {

class HolidayTable;

// Values of the weekly content field "workdayRule"; a record without it (or
// with anything else) follows its weekdays, so records written before and
// other clients keep working.
namespace WorkdayRule {
inline const QString none = QStringLiteral("none");
inline const QString cnWork = QStringLiteral("cn-work");
inline const QString cnRest = QStringLiteral("cn-rest");
} // namespace WorkdayRule

// The day rules of the kinds with times and the one answer to "when does
// this record ring next", shared by the scheduler, the missed-alarm walk,
// today's drawer, the list and the skip. Pure: the holiday table is passed
// in (none: Monday to Friday are the working days).
class RingRules {
public:
    // How far nextRing looks ahead.
    static constexpr int maxDaysAhead = 400;

    // "cn-work", "cn-rest", or "none" for anything else.
    static QString workdayRule(const QJsonObject& content);
    // Whether date is an official working day (Monday to Friday without a
    // table or for a year it has not published).
    static bool isOfficialWorkday(const QDate& date, const HolidayTable* holidays);

    // Whether the kind rings on date at all (its weekdays or workday rule,
    // its days of month, its months and dates, solar or lunar). Kinds
    // without a day rule ("day", "halfOrOne") ring every day; others never.
    static bool weekDay(const QDate& date, const QJsonObject& content, const HolidayTable* holidays);
    static bool monthDay(const QDate& date, const QJsonObject& content);
    static bool yearDay(const QDate& date, const QJsonObject& content);
    static bool ringsOn(const QDate& date, const QJsonObject& record, const HolidayTable* holidays);

    // The valid "hh:mm" entries of content.time, ascending, each once.
    static QList<QTime> timesOfDay(const QJsonObject& content);

    // The kinds whose next ring can be skipped (every ringing kind of the
    // groups but countdowns).
    static bool canSkip(const QString& kind);
    // content.skipNext: a positive number of ms since 1970, else nothing.
    static std::optional<qint64> skipNext(const QJsonObject& content);
    // The ring at minute (any moment inside it) is the skipped one.
    static bool isSkipped(const QJsonObject& content, const QDateTime& minute);
    // A skip whose minute lies before now's minute: it no longer means anything.
    static bool skipPassed(const QJsonObject& content, const QDateTime& now);
    // A skip still to come.
    static bool hasLiveSkip(const QJsonObject& content, const QDateTime& now);

    // The start of the first minute after now's in which the record rings,
    // looking maxDaysAhead days ahead at most: "day", "week", "month",
    // "year" at their times on their days, "halfOrOne" at its full and half
    // hours, a calendar day at its sub-alarms' times, a countdown at its due
    // moment (now's minute when overdue). With honourSkip the skipped ring
    // is passed over. The switch is the caller's to look at. Nothing for
    // course records (their bells come from the timetable) and for anything
    // that never rings.
    static std::optional<QDateTime> nextRing(const QJsonObject& record, const QDateTime& now,
                                             const HolidayTable* holidays, bool honourSkip = true);
};

} // namespace brimbell
