// SPDX-License-Identifier: MIT
#include "ui/alarms/alarm_scheduler.h"

#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/alarm_runner.h"
#include "ui/alarms/ring_rules.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/settings_store.h"
#include "ui/core/wall_clock_timer.h"
#include "ui/service/records_client.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace brimbell {

namespace {

// Tests the cached alarms against the clock and rings those that are due. Every wake ends in tick,
// which runs a pass over the timed kinds once per minute, a pass over the countdowns, and then
// armNext, which sets the single pending wake. prepared reduces each category's snapshot to a
// short candidate list, and checkAlarm applies the full rule to a candidate before ring. State
// changes after a ring go out as a bus event for the local copy first and as a service request
// second. Nothing is armed before init; delayed reminders run on clock timers of their own,
// outside this loop.
const QLatin1String contentKey("content");
const QLatin1String idKey("id");
const QLatin1String onStateKey("on_state");
const QLatin1String categoryKey("category");
const QLatin1String timeKey("time");
const QLatin1String freqKey("freq");

// Flags are booleans; "1", "true" or 1 set by something else never count.
bool isTrue(const QJsonValue& v) {
    return v.isBool() && v.toBool();
}

// "hh:mm" split at its colon into exactly two parts of digits only, so that a
// damaged entry ("07:", ":30") can never match a minute by accident.
bool parseTimeEntry(const QJsonValue& entry, int* hour, int* minute) {
    if (!entry.isString())
        return false;
    const QString text = entry.toString();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == text.size() - 1 || text.indexOf(QLatin1Char(':'), colon + 1) >= 0)
        return false;
    const auto digits = [](QStringView part, int* out) {
        // Four digits at most, so neither the value nor the hour * 10000 + minute built from it
        // can overflow an int. The range is not checked: "25:00" parses, and simply equals no real
        // time.
        if (part.size() > 4)
            return false;
        int value = 0;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            value = value * 10 + (c.unicode() - '0');
        }
        *out = value;
        return true;
    };
    return digits(QStringView(text).left(colon), hour) && digits(QStringView(text).mid(colon + 1), minute);
}

// Rounds towards minus infinity where C++ division rounds towards zero: -1500 by 1000 gives -2,
// not -1. The next-second and next-minute sums rely on this for times before the epoch.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

AlarmScheduler::AlarmScheduler(Clock& clock, LocalAlarmCache& cache, EventBus& bus, Requester& requester,
                               SettingsStore& settings, AlarmRunner& runner, QObject* parent)
    : QObject(parent), clock_(clock), cache_(cache), bus_(bus), records_(requester), settings_(settings),
      runner_(runner) {}

// The wake and the open delay timers hold callbacks that use this object, so all of them are
// cancelled here.
AlarmScheduler::~AlarmScheduler() {
    disarmWake();
    for (int id : std::as_const(delayTimers_))
        clock_.cancel(id);
}

void AlarmScheduler::init() {
    if (inited_)
        return;
    inited_ = true;
    bus_.on(Event_alarmStartDelay, [this](const QJsonValue& payload) { onStartDelay(payload); });
    // A countdown switched on or restarted may fall due before the next wake.
    connect(&cache_, &LocalAlarmCache::changed, this, &AlarmScheduler::onCacheChanged);
    // The first look at the next whole second, as every later wake is aligned.
    const qint64 now = clock_.nowMs();
    // At 12345 ms this gives 13000 plus the offset. It is set directly because a negative value
    // would make armNext wait for the next minute to start, and the minute in which the program
    // came up would go untested.
    nextMinuteWake_ = (floorDiv(now, 1000) + 1) * 1000 + tickOffsetMs;
    arm(nextMinuteWake_);
}

void AlarmScheduler::setWallClockTimer(WallClockTimer* timer) {
    if (wallClock_ == timer)
        return;
    // Must come before the pointer changes, since disarmWake acts on the timer that is set at that
    // moment.
    if (inited_)
        disarmWake();
    // The old timer is not deleted here, so its signals are cut to keep it from driving this
    // scheduler any longer.
    if (wallClock_)
        wallClock_->disconnect(this);
    wallClock_ = timer;
    if (wallClock_) {
        connect(wallClock_, &WallClockTimer::fired, this, [this] { tick(); });
        connect(wallClock_, &WallClockTimer::clockChanged, this, [this] { wakeNow(); });
    }
    // Moves the pending wake to the new source; a minute pass still outstanding keeps its moment.
    if (inited_)
        armNext();
}

