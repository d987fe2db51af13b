// SPDX-License-Identifier: MIT
#pragma once

#include "ui/kit/toast.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace brimbell {

class Clock;

// The toasts of one window: bubbles stacked at the top centre of the
// window, newest at the bottom, each fading out after its duration (timed
// on the injected clock). A toast equal in kind and text to one still on
// show restarts that one's time instead of stacking a copy, so a burst of
// identical failures reads as one message.
class Toaster : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultMs = 1500;      // form checks and notices
    static constexpr int serviceErrorMs = 3000; // refusals and failures of the service

    Toaster(QWidget* window, Clock& clock, QObject* parent = nullptr);
    ~Toaster() override;

    void success(const QString& text, int ms = defaultMs) { show(Toast::Kind::Success, text, ms); }
    void warning(const QString& text, int ms = defaultMs) { show(Toast::Kind::Warning, text, ms); }
    void error(const QString& text, int ms = defaultMs) { show(Toast::Kind::Error, text, ms); }
    void show(Toast::Kind kind, const QString& text, int ms = defaultMs);

    // The toasts on show (not yet fading), oldest first.
    QList<Toast*> toasts() const;
    int count() const { return int(entries_.size()); }
    // Fade length; 0 removes expired toasts at once.
    void setFadeMs(int ms) { fadeMs_ = qMax(0, ms); }

    static constexpr int topMargin = 12;
    static constexpr int gap = 8;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<Toast> toast;
        int timerId;
    };
    void expire(Toast* toast);
    void restack();

    QPointer<QWidget> window_;
    Clock& clock_;
    QList<Entry> entries_;
    int fadeMs_ = 200;
};

} // namespace brimbell
