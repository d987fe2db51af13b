// SPDX-License-Identifier: MIT
#include "ui/core/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <memory>

namespace brimbell {

// Provides real time and hand-moved time behind one interface. schedule() gives out rising ids and
// keeps a pending timer in timers_; cancel() takes it out again. The real clock re-arms a QTimer
// until the delay has passed on a monotonic clock, and the other fires due entries from inside
// advance(), on the caller's stack. In both, the entry leaves timers_ before its callback runs, so
// the callback may schedule or cancel freely.
QDateTime Clock::now() const {
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

SystemClock::SystemClock() {
    monotonic_.start();
}

SystemClock::~SystemClock() {
    // The timers are children of anchor_ and go with it; nothing fires later.
    timers_.clear();
}

qint64 SystemClock::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 SystemClock::monotonicMs() const {
    return monotonic_.elapsed();
}

int SystemClock::schedule(qint64 delayMs, std::function<void()> fn, QObject* context) {
    const int id = nextId_++;
    auto* timer = new QTimer(&anchor_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timers_.insert(id, timer);

    // QTimer takes an int; longer delays re-arm with what is left, measured on
    // a monotonic clock so that a change of the wall clock does not stretch them.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    const qint64 total = std::max<qint64>(0, delayMs);
    // A null guard alone cannot tell a context that was never given from one since destroyed.
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);

    QObject::connect(timer, &QTimer::timeout, &anchor_,
                     [this, id, timer, elapsed, total, fn = std::move(fn), guard, hasContext]() {
                         const qint64 left = total - elapsed->elapsed();
                         // A delay of 3,000,000,000 ms first runs for INT_MAX (2,147,483,647) ms;
                         // about 852,516,353 are then left and go into a second run.
                         if (left > 0) {
                             timer->start(int(std::min<qint64>(left, INT_MAX)));
                             return;
                         }
                         timers_.remove(id);
                         timer->deleteLater();
                         if (hasContext && !guard)
                             return;
                         fn();
                     });
    if (context) {
        // The timer is the receiver here, so this connection ends with it and a context that
        // outlives the timer cancels nothing later.
        QObject::connect(context, &QObject::destroyed, timer, [this, id]() { cancel(id); });
    }
    timer->start(int(std::min<qint64>(total, INT_MAX)));
    return id;
}

void SystemClock::cancel(int id) {
    QObject* timer = timers_.take(id);
    if (auto* t = qobject_cast<QTimer*>(timer))
        t->stop();
    if (timer)
        timer->deleteLater();
}

int ManualClock::schedule(qint64 delayMs, std::function<void()> fn, QObject* context) {
    const int id = nextId_++;
    timers_.append(Timer{nowMs_ + std::max<qint64>(0, delayMs), id, std::move(fn), QPointer<QObject>(context),
                         context != nullptr});
    return id;
}

void ManualClock::cancel(int id) {
    timers_.removeIf([id](const Timer& t) { return t.id == id; });
}

void ManualClock::advance(qint64 ms) {
    const qint64 target = nowMs_ + std::max<qint64>(0, ms);
    for (;;) {
        // Earliest due timer within the advance; ties in scheduling order (ids grow).
        qsizetype best = -1;
        for (qsizetype i = 0; i < timers_.size(); ++i) {
            const Timer& t = timers_.at(i);
            if (t.due > target)
                continue;
            if (best < 0 || t.due < timers_.at(best).due ||
                (t.due == timers_.at(best).due && t.id < timers_.at(best).id))
                best = i;
        }
        if (best < 0)
            break;
        Timer timer = timers_.takeAt(best);
        // max() keeps time from going back for an entry that setNow() has already jumped past.
        nowMs_ = std::max(nowMs_, timer.due);
        if (timer.hasContext && !timer.context)
            continue;
        timer.fn();
    }
    // A callback may itself have moved the time beyond target; that later reading stands.
    nowMs_ = std::max(nowMs_, target);
}

} // namespace brimbell
