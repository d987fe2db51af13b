// SPDX-License-Identifier: MIT
#include "ui/alarms/coming_alarms.h"

#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/alarm_scheduler.h"
#include "ui/alarms/ring_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtDebug>
#include <algorithm>
#include <cmath>

namespace brimbell {

namespace {

// Gathers what still rings today into one list, working from the cache and the delayed records and
// keeping nothing between calls. build() puts the delayed copies first, then collects pairs of
// next-ring time and record from the groups, today's calendar sub-alarms and the course records,
// and sorts those pairs by time. getRingTime() supplies the time for each kind of record, except
// where a skipped ring makes RingRules work it out. Times are compared as text, which follows the
// clock because they are zero-padded "HH:mm", and noMore ("99:99") falls behind all of them.
const QLatin1String contentKey("content");
const QLatin1String timeKey("time");

// The padding keeps text order equal to time order: 7 and 0 give "07:00", while a bare "7:00"
// would sort after "10:00".
QString hhmm(int hour, int minute) {
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

// Carries the sort key beside the record, so the records handed out need no extra field for it.
struct Selected {
    QString ringTime;
    QJsonObject record;
};

} // namespace

// Scans the whole array, so the entries need not be sorted. Both comparisons are strict: at
// "08:00", the times "12:30", "08:00" and "07:00" give "12:30", since the current minute no longer
// counts as coming. A missing or non-array time reads as an empty array and gives noMore.
QString ComingAlarms::getAlarmSmallTime(const QDateTime&, const QJsonObject& record,
                                        const QString& timeOfDay) {
    const QJsonValue time = AlarmRecord::content(record).value(timeKey);
    QString best = noMore;
    for (const QJsonValue& entry : time.toArray()) {
        if (!entry.isString())
            continue;
        const QString t = entry.toString();
        if (t > timeOfDay && t < best)
            best = t;
    }
    return best;
}

QString ComingAlarms::getRingTime(const QDateTime& now, const QJsonObject& record, const QString& timeOfDay) {
    const QString kind = AlarmRecord::kind(record);
    const QJsonObject content = AlarmRecord::content(record);
    if (kind == AlarmKind::countDown) {
        const QJsonValue last = content.value(QLatin1String("lastAlarmTimestamp"));
        const double lastMs = last.isDouble() ? last.toDouble() : 0.0;
        // The stamp is in milliseconds and the length in minutes, so a length of 25 adds 1,500,000
        // ms. A missing stamp or length counts as 0. The result is a real time of day, not noMore,
        // so isAlarmTodayRing() holds for countdowns.
        const double due =
            lastMs + AlarmRecord::numberOf(content.value(timeKey)).value_or(0.0) * 60.0 * 1000.0;
        return AlarmRecord::timeOfDay(QDateTime::fromMSecsSinceEpoch(qint64(due)));
    }
    if (kind == AlarmKind::halfOrOne) {
        int hour = now.time().hour();
        int minute = now.time().minute();
        // The given time of day wins when it reads as one.
        const QStringList parts = timeOfDay.split(QLatin1Char(':'));
        // Text that is not two whole numbers around a colon leaves the hour and minute of now in
        // place.
        if (parts.size() == 2) {
            bool okH = false, okM = false;
            const int h = parts[0].toInt(&okH), m = parts[1].toInt(&okM);
            if (okH && okM) {
                hour = h;
                minute = m;
            }
        }
        // Entry 0 switches the full hour and entry 1 the half hour. QJsonArray::at() gives an
        // undefined value past the end, so a short or missing array reads as switched off.
        const QJsonArray freq = content.value(QLatin1String("freq")).toArray();
        QString full = noMore, half = noMore;
        if (freq.at(0).isBool() && freq.at(0).toBool()) {
            // The wrap to 0 is what reveals the end of the day: at 23 the next hour is 0, which is
            // not greater, so full stays noMore.
            const int next = (hour + 1) % 24;
            if (next > hour) // none after 23:00
                full = hhmm(next, 0);
        }
        if (freq.at(1).isBool() && freq.at(1).toBool()) {
            const int h = minute <= 30 ? hour : (hour + 1) % 24;
            if (h >= hour) // none after 23:30
                half = hhmm(h, 30);
        }
        // The earlier of the two wins by text: at 14:20 with both on, "15:00" and "14:30" give
        // "14:30"; at 14:45, "15:00" and "15:30" give "15:00". With neither left today the result
        // is noMore.
        return std::min(full, half);
    }
    return getAlarmSmallTime(now, record, timeOfDay);
}

// Only weekly, monthly and yearly records have their day tested here; other kinds are judged by
// their ring time alone. The day test must come first, because getRingTime() looks at the time of
// day and would accept a weekly alarm on the wrong day.
bool ComingAlarms::isAlarmTodayRing(const QDateTime& now, const QJsonObject& record, const QString& timeOfDay,
                                    const HolidayTable* holidays) {
    const QString kind = AlarmRecord::kind(record);
    if ((kind == AlarmKind::week || kind == AlarmKind::month || kind == AlarmKind::year) &&
        !RingRules::ringsOn(now.date(), record, holidays))
        return false;
    return getRingTime(now, record, timeOfDay) != noMore;
}

QList<QJsonObject> ComingAlarms::build(const QDateTime& now, const QList<QJsonObject>& delayed,
                                       const LocalAlarmCache& cache, const CourseTimes& courseTimes,
                                       const HolidayTable* holidays) {
    QList<QJsonObject> coming;
    // Taken by value, so the mark goes on a copy and the caller's delayed records stay as they
    // are.
    for (QJsonObject copy : delayed) {
        copy.insert(QLatin1String("isDelayMindAlarm"), true);
        coming.append(copy);
    }

    const QString current = AlarmRecord::timeOfDay(now);
    QList<Selected> selected;

    for (const QJsonArray& list : cache.getAllAlarm()) {
        for (const QJsonValue& v : list) {
            const QJsonObject record = v.toObject();
            if (!AlarmRecord::isOn(record))
                continue;
            const QJsonObject content = AlarmRecord::content(record);
            if (RingRules::canSkip(AlarmRecord::kind(record)) && RingRules::hasLiveSkip(content, now)) {
                // The skipped ring is not coming; the one after it may be.
                const auto next = RingRules::nextRing(record, now, holidays);
                if (next && next->date() == now.date())
                    selected.append({AlarmRecord::timeOfDay(*next), record});
                // Leaves the record out of the ordinary path below, which does not look at the
                // skip and could list the skipped ring after all.
                continue;
            }
            if (!isAlarmTodayRing(now, record, current, holidays))
                continue;
            selected.append({getRingTime(now, record, current), record});
        }
    }

    const QString today = AlarmScheduler::formatDateStr(now);
    for (const QJsonValue& v : cache.getData(AlarmRecord::calendarCategory()).value_or(QJsonArray())) {
        const QJsonObject record = v.toObject();
        const QJsonObject content = AlarmRecord::content(record);
        if (!AlarmRecord::isOn(record) || AlarmRecord::kind(record) != AlarmKind::calendar)
            continue;
        const QJsonValue date = content.value(QLatin1String("date"));
        const QJsonValue subs = content.value(QLatin1String("subAlarms"));
        if (!date.isString() || date.toString() != today || !subs.isArray())
            continue;
        const QJsonArray subList = subs.toArray();
        // One calendar record can give several entries, so each gets its own id from its position:
        // record 12 gives "12_cal_0" and "12_cal_1". Sub-alarms without times are passed over but
        // still counted, so the number matches the place in subAlarms.
        for (qsizetype i = 0; i < subList.size(); ++i) {
            const QJsonObject sub = subList.at(i).toObject();
            const QJsonValue times = sub.value(QLatin1String("times"));
            if (!times.isArray() || times.toArray().isEmpty())
                continue;
            QJsonObject ring = AlarmScheduler::buildCalendarRingAlarm(record, sub);
            ring.insert(QLatin1String("id"),
                        QString(AlarmRecord::idText(record) + QStringLiteral("_cal_") + QString::number(i)));
            // getRingTime() reads times from content.time, so the sub-alarm's list is moved there.
            // toObject() returns a copy, hence the insert back into ring.
            QJsonObject ringContent = ring.value(contentKey).toObject();
            ringContent.insert(timeKey, times);
            ring.insert(contentKey, ringContent);
            const QString at = getRingTime(now, ring, current);
            if (at != noMore)
                selected.append({at, ring});
        }
    }

    if (courseTimes) {
        for (const QJsonValue& v : cache.getData(AlarmRecord::courseCategory()).value_or(QJsonArray())) {
            const QJsonObject record = v.toObject();
            if (!AlarmRecord::isOn(record) || AlarmRecord::kind(record) != AlarmKind::course)
                continue;
            QStringList times = courseTimes(now, record);
            // Clears the callback's answer of empty entries, then sorts and removes repeats, so it
            // may return times in any order.
            times.removeAll(QString());
            times.sort();
            times.removeDuplicates();
            // Keeps just the times still ahead: at "10:00", "08:00", "10:00" and "11:10" leave
            // "11:10". The list goes into a copy of the record, so the listed course alarm carries
            // only its remaining bells while the cached one is unchanged.
            QJsonArray later;
            for (const QString& t : std::as_const(times)) {
                if (t > current)
                    later.append(t);
            }
            if (later.isEmpty())
                continue;
            QJsonObject copy = record;
            QJsonObject content = AlarmRecord::content(record);
            content.insert(timeKey, later);
            copy.insert(contentKey, content);
            const QString at = getRingTime(now, copy, current);
            if (at != noMore)
                selected.append({at, copy});
        }
    }

    // The stable sort keeps equal times in the order they were collected; std::sort could swap
    // them. The delayed copies are already in coming and take no part.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const Selected& a, const Selected& b) { return a.ringTime < b.ringTime; });
    for (const Selected& s : std::as_const(selected))
        coming.append(s.record);

    QJsonArray logged;
    for (const QJsonObject& r : std::as_const(coming))
        logged.append(r);
    qInfo().noquote() << ".. this.comingAlarms."
                      << QString::fromUtf8(QJsonDocument(logged).toJson(QJsonDocument::Compact));
    return coming;
}

} // namespace brimbell
