// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <functional>

namespace brimbell {

class Clock;

// Where an animated thing stands at one moment: its box's top-left corner
// (before the transform), its turn in degrees, its scale about the box's
// centre, its opacity and a blur radius in pixels.
struct FxState {
    QPointF pos;
    qreal rotation = 0;
    qreal scaleX = 1;
    qreal scaleY = 1;
    qreal opacity = 1;
    qreal blur = 0;
};

// One keyframe: the state at a fraction (0..1) of the animation; the offset
// of `pos` is what the keyframes give, the other members as they are.
struct FxKey {
    qreal at;
    FxState state;
};

namespace Fx {
// The state at fraction t of keyframes, with the easing curve applied within
// each segment (as style-sheet animations do).
FxState at(const QList<FxKey>& keys, const QEasingCurve& curve, qreal t);
// A cubic Bezier timing curve from (0,0) to (1,1) with these control points.
QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2);
QEasingCurve easeIn();  // (0.42, 0, 1, 1)
QEasingCurve easeOut(); // (0, 0, 0.58, 1)
QEasingCurve ease();    // (0.25, 0.1, 0.25, 1)
} // namespace Fx

// The pomodoro page's animation layer: a transparent widget over the page
// that takes no clicks and paints short-lived sprites (tomatoes, a ring,
// particles). Time comes from the injected clock, so a test moves the
// animations frame by frame.
class PomodoroFxLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int frameMs = 16;

    enum class Shape { GoodTomato, BadTomato, Ring, Particle };
    struct Sprite {
        Shape shape = Shape::GoodTomato;
        QSizeF size;
        QColor color;   // ring edge or particle fill
        qreal edge = 0; // ring edge width
        qint64 startMs = 0;
        int durationMs = 0;
        std::function<FxState(qreal t)> at;
        // Called once the sprite has run out and gone, with the moment it
        // ended (start + duration), whatever frame noticed it.
        std::function<void(qint64 endMs)> onDone;
    };

    PomodoroFxLayer(Clock& clock, QWidget* parent = nullptr);
    ~PomodoroFxLayer() override;

    Clock& clock() const { return clock_; }
    // Adds a sprite; answers its id.
    int add(Sprite sprite);
    // Takes a sprite away without calling its onDone.
    void remove(int id);
    bool has(int id) const;
    int count() const { return int(sprites_.size()); }
    int count(Shape shape) const;
    // The state of a sprite now, and its box then; false when it is gone.
    bool stateOf(int id, FxState* state, QSizeF* size = nullptr) const;

    // One frame: sprites that ran out go (their onDone runs), the rest are
    // repainted. Runs by itself every frameMs while sprites are there.
    void step();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Entry {
        int id;
        Sprite sprite;
    };
    void scheduleFrame();
    FxState stateNow(const Sprite& sprite) const;

    Clock& clock_;
    QList<Entry> sprites_;
    int nextId_ = 1;
    int frameTimer_ = 0;
};

} // namespace brimbell
