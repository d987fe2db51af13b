// SPDX-License-Identifier: MIT
#include "ui/kit/icon_button.h"

#include "ui/kit/icons.h"
#include "ui/kit/theme.h"

#include <QEvent>
#include <QPainter>

namespace brimbell {

// Draws a square icon button whose look follows hover, press, check and focus. The setters and the
// enter and leave events change fields and ask for a repaint; paintEvent() then copies them into a
// Look for paint(). Since paint() takes only a painter, a rectangle, a Look and a pixel ratio, the
// same drawing works without a widget, with restingLook() as the starting point.
IconButton::IconButton(const QString& iconName, QWidget* parent)
    : QAbstractButton(parent), iconName_(iconName), normal_(Theme::textSecondary), hover_(Theme::accent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

void IconButton::setIconName(const QString& name) {
    iconName_ = name;
    update();
}

void IconButton::setIconSize(int px) {
    iconPx_ = px;
    update();
}

void IconButton::setButtonSize(int px) {
    buttonPx_ = px;
    // sizeHint() reads buttonPx_, so the field has to be set first.
    setFixedSize(sizeHint());
}

void IconButton::setColors(const QColor& normal, const QColor& hover) {
    normal_ = normal;
    hover_ = hover;
    update();
}

void IconButton::setHoverBackground(const QColor& background, const QColor& hoverIconColor) {
    hoverBackground_ = background;
    hoverBackgroundIcon_ = hoverIconColor;
    update();
}

void IconButton::setPaintOpacity(qreal opacity) {
    // Clamped before the comparison, so 1.4 on a button already at 1.0 causes no repaint.
    opacity = qBound(0.0, opacity, 1.0);
    if (qFuzzyCompare(opacity, opacity_))
        return;
    opacity_ = opacity;
    update();
}

QSize IconButton::sizeHint() const {
    return {buttonPx_, buttonPx_};
}

bool IconButton::event(QEvent* event) {
    // A button without text is named by its hover title for screen readers.
    if (event->type() == QEvent::ToolTipChange)
        setAccessibleName(toolTip());
    return QAbstractButton::event(event);
}

void IconButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Uses the same two colours as the constructor; change them together, or icons painted without a
// widget will differ from real buttons.
IconButton::Look IconButton::restingLook(const QString& iconName) {
    Look l;
    l.iconName = iconName;
    l.normal = Theme::textSecondary;
    l.hover = Theme::accent;
    return l;
}

void IconButton::paintEvent(QPaintEvent*) {
    Look l;
    l.iconName = iconName_;
    l.iconPx = iconPx_;
    l.normal = normal_;
    l.hover = hover_;
    l.hoverBackground = hoverBackground_;
    l.hoverBackgroundIcon = hoverBackgroundIcon_;
    l.opacity = opacity_;
    l.enabled = isEnabled();
    l.hovered = hovered_;
    l.down = isDown();
    l.checked = isChecked();
    l.focusRing = hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
    QPainter p(this);
    paint(p, rect(), l, devicePixelRatioF());
}

void IconButton::paint(QPainter& p, const QRect& rect, const Look& look, qreal dpr) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied with the painter's own opacity, so 0.5 on a painter already at 0.5 draws at 0.25.
    p.setOpacity(p.opacity() * look.opacity);
    // A disabled button never counts as active, even under the pointer, so it gets no hover
    // background.
    const bool active = look.enabled && (look.hovered || look.down);
    QColor iconColor = !look.enabled              ? Theme::textDisabled
                       : (active || look.checked) ? look.hover
                                                  : look.normal;
    if (active) {
        // A custom background serves both hover and press, so the press is told apart by darkening
        // it. Without one, the theme has a colour for each.
        QColor bg = look.hoverBackground.isValid() ? look.hoverBackground
                                                   : (look.down ? Theme::pressed : Theme::hover);
        if (look.hoverBackground.isValid() && look.down)
            bg = bg.darker(110);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect), Theme::radius, Theme::radius);
        // Replaces the hover colour chosen above, and applies even when no custom background is
        // set.
        if (look.hoverBackgroundIcon.isValid())
            iconColor = look.hoverBackgroundIcon;
    } else if (look.checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accentSoft);
        p.drawRoundedRect(QRectF(rect), Theme::radius, Theme::radius);
    }
    const int px = look.iconPx;
    const QPixmap pm = Icons::pixmap(look.iconName, QSize(px, px), iconColor, dpr);
    // Centres the icon: a 16 px icon in a 24 px button starts 4 px in from the left and top.
    const QRect target(rect.left() + (rect.width() - px) / 2, rect.top() + (rect.height() - px) / 2, px, px);
    p.drawPixmap(target, pm);
    // The ring only after keyboard navigation, as Qt's own widgets do.
    if (look.focusRing && !active) {
        p.setPen(QPen(Theme::accentHover, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the 1 px line on whole pixels, which keeps it sharp under
        // antialiasing and inside the rectangle.
        p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), Theme::radius, Theme::radius);
    }
    p.restore();
}

} // namespace brimbell
