// SPDX-License-Identifier: MIT
#include "ui/kit/carousel.h"

#include "ui/core/clock.h"
#include "ui/kit/theme.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace brimbell {

namespace {
// Two carousels share the dot geometry and dot painting here: Carousel moves child widgets,
// TextCarousel draws strings with a painter it is handed. Both keep a current and a leaving index,
// -1 for none. Stepping, jumping and autoplay all pass through goTo, which stops a running move,
// changes the index at once, runs progress from 0 to 1 if the carousel is in view and has a
// duration, and schedules the next autoplay step. Layout or painting blends the two entries by
// that progress.
constexpr int dotSize = 6;
constexpr int dotActive = 14;
constexpr int dotGap = 5;
constexpr int dotBottom = 4;

// Dots for n entries, the current one wide, centred in a strip of width w
// at the bottom of a height h.
QPoint dotCenterIn(int n, int current, int index, int w, int h) {
    // With 3 dots, the middle one current and a width of 100, the total is 2 * 11 + 14 = 36, so
    // the strip starts at 32 and the centres fall at 35, 50 and 65. At height 40 they lie at y 33.
    const int total = (n - 1) * (dotSize + dotGap) + dotActive;
    int x = (w - total) / 2;
    for (int i = 0; i < index; ++i)
        x += (i == current ? dotActive : dotSize) + dotGap;
    const int dw = index == current ? dotActive : dotSize;
    return {x + dw / 2, h - dotBottom - dotSize / 2};
}

// color moved toward to by t (0 none, 1 all the way).
QColor mixed(const QColor& color, const QColor& to, qreal t) {
    // Each channel, alpha included, moves in a straight line: 0.2 toward 1.0 with t 0.5 gives 0.6.
    return QColor::fromRgbF(float(color.redF() + (to.redF() - color.redF()) * t),
                            float(color.greenF() + (to.greenF() - color.greenF()) * t),
                            float(color.blueF() + (to.blueF() - color.blueF()) * t),
                            float(color.alphaF() + (to.alphaF() - color.alphaF()) * t));
}

// Sets only the brush; the caller must have turned the pen off and antialiasing on. A radius of
// half the height makes a plain dot a circle and the active one a pill of 14 by 6.
void paintDot(QPainter& p, const QPoint& c, bool active, qreal dimming = 0.0) {
    const int w = active ? dotActive : dotSize;
    QColor color = active ? Theme::accent : Theme::textSecondary;
    if (!active)
        color.setAlphaF(0.45f);
    p.setBrush(dimming > 0 ? mixed(color, Theme::background, dimming) : color);
    p.drawRoundedRect(QRectF(c.x() - w / 2.0, c.y() - dotSize / 2.0, w, dotSize), dotSize / 2.0,
                      dotSize / 2.0);
}

// Paints the dots above the slides. It ignores presses, so they reach the
// carousel (which picks the dot) rather than the slide underneath.
class DotBar final : public QWidget {
public:
    explicit DotBar(Carousel* owner) : QWidget(owner), owner_(owner) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!owner_->dotsShown())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // dotCenter answers in the carousel's coordinates, and subtracting pos() turns them into
        // the bar's. At height 100 the bar starts at 86 and the dots lie at 93, so they are drawn
        // at 7, the middle of the bar's 14.
        for (int i = 0; i < owner_->count(); ++i)
            paintDot(p, owner_->dotCenter(i) - pos(), i == owner_->currentIndex());
    }

private:
    Carousel* owner_;
};
} // namespace

Carousel::Carousel(Clock& clock, QWidget* parent)
    : QWidget(parent), clock_(clock), animation_(new QVariantAnimation(this)), dotBar_(new DotBar(this)) {
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { layoutSlides(v.toReal()); });
    // Stopping an animation early does not emit finished, so a move cut short by goTo does not end
    // here; goTo lays the slides out itself.
    connect(animation_, &QVariantAnimation::finished, this, [this] { layoutSlides(1.0); });
    dotBar_->hide();
}

Carousel::~Carousel() {
    // The pending callback holds this object's pointer, so it is cancelled before the object goes.
    stopTimer();
}

void Carousel::addSlide(QWidget* slide) {
    if (!slide)
        return;
    // Makes the carousel the slide's owner. A reparented widget is hidden, so the layout below
    // must show it if it is the current one.
    slide->setParent(this);
    slides_.append(slide);
    if (current_ < 0)
        current_ = 0;
    layoutSlides(1.0);
    raiseDots();
    updateGeometry();
    restartTimer();
}