void AlarmScheduler::wakeNow() {
    // The clock jumped or the machine woke: test now, and work the next
    // wake out from the new time.
    if (inited_)
        tick();
}

// The wake may sit in either source, so both are cleared. A timer_ of 0 means that none is
// pending.
void AlarmScheduler::disarmWake() {
    if (timer_)
        clock_.cancel(timer_);
    timer_ = 0;
    if (wallClock_)
        wallClock_->disarm();
}

// Replaces whatever was armed, so at most one wake is pending. A moment already past becomes a
// delay of 0 on the plain clock timer.
void AlarmScheduler::arm(qint64 wallMs) {
    disarmWake();
    armedFor_ = wallMs;
    if (wallClock_) {
        wallClock_->arm(wallMs);
        return;
    }
    timer_ = clock_.schedule(
        std::max<qint64>(0, wallMs - clock_.nowMs()),
        [this] {
            // This timer has fired, so its id is dropped before tick gets to disarmWake, which
            // would otherwise cancel it.
            timer_ = 0;
            tick();
        },
        this);
}

void AlarmScheduler::armNext() {
    const qint64 now = clock_.nowMs();
    // Right after a wake the minute of now has been tested: the next minute
    // pass is due when the next minute starts. Between wakes the pending one
    // stays, even when it is late, so no minute is passed over.
    if (nextMinuteWake_ < 0)
        nextMinuteWake_ = (floorDiv(now, 60000) + 1) * 60000 + tickOffsetMs;
    qint64 wake = nextMinuteWake_;
    // Starts 1 ms later because the present moment may just have been tested; without it a wake
    // could be armed again for the same instant. A result of -1 means that no countdown is
    // waiting.
    const qint64 countdown = nextCountdownWake(now + 1);
    if (countdown >= 0 && countdown < wake)
        wake = countdown;
    // Without a wall-clock timer nothing says when the clock is set: look
    // each second, so a change is seen within one.
    if (!wallClock_)
        wake = std::min(wake, (floorDiv(now, 1000) + 1) * 1000 + tickOffsetMs);
    arm(wake);
}

void AlarmScheduler::onCacheChanged() {
    // A pass's own write-backs are followed by its own arming.
    if (!inited_ || inTick_)
        return;
    // Only the countdown part can move the wake here: nextMinuteWake_ is kept, so an edit does not
    // postpone a minute pass.
    armNext();
}

void AlarmScheduler::tick() {
    // A ring or a write-back may lead back here while a pass is running; the nested call returns
    // and the outer one does the arming.
    if (inTick_)
        return;
    inTick_ = true;
    disarmWake();
    const QDateTime now = clock_.now();
    minutePass(now);
    // The clock is read again, as the rings of the minute pass may have taken time that counts
    // towards a countdown.
    handleCountdown(clock_.now());
    // Worked out from the time after the passes; a clock that went back
    // since gets its minute worked out again.
    nextMinuteWake_ = -1;
    // Cleared before arming. Cache changes made during the passes were ignored by onCacheChanged,
    // and armNext now picks them up through prepared.
    inTick_ = false;
    armNext();
}

// The date is part of the key, so 07:05 today and 07:05 tomorrow differ. Numbers are not padded,
// as in "2030-3-5-7-5"; the dashes keep them apart.
QString AlarmScheduler::minuteKey(const QDateTime& now) {
    const QDate d = now.date();
    const QTime t = now.time();
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute());
}

// Several wakes can fall into one minute, and only the first does the work, which is what keeps a
// "07:30" alarm from ringing again at 07:30:01. Just the last key is remembered, so a clock set
// back to an earlier minute gets that minute tested anew.
void AlarmScheduler::minutePass(const QDateTime& now) {
    const QString key = minuteKey(now);
    if (lastMinuteKey_ && *lastMinuteKey_ == key)
        return;
    lastMinuteKey_ = key;
    if (passObserver_)
        passObserver_(now);
    handleNonCountdown(now);
}

// What the passes need to know of one category's snapshot, worked out once. The indexes point into
// source->records and mean nothing without that same snapshot.
struct AlarmScheduler::Prepared {
    struct Countdown {
        qsizetype index;
        double minutes;
        // Milliseconds since the epoch at which the countdown last started, 0 when the record has
        // no usable number.
        double since;
    };
    // A cheap first test before the full rule. A gate may let through a record that does not ring,
    // but must not hold back one that would.
    enum class Gate { Minutes, HalfHour, Date, Always };
    struct Timed {
        qsizetype index;
        Gate gate;
        QList<int> minutes; // hour * 10000 + minute, sorted
        QString date;
    };
    // Keeps the records alive while a pass walks them, even if a write-back replaces the cache's
    // snapshot meanwhile. Its address also tells whether this view is still current.
    std::shared_ptr<const LocalAlarmCache::Snapshot> source;
    QList<Countdown> countdowns;
    QList<Timed> others;
    QList<qsizetype> skips; // records that carry a skipNext
};

