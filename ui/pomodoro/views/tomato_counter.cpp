// SPDX-License-Identifier: MIT
#include "ui/pomodoro/views/tomato_counter.h"

#include "ui/core/clock.h"
#include "ui/kit/theme.h"
#include "ui/pomodoro/views/pomodoro_fx_layer.h"

#include <QPainter>
#include <QPainterPath>

namespace brimbell {

namespace {

// Draws a counter as a pill with a picture and a number, and animates it by working out its look
// from elapsed clock time. A bounce or shake stamps its start time and starts a chain of one-shot
// frame timers; each paint derives scale, offset and turn from those stamps, so no progress is
// stored. The two animations keep separate stamps but share one timer, so they can overlap, and
// the chain ends once neither is running.
constexpr int counterHeight = 48;
constexpr int counterWidth = 128;

QList<FxKey> bounceKeys() {
    FxState rest;
    FxState big;
    big.scaleX = big.scaleY = 1.6;
    return {{0, rest}, {0.4, big}, {1, rest}};
}

QList<FxKey> shakeKeys() {
    auto s = [](qreal x, qreal y, qreal turn) {
        FxState st;
        st.pos = QPointF(x, y);
        st.rotation = turn;
        return st;
    };
    return {{0, s(0, 0, 0)},       {0.2, s(-2, 1, -1.5)}, {0.4, s(2, -1, 1.5)},
            {0.6, s(-1, 1, -0.8)}, {0.8, s(1, -1, 0.8)},  {1, s(0, 0, 0)}};
}

} // namespace

TomatoCounter::TomatoCounter(TomatoKind kind, Clock& clock, QWidget* parent)
    : QWidget(parent), kind_(kind), clock_(clock) {
    setFixedSize(counterWidth, counterHeight);
}

TomatoCounter::~TomatoCounter() {
    // The pending callback captures this, so it must not outlive the widget.
    if (frameTimer_)
        clock_.cancel(frameTimer_);
}

void TomatoCounter::setCount(int count) {
    if (count == count_)
        return;
    count_ = count;
    update();
}

void TomatoCounter::bounce() {
    // Overwriting the stamp restarts a bounce that is still running from progress 0.
    bounceStart_ = clock_.nowMs();
    scheduleFrame();
}

void TomatoCounter::shake() {
    shakeStart_ = clock_.nowMs();
    scheduleFrame();
}

// A negative stamp means no bounce was ever started. 200 ms after the start the progress is 200 /
// 500 = 0.4, the position of the large key; from 500 ms on the scale is plainly 1.
qreal TomatoCounter::numberScale() const {
    if (bounceStart_ < 0)
        return 1;
    const qint64 t = clock_.nowMs() - bounceStart_;
    if (t >= bounceMs)
        return 1;
    return Fx::at(bounceKeys(), Fx::ease(), qreal(t) / bounceMs).scaleX;
}

// Writes the turn through rotation whenever it is not null, at rest too, so the caller's variable
// is set on every path. 80 ms after the start gives 80 / 400 = 0.2, the first displaced key.
QPointF TomatoCounter::shakeOffset(qreal* rotation) const {
    FxState st;
    if (shakeStart_ >= 0) {
        const qint64 t = clock_.nowMs() - shakeStart_;
        if (t < shakeMs)
            st = Fx::at(shakeKeys(), QEasingCurve(QEasingCurve::Linear), qreal(t) / shakeMs);
    }
    if (rotation)
        *rotation = st.rotation;
    return st.pos;
}

bool TomatoCounter::isAnimating() const {
    const qint64 now = clock_.nowMs();
    return (bounceStart_ >= 0 && now - bounceStart_ < bounceMs) ||
           (shakeStart_ >= 0 && now - shakeStart_ < shakeMs);
}

void TomatoCounter::scheduleFrame() {
    update();
    if (frameTimer_)
        return;
    frameTimer_ = clock_.schedule(
        PomodoroFxLayer::frameMs,
        [this] {
            // Cleared first, because scheduleFrame() returns early while an id is set and the
            // chain would stop here. The update() below comes before the check so that the rest
            // state is painted after the last animated frame.
            frameTimer_ = 0;
            update();
            if (isAnimating())
                scheduleFrame();
        },
        this);
}

QSize TomatoCounter::sizeHint() const {
    return {counterWidth, counterHeight};
}

void TomatoCounter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    qreal turn = 0;
    const QPointF offset = shakeOffset(&turn);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Moving to the centre, turning and moving back makes the whole counter turn about its middle
    // instead of its top left corner.
    painter.translate(centre + offset);
    painter.rotate(turn);
    painter.translate(-centre);

    const QRectF pill = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kind_ == TomatoKind::Good ? QColor(0xFF, 0xEE, 0xEF) : QColor(0xEA, 0xF6, 0xE4));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    const QRectF picture(pictureCentreX - picturePx / 2.0, (height() - picturePx) / 2.0, picturePx,
                         picturePx);
    TomatoPicture::paint(painter, picture, kind_);

    QFont font = Theme::font();
    font.setPixelSize(22);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Theme::text);
    // The picture spans x = 26 to 58, so the box runs from 66 to 120.
    const QRectF numberBox(picture.right() + 8, 0, width() - picture.right() - 16, height());
    const qreal scale = numberScale();
    const QString number = QString::number(count_);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(number);
    // The text is left-aligned, so the bounce scales about the middle of the digits themselves,
    // not of the wider box.
    const QPointF numberCentre(numberBox.left() + textWidth / 2, numberBox.center().y());
    painter.translate(numberCentre);
    painter.scale(scale, scale);
    painter.translate(-numberCentre);
    painter.drawText(numberBox, Qt::AlignVCenter | Qt::AlignLeft, number);
}

} // namespace brimbell
