// SPDX-License-Identifier: MIT
#include "ui/kit/switch.h"

#include "ui/kit/theme.h"

#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>

namespace brimbell {

namespace {
// Draws a toggle switch and decides when a click may move it. nextCheckState() asks the hook, if
// one is set, and stays pending until it answers; an accepted answer, or a click without a hook,
// goes through apply(), which sets the checked state and emits changed(). checkStateSet() slides
// the knob, whose position_ is kept apart from the checked state. look() gathers what the picture
// needs into a Look, and the static paint() draws from that alone, so it works without a widget.
constexpr int inset = 2;
} // namespace

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QVariantAnimation* Switch::knob() {
    if (!knob_) {
        knob_ = new QVariantAnimation(this);
        knob_->setDuration(150);
        knob_->setEasingCurve(QEasingCurve::OutCubic);
        connect(knob_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            position_ = v.toReal();
            update();
        });
    }
    return knob_;
}

QVariantAnimation* Switch::spinner() {
    if (!spinner_) {
        spinner_ = new QVariantAnimation(this);
        spinner_->setStartValue(0.0);
        spinner_->setEndValue(360.0);
        spinner_->setDuration(900);
        spinner_->setLoopCount(-1);
        connect(spinner_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    return spinner_;
}

void Switch::setPaintOpacity(qreal opacity) {
    opacity = qBound(0.0, opacity, 1.0);
    if (qFuzzyCompare(opacity, opacity_))
        return;
    opacity_ = opacity;
    update();
}

Switch::~Switch() = default;

void Switch::setShowBusy(bool show) {
    showBusy_ = show;
    update();
}

QSize Switch::sizeHint() const {
    return {trackWidth, trackHeight};
}

bool Switch::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void Switch::nextCheckState() {
    if (pending_)
        return;
    const bool wanted = !isChecked();
    if (!beforeChange_) {
        apply(wanted, true);
        return;
    }
    // An answer counts only while this number is the latest: if a click asks as 1 and setChecked()
    // then forgets the ask, generation_ is 2 and the late answer to 1 is dropped.
    const quint64 asked = ++generation_;
    // Set before the hook runs, since it may answer at once, and an answer without pending_ is
    // ignored.
    setPendingState(true);
    QPointer<Switch> self(this);
    // Copied so that a hook replaced meanwhile does not go away under us.
    BeforeChange hook = beforeChange_;
    hook(wanted, [self, asked, wanted](bool accept) {
        // Also drops a second answer to the same ask, and an answer that comes after the switch is
        // gone.
        if (!self || self->generation_ != asked || !self->pending_)
            return;
        // Cleared before apply(), so that checkStateSet() does not take the change for one that
        // cancels the ask.
        self->setPendingState(false);
        if (accept)
            self->apply(wanted, true);
    });
}

void Switch::checkStateSet() {
    // setChecked() from code: move without asking and forget a pending ask.
    if (pending_) {
        ++generation_;
        setPendingState(false);
    }
    if (knob_)
        knob_->stop();
    // The slide starts from where the knob is now, so a reversal at 0.4 runs from 0.4 back to 0
    // without a jump. A hidden switch takes the end position at once.
    if (isVisible()) {
        QVariantAnimation* move = knob();
        move->setStartValue(position_);
        move->setEndValue(isChecked() ? 1.0 : 0.0);
        move->start();
    } else {
        position_ = isChecked() ? 1.0 : 0.0;
    }
    update();
}

void Switch::apply(bool on, bool byUser) {
    ++generation_;
    setChecked(on); // animates through checkStateSet()
    // Comes last, so that slots already see the new checked state.
    if (byUser)
        Q_EMIT changed(on);
}

void Switch::setPendingState(bool pending) {
    pending_ = pending;
    if (pending && showBusy_)
        spinner()->start();
    else if (spinner_)
        spinner_->stop();
    update();
}

void Switch::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Switch::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

Switch::Look Switch::look() const {
    Look l;
    l.position = position_;
    l.opacity = opacity_;
    l.checked = isChecked();
    l.enabled = isEnabled();
    l.hovered = hovered_;
    l.busy = pending_ && showBusy_;
    l.spinnerAngle = l.busy && spinner_ ? spinner_->currentValue().toReal() : 0.0;
    l.focusRing = hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
    return l;
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), look(), devicePixelRatioF());
}

void Switch::paint(QPainter& p, const QRect& rect, const Look& look, qreal dpr) {
    if (look.opacity >= 1.0) {
        p.save();
        paintPlain(p, QRectF(rect), look);
        p.restore();
        return;
    }
    // Dimmed as one picture: the knob stays white over the track instead
    // of letting the track show through it.
    QPixmap layer(rect.size() * dpr);
    // The layer holds device pixels, 80 x 44 for a 40 x 22 switch at ratio 2, while painting on it
    // stays in logical ones.
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        paintPlain(lp, QRectF(QPointF(0, 0), rect.size()), look);
    }
    p.save();
    p.setOpacity(look.opacity);
    p.drawPixmap(rect.topLeft(), layer);
    p.restore();
}

void Switch::paintPlain(QPainter& p, const QRectF& rect, const Look& look) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(0, 0, trackWidth, trackHeight)
                             .translated(rect.left() + (rect.width() - trackWidth) / 2.0,
                                         rect.top() + (rect.height() - trackHeight) / 2.0);
    const qreal r = track.height() / 2;

    // Track colour blends from grey (off) to the accent (on).
    auto mix = [](const QColor& a, const QColor& b, qreal t) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                                a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t);
    };
    const bool hot = look.hovered && look.enabled;
    const QColor off = hot ? QColor(0xB5, 0xBA, 0xC3) : QColor(0xC5, 0xC8, 0xCE);
    const QColor on = hot ? Theme::accentHover : Theme::accent;
    QColor trackColor = mix(off, on, look.position);
    if (!look.enabled)
        trackColor.setAlphaF(0.45f);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, r, r);

    const qreal d = track.height() - 2 * inset;
    // The knob is 18 px wide (22 - 2 * 2) and travels 18 px (40 - 4 - 18): x runs from 2 at
    // position 0 to 20 at position 1, leaving 2 px at either end.
    const qreal x = track.left() + inset + (track.width() - 2 * inset - d) * look.position;
    const QRectF knob(x, track.top() + inset, d, d);
    p.setBrush(QColor(0, 0, 0, 25));
    p.drawEllipse(knob.translated(0, 0.6));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);

    if (look.busy) {
        QPen pen(look.checked ? Theme::accent : Theme::textSecondary, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // drawArc() counts in sixteenths of a degree, counterclockwise; the minus turns the ring
        // clockwise, so an angle of 90 starts at -1440. The arc spans 270 degrees and leaves a gap
        // of a quarter turn.
        const int start = int(-look.spinnerAngle * 16);
        p.drawArc(knob.adjusted(4, 4, -4, -4), start, 270 * 16);
    }
    if (look.focusRing) {
        p.setPen(QPen(Theme::accentHover, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), r + 1.5, r + 1.5);
    }
}

} // namespace brimbell