// Returns the view for a category, rebuilt only when the cache hands out another snapshot, or null
// when it has none. Callers hold the shared pointer during their walk, so a rebuild cannot pull
// the list away from under them.
std::shared_ptr<const AlarmScheduler::Prepared> AlarmScheduler::prepared(const QString& category) {
    auto snap = cache_.snapshot(category);
    if (!snap) {
        prepared_.remove(category);
        return nullptr;
    }
    const auto it = prepared_.constFind(category);
    // Comparing addresses is enough: the stored view holds its snapshot, so a new one cannot reuse
    // that address.
    if (it != prepared_.constEnd() && it.value()->source == snap)
        return it.value();

    auto prep = std::make_shared<Prepared>();
    prep->source = snap;
    for (qsizetype i = 0; i < snap->records.size(); ++i) {
        const QJsonObject& record = snap->records.at(i);
        // The first test of checkAlarm: switched on (or a delayed copy) with content.
        const QJsonValue contentValue = record.value(contentKey);
        if ((!AlarmRecord::isOn(record) && !isTrue(record.value(QLatin1String("isDelayMindAlarm")))) ||
            contentValue.isUndefined() || contentValue.isNull() || !contentValue.isObject())
            continue;
        const QJsonObject content = contentValue.toObject();
        const QString kind = AlarmRecord::kind(record);
        // Noted before the time checks below, so a record whose times cannot be read still gets
        // its old skip examined. Countdowns are left out, as checkAlarm does not apply skips to
        // them.
        if (content.contains(QLatin1String("skipNext")) && kind != AlarmKind::countDown)
            prep->skips.append(i);
        if (kind == AlarmKind::countDown) {
            const QJsonValue minutes = content.value(timeKey);
            // Same limits as in countDown; the two must stay in step, or a countdown would be
            // woken for without ringing, or not be woken for at all.
            if (!minutes.isDouble() || !std::isfinite(minutes.toDouble()) || minutes.toDouble() < 1.0)
                continue;
            const QJsonValue last = content.value(QLatin1String("lastAlarmTimestamp"));
            // With 0 the time is counted from the epoch, so a 10 minute countdown without a
            // timestamp is long overdue and rings at the next wake.
            const double since = last.isDouble() && std::isfinite(last.toDouble()) ? last.toDouble() : 0.0;
            prep->countdowns.append(Prepared::Countdown{i, minutes.toDouble(), since});
        } else if (kind == AlarmKind::day || kind == AlarmKind::week || kind == AlarmKind::month ||
                   kind == AlarmKind::year) {
            const QJsonValue times = content.value(timeKey);
            if (!times.isArray())
                continue;
            Prepared::Timed timed{i, Prepared::Gate::Minutes, {}, {}};
            for (const QJsonValue& entry : times.toArray()) {
                int hour = -1;
                int minute = -1;
                // The factor leaves four digits for the minute, so an odd entry cannot pass for
                // another time: "7:60" becomes 70060, while 08:00 is 80000.
                if (parseTimeEntry(entry, &hour, &minute))
                    timed.minutes.append(hour * 10000 + minute);
            }
            if (timed.minutes.isEmpty())
                continue;
            std::sort(timed.minutes.begin(), timed.minutes.end());
            // std::unique drops only neighbouring duplicates and so needs the sort before it, as
            // does the binary search in handleNonCountdown.
            timed.minutes.erase(std::unique(timed.minutes.begin(), timed.minutes.end()), timed.minutes.end());
            prep->others.append(std::move(timed));
        } else if (kind == AlarmKind::halfOrOne) {
            prep->others.append(Prepared::Timed{i, Prepared::Gate::HalfHour, {}, {}});
        } else if (kind == AlarmKind::calendar) {
            const QJsonValue date = content.value(QLatin1String("date"));
            if (!date.isString() || !content.value(QLatin1String("subAlarms")).isArray())
                continue;
            // Only the date is gated; the entries' own times are left to calendar().
            prep->others.append(Prepared::Timed{i, Prepared::Gate::Date, {}, date.toString()});
        } else if (kind == AlarmKind::course) {
            prep->others.append(Prepared::Timed{i, Prepared::Gate::Always, {}, {}});
        }
        // Any other kind never rings.
    }
    prepared_.insert(category, prep);
    return prep;
}

