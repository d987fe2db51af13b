// SPDX-License-Identifier: MIT
#include "ui/core/sleep_watcher.h"

#ifdef Q_OS_WIN

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <windows.h>

namespace brimbell {

namespace {

// WM_POWERBROADCAST reaches every top-level window; the application's native
// event filter sees them all, so one notice is kept per event.
class PowerBroadcastSleepWatcher final : public SleepWatcher, public QAbstractNativeEventFilter {
public:
    // The filter is installed only if the application object already exists; a watcher made before
    // it gets no messages.
    explicit PowerBroadcastSleepWatcher(QObject* parent) : SleepWatcher(parent) {
        if (auto* app = QCoreApplication::instance())
            app->installNativeEventFilter(this);
    }
    ~PowerBroadcastSleepWatcher() override {
        if (auto* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        // The event type tells what message points to, so this test must come before the cast to
        // MSG.
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_POWERBROADCAST)
            return false;
        // With three top-level windows the suspend notice arrives three times: the first sets
        // asleep_ and emits, the other two find it set. A resume without a suspend before it is
        // dropped in the same way.
        if (msg->wParam == PBT_APMSUSPEND && !asleep_) {
            asleep_ = true;
            Q_EMIT aboutToSleep();
        } else if (msg->wParam == PBT_APMRESUMEAUTOMATIC && asleep_) {
            asleep_ = false;
            Q_EMIT resumed();
        }
        // False passes the message on, so the windows still get to handle it.
        return false;
    }

private:
    bool asleep_ = false;
};

} // namespace

std::unique_ptr<SleepWatcher> createPlatformSleepWatcher(QObject* parent) {
    return std::make_unique<PowerBroadcastSleepWatcher>(parent);
}

} // namespace brimbell

#endif // Q_OS_WIN
