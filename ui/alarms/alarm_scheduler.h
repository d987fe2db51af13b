// SPDX-License-Identifier: MIT
#pragma once

#include "ui/service/records_client.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace brimbell {

class AlarmRunner;
class Clock;
class HolidayTable;
class EventBus;
class LocalAlarmCache;
class Requester;
class SettingsStore;
class WallClockTimer;

// Decides when alarms ring. It wakes only when something can be due: once at
// the first whole second after init (the minute already begun is tested
// too), then a few ms after each minute starts for the minute pass, and at
// the second a countdown falls due for the countdown pass. Every wake runs
// both passes, in that order, and each wake moment is worked out from the
// clock, so neither drift nor a clock change shifts it. The wake waits on the
// wall-clock timer when there is one (a clock set by hand or a resume then
// wakes it at once and the moments are worked out again), else on the
// clock's own timers, once a second, since then nothing tells of a change. A due record gets the runner's two
// ring actions and then its write-back (once alarms switch themselves off, countdowns restart or stop). It
// also holds the "稍后提醒" delays.
class AlarmScheduler : public QObject {
    Q_OBJECT
public:
    // The course bell rule: whether a "course" record rings at this minute.
    // Without it course records never ring.
    using CourseRule = std::function<bool(const QDateTime& now, const QJsonObject& record)>;

    static constexpr int tickOffsetMs = 5;
    static constexpr int defaultDelayMindMin = 5;

    AlarmScheduler(Clock& clock, LocalAlarmCache& cache, EventBus& bus, Requester& requester,
                   SettingsStore& settings, AlarmRunner& runner, QObject* parent = nullptr);
    ~AlarmScheduler() override;

    void setCourseRule(CourseRule rule) { courseRule_ = std::move(rule); }
    // The official working days that weekly alarms with a workday rule
    // follow; without a table Monday to Friday. Not owned.
    void setHolidayTable(const HolidayTable* holidays) { holidays_ = holidays; }
    const HolidayTable* holidays() const { return holidays_; }

    // Subscribes "alarm-start-delay" and starts the tick; a second call does nothing.
    void init();
    bool isInited() const { return inited_; }

    void checkAlarm(const QDateTime& now, const QString& category, const QJsonObject& record);
    bool isAlarmRing(const QDateTime& now, const QJsonObject& record) const;

    // Kind tests.
    bool day(const QDateTime& now, const QJsonObject& record) const;
    bool week(const QDateTime& now, const QJsonObject& record) const;
    bool month(const QDateTime& now, const QJsonObject& record) const;
    bool year(const QDateTime& now, const QJsonObject& record) const;
    bool halfOrOne(const QDateTime& now, const QJsonObject& record) const;
    bool countDown(const QDateTime& now, const QJsonObject& record) const;
    bool calendar(const QDateTime& now, const QJsonObject& record) const;
    bool course(const QDateTime& now, const QJsonObject& record) const;

    // Day tests: whether today is one of the kind's days.
    static bool weekToday(const QDateTime& now, const QJsonObject& record);
    static bool monthToday(const QDateTime& now, const QJsonObject& record);
    static bool yearToday(const QDateTime& now, const QJsonObject& record);
    static bool isTimeNow(const QDateTime& now, const QJsonObject& record);

    static QJsonArray getCalendarRingSubs(const QDateTime& now, const QJsonObject& content);
    static QJsonObject buildCalendarRingAlarm(const QJsonObject& record, const QJsonObject& sub);
    static QString formatDateStr(const QDateTime& date);
    static QString minuteKey(const QDateTime& now);

    void delayMind(const QJsonObject& record, const QString& ringName);
    const QList<QJsonObject>& getDelayMindAlarms() const { return delayAlarms_; }

    // The two passes (the tick runs them with the clock's now).
    void handleNonCountdown(const QDateTime& now);
    void handleCountdown(const QDateTime& now);

    void dealwithCountDown(const QString& category, const QJsonObject& record);
    // Drops the record's skipNext, in the cache at once and on the service
    // (the skipped ring came, or its moment is gone).
    void clearSkip(const QString& category, const QJsonObject& record);
    void dealwithOnce(const QString& category, const QJsonObject& record);
    bool isAllTimeRing(const QJsonObject& record) const;

    std::optional<QString> lastMinuteKey() const { return lastMinuteKey_; }

    // The wall-clock timer the wakes wait on: when the clock jumps or the
    // machine resumes, both passes run at once and the next wake is worked
    // out from the new time, so a gap is seen the moment it ends. Optional
    // (the clock's timers are used without it); not owned.
    void setWallClockTimer(WallClockTimer* timer);
    // Runs both passes at once and re-arms from the new time (after a resume).
    void wakeNow();
    // The moment (ms since 1970) of the next wake, or -1 before init.
    qint64 nextWakeMs() const { return armedFor_; }
    // Told of each minute pass, with its moment, before the minute is tested.
    using PassObserver = std::function<void(const QDateTime& now)>;
    void setPassObserver(PassObserver observer) { passObserver_ = std::move(observer); }

private:
    struct Prepared;
    // What a pass needs of a category's decoded list, worked out once per
    // decoded copy: the records that can ring at all and, for each, the
    // cheap condition without which checkAlarm cannot hold (its minutes,
    // its date, its due moment). A record passing it gets the full checkAlarm.
    std::shared_ptr<const Prepared> prepared(const QString& category);
    void arm(qint64 wallMs);
    void disarmWake();
    void armNext();
    // The first wake moment at or after from that a countdown is due at, or -1.
    qint64 nextCountdownWake(qint64 from);
    void onCacheChanged();
    void tick();
    void minutePass(const QDateTime& now);
    void onStartDelay(const QJsonValue& payload);
    void ring(const QJsonObject& record);
    static QJsonObject delayEntry(const QJsonObject& record, const QString& ringName);

    Clock& clock_;
    LocalAlarmCache& cache_;
    EventBus& bus_;
    RecordsClient records_;
    SettingsStore& settings_;
    AlarmRunner& runner_;
    CourseRule courseRule_;
    const HolidayTable* holidays_ = nullptr;

    bool inited_ = false;
    bool inTick_ = false;
    int timer_ = 0;
    qint64 armedFor_ = -1;
    qint64 nextMinuteWake_ = -1;
    std::optional<QString> lastMinuteKey_;
    QList<QJsonObject> delayAlarms_;
    QList<int> delayTimers_;
    QHash<QString, std::shared_ptr<const Prepared>> prepared_;
    QPointer<WallClockTimer> wallClock_;
    PassObserver passObserver_;
};

} // namespace brimbell