void Carousel::clearSlides() {
    // Stopped first so that no further frame lays out slides that are being dropped. deleteLater
    // lets a slide's own handler call this, since the widget lives until control returns to the
    // event loop.
    animation_->stop();
    for (const QPointer<QWidget>& s : std::as_const(slides_))
        if (s)
            s->deleteLater();
    slides_.clear();
    current_ = -1;
    leaving_ = -1;
    raiseDots();
    updateGeometry();
    stopTimer();
}

QWidget* Carousel::slide(int index) const {
    return index >= 0 && index < slides_.size() ? slides_[index].data() : nullptr;
}

void Carousel::setCurrentIndex(int index) {
    if (index < 0 || index >= count() || index == current_)
        return;
    // A higher index comes in from the right, a lower one from the left.
    goTo(index, index > current_ ? 1 : -1);
}

// Wraps from the last slide to the first but keeps direction 1, so the first still enters from the
// right.
void Carousel::next() {
    if (count() > 1)
        goTo((current_ + 1) % count(), 1);
}

void Carousel::previous() {
    // The count is added before the remainder because -1 % 3 is -1 in C++; from slide 0 of 3 this
    // gives (0 - 1 + 3) % 3 = 2.
    if (count() > 1)
        goTo((current_ - 1 + count()) % count(), -1);
}

void Carousel::goTo(int index, int direction) {
    animation_->stop();
    leaving_ = current_;
    current_ = index;
    direction_ = direction;
    // Without a duration, while hidden or with nothing to leave, the slide is placed at once, and
    // that layout also clears leaving_.
    if (transitionMs_ > 0 && isVisible() && leaving_ >= 0) {
        animation_->setDuration(transitionMs_);
        layoutSlides(0.0);
        animation_->start();
    } else {
        layoutSlides(1.0);
    }
    dotBar_->update();
    // Restarting here gives a slide reached by hand its full interval too.
    restartTimer();
    Q_EMIT currentChanged(current_);
}

void Carousel::layoutSlides(qreal progress) {
    const int w = width();
    const int h = slideHeight();
    const bool fade = transition_ == Transition::Fade;
    // With width 200, direction 1 and progress 0.25 the offset is 50: the new slide stands at 150
    // and the old one at -50, edge to edge. Direction -1 mirrors this to -150 and 50.
    const int offset = fade ? 0 : int(std::lround(w * progress)) * direction_;
    for (int i = 0; i < slides_.size(); ++i) {
        QWidget* s = slides_[i];
        // A slide deleted elsewhere leaves a null pointer that keeps its index, so the others are
        // not renumbered.
        if (!s)
            continue;
        const bool entering = i == current_;
        const bool leaving = i == leaving_ && progress < 1.0;
        if (entering || leaving) {
            const int x = fade || (entering && progress >= 1.0) ? 0
                          : entering                            ? direction_ * w - offset
                                                                : -offset;
            s->setGeometry(x, 0, w, h);
            if (fade) {
                // Half-way each one is half seen; at the end only the new one.
                const qreal opacity = progress >= 1.0 ? 1.0 : entering ? progress : 1.0 - progress;
                auto* effect = qobject_cast<QGraphicsOpacityEffect*>(s->graphicsEffect());
                // At full opacity the effect is removed, which also deletes it, so a resting slide
                // is painted directly instead of through an offscreen step.
                if (opacity >= 1.0) {
                    if (effect)
                        s->setGraphicsEffect(nullptr);
                } else {
                    if (!effect) {
                        effect = new QGraphicsOpacityEffect(s);
                        s->setGraphicsEffect(effect);
                    }
                    effect->setOpacity(opacity);
                }
            }
            s->show();
        } else {
            s->hide();
        }
    }
    // The leaving slide is forgotten only at the end, as every frame before that still has to
    // place it.
    if (progress >= 1.0)
        leaving_ = -1;
    raiseDots();
}

void Carousel::setDots(Dots dots) {
    dots_ = dots;
    // A running move picks up the new height with its next frame, so only resting slides are laid
    // out here.
    if (animation_->state() != QAbstractAnimation::Running)
        layoutSlides(1.0); // the slides' height follows the dots
    raiseDots();
}

bool Carousel::dotsShown() const {
    return dots_ == Dots::Inside && count() > 1;
}

QPoint Carousel::dotCenter(int index) const {
    return dotCenterIn(count(), current_, index, width(), height());
}