void AlarmScheduler::handleNonCountdown(const QDateTime& now) {
    const QTime time = now.time();
    // Must use the same encoding as prepared: 07:30 is 70030 in both.
    const int minuteOfDay = time.hour() * 10000 + time.minute();
    const bool halfHour = time.minute() == 0 || time.minute() == 30;
    const QString today = formatDateStr(now);
    for (const QString& category : AlarmRecord::scheduledCategories()) {
        // The list is read once per category; write-backs during the walk go
        // to the cache and are seen by the next pass.
        const auto prep = prepared(category);
        if (!prep)
            continue;
        for (const Prepared::Timed& t : prep->others) {
            // Inside this switch, continue moves on to the next record, while break goes on to
            // checkAlarm.
            switch (t.gate) {
            case Prepared::Gate::Minutes:
                if (!std::binary_search(t.minutes.cbegin(), t.minutes.cend(), minuteOfDay))
                    continue;
                break;
            case Prepared::Gate::HalfHour:
                if (!halfHour)
                    continue;
                break;
            case Prepared::Gate::Date:
                if (t.date != today)
                    continue;
                break;
            case Prepared::Gate::Always:
                break;
            }
            // The gate knew only the time or the date; weekday, month day, skip and the other
            // rules are decided here.
            checkAlarm(now, category, prep->source->records.at(t.index));
        }
        // A skip whose ring did not come (the alarm was edited, the computer
        // was off) would wait for a moment that never comes again.
        for (qsizetype i : prep->skips) {
            // Runs after the rings of this category, so checkAlarm has had its chance to honour a
            // skip before it is cleared as stale.
            const QJsonObject& record = prep->source->records.at(i);
            const QJsonObject content = AlarmRecord::content(record);
            // A null is no skip and does not count as unreadable. clearSkip leaves just that value
            // in the cache, so the record is not cleared again on this ground.
            const bool unreadable =
                !content.value(QLatin1String("skipNext")).isNull() && !RingRules::skipNext(content);
            if (unreadable || RingRules::skipPassed(content, now))
                clearSkip(category, record);
        }
    }
}

void AlarmScheduler::handleCountdown(const QDateTime& now) {
    const double nowMs = double(now.toMSecsSinceEpoch());
    for (const QString& category : AlarmRecord::scheduledCategories()) {
        const auto prep = prepared(category);
        if (!prep)
            continue;
        // 25 minutes counted from 1000000 ms fall due at 2500000 ms. The views are fetched after
        // the minute pass, so what that pass wrote to the cache is taken into account.
        for (const Prepared::Countdown& c : prep->countdowns) {
            if ((nowMs - c.since) / 60000.0 >= c.minutes)
                checkAlarm(now, category, prep->source->records.at(c.index));
        }
    }
}

// Returns the earliest wake at or after the given moment at which some countdown rings, or -1
// without one. It works in whole seconds and adds the offset at the end, so the wakes keep the
// alignment of the others.
qint64 AlarmScheduler::nextCountdownWake(qint64 from) {
    // Wakes fall a few ms after whole seconds; a countdown rings at the first
    // of them at which its minutes have run (the test of handleCountdown).
    const auto dueAt = [](qint64 second, const Prepared::Countdown& c) {
        return (double(second * 1000 + tickOffsetMs) - c.since) / 60000.0 >= c.minutes;
    };
    // Adding 999 rounds up: 5001 ms after the offset is taken off gives second 6, while exactly
    // 5000 gives second 5.
    const qint64 first = floorDiv(from - tickOffsetMs + 999, 1000); // first second whose wake is >= from
    qint64 best = -1;
    for (const QString& category : AlarmRecord::scheduledCategories()) {
        const auto prep = prepared(category);
        if (!prep)
            continue;
        for (const Prepared::Countdown& c : prep->countdowns) {
            const double due = c.since + c.minutes * 60000.0;
            // A countdown already overdue keeps this value and so gets the nearest wake allowed.
            qint64 second = first;
            if (due > double(first * 1000 + tickOffsetMs)) {
                // Far beyond any date a record can hold: never.
                if (!std::isfinite(due) || due > 1e15)
                    continue;
                // The cut-off just above also keeps the conversion to qint64 in range: 1e15 ms is
                // 1e12 seconds.
                second = qint64(std::ceil((due - tickOffsetMs) / 1000.0));
                // The division may round either way; settle on the exact test.
                while (!dueAt(second, c))
                    ++second;
                // Steps back if the estimate came out too late, but not below first, so the result
                // cannot lie before the requested moment.
                while (second > first && dueAt(second - 1, c))
                    --second;
            }
            const qint64 wake = second * 1000 + tickOffsetMs;
            if (best < 0 || wake < best)
                best = wake;
        }
    }
    return best;
}

