// SPDX-License-Identifier: MIT
#include "ui/core/sleep_watcher.h"

#include <QDBusConnection>
#include <QDebug>

namespace brimbell {

namespace {

// org.freedesktop.login1.Manager.PrepareForSleep(true) comes before a
// suspend or hibernation, (false) after the resume. The match names logind's
// bus name, so only the signal logind itself sends is heard.
class LogindSleepWatcher final : public SleepWatcher {
    Q_OBJECT
public:
    using SleepWatcher::SleepWatcher;

    bool attach() {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return false;
        return bus.connect(QStringLiteral("org.freedesktop.login1"),
                           QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"),
                           QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    }

private Q_SLOTS:
    void onPrepareForSleep(bool going) {
        qInfo().noquote() << "[sleep]" << (going ? "about to sleep" : "resumed");
        if (going)
            Q_EMIT aboutToSleep();
        else
            Q_EMIT resumed();
    }
};

} // namespace

std::unique_ptr<SleepWatcher> createPlatformSleepWatcher(QObject* parent) {
    auto watcher = std::make_unique<LogindSleepWatcher>(parent);
    if (!watcher->attach()) {
        qInfo().noquote() << "[sleep] no system bus: sleep is noticed by the clock alone";
        return nullptr;
    }
    return watcher;
}

} // namespace brimbell

#include "sleep_watcher_linux.moc"
