// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <functional>

namespace brimbell {

// Time is injected: logic asks a clock for "now" and schedules its timers on
// it, so a minute, a 1500-second pomodoro or a 30-second window is tested in
// microseconds with ManualClock instead of waited for.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0; // ms since 1970-01-01 UTC
    QDateTime now() const;            // local date-time of nowMs()
    // ms on a clock that only moves forward with real time and ignores any
    // change of the wall clock; only differences of two readings mean anything.
    virtual qint64 monotonicMs() const = 0;
    // Runs fn once after delayMs (>= 0) unless cancelled or context is gone.
    virtual int schedule(qint64 delayMs, std::function<void()> fn, QObject* context = nullptr) = 0;
    virtual void cancel(int id) = 0;
};

// Wall clock with QTimer-driven timers on the calling thread's event loop.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    qint64 nowMs() const override;
    qint64 monotonicMs() const override;
    int schedule(qint64 delayMs, std::function<void()> fn, QObject* context = nullptr) override;
    void cancel(int id) override;

private:
    QElapsedTimer monotonic_;
    QObject anchor_;
    QMap<int, QObject*> timers_;
    int nextId_ = 1;
};

// Test clock: time moves only by advance()/setNow(). advance() fires every
// timer that falls due, in due order (ties in scheduling order), with nowMs()
// equal to each timer's due moment while it runs; timers scheduled by a
// firing timer take part in the same advance when they fall due within it.
// setNow() jumps (forwards or back) without firing anything: a clock change,
// which monotonicMs() does not follow.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 0) : nowMs_(startMs) {}
    qint64 nowMs() const override { return nowMs_; }
    qint64 monotonicMs() const override { return nowMs_ + wallSkew_; }
    int schedule(qint64 delayMs, std::function<void()> fn, QObject* context = nullptr) override;
    void cancel(int id) override;
    void advance(qint64 ms);
    void setNow(qint64 ms) {
        wallSkew_ += nowMs_ - ms;
        nowMs_ = ms;
    }
    int pendingCount() const { return int(timers_.size()); }

private:
    struct Timer {
        qint64 due;
        int id;
        std::function<void()> fn;
        QPointer<QObject> context;
        bool hasContext;
    };
    qint64 nowMs_;
    qint64 wallSkew_ = 0; // monotonicMs() - nowMs(), changed only by setNow()
    QList<Timer> timers_;
    int nextId_ = 1;
};

} // namespace brimbell