// Takes a candidate from either pass through the full rule, the one-time skip, the ring and the
// write-back. A record that is switched off still passes when it is flagged as a delayed copy.
void AlarmScheduler::checkAlarm(const QDateTime& now, const QString& category, const QJsonObject& record) {
    if (!AlarmRecord::isOn(record) && !isTrue(record.value(QLatin1String("isDelayMindAlarm"))))
        return;
    const QJsonValue contentValue = record.value(contentKey);
    if (contentValue.isUndefined() || contentValue.isNull())
        return;
    const QString kind = AlarmRecord::kind(record);

    // Calendar records take their own path because one record can ring several entries at once,
    // and no write-back follows their ring.
    if (kind == AlarmKind::calendar) {
        if (!calendar(now, record))
            return;
        if (RingRules::isSkipped(contentValue.toObject(), now)) {
            qInfo().noquote() << "[runner] skipped once:" << AlarmRecord::idText(record);
            clearSkip(category, record);
            return;
        }
        // Uses the same now as the calendar() test above, so at least one entry is found.
        const QJsonArray subs = getCalendarRingSubs(now, contentValue.toObject());
        QJsonArray names;
        for (const QJsonValue& sub : subs)
            names.append(sub.toObject().value(QLatin1String("name")));
        qInfo().noquote() << "[runner] calendar hit at" << now.time().toString(QStringLiteral("HH:mm:ss"))
                          << "date:" << contentValue.toObject().value(QLatin1String("date")).toString()
                          << "hit subs:"
                          << QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact));
        // Two entries at 08:00 give two rings with the same id; different names give them
        // different run keys in AlarmRunner, so neither action is dropped as a duplicate.
        for (const QJsonValue& sub : subs)
            ring(buildCalendarRingAlarm(record, sub.toObject()));
        return;
    }

    if (!isAlarmRing(now, record))
        return;
    // The user skipped this one ring: no popup, no command, no system
    // action, and a one-time alarm stays on for its next ring.
    if (kind != AlarmKind::countDown && !isTrue(record.value(QLatin1String("isDelayMindAlarm"))) &&
        RingRules::isSkipped(contentValue.toObject(), now)) {
        qInfo().noquote() << "[runner] skipped once:" << AlarmRecord::idText(record)
                          << AlarmRecord::name(record);
        clearSkip(category, record);
        return;
    }
    // The ring comes before the write-back, so popup and command see the record as it was when it
    // fell due.
    ring(record);
    if (kind == AlarmKind::countDown)
        dealwithCountDown(category, record);
    else
        dealwithOnce(category, record);
}

// The popup step is called whether or not the runner skipped the action step as a duplicate.
void AlarmScheduler::ring(const QJsonObject& record) {
    runner_.runSystemAction(record);
    runner_.showAlarm(record);
}

// Chooses the rule by the content's type. A kind not listed does not ring.
bool AlarmScheduler::isAlarmRing(const QDateTime& now, const QJsonObject& record) const {
    if (!AlarmRecord::hasObjectContent(record))
        return false;
    const QString kind = AlarmRecord::kind(record);
    if (kind == AlarmKind::day)
        return day(now, record);
    if (kind == AlarmKind::week)
        return week(now, record);
    if (kind == AlarmKind::month)
        return month(now, record);
    if (kind == AlarmKind::year)
        return year(now, record);
    if (kind == AlarmKind::halfOrOne)
        return halfOrOne(now, record);
    if (kind == AlarmKind::countDown)
        return countDown(now, record);
    if (kind == AlarmKind::calendar)
        return calendar(now, record);
    if (kind == AlarmKind::course)
        return course(now, record);
    return false;
}

// Compares hour and minute as numbers, so "7:05" matches 07:05. Seconds are ignored, so this stays
// true for the whole minute and it is minutePass that prevents a repeat.
bool AlarmScheduler::isTimeNow(const QDateTime& now, const QJsonObject& record) {
    const QJsonValue times = AlarmRecord::content(record).value(timeKey);
    if (!times.isArray())
        return false;
    const QTime t = now.time();
    for (const QJsonValue& entry : times.toArray()) {
        int hour = -1;
        int minute = -1;
        if (parseTimeEntry(entry, &hour, &minute) && hour == t.hour() && minute == t.minute())
            return true;
    }
    return false;
}

