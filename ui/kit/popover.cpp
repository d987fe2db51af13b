// SPDX-License-Identifier: MIT
#include "ui/kit/popover.h"

#include "ui/kit/theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace brimbell {

Popover::Popover(QWidget* parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("brimbellPopover"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    const int m = shadowMargin;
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

QPoint Popover::placement(const QRect& anchor, const QSize& size, const QRect& screen, Side side, int gap)
{
    // The card's shadow margin is not part of the visible gap.
    const int g = gap - shadowMargin;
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
    move(placement(anchorRect, size(), available, side, gap_));
    show();
    raise();
    if (content_)
        content_->setFocus(Qt::PopupFocusReason);
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin - 1, -shadowMargin, -shadowMargin - 1);
    for (int i = shadowMargin; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 4 + 2 * (shadowMargin - i)));
        p.drawRoundedRect(card.adjusted(-i, -i + 1, i, i + 1), Theme::panelRadius + i, Theme::panelRadius + i);
    }
    p.setBrush(Theme::background);
    p.setPen(QPen(Theme::divider, 1));
    p.drawRoundedRect(card, Theme::panelRadius, Theme::panelRadius);
}

void Popover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

} // namespace brimbell
