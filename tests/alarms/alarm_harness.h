// SPDX-License-Identifier: MIT
#pragma once

// A main window's alarm engine over a temporary local storage, a hand-driven
// clock, a host bridge whose system commands only record their calls, a
// requester that answers when told to and a popup opener that records what
// it was asked to show.

#include "host/host_bridge.h"
#include "tests/support/fake_requester.h"
#include "tests/support/json_text.h"
#include "tests/support/local_time.h"
#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_popup_opener.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/alarm_runner.h"
#include "ui/alarms/alarm_scheduler.h"
#include "ui/alarms/script_approval_prompt.h"
#include "ui/alarms/script_approvals.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/host_client.h"
#include "ui/core/local_storage.h"
#include "ui/core/settings_store.h"
#include "ui/core/wall_clock_timer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMultiMap>
#include <QTemporaryDir>
#include <QTimeZone>
#include <functional>
#include <memory>

namespace brimbell::test {

// Zone fixed before any time call so local dates mean the same everywhere.
// A stored alarm record and a category's list of them, as the cache holds them.
inline QJsonObject rec(const QString& id, const QJsonObject& content, int onState = 1) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("on_state"), onState},
                       {QStringLiteral("content"), content}};
}

inline QJsonArray arr(std::initializer_list<QJsonObject> records) {
    QJsonArray a;
    for (const QJsonObject& r : records)
        a.append(r);
    return a;
}

inline void fixTimeZone() {
    qputenv("TZ", "Asia/Shanghai");
}

// A clock whose timers run on a monotonic timeline, as real timers do: a
// change of the wall clock (jumpWall) moves nowMs() but not the timers.
class MonotonicTestClock final : public Clock {
public:
    explicit MonotonicTestClock(qint64 wallStartMs) : offset_(wallStartMs) {}
    qint64 nowMs() const override { return mono_ + offset_; }
    qint64 monotonicMs() const override { return mono_; }
    int schedule(qint64 delayMs, std::function<void()> fn, QObject* context = nullptr) override {
        const int id = nextId_++;
        timers_.insert(mono_ + std::max<qint64>(0, delayMs),
                       Timer{id, std::move(fn), context, context != nullptr});
        return id;
    }
    void cancel(int id) override {
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->id == id) {
                timers_.erase(it);
                return;
            }
        }
    }
    void advance(qint64 ms) {
        const qint64 target = mono_ + ms;
        while (!timers_.isEmpty() && timers_.firstKey() <= target) {
            auto it = timers_.begin();
            mono_ = std::max(mono_, it.key());
            Timer t = it.value();
            timers_.erase(it);
            if (t.hasContext && !t.context)
                continue;
            t.fn();
        }
        mono_ = target;
    }
    // The wall clock is set; the kernel tells its wall-clock timers (onWallSet).
    int pendingCountForTest() const { return int(timers_.size()); }
    void jumpWall(qint64 deltaMs) {
        offset_ += deltaMs;
        if (deltaMs != 0 && onWallSet)
            onWallSet();
    }
    // The wall clock runs a little fast or slow: no one is told.
    void driftWall(qint64 deltaMs) { offset_ += deltaMs; }
    std::function<void()> onWallSet;

private:
    struct Timer {
        int id;
        std::function<void()> fn;
        QPointer<QObject> context;
        bool hasContext;
    };
    qint64 mono_ = 0;
    qint64 offset_;
    QMultiMap<qint64, Timer> timers_;
    int nextId_ = 1;
};

// The wall-clock timer of the platform, over a test clock: it wakes when the
// clock's timers reach the armed moment, and says the clock changed when
// told (as the kernel does when the wall clock is set).
class ClockWallTimer final : public WallClockTimer {
public:
    explicit ClockWallTimer(Clock& clock) : clock_(clock) {}
    ~ClockWallTimer() override { disarm(); }
    void arm(qint64 wallMs) override {
        disarm();
        armedAt_ = wallMs;
        ++armCount_;
        id_ = clock_.schedule(
            std::max<qint64>(0, wallMs - clock_.nowMs()),
            [this] {
                id_ = 0;
                armedAt_ = -1;
                Q_EMIT fired();
            },
            this);
    }
    void disarm() override {
        if (id_)
            clock_.cancel(id_);
        id_ = 0;
        armedAt_ = -1;
    }
    void wallWasSet() {
        disarm();
        Q_EMIT clockChanged();
    }
    // -1 when not armed.
    qint64 armedAt() const { return armedAt_; }
    int armCount() const { return armCount_; }

private:
    Clock& clock_;
    int id_ = 0;
    qint64 armedAt_ = -1;
    int armCount_ = 0;
};

