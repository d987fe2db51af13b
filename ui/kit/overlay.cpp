// SPDX-License-Identifier: MIT
#include "ui/kit/overlay.h"

#include "ui/kit/theme.h"
#include "ui/kit/toast.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace brimbell {

namespace {
// Covers a host widget with a mask and moves a panel between its closed and open places. open_
// changes at once, while the animation feeds progress_, from which both the panel's rectangle and
// the mask's strength follow; once a closing run ends, finishAnimation hides the overlay. An event
// filter on the host keeps the sizes equal. The property named here marks panels, so that hostFor
// can find the one an overlay should be nested in.
const char* const panelProperty = "brimbellOverlayPanel";
}

Overlay::Overlay(QWidget* host)
    : QWidget(host), host_(host), panel_(new QFrame(this)), animation_(new QVariantAnimation(this)) {
    Q_ASSERT(host);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    panel_->setProperty(panelProperty, true);
    panel_->setFocusPolicy(Qt::StrongFocus);
    panel_->setAutoFillBackground(false);
    panel_->installEventFilter(this);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toReal()); });
    connect(animation_, &QVariantAnimation::finished, this, [this] { finishAnimation(); });
    if (host_) {
        host_->installEventFilter(this);
        // The panel is not placed yet: panelGeometry is still pure virtual while this constructor
        // runs.
        setGeometry(host_->rect());
    }
    hide();
}

Overlay::~Overlay() = default;

bool Overlay::isSettled() const {
    return animation_->state() != QAbstractAnimation::Running;
}

QWidget* Overlay::hostFor(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        // Tested before isWindow, so the innermost panel wins. A null w gives null.
        if (p->property(panelProperty).toBool())
            return p;
        if (p->isWindow())
            return p;
    }
    return nullptr;
}

void Overlay::openOverlay() {
    if (!host_)
        return;
    // Opening again while open raises and focuses the overlay, but emits no second opened() and
    // keeps the remembered focus.
    const bool wasOpen = open_;
    open_ = true;
    if (aboveAll_)
        moveToTop();
    setGeometry(host_->rect());
    show();
    raise();
    // Messages stay readable above every overlay (a failure toast followed by
    // the login panel, for one).
    if (QWidget* top = host_->window())
        for (Toast* toast : top->findChildren<Toast*>(Qt::FindDirectChildrenOnly))
            toast->raise();
    QWidget* focus = QApplication::focusWidget();
    // Focus already inside the panel is not remembered, as closing would then try to return it
    // there.
    if (!wasOpen && focus && focus != panel_ && !panel_->isAncestorOf(focus))
        previousFocus_ = focus;
    panel_->setFocus(Qt::OtherFocusReason);
    animateTo(1.0);
    if (!wasOpen)
        Q_EMIT opened();
}

void Overlay::moveToTop() {
    QWidget* top = host_->window();
    if (!top || top == host_)
        return;
    // The filter moves along with the host, or the overlay would go on following the old host's
    // size. The move is lasting: closing does not undo it.
    host_->removeEventFilter(this);
    host_ = top;
    // Reparenting hides the widget; openOverlay shows it again.
    setParent(top);
    host_->installEventFilter(this);
}

void Overlay::closeOverlay() {
    if (!open_)
        return;
    // Cleared before animating, because finishAnimation hides the overlay only when open_ is
    // false, and with a duration of 0 it runs within the next call.
    open_ = false;
    animateTo(0.0);
    if (previousFocus_ && previousFocus_->isVisible())
        previousFocus_->setFocus(Qt::OtherFocusReason);
    previousFocus_.clear();
    Q_EMIT closed();
}

void Overlay::dismiss() {
    closeOverlay();
}

void Overlay::animateTo(qreal target) {
    animation_->stop();
    if (durationMs_ == 0 || !isVisible()) {
        setProgress(target);
        finishAnimation();
        return;
    }
    animation_->setStartValue(progress_);
    animation_->setEndValue(target);
    // Scaled by the distance left: closing from progress 0.25 at 220 ms takes 55 + 1 ms. The extra
    // 1 keeps the duration above zero.
    animation_->setDuration(int(durationMs_ * qAbs(target - progress_)) + 1);
    animation_->start();
}

void Overlay::setProgress(qreal p) {
    progress_ = p;
    relayout();
    update();
}

void Overlay::finishAnimation() {
    // The end of an opening run arrives here too and must leave the overlay visible.
    if (open_)
        return;
    hide();
    // Deferred, since closeOverlay may still be running and goes on to emit closed().
    if (deleteOnClose_)
        deleteLater();
}

void Overlay::relayout() {
    panel_->setGeometry(panelGeometry(progress_));
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        setGeometry(host_->rect());
        relayout();
    } else if (watched == panel_ && event->type() == QEvent::LayoutRequest && isVisible()) {
        // Content changed size: place the panel again once the layout has run.
        QMetaObject::invokeMethod(
            this, [this] { relayout(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor mask = Theme::mask;
    // The mask fades with the panel: at progress 0.5 it has half the theme's alpha.
    mask.setAlphaF(mask.alphaF() * float(progress_));
    p.fillRect(rect(), mask);
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    // Accepted even during the closing animation, so the press does not reach the host beneath.
    event->accept();
    if (!open_ || panel_->geometry().contains(event->position().toPoint()))
        return;
    Q_EMIT maskClicked();
    if (maskClosable_)
        dismiss();
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && open_) {
        // Taken even when Esc may not close this overlay, so that it does not travel on to a
        // parent, such as an overlay around this one.
        event->accept();
        if (isEscapeClosable())
            dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace brimbell
