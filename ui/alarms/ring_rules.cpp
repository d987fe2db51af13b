// SPDX-License-Identifier: MIT
#include "ui/alarms/ring_rules.h"

#include "ui/alarms/alarm_record.h"
#include "ui/alarms/holiday_table.h"
#include "ui/alarms/lunar_calendar.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace brimbell {

namespace {

// Decides from an alarm record's JSON on which dates it rings, at which minutes, and when it rings
// next. ringsOn picks the day rule for the record's kind, timesOfDay turns its entries into sorted
// times, and nextRing joins the two, walking forward day by day and passing over a skipped minute.
// Half-hour, calendar and countdown records take their own branches in nextRing before that walk.
// Nothing is kept between calls: the current moment and the holiday table come in as arguments,
// and malformed fields lead to "does not ring" or an empty result rather than an error.
const QLatin1String freqKey("freq");
const QLatin1String timeKey("time");
const QLatin1String skipNextKey("skipNext");

bool isTrue(const QJsonValue& v) {
    return v.isBool() && v.toBool();
}

// "hh:mm" with digits only on both sides of its one colon, as the minute
// pass reads it.
std::optional<QTime> timeEntry(const QJsonValue& entry) {
    if (!entry.isString())
        return std::nullopt;
    const QString text = entry.toString();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // A missing colon gives -1, so this one test refuses text without a colon as well as an empty
    // hour, an empty minute and a second colon.
    if (colon <= 0 || colon == text.size() - 1 || text.indexOf(QLatin1Char(':'), colon + 1) >= 0)
        return std::nullopt;
    // The four-digit cap keeps value from overflowing. Leading zeros are optional, so "7:5" reads
    // as 07:05, while a sign or a space gives -1 and fails the range test below.
    const auto digits = [](QStringView part) -> int {
        if (part.size() > 4)
            return -1;
        int value = 0;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };
    const int h = digits(QStringView(text).left(colon));
    const int m = digits(QStringView(text).mid(colon + 1));
    if (h < 0 || h > 23 || m < 0 || m > 59)
        return std::nullopt;
    return QTime(h, m);
}

// Rounds down to the minute, also before 1970. Division truncates toward zero, so -1 ms would land
// in minute 0; the negative remainder moves it to -60000.
qint64 minuteStart(const QDateTime& moment) {
    const qint64 ms = moment.toMSecsSinceEpoch();
    qint64 q = ms / 60000;
    if (ms % 60000 < 0)
        --q;
    return q * 60000;
}

QDateTime atMinute(const QDate& date, const QTime& time) {
    return QDateTime(date, QTime(time.hour(), time.minute()));
}

} // namespace

QString RingRules::workdayRule(const QJsonObject& content) {
    const QJsonValue rule = content.value(QLatin1String("workdayRule"));
    // The match is exact and case-sensitive, so the callers only ever see one of the three known
    // values.
    if (rule.isString() && (rule.toString() == WorkdayRule::cnWork || rule.toString() == WorkdayRule::cnRest))
        return rule.toString();
    return WorkdayRule::none;
}

bool RingRules::isOfficialWorkday(const QDate& date, const HolidayTable* holidays) {
    if (holidays)
        return holidays->isOfficialWorkday(date);
    return date.dayOfWeek() <= 5;
}

bool RingRules::weekDay(const QDate& date, const QJsonObject& content, const HolidayTable* holidays) {
    const QString rule = workdayRule(content);
    // A workday rule replaces the weekday list: once one is set, freq is not read at all.
    if (rule == WorkdayRule::cnWork)
        return isOfficialWorkday(date, holidays);
    if (rule == WorkdayRule::cnRest)
        return !isOfficialWorkday(date, holidays);
    const QJsonValue freq = content.value(freqKey);
    if (!freq.isArray())
        return false;
    // Qt counts Monday as 1 and Sunday as 7; the remainder turns Sunday into 0 and leaves the
    // other days as they are.
    const double weekday = date.dayOfWeek() % 7; // 0 = Sunday
    // Exact membership: weekdays are numbers, a text "1" is not Monday.
    for (const QJsonValue& member : freq.toArray()) {
        if (member.isDouble() && member.toDouble() == weekday)
            return true;
    }
    return false;
}