bool AlarmScheduler::day(const QDateTime& now, const QJsonObject& record) const {
    return isTimeNow(now, record);
}

bool AlarmScheduler::week(const QDateTime& now, const QJsonObject& record) const {
    return RingRules::weekDay(now.date(), AlarmRecord::content(record), holidays_) && isTimeNow(now, record);
}

bool AlarmScheduler::month(const QDateTime& now, const QJsonObject& record) const {
    return monthToday(now, record) && isTimeNow(now, record);
}

bool AlarmScheduler::year(const QDateTime& now, const QJsonObject& record) const {
    return yearToday(now, record) && isTimeNow(now, record);
}

// Tests the date alone, not the time of day, and passes null where week passes holidays_.
bool AlarmScheduler::weekToday(const QDateTime& now, const QJsonObject& record) {
    return RingRules::weekDay(now.date(), AlarmRecord::content(record), nullptr);
}

bool AlarmScheduler::monthToday(const QDateTime& now, const QJsonObject& record) {
    return RingRules::monthDay(now.date(), AlarmRecord::content(record));
}

bool AlarmScheduler::yearToday(const QDateTime& now, const QJsonObject& record) {
    return RingRules::yearDay(now.date(), AlarmRecord::content(record));
}

bool AlarmScheduler::halfOrOne(const QDateTime& now, const QJsonObject& record) const {
    const QJsonValue freq = AlarmRecord::content(record).value(freqKey);
    if (!freq.isArray())
        return false;
    const QJsonArray flags = freq.toArray();
    const int minute = now.time().minute();
    // The first flag stands for the full hour, the second for the half: [true, false] rings at
    // 09:00 and not at 09:30. A list that is too short yields undefined values, which isTrue
    // rejects.
    return (isTrue(flags.at(0)) && minute == 0) || (isTrue(flags.at(1)) && minute == 30);
}

bool AlarmScheduler::countDown(const QDateTime& now, const QJsonObject& record) const {
    const QJsonObject content = AlarmRecord::content(record);
    const QJsonValue minutes = content.value(timeKey);
    // A countdown is a whole number of minutes, at least one. Anything else
    // (text, zero, negative) would either never make sense or ring on every
    // tick, so it does not ring.
    if (!minutes.isDouble() || !std::isfinite(minutes.toDouble()) || minutes.toDouble() < 1.0)
        return false;
    const QJsonValue last = content.value(QLatin1String("lastAlarmTimestamp"));
    const double since = last.isDouble() && std::isfinite(last.toDouble()) ? last.toDouble() : 0.0;
    // With a start at 600000 ms, 1200000 ms gives 10 minutes elapsed. A clock set back before the
    // start gives a negative value, and the countdown waits.
    const double elapsed = (double(now.toMSecsSinceEpoch()) - since) / 60000.0;
    return elapsed >= minutes.toDouble();
}

bool AlarmScheduler::calendar(const QDateTime& now, const QJsonObject& record) const {
    const QJsonObject content = AlarmRecord::content(record);
    const QJsonValue date = content.value(QLatin1String("date"));
    if (!date.isString() || !content.value(QLatin1String("subAlarms")).isArray())
        return false;
    return date.toString() == formatDateStr(now) && !getCalendarRingSubs(now, content).isEmpty();
}

// The rule is supplied from outside; until one is set, no course rings. The gate lets courses
// through on every minute pass, so the rule is asked each time.
bool AlarmScheduler::course(const QDateTime& now, const QJsonObject& record) const {
    return courseRule_ ? courseRule_(now, record) : false;
}

QJsonArray AlarmScheduler::getCalendarRingSubs(const QDateTime& now, const QJsonObject& content) {
    QJsonArray hits;
    const QJsonValue subs = content.value(QLatin1String("subAlarms"));
    if (!subs.isArray())
        return hits;
    // Times are compared as text here, so an entry must be written in the same HH:mm form: "08:05"
    // matches, "8:05" does not.
    const QString current = AlarmRecord::timeOfDay(now);
    for (const QJsonValue& sub : subs.toArray()) {
        const QJsonValue times = sub.toObject().value(QLatin1String("times"));
        if (!sub.isObject() || !times.isArray())
            continue;
        for (const QJsonValue& t : times.toArray()) {
            if (t.isString() && t.toString() == current) {
                hits.append(sub);
                // One hit per entry, even if its list names the same time twice.
                break;
            }
        }
    }
    return hits;
}

