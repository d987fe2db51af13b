// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace brimbell {

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so the
// service can stop taking requests and finish the ones in flight.
class StopSignals final : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

Q_SIGNALS:
    void stopRequested(int signalNumber);
};

} // namespace brimbell
