// SPDX-License-Identifier: MIT
#include "ui/core/wall_clock_timer.h"

#include <QDebug>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

namespace brimbell {

namespace {

// An absolute CLOCK_REALTIME timerfd with TFD_TIMER_CANCEL_ON_SET: the kernel
// wakes it at the moment, and also when the realtime clock changes
// discontinuously (settimeofday, a time sync step, the time slept by a
// suspend), in which case read() fails with ECANCELED.
class TimerFdWallClockTimer final : public WallClockTimer {
public:
    explicit TimerFdWallClockTimer(int fd, QObject* parent) : WallClockTimer(parent), fd_(fd) {
        notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { onReadable(); });
    }
    ~TimerFdWallClockTimer() override {
        delete notifier_;
        ::close(fd_);
    }

    void arm(qint64 wallMs) override {
        itimerspec its{};
        // A zero it_value would disarm: a moment at or before the epoch fires at once instead.
        const qint64 ms = std::max<qint64>(wallMs, 1);
        its.it_value.tv_sec = time_t(ms / 1000);
        its.it_value.tv_nsec = long(ms % 1000) * 1000000L;
        if (::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &its, nullptr) != 0)
            qWarning().noquote() << "[wallClock] timerfd_settime failed:"
                                 << QString::fromLocal8Bit(std::strerror(errno));
    }

    void disarm() override {
        const itimerspec its{};
        ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &its, nullptr);
    }

private:
    void onReadable() {
        std::uint64_t expirations = 0;
        const ssize_t n = ::read(fd_, &expirations, sizeof expirations);
        if (n == ssize_t(sizeof expirations)) {
            Q_EMIT fired();
            return;
        }
        if (n < 0 && errno == ECANCELED) {
            Q_EMIT clockChanged();
            return;
        }
        // EAGAIN: woken for nothing (re-armed meanwhile).
    }

    int fd_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace

std::unique_ptr<WallClockTimer> createPlatformWallClockTimer(QObject* parent) {
    const int fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        qWarning().noquote() << "[wallClock] timerfd_create failed:"
                             << QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    return std::make_unique<TimerFdWallClockTimer>(fd, parent);
}

} // namespace brimbell
