// SPDX-License-Identifier: MIT
#include "ui/kit/icon_button.h"

#include "ui/kit/icons.h"
#include "ui/kit/theme.h"

#include <QEvent>
#include <QPainter>

namespace brimbell {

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

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    const bool active = isEnabled() && (hovered_ || isDown());
    QColor iconColor = !isEnabled() ? Theme::textDisabled : (active || isChecked()) ? hover_ : normal_;
    if (active) {
        QColor bg =
            hoverBackground_.isValid() ? hoverBackground_ : (isDown() ? Theme::pressed : Theme::hover);
        if (hoverBackground_.isValid() && isDown())
            bg = bg.darker(110);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()), Theme::radius, Theme::radius);
        if (hoverBackgroundIcon_.isValid())
            iconColor = hoverBackgroundIcon_;
    } else if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accentSoft);
        p.drawRoundedRect(QRectF(rect()), Theme::radius, Theme::radius);
    }
    const QPixmap pm = Icons::pixmap(iconName_, QSize(iconPx_, iconPx_), iconColor, devicePixelRatioF());
    const QRect target((width() - iconPx_) / 2, (height() - iconPx_) / 2, iconPx_, iconPx_);
    p.drawPixmap(target, pm);
    // The ring only after keyboard navigation, as Qt's own widgets do.
    if (hasFocus() && !active && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        p.setPen(QPen(Theme::accentHover, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::radius, Theme::radius);
    }
}

} // namespace brimbell