int Carousel::slideHeight() const {
    // A carousel lower than the dot strip gives its slides height 0, not a negative one.
    return dotsShown() ? qMax(0, height() - dotRoom) : height();
}

int Carousel::dotAt(const QPoint& pos) const {
    if (!dotsShown())
        return -1;
    for (int i = 0; i < count(); ++i) {
        const QPoint c = dotCenter(i);
        // A plain dot takes 3 + 2 = 5 pixels to each side and the active one 7 + 2 = 9, so
        // neighbours meet without overlapping: centres 35 (plain) and 50 (active) own x up to 40
        // and from 41.
        const int halfW = (i == current_ ? dotActive : dotSize) / 2 + dotGap / 2;
        if (qAbs(pos.x() - c.x()) <= halfW && qAbs(pos.y() - c.y()) <= dotSize)
            return i;
    }
    return -1;
}

// A slide added later is stacked above its older siblings, so the bar has to be raised again after
// each change to the slides.
void Carousel::raiseDots() {
    dotBar_->setGeometry(0, qMax(0, height() - dotSize - 2 * dotBottom), width(), dotSize + 2 * dotBottom);
    dotBar_->setVisible(dotsShown());
    dotBar_->raise();
    dotBar_->update();
}

void Carousel::setAutoplayInterval(int ms) {
    // Zero turns autoplay off, and a negative interval counts as zero.
    intervalMs_ = qMax(0, ms);
    restartTimer();
}

void Carousel::restartTimer() {
    // Cancelling first keeps at most one step pending however often this is called.
    stopTimer();
    if (intervalMs_ > 0 && count() > 1)
        timerId_ = clock_.schedule(
            intervalMs_, [this] { onTimer(); }, this);
}

void Carousel::stopTimer() {
    if (timerId_) {
        clock_.cancel(timerId_);
        timerId_ = 0;
    }
}

void Carousel::onTimer() {
    // Cleared before moving on, because this call has already fired and restartTimer would
    // otherwise cancel a spent id.
    timerId_ = 0;
    next(); // schedules the following move
}

QSize Carousel::sizeHint() const {
    QSize hint(0, 0);
    for (const QPointer<QWidget>& s : slides_)
        if (s)
            hint = hint.expandedTo(s->sizeHint());
    if (dots_ == Dots::Inside && slides_.size() > 1)
        hint.rheight() += dotRoom;
    return hint;
}

QSize Carousel::minimumSizeHint() const {
    QSize hint(0, 0);
    for (const QPointer<QWidget>& s : slides_)
        if (s)
            hint = hint.expandedTo(s->minimumSizeHint());
    return hint;
}

void Carousel::resizeEvent(QResizeEvent*) {
    // A resize in mid-move lays out at the progress reached, so the move goes on at the new width
    // instead of jumping to its end.
    layoutSlides(animation_->state() == QAbstractAnimation::Running ? animation_->currentValue().toReal()
                                                                    : 1.0);
}

void Carousel::showEvent(QShowEvent*) {
    layoutSlides(1.0);
}

void Carousel::paintEvent(QPaintEvent*) {}

void Carousel::mousePressEvent(QMouseEvent* event) {
    const int dot = dotAt(event->position().toPoint());
    if (dot >= 0 && event->button() == Qt::LeftButton) {
        event->accept();
        setCurrentIndex(dot);
        return;
    }
    // The base class ignores the press, which lets it travel on to the parent widget.
    QWidget::mousePressEvent(event);
}

TextCarousel::TextCarousel(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

TextCarousel::~TextCarousel() {
    stopTimer();
}

void TextCarousel::setTexts(const QStringList& texts) {
    // Stopped before the texts are replaced, so no frame blends an index of the old list into the
    // new one. Listeners get changed but not currentChanged, even though the index returns to 0.
    if (animation_)
        animation_->stop();
    texts_ = texts;
    current_ = texts_.isEmpty() ? -1 : 0;
    leaving_ = -1;
    progress_ = 1.0;
    restartTimer();
    Q_EMIT changed();
}

void TextCarousel::setCurrentIndex(int index) {
    if (index < 0 || index >= count() || index == current_)
        return;
    goTo(index);
}

void TextCarousel::next() {
    if (count() > 1)
        goTo((current_ + 1) % count());
}

void TextCarousel::previous() {
    if (count() > 1)
        goTo((current_ - 1 + count()) % count());
}

void TextCarousel::goTo(int index) {
    if (animation_)
        animation_->stop();
    leaving_ = current_;
    current_ = index;
    progress_ = 1.0;
    if (transitionMs_ > 0 && shown_ && leaving_ >= 0) {
        // The animation is made on the first move that needs it and reused afterwards, which is
        // why other methods test the pointer.
        if (!animation_) {
            animation_ = new QVariantAnimation(this);
            animation_->setEasingCurve(QEasingCurve::OutCubic);
            animation_->setStartValue(0.0);
            animation_->setEndValue(1.0);
            connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                progress_ = v.toReal();
                Q_EMIT changed();
            });
            connect(animation_, &QVariantAnimation::finished, this, [this] {
                progress_ = 1.0;
                // The last value alone leaves leaving_ set; clearing it here ends the move.
                leaving_ = -1;
                Q_EMIT changed();
            });
        }
        progress_ = 0.0;
        animation_->setDuration(transitionMs_);
        animation_->start();
    } else {
        leaving_ = -1;
    }
    restartTimer();
    // Both signals come last, when index, progress and timer already describe the new state.
    Q_EMIT changed();
    Q_EMIT currentChanged(current_);
}

