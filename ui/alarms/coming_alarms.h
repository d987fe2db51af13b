// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace brimbell {

class HolidayTable;
class LocalAlarmCache;

// What still rings today, as the today drawer lists it: the delayed
// ("稍后提醒") copies first, then every switched-on group alarm, calendar
// sub-alarm and course alarm that rings again later today, by the time it
// rings next. Worked out from the local cache alone, never the service.
class ComingAlarms {
public:
    // The bell times of today for one course record (the course feature
    // fills it); without it no course alarm is listed.
    using CourseTimes = std::function<QStringList(const QDateTime& now, const QJsonObject& record)>;

    // Next-ring time of a record that does not ring again today; it sorts
    // after every real time.
    static inline const QString noMore = QStringLiteral("99:99");

    // The smallest entry of content.time later than timeOfDay, or noMore.
    static QString getAlarmSmallTime(const QDateTime& now, const QJsonObject& record,
                                     const QString& timeOfDay);
    // The next-ring time of any kind (countdowns: the time of day of their
    // due moment, whatever its date).
    static QString getRingTime(const QDateTime& now, const QJsonObject& record, const QString& timeOfDay);
    // The kind's day test holds (where it has one, workday rule included)
    // and it rings again today.
    static bool isAlarmTodayRing(const QDateTime& now, const QJsonObject& record, const QString& timeOfDay,
                                 const HolidayTable* holidays = nullptr);

    // The coming list: copies of delayed marked isDelayMindAlarm, then the
    // selected records sorted by next-ring time (equal times keep the order
    // found: groups "0".."3", calendar days, course alarms). A skipped ring
    // is not listed; the record's next ring after it is, when it is today.
    // Logs ".. this.comingAlarms.".
    static QList<QJsonObject> build(const QDateTime& now, const QList<QJsonObject>& delayed,
                                    const LocalAlarmCache& cache, const CourseTimes& courseTimes = {},
                                    const HolidayTable* holidays = nullptr);
};

} // namespace brimbell
