// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <memory>

namespace brimbell {

// Tells when the machine is about to sleep and when it woke up again, so the
// scheduler can note the moment first and look at once afterwards.
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SleepWatcher() override = default;

Q_SIGNALS:
    void aboutToSleep();
    void resumed();
};

// logind's PrepareForSleep on the system bus on Linux, the power broadcast on
// Windows. Null when there is none (no system bus): the wall-clock timer and
// the tick still notice a resume, only a little later.
std::unique_ptr<SleepWatcher> createPlatformSleepWatcher(QObject* parent = nullptr);

} // namespace brimbell
