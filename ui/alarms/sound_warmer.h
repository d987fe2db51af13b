// SPDX-License-Identifier: MIT
#pragma once

#include "ui/alarms/ring.h"

#include <QObject>
#include <QPointer>

namespace brimbell {

class Clock;

// Brings the media pipeline up once, at idle after start, with a throwaway
// player that opens a built-in sound and plays nothing: the sound plugins
// and their registry are then loaded and cached for the whole process, so
// the first ring of the day starts as promptly as the next.
class SoundWarmer : public QObject {
    Q_OBJECT
public:
    explicit SoundWarmer(Clock& clock, QObject* parent = nullptr);

    // Starts warming after delayMs; a second call does nothing.
    void warmAfter(qint64 delayMs);
    // The throwaway ring while it is warming, else null.
    Ring* ring() const { return ring_; }

Q_SIGNALS:
    // The file was opened (or proved unreadable, or took too long); the
    // throwaway player is gone.
    void warmed();

private:
    void warm();
    void finish();

    Clock& clock_;
    QPointer<Ring> ring_;
    int giveUp_ = 0;
    bool started_ = false;
    bool done_ = false;
};

} // namespace brimbell