bool RingRules::monthDay(const QDate& date, const QJsonObject& content) {
    // With isLastDay set, the listed days in freq are ignored, in both the solar and the lunar
    // branch.
    const bool lastDay = isTrue(content.value(QLatin1String("isLastDay")));
    if (!isTrue(content.value(QLatin1String("cc")))) {
        if (lastDay)
            return date.addDays(1).day() == 1;
        return AlarmRecord::looseContains(content.value(freqKey), date.day());
    }
    if (lastDay) {
        // The length of a lunar month is not computed; today is its last day when tomorrow is day
        // 1. Both dates must convert, so a date the lunar calendar cannot convert does not ring.
        const auto tomorrow = LunarCalendar::solar2lunar(date.addDays(1));
        return tomorrow && tomorrow->lDay == 1 && LunarCalendar::solar2lunar(date).has_value();
    }
    const auto lunar = LunarCalendar::solar2lunar(date);
    return lunar && AlarmRecord::looseContains(content.value(freqKey), lunar->lDay);
}

bool RingRules::yearDay(const QDate& date, const QJsonObject& content) {
    int m = date.month();
    int d = date.day();
    if (isTrue(content.value(QLatin1String("cc")))) {
        const auto lunar = LunarCalendar::solar2lunar(date);
        if (!lunar)
            return false;
        m = lunar->lMonth;
        d = lunar->lDay;
    }
    // Months and dates are two independent lists, and every pairing counts: months 1 and 3 with
    // dates 5 and 10 ring on four days a year.
    return AlarmRecord::looseContains(content.value(QLatin1String("freqMonth")), m) &&
           AlarmRecord::looseContains(content.value(QLatin1String("freqDate")), d);
}

bool RingRules::ringsOn(const QDate& date, const QJsonObject& record, const HolidayTable* holidays) {
    const QString kind = AlarmRecord::kind(record);
    const QJsonObject content = AlarmRecord::content(record);
    if (kind == AlarmKind::day || kind == AlarmKind::halfOrOne)
        return true;
    if (kind == AlarmKind::week)
        return weekDay(date, content, holidays);
    if (kind == AlarmKind::month)
        return monthDay(date, content);
    if (kind == AlarmKind::year)
        return yearDay(date, content);
    return false;
}