// Turns one calendar entry into a record that can ring by itself: an entry Pack of alarm 5 gives
// id 5 with the name Pack. Content fields not replaced here are kept from the record.
QJsonObject AlarmScheduler::buildCalendarRingAlarm(const QJsonObject& record, const QJsonObject& sub) {
    const auto valueOr = [&sub](const QLatin1String& key, const QJsonValue& fallback) {
        const QJsonValue v = sub.value(key);
        // The fallback is a fixed default rather than the record's own value, so a command on the
        // calendar record does not run for an entry that has none.
        return (v.isUndefined() || v.isNull()) ? fallback : v;
    };
    QJsonObject alarm = record;
    QJsonObject content = AlarmRecord::content(record);
    const QJsonValue name = sub.value(QLatin1String("name"));
    content.insert(QLatin1String("name"), name.isString() ? name.toString() : QString());
    content.insert(QLatin1String("ring"), valueOr(QLatin1String("ring"), QString()));
    content.insert(QLatin1String("systemAction"),
                   valueOr(QLatin1String("systemAction"), QStringLiteral("none")));
    content.insert(QLatin1String("exec"), valueOr(QLatin1String("exec"), QString()));
    alarm.insert(contentKey, content);
    return alarm;
}

QString AlarmScheduler::formatDateStr(const QDateTime& date) {
    return AlarmRecord::dateText(date.date());
}

void AlarmScheduler::dealwithCountDown(const QString& category, const QJsonObject& record) {
    QJsonObject updated = record;
    QJsonObject content = AlarmRecord::content(record);
    // Read after the ring, so the next round counts from here and not from the due moment: a 10
    // minute countdown stamped at 600040 is due again at 1200040.
    const qint64 moment = clock_.nowMs();
    content.insert(QLatin1String("lastAlarmTimestamp"), QJsonValue(moment));
    updated.insert(contentKey, content);
    // Without repeat the countdown is switched off along with the new timestamp.
    if (!isTrue(content.value(QLatin1String("repeat"))))
        updated.insert(onStateKey, 0);

    // Sent before the service is asked, so the local copy is restarted without waiting for the
    // answer; until then the countdown would still test as due and ring at the next wake. The
    // content part carries just the timestamp.
    bus_.emit(
        Event_updateLocalDataByCountDown,
        QJsonObject{{idKey, updated.value(idKey)},
                    {onStateKey, updated.value(onStateKey)},
                    {contentKey, QJsonObject{{QStringLiteral("lastAlarmTimestamp"), QJsonValue(moment)}}},
                    {categoryKey, category}});

    // The answer may come after the scheduler is gone. It is not inspected, so a list update is
    // requested after a failure as well.
    QPointer<AlarmScheduler> self(this);
    const auto done = [self, category] {
        if (self)
            self->bus_.emit(Event_updateAlarmList, QJsonObject{{QStringLiteral("category"), category}});
    };
    // The whole record goes, so the service takes its content and on_state.
    records_.updateRecord(updated, [done](const RecordsAnswer<RecordsDone>&) { done(); });
}

// Removes a used or stale skip in both places: the local copy through the bus, the stored record
// through the service.
void AlarmScheduler::clearSkip(const QString& category, const QJsonObject& record) {
    const QJsonValue id = record.value(idKey);
    QJsonObject content = AlarmRecord::content(record);
    content.remove(QLatin1String("skipNext"));
    // A patch copies fields, so the cache's copy gets null (no skip) until
    // the next query brings the content without it.
    bus_.emit(Event_updateLocalDataByOnChanged,
              QJsonObject{{idKey, id},
                          {onStateKey, record.value(onStateKey)},
                          {contentKey, QJsonObject{{QStringLiteral("skipNext"), QJsonValue::Null}}},
                          {categoryKey, category}});
    QPointer<AlarmScheduler> self(this);
    RecordFields change;
    // Content travels as one text, so the whole object goes with the field taken out, unlike the
    // small patch sent on the bus.
    change.content = content;
    records_.update(id, change, [self, category](const RecordsAnswer<RecordsDone>&) {
        if (self)
            self->bus_.emit(Event_updateAlarmList, QJsonObject{{QStringLiteral("category"), category}});
    });
}

