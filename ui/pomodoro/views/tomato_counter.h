// SPDX-License-Identifier: MIT
#pragma once

#include "ui/pomodoro/views/tomato_picture.h"

#include <QWidget>

namespace brimbell {

class Clock;

// One counter of the pomodoro page: the tomato picture and the number shown,
// in a soft pill. It can bounce its number (the good counter) or shake as a
// whole (the bad counter); both run on the injected clock.
class TomatoCounter : public QWidget {
    Q_OBJECT
public:
    static constexpr int bounceMs = 500;
    static constexpr int shakeMs = 400;
    static constexpr int pictureCentreX = 42; // where a rolling tomato lands
    static constexpr int picturePx = 32;

    TomatoCounter(TomatoKind kind, Clock& clock, QWidget* parent = nullptr);
    ~TomatoCounter() override;

    TomatoKind kind() const { return kind_; }
    int count() const { return count_; }
    void setCount(int count);

    // The number grows to 1.6 times its size at 40 % of 500 ms and returns.
    void bounce();
    // The counter shakes through small offsets and turns for 400 ms.
    void shake();
    // The state now, for painting and for tests.
    qreal numberScale() const;
    QPointF shakeOffset(qreal* rotation = nullptr) const;
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleFrame();

    TomatoKind kind_;
    Clock& clock_;
    int count_ = 0;
    qint64 bounceStart_ = -1;
    qint64 shakeStart_ = -1;
    int frameTimer_ = 0;
};

} // namespace brimbell
