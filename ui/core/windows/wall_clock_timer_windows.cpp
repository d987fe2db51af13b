// SPDX-License-Identifier: MIT
#include "ui/core/wall_clock_timer.h"

#ifdef Q_OS_WIN

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDebug>
#include <QWinEventNotifier>
#include <algorithm>
#include <windows.h>

namespace brimbell {

namespace {

// A waitable timer with an absolute due time: Windows moves an absolute due
// time along when the system time is set, so it fires at the wall-clock
// moment. The time-change and resume messages (broadcast to top-level
// windows, which the application's native event filter sees) report the jump.
class WaitableWallClockTimer final : public WallClockTimer, public QAbstractNativeEventFilter {
public:
    WaitableWallClockTimer(HANDLE timer, QObject* parent) : WallClockTimer(parent), timer_(timer) {
        notifier_ = new QWinEventNotifier(timer_, this);
        connect(notifier_, &QWinEventNotifier::activated, this, [this] { Q_EMIT fired(); });
        if (auto* app = QCoreApplication::instance())
            app->installNativeEventFilter(this);
    }
    ~WaitableWallClockTimer() override {
        if (auto* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
        delete notifier_;
        CancelWaitableTimer(timer_);
        CloseHandle(timer_);
    }

    void arm(qint64 wallMs) override {
        // FILETIME: 100 ns units since 1601-01-01 UTC; positive means absolute.
        constexpr qint64 epochDelta = 11644473600000LL; // ms from 1601 to 1970
        LARGE_INTEGER due;
        due.QuadPart = (std::max<qint64>(wallMs, 0) + epochDelta) * 10000LL;
        if (!SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, TRUE))
            qWarning().noquote() << "[wallClock] SetWaitableTimer failed:" << GetLastError();
    }

    void disarm() override { CancelWaitableTimer(timer_); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_TIMECHANGE ||
            (msg->message == WM_POWERBROADCAST && msg->wParam == PBT_APMRESUMEAUTOMATIC)) {
            // Several top-level windows get the same broadcast: say it once.
            const DWORD stamp = msg->time;
            if (stamp != lastStamp_ || msg->message != lastMessage_) {
                lastStamp_ = stamp;
                lastMessage_ = msg->message;
                Q_EMIT clockChanged();
            }
        }
        return false;
    }

private:
    HANDLE timer_;
    QWinEventNotifier* notifier_ = nullptr;
    DWORD lastStamp_ = 0;
    UINT lastMessage_ = 0;
};

} // namespace

std::unique_ptr<WallClockTimer> createPlatformWallClockTimer(QObject* parent) {
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    if (!timer) {
        qWarning().noquote() << "[wallClock] CreateWaitableTimer failed:" << GetLastError();
        return nullptr;
    }
    return std::make_unique<WaitableWallClockTimer>(timer, parent);
}

} // namespace brimbell

#endif // Q_OS_WIN