void AlarmScheduler::dealwithOnce(const QString& category, const QJsonObject& record) {
    // Only the kinds that define "once" act on it; a stray flag left in a
    // course record by an earlier kind must not switch the course bell off.
    const QString kind = AlarmRecord::kind(record);
    if (kind != AlarmKind::day && kind != AlarmKind::week && kind != AlarmKind::month &&
        kind != AlarmKind::year && kind != AlarmKind::halfOrOne)
        return;
    // With times 08:00 and 12:00 the alarm stays on after the first ring and is switched off after
    // the second.
    if (!isTrue(AlarmRecord::content(record).value(QLatin1String("once"))) || !isAllTimeRing(record))
        return;
    const QJsonValue id = record.value(idKey);
    bus_.emit(Event_updateLocalDataByOnChanged,
              QJsonObject{{idKey, id}, {onStateKey, 0}, {categoryKey, category}});

    QPointer<AlarmScheduler> self(this);
    const auto done = [self, category] {
        if (self)
            self->bus_.emit(Event_updateAlarmList, QJsonObject{{QStringLiteral("category"), category}});
    };
    RecordFields off;
    off.onState = 0;
    records_.update(id, off, [done](const RecordsAnswer<RecordsDone>&) { done(); });
}

// Tells whether no listed time of today is still ahead. Without a time list the answer is true, so
// a one-time alarm lacking one is switched off after its first ring.
bool AlarmScheduler::isAllTimeRing(const QJsonObject& record) const {
    const QJsonValue times = AlarmRecord::content(record).value(timeKey);
    if (!times.isArray())
        return true;
    const QString current = AlarmRecord::timeOfDay(clock_.now());
    for (const QJsonValue& t : times.toArray()) {
        // Text order is time order for two-digit HH:mm, as "08:00" sorts before "12:00". The
        // present minute is not greater than itself and so counts as rung.
        if (t.isString() && t.toString() > current)
            return false;
    }
    return true;
}

// Accepts a bare text as the id, or an object with alarmId and ringName; other payloads are
// dropped. The bare form leaves the ring name empty.
void AlarmScheduler::onStartDelay(const QJsonValue& payload) {
    QJsonValue id;
    QString ringName;
    if (payload.isString()) {
        id = payload;
    } else if (payload.isObject()) {
        const QJsonObject object = payload.toObject();
        id = object.value(QLatin1String("alarmId"));
        const QJsonValue name = object.value(QLatin1String("ringName"));
        ringName = name.isString() ? name.toString() : QString();
    } else {
        return;
    }
    const std::optional<QJsonObject> record = cache_.getAlarmById(id);
    if (!record)
        return; // deleted before "稍后提醒" was pressed
    delayMind(*record, ringName);
}

// Picks what a delayed reminder shows. For a calendar alarm it is the first entry with the name
// that rang, else the first entry of the list, so an entry renamed since still leads to a ring.
QJsonObject AlarmScheduler::delayEntry(const QJsonObject& record, const QString& ringName) {
    if (AlarmRecord::kind(record) != AlarmKind::calendar)
        return record;
    const QJsonArray subs = AlarmRecord::content(record).value(QLatin1String("subAlarms")).toArray();
    for (const QJsonValue& sub : subs) {
        const QJsonValue name = sub.toObject().value(QLatin1String("name"));
        if (name.isString() && name.toString() == ringName)
            return buildCalendarRingAlarm(record, sub.toObject());
    }
    if (!subs.isEmpty())
        return buildCalendarRingAlarm(record, subs.first().toObject());
    return record;
}

void AlarmScheduler::delayMind(const QJsonObject& record, const QString& ringName) {
    delayAlarms_.append(delayEntry(record, ringName));
    int minutes = settings_.delayMindMin();
    if (minutes <= 0)
        minutes = defaultDelayMindMin;
    const QJsonValue id = record.value(idKey);
    // The callback needs its own timer id, which is known only once schedule has returned, so both
    // sides share this holder.
    auto timerId = std::make_shared<int>(0);
    *timerId = clock_.schedule(
        qint64(minutes) * 60 * 1000,
        [this, record, ringName, id, timerId] {
            // A fired timer leaves the list, so the destructor cancels only those still pending.
            delayTimers_.removeOne(*timerId);
            // Removes one match, searching from the end: an alarm delayed twice has two entries
            // and two timers, and each timer takes out one.
            for (qsizetype i = delayAlarms_.size() - 1; i >= 0; --i) {
                if (delayAlarms_.at(i).value(idKey) == id) {
                    delayAlarms_.removeAt(i);
                    break;
                }
            }
            // Rings directly, without checkAlarm, from the record as it was when the delay began.
            // Switching the alarm off meanwhile does not stop it, and no countdown or one-time
            // write-back follows.
            ring(delayEntry(record, ringName));
        },
        this);
    delayTimers_.append(*timerId);
}

} // namespace brimbell