QList<QTime> RingRules::timesOfDay(const QJsonObject& content) {
    QList<QTime> out;
    for (const QJsonValue& entry : content.value(timeKey).toArray()) {
        if (const auto t = timeEntry(entry))
            out.append(*t);
    }
    // Sorting must come first, since std::unique drops only neighbours. Comparing parsed times
    // also merges "7:00" with "07:00".
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool RingRules::canSkip(const QString& kind) {
    return kind == AlarmKind::day || kind == AlarmKind::week || kind == AlarmKind::month ||
           kind == AlarmKind::year || kind == AlarmKind::halfOrOne;
}

std::optional<qint64> RingRules::skipNext(const QJsonObject& content) {
    const QJsonValue value = content.value(skipNextKey);
    if (!value.isDouble())
        return std::nullopt;
    const double ms = value.toDouble();
    // Beyond any date a QDateTime reads; also keeps the cast defined.
    if (!std::isfinite(ms) || ms <= 0 || ms > 8.64e15)
        return std::nullopt;
    return qint64(ms);
}

bool RingRules::isSkipped(const QJsonObject& content, const QDateTime& minute) {
    const auto skip = skipNext(content);
    if (!skip)
        return false;
    const qint64 start = minuteStart(minute);
    // The range is half open, so a skip need not sit on the exact minute: with start 120000, any
    // value from 120000 to 179999 matches.
    return *skip >= start && *skip < start + 60000;
}

bool RingRules::skipPassed(const QJsonObject& content, const QDateTime& now) {
    const auto skip = skipNext(content);
    return skip && *skip < minuteStart(now);
}

bool RingRules::hasLiveSkip(const QJsonObject& content, const QDateTime& now) {
    const auto skip = skipNext(content);
    // A skip inside the current minute still counts as live, so it can hold back the ring of this
    // very minute. Without a skip, both this and skipPassed are false.
    return skip && *skip >= minuteStart(now);
}

std::optional<QDateTime> RingRules::nextRing(const QJsonObject& record, const QDateTime& now,
                                             const HolidayTable* holidays, bool honourSkip) {
    if (!AlarmRecord::hasObjectContent(record))
        return std::nullopt;
    const QString kind = AlarmRecord::kind(record);
    const QJsonObject content = AlarmRecord::content(record);
    const QDateTime local = now.toLocalTime();
    // Seconds are dropped so that times compare by whole minutes: at 07:00:30 an alarm for 07:00
    // belongs to the current minute and is not the next ring.
    const QTime nowMinute(local.time().hour(), local.time().minute());
    const QDate today = local.date();
    // Every candidate below lies after now's minute already.
    const auto wanted = [&](const QDateTime& at) {
        return at.isValid() && !(honourSkip && isSkipped(content, at));
    };

    if (kind == AlarmKind::countDown) {
        const auto minutes = AlarmRecord::numberOf(content.value(timeKey));
        if (!content.value(timeKey).isDouble() || !minutes || *minutes < 1.0)
            return std::nullopt;
        const QJsonValue last = content.value(QLatin1String("lastAlarmTimestamp"));
        // Without a usable last moment the count starts at 0, that is 1970, which normally makes
        // the countdown overdue and due in the current minute.
        const double since = last.isDouble() && std::isfinite(last.toDouble()) ? last.toDouble() : 0.0;
        const qint64 due = qint64(since + *minutes * 60000.0);
        // An overdue countdown is moved up to the current minute. Last at 600000 with 10 minutes
        // is due at 1200000; if now is 1290000, the answer is 1260000. This branch does not
        // consult the skip.
        return QDateTime::fromMSecsSinceEpoch(std::max(due, minuteStart(now)));
    }

    if (kind == AlarmKind::halfOrOne) {
        const QJsonArray flags = content.value(freqKey).toArray();
        // Element 0 is the full hour and element 1 the half hour. An array that is too short
        // yields undefined values, which count as off.
        const bool full = isTrue(flags.at(0));
        const bool half = isTrue(flags.at(1));
        if (!full && !half)
            return std::nullopt;
        // A skip passes over one of them, so at most three half hours ahead.
        QDateTime at = atMinute(today, QTime(nowMinute.hour(), nowMinute.minute() < 30 ? 30 : 0));
        // Adding an hour to the moment, rather than to the hour number, carries past midnight:
        // 23:45 gives 00:00 of the next day.
        if (nowMinute.minute() >= 30)
            at = atMinute(today, QTime(nowMinute.hour(), 0)).addSecs(3600);
        // Candidates alternate between half and full hours. At 10:10 with only half hours on and
        // 10:30 skipped, 11:00 is the wrong sort and 11:30 is returned.
        for (int i = 0; i < 6; ++i, at = at.addSecs(1800)) {
            const bool isFull = at.time().minute() == 0;
            if (((isFull && full) || (!isFull && half)) && wanted(at))
                return at;
        }
        return std::nullopt;
    }

    if (kind == AlarmKind::calendar) {
        const QDate date =
            QDate::fromString(content.value(QLatin1String("date")).toString(), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid() || date < today)
            return std::nullopt;
        QList<QTime> times;
        for (const QJsonValue& sub : content.value(QLatin1String("subAlarms")).toArray()) {
            for (const QJsonValue& t : sub.toObject().value(QLatin1String("times")).toArray()) {
                if (const auto time = timeEntry(t))
                    times.append(*time);
            }
        }
        // Times of all sub-alarms are pooled, so they need sorting before the first match can be
        // the earliest. Duplicates do no harm, as a skip covers the whole minute.
        std::sort(times.begin(), times.end());
        for (const QTime& t : std::as_const(times)) {
            const QDateTime at = atMinute(date, t);
            if ((date > today || t > nowMinute) && wanted(at))
                return at;
        }
        return std::nullopt;
    }

    // Any other kind stops here; ringsOn would refuse it on each day of the walk anyway.
    if (kind != AlarmKind::day && kind != AlarmKind::week && kind != AlarmKind::month &&
        kind != AlarmKind::year)
        return std::nullopt;
    const QList<QTime> times = timesOfDay(content);
    if (times.isEmpty())
        return std::nullopt;
    // Today is offset 0, so up to 401 dates are tried. The walk goes on past a matching day when
    // its times are over or its only remaining ring is skipped.
    for (int offset = 0; offset <= maxDaysAhead; ++offset) {
        const QDate date = today.addDays(offset);
        if (!ringsOn(date, record, holidays))
            continue;
        for (const QTime& t : times) {
            // Only today needs this test. The current minute itself is excluded, which keeps the
            // result strictly after it.
            if (offset == 0 && t <= nowMinute)
                continue;
            const QDateTime at = atMinute(date, t);
            if (wanted(at))
                return at;
        }
    }
    return std::nullopt;
}

} // namespace brimbell
