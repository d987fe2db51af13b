// SPDX-License-Identifier: MIT
#include "ui/kit/popover.h"

#include "ui/kit/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace brimbell {

namespace {
bool alwaysComposited()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("windows") || platform.startsWith(QLatin1String("wayland")) ||
           platform == QLatin1String("offscreen") || platform == QLatin1String("cocoa");
}
} // namespace

Popover::Popover(QWidget* parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("brimbellPopover"));
    translucent_ = alwaysComposited();
    if (translucent_) {
        setAttribute(Qt::WA_TranslucentBackground);
        margin_ = softShadowMargin;
    }
    auto* layout = new QVBoxLayout(this);
    const int m = margin_;
    layout->setContentsMargins(m + 8, m + 8, m + 8, m + 8);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void Popover::setContent(QWidget* content)
{
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content_)
        layout()->addWidget(content_);
}

QPoint Popover::placement(const QRect& anchor, const QSize& size, const QRect& screen, Side side, int gap,
                          int margin)
{
    // The card's shadow margin is not part of the visible gap.
    const int g = gap - margin;
    auto at = [&](Side s) -> QPoint {
        switch (s) {
        case Side::Right:
            return {anchor.right() + 1 + g, anchor.center().y() - size.height() / 2};
        case Side::Left:
            return {anchor.left() - g - size.width(), anchor.center().y() - size.height() / 2};
        case Side::Below:
            return {anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + g};
        case Side::Above:
            break;
        }
        return {anchor.center().x() - size.width() / 2, anchor.top() - g - size.height()};
    };
    auto fits = [&](const QPoint& p) { return screen.contains(QRect(p, size)); };
    auto opposite = [](Side s) {
        switch (s) {
        case Side::Right:
            return Side::Left;
        case Side::Left:
            return Side::Right;
        case Side::Below:
            return Side::Above;
        case Side::Above:
            break;
        }
        return Side::Below;
    };
    QPoint p = at(side);
    const bool horizontal = side == Side::Right || side == Side::Left;
    // Flip only when the side itself lacks room, not for a shift along it.
    auto roomOnSide = [&](const QPoint& q) {
        return horizontal ? (q.x() >= screen.left() && q.x() + size.width() - 1 <= screen.right())
                          : (q.y() >= screen.top() && q.y() + size.height() - 1 <= screen.bottom());
    };
    if (!roomOnSide(p)) {
        const QPoint flipped = at(opposite(side));
        if (roomOnSide(flipped))
            p = flipped;
    }
    if (!fits(p)) {
        p.setX(qBound(screen.left(), p.x(), qMax(screen.left(), screen.right() + 1 - size.width())));
        p.setY(qBound(screen.top(), p.y(), qMax(screen.top(), screen.bottom() + 1 - size.height())));
    }
    return p;
}

void Popover::showBeside(QWidget* anchor, Side side)
{
    anchor_ = anchor;
    // Style sheets apply at polish; size the card with them.
    ensurePolished();
    if (content_)
        content_->ensurePolished();
    adjustSize();
    QRect anchorRect;
    QScreen* screen = nullptr;
    if (anchor) {
        anchorRect = QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        screen = anchor->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 100000, 100000);
    move(placement(anchorRect, size(), available, side, gap_, margin_));
    show();
    raise();
    if (content_)
        content_->setFocus(Qt::PopupFocusReason);
}

void Popover::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (translucent_)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), Theme::panelRadius, Theme::panelRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!translucent_) {
        p.fillRect(rect(), Theme::background);
        p.setPen(QPen(Theme::border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::panelRadius, Theme::panelRadius);
        return;
    }
    const int m = margin_;
    const QRectF card = QRectF(rect()).adjusted(m, m - 1, -m, -m - 1);
    // Faint widening outlines; they add up to a soft shadow near the card.
    for (int i = m; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 3 + (m - i)));
        p.drawRoundedRect(card.adjusted(-i, -i + 1, i, i + 1), Theme::panelRadius + i, Theme::panelRadius + i);
    }
    p.setBrush(Theme::background);
    p.setPen(QPen(Theme::divider, 1));
    p.drawRoundedRect(card, Theme::panelRadius, Theme::panelRadius);
}

void Popover::mousePressEvent(QMouseEvent* event)
{
    if (rect().contains(event->position().toPoint())) {
        QFrame::mousePressEvent(event);
        return;
    }
    // A press outside closes the pop-over. Windows hands that press on to
    // the widget under the mouse by itself; elsewhere it would be lost, and a
    // click on a form's save button while the keypad is open would only
    // close the keypad. So pass the click on here, press and release: Qt
    // swallows the real release that follows a press which closed a popup.
    const QPointF global = event->globalPosition();
    close();
    if (QGuiApplication::platformName() == QLatin1String("windows"))
        return;
    QWidget* target = QApplication::widgetAt(global.toPoint());
    if (!target || target->window() == this)
        return;
    QPointer<QWidget> guard(target);
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, event->button(), event->buttons(),
                      event->modifiers());
    QApplication::sendEvent(target, &press);
    if (!guard)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, event->button(), Qt::NoButton,
                        event->modifiers());
    QApplication::sendEvent(target, &release);
}

void Popover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

} // namespace brimbell
