// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QtGlobal>
#include <memory>

namespace brimbell {

// Waits for a moment of the wall clock (ms since 1970, UTC) rather than for a
// span of time: ordinary timers run on a monotonic clock, so they neither
// notice the clock being set nor count the time a suspended machine slept.
// This one also says when the wall clock jumped (set by hand or by time sync,
// or the machine woke from sleep); whoever armed it then re-arms from the
// new time.
class WallClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WallClockTimer() override = default;

    // Wakes once at wallMs (at once when it has passed); replaces any earlier arming.
    virtual void arm(qint64 wallMs) = 0;
    virtual void disarm() = 0;

Q_SIGNALS:
    // The armed moment came.
    void fired();
    // The wall clock jumped or the machine resumed; the arming is void.
    void clockChanged();
};

// The platform's own: timerfd on Linux, a waitable timer on Windows. Null
// where the platform gives neither; callers then rely on their own tick.
std::unique_ptr<WallClockTimer> createPlatformWallClockTimer(QObject* parent = nullptr);

// For tests: nothing waits; the test says when the moment came or the clock jumped.
class ManualWallClockTimer final : public WallClockTimer {
    Q_OBJECT
public:
    using WallClockTimer::WallClockTimer;
    void arm(qint64 wallMs) override {
        armedAt_ = wallMs;
        ++armCount_;
    }
    void disarm() override { armedAt_ = -1; }
    // -1 when not armed.
    qint64 armedAt() const { return armedAt_; }
    int armCount() const { return armCount_; }
    void fire() {
        armedAt_ = -1;
        Q_EMIT fired();
    }
    void changeClock() {
        armedAt_ = -1;
        Q_EMIT clockChanged();
    }

private:
    qint64 armedAt_ = -1;
    int armCount_ = 0;
};

} // namespace brimbell