class FakePopupOpener final : public AlarmPopupOpener {
public:
    explicit FakePopupOpener(Clock& clock) : clock_(clock) {}
    Result showAlarmWindow(const QJsonObject& record) override {
        shown.append(record);
        moments.append(clock_.nowMs());
        if (!failWith.isEmpty())
            return Result{{}, failWith};
        return Result{QStringLiteral("popup%1").arg(shown.size()), {}};
    }
    QStringList names() const {
        QStringList out;
        for (const QJsonObject& r : shown)
            out.append(AlarmRecord::name(r));
        return out;
    }
    QList<QJsonObject> shown;
    QList<qint64> moments;
    QString failWith;

private:
    Clock& clock_;
};

class FakePrompt final : public ScriptApprovalPrompt {
public:
    void askApproval(const QString& commandLine, std::function<void(bool)> done) override {
        asked.append(commandLine);
        pending.append(std::move(done));
    }
    void answer(qsizetype i, bool allowed) { pending[i](allowed); }
    QStringList asked;
    QList<std::function<void(bool)>> pending;
};

struct HostCallRecord {
    QString command;
    QString cmd;
    qint64 at;
};

struct Engine {
    explicit Engine(Clock& clock_, const QString& dir)
        : clock(clock_), storage(dir), host(bridge), settings(host), approvals(storage),
          runner(clock, host, approvals), popups(clock), cache(storage, bus),
          scheduler(clock, cache, bus, requester, settings, runner) {
        const auto record = [this](const QString& name) {
            return [this, name](const HostCall& call, HostReply reply) {
                hostCalls.append(HostCallRecord{name, call.text(QStringLiteral("cmd")), clock.nowMs()});
                reply(HostResult::ok());
            };
        };
        bridge.registerCommand(QStringLiteral("exec_command"),
                               {ArgumentDescriptor{QStringLiteral("cmd"), ArgType::Text}},
                               record(QStringLiteral("exec_command")));
        bridge.registerCommand(QStringLiteral("shutdown_system"), {},
                               record(QStringLiteral("shutdown_system")));
        bridge.registerCommand(QStringLiteral("restart_system"), {},
                               record(QStringLiteral("restart_system")));
        runner.setPopupOpener(&popups);
        runner.setApprovalPrompt(&prompt);
        cache.init();
        // The scheduler waits on a wall-clock timer, as in the program.
        scheduler.setWallClockTimer(&wallTimer);
        if (auto* monotonic = dynamic_cast<MonotonicTestClock*>(&clock))
            monotonic->onWallSet = [this] { wallTimer.wallWasSet(); };
    }
    ~Engine() {
        if (auto* monotonic = dynamic_cast<MonotonicTestClock*>(&clock))
            monotonic->onWallSet = nullptr;
    }

    void put(const QString& category, const QJsonArray& list) { cache.saveData(list, category); }
    QJsonObject cached(const QString& category, qsizetype i) const {
        return cache.getData(category).value_or(QJsonArray()).at(i).toObject();
    }
    // Lets the queued host commands reach their bodies.
    void drain() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QStringList commands() {
        drain();
        QStringList out;
        for (const HostCallRecord& c : hostCalls)
            out.append(c.cmd.isEmpty() ? c.command : c.command % QLatin1Char(':') % c.cmd);
        return out;
    }

    Clock& clock;
    LocalStorage storage;
    EventBus bus;
    HostBridge bridge;
    HostClient host;
    SettingsStore settings;
    FakeRequester requester;
    ScriptApprovals approvals;
    AlarmRunner runner;
    FakePopupOpener popups;
    FakePrompt prompt;
    LocalAlarmCache cache;
    ClockWallTimer wallTimer{clock};
    AlarmScheduler scheduler;
    QList<HostCallRecord> hostCalls;
};

// An engine over a folder of its own (its XDG_DATA_HOME too) on a hand-driven
// clock that starts on Monday 2024-05-06: the scheduler started at a moment,
// run up to another, and the moments its popups came.
struct SchedulerRun {
    QTemporaryDir dir;
    ManualClock clock{at(QStringLiteral("2024-05-06 00:00:00"))};
    std::unique_ptr<Engine> engine;

    SchedulerRun() {
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        engine = std::make_unique<Engine>(clock, dir.path());
    }
    void startAt(const QString& moment) {
        clock.setNow(at(moment));
        engine->scheduler.init();
    }
    // Moves to a moment, letting every tick in between run.
    void runUntil(const QString& moment) { clock.advance(at(moment) - clock.nowMs()); }
    QStringList ringMoments(const QString& format) const {
        QStringList out;
        for (qint64 m : engine->popups.moments)
            out.append(QDateTime::fromMSecsSinceEpoch(m).toString(format));
        return out;
    }
};

} // namespace brimbell::test