bool TextCarousel::isMoving() const {
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

// Hiding in mid-move jumps to the end state without a signal. The timer is left running, so the
// texts keep advancing while hidden, without animation.
void TextCarousel::setShown(bool shown) {
    shown_ = shown;
    if (!shown && isMoving()) {
        animation_->stop();
        progress_ = 1.0;
        leaving_ = -1;
    }
}

QPoint TextCarousel::dotCenter(int index, const QSize& area) const {
    return dotCenterIn(count(), current_, index, area.width(), area.height());
}

// The position is relative to the top left corner of the area, just as dotCenter's result is;
// paint adds that corner itself.
int TextCarousel::dotAt(const QPoint& pos, const QSize& area) const {
    if (!dotsShown())
        return -1;
    for (int i = 0; i < count(); ++i) {
        const QPoint c = dotCenter(i, area);
        const int halfW = (i == current_ ? dotActive : dotSize) / 2 + dotGap / 2;
        if (qAbs(pos.x() - c.x()) <= halfW && qAbs(pos.y() - c.y()) <= dotSize)
            return i;
    }
    return -1;
}

int TextCarousel::slideHeight(int areaHeight) const {
    return dotsShown() ? qMax(0, areaHeight - Carousel::dotRoom) : areaHeight;
}

void TextCarousel::paint(QPainter& p, const QRect& area, const QFont& font, const QColor& color,
                         qreal dimming, const Elide& elide) const {
    if (current_ < 0)
        return;
    p.save();
    p.setFont(font);
    p.setPen(dimming > 0 ? mixed(color, Theme::background, dimming) : color);
    const QFontMetrics fm(p.font());
    const QRect slide(area.left(), area.top(), area.width(), slideHeight(area.height()));
    // The painter's own opacity is kept as a factor: with 0.5 and progress 0.25 the old text is
    // drawn at 0.375 and the new one at 0.125.
    const qreal base = p.opacity();
    auto draw = [&](int index, qreal opacity) {
        p.setOpacity(base * opacity);
        const QString text = texts_.value(index);
        p.drawText(slide, Qt::AlignLeft | Qt::AlignVCenter,
                   elide ? elide(text, slide.width()) : fm.elidedText(text, Qt::ElideRight, slide.width()));
    };
    // Half-way each one is half seen; at the end only the new one.
    if (leaving_ >= 0 && progress_ < 1.0)
        draw(leaving_, 1.0 - progress_);
    draw(current_, leaving_ >= 0 && progress_ < 1.0 ? progress_ : 1.0);
    // Back to the caller's opacity, so the dots do not fade along with the texts.
    p.setOpacity(base);
    if (dotsShown()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < count(); ++i)
            paintDot(p, area.topLeft() + dotCenter(i, area.size()), i == current_, dimming);
    }
    p.restore();
}

void TextCarousel::restartTimer() {
    stopTimer();
    if (intervalMs_ > 0 && count() > 1)
        timerId_ = clock_.schedule(
            intervalMs_,
            [this] {
                // The id is spent once the callback runs; clearing it keeps the restart inside
                // next() from cancelling it.
                timerId_ = 0;
                next(); // schedules the following move
            },
            this);
}

void TextCarousel::stopTimer() {
    if (timerId_) {
        clock_.cancel(timerId_);
        timerId_ = 0;
    }
}

void TextCarousel::setAutoplayInterval(int ms) {
    intervalMs_ = qMax(0, ms);
    restartTimer();
}

} // namespace brimbell
