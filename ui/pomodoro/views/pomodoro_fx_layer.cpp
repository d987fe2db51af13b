// SPDX-License-Identifier: MIT
#include "ui/pomodoro/views/pomodoro_fx_layer.h"

#include "ui/core/clock.h"
#include "ui/pomodoro/views/tomato_picture.h"

#include <QPainter>
#include <algorithm>

namespace brimbell {

namespace {

// Plain linear mix: t = 0 gives a, t = 1 gives b. A t outside 0..1, which an overshooting curve
// may yield, carries on past the ends.
qreal lerp(qreal a, qreal b, qreal t) {
    return a + (b - a) * t;
}

} // namespace

// Keys must be in ascending order of `at`, because the first key at or beyond t closes the
// segment. With keys at 0, 0.4 and 1, t = 0.7 falls in the second segment at (0.7 - 0.4) / 0.6 =
// 0.5; the curve eases that 0.5 and the result mixes the two states. No keys give a default state,
// and a t past the last key holds the last state.
FxState Fx::at(const QList<FxKey>& keys, const QEasingCurve& curve, qreal t) {
    if (keys.isEmpty())
        return {};
    t = std::clamp(t, 0.0, 1.0);
    if (t <= keys.first().at)
        return keys.first().state;
    for (int i = 1; i < keys.size(); ++i) {
        const FxKey& a = keys.at(i - 1);
        const FxKey& b = keys.at(i);
        if (t > b.at)
            continue;
        const qreal span = b.at - a.at;
        const qreal e = span <= 0 ? 1.0 : curve.valueForProgress((t - a.at) / span);
        FxState s;
        s.pos = QPointF(lerp(a.state.pos.x(), b.state.pos.x(), e), lerp(a.state.pos.y(), b.state.pos.y(), e));
        s.rotation = lerp(a.state.rotation, b.state.rotation, e);
        s.scaleX = lerp(a.state.scaleX, b.state.scaleX, e);
        s.scaleY = lerp(a.state.scaleY, b.state.scaleY, e);
        s.opacity = lerp(a.state.opacity, b.state.opacity, e);
        s.blur = lerp(a.state.blur, b.state.blur, e);
        return s;
    }
    return keys.last().state;
}

// The start (0,0) is implied by QEasingCurve; the segment must end at (1,1) for the curve to be a
// valid easing.
QEasingCurve Fx::bezier(qreal x1, qreal y1, qreal x2, qreal y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

QEasingCurve Fx::easeIn() {
    return bezier(0.42, 0, 1, 1);
}
QEasingCurve Fx::easeOut() {
    return bezier(0, 0, 0.58, 1);
}
QEasingCurve Fx::ease() {
    return bezier(0.25, 0.1, 0.25, 1);
}

PomodoroFxLayer::PomodoroFxLayer(Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
    setObjectName(QStringLiteral("pomodoroFxLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without this Qt may fill the widget's background before painting, and the page beneath would
    // be covered.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

// The pending frame callback holds a raw `this`, so it must not fire after the widget has gone.
PomodoroFxLayer::~PomodoroFxLayer() {
    if (frameTimer_)
        clock_.cancel(frameTimer_);
}

// Appending puts the new sprite on top, since painting follows list order. Ids count up from 1 and
// are not reused, so a kept id cannot come to mean another sprite. startMs is left as given and
// may lie in the past, which lets a follow-up join in at the right point.
int PomodoroFxLayer::add(Sprite sprite) {
    const int id = nextId_++;
    sprites_.append({id, std::move(sprite)});
    scheduleFrame();
    update();
    return id;
}

// An unknown id is ignored. Whatever was to follow from the sprite's onDone does not happen
// either, so a chain of sprites ends here.
void PomodoroFxLayer::remove(int id) {
    for (int i = 0; i < sprites_.size(); ++i) {
        if (sprites_.at(i).id == id) {
            sprites_.removeAt(i);
            update();
            return;
        }
    }
}

bool PomodoroFxLayer::has(int id) const {
    return std::any_of(sprites_.cbegin(), sprites_.cend(), [id](const Entry& e) { return e.id == id; });
}

int PomodoroFxLayer::count(Shape shape) const {
    return int(std::count_if(sprites_.cbegin(), sprites_.cend(),
                             [shape](const Entry& e) { return e.sprite.shape == shape; }));
}

// Either output pointer may be null, and both stay untouched when the id is not found.
bool PomodoroFxLayer::stateOf(int id, FxState* state, QSizeF* size) const {
    for (const Entry& e : sprites_) {
        if (e.id != id)
            continue;
        if (state)
            *state = stateNow(e.sprite);
        if (size)
            *size = e.sprite.size;
        return true;
    }
    return false;
}

// A sprite whose start is still ahead shows its first state, as the fraction is clamped to 0. A
// duration of 0 or less counts as finished, which also avoids the division. Without an `at`
// function the sprite stands at the origin, fully opaque.
FxState PomodoroFxLayer::stateNow(const Sprite& sprite) const {
    const qint64 elapsed = clock_.nowMs() - sprite.startMs;
    const qreal t = sprite.durationMs <= 0 ? 1.0 : qreal(elapsed) / sprite.durationMs;
    return sprite.at ? sprite.at(std::clamp(t, 0.0, 1.0)) : FxState{};
}

void PomodoroFxLayer::scheduleFrame() {
    // At most one frame is pending, and the chain of frames stops by itself when the last sprite
    // goes; add() starts it again.
    if (frameTimer_ || sprites_.isEmpty())
        return;
    frameTimer_ = clock_.schedule(
        frameMs,
        [this] {
            // Cleared before step(), because step() ends in scheduleFrame(), which would see a
            // pending frame and never arm the next one.
            frameTimer_ = 0;
            step();
        },
        this);
}

void PomodoroFxLayer::step() {
    const qint64 now = clock_.nowMs();
    // Finished ones go first, in the order they end; their follow-ups may
    // add sprites, which the next frame takes up.
    QList<Entry> done;
    // Ended sprites leave the list before any callback runs, so an onDone that calls add() cannot
    // upset this loop. The index stays put after takeAt(), as the next entry has moved into its
    // place.
    for (int i = 0; i < sprites_.size();) {
        const Sprite& s = sprites_.at(i).sprite;
        if (now - s.startMs >= s.durationMs) {
            done.append(sprites_.takeAt(i));
            continue;
        }
        ++i;
    }
    // Sorted by end time, not by start: a sprite from 100 lasting 300 ends at 400, after one from
    // 0 lasting 350. Equal ends keep their paint order.
    std::stable_sort(done.begin(), done.end(), [](const Entry& a, const Entry& b) {
        return a.sprite.startMs + a.sprite.durationMs < b.sprite.startMs + b.sprite.durationMs;
    });
    for (const Entry& e : done) {
        if (e.sprite.onDone)
            e.sprite.onDone(e.sprite.startMs + e.sprite.durationMs);
    }
    update();
    scheduleFrame();
}

void PomodoroFxLayer::paintEvent(QPaintEvent*) {
    if (sprites_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Entry& e : sprites_) {
        const Sprite& s = e.sprite;
        const FxState st = stateNow(s);
        if (st.opacity <= 0)
            continue;
        const QRectF box(QPointF(0, 0), s.size);
        painter.save();
        // Moves the origin to the box's centre, turns and scales there, then moves back, so `box`
        // can be drawn at (0,0) and still pivot about its middle.
        painter.translate(st.pos + QPointF(s.size.width() / 2, s.size.height() / 2));
        painter.rotate(st.rotation);
        painter.scale(st.scaleX, st.scaleY);
        painter.translate(-s.size.width() / 2, -s.size.height() / 2);
        painter.setOpacity(std::clamp(st.opacity, 0.0, 1.0));
        switch (s.shape) {
        case Shape::GoodTomato:
        case Shape::BadTomato: {
            const TomatoKind kind = s.shape == Shape::GoodTomato ? TomatoKind::Good : TomatoKind::Bad;
            if (st.blur > 0.2) {
                // A soft edge: the picture a few times, shifted round, faintly.
                const qreal r = st.blur;
                // Each copy gets a quarter of the opacity. Where all four overlap, opaque parts
                // build up to 1 - 0.75^4, about 0.68, of full strength. The shifts are made under
                // the transform, so a stretched sprite is blurred further along its stretch.
                painter.setOpacity(std::clamp(st.opacity, 0.0, 1.0) / 4);
                for (const QPointF d : {QPointF(-r, 0), QPointF(r, 0), QPointF(0, -r), QPointF(0, r)})
                    TomatoPicture::paint(painter, box.translated(d), kind);
            } else {
                TomatoPicture::paint(painter, box, kind);
            }
            break;
        }
        case Shape::Ring: {
            QPen pen(s.color, s.edge);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // A pen is centred on the outline, so half its width is taken off each side: a box of
            // 34 with an edge of 2 gets an ellipse of 32 whose outer rim is 34.
            painter.drawEllipse(box.adjusted(s.edge / 2, s.edge / 2, -s.edge / 2, -s.edge / 2));
            break;
        }
        case Shape::Particle:
            painter.setPen(Qt::NoPen);
            painter.setBrush(s.color);
            painter.drawEllipse(box);
            break;
        }
        painter.restore();
    }
}

} // namespace brimbell
