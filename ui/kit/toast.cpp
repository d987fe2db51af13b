// SPDX-License-Identifier: MIT
#include "ui/kit/toast.h"

#include "ui/kit/icons.h"
#include "ui/kit/theme.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace brimbell {

namespace {
// Measures, paints and fades one message bubble. sizeHint() adds these margins around the wrapped
// text and paintEvent() takes the same ones off the real width, so both wrap the text alike; a
// margin changed in one must change in the other. Both fades share one animation that drives the
// opacity effect, and fading_ tells its end handler whether to delete the bubble.
constexpr int padH = 14;
constexpr int padV = 9;
constexpr int iconSize = 16;
constexpr int iconGap = 8;
constexpr int shadow = 4;

QString iconFor(Toast::Kind kind) {
    switch (kind) {
    case Toast::Kind::Success:
        return QStringLiteral("success");
    case Toast::Kind::Warning:
        return QStringLiteral("warning");
    case Toast::Kind::Error:
        break;
    }
    // Error is returned after the switch, so every path yields an icon name.
    return QStringLiteral("error");
}

QColor colorFor(Toast::Kind kind) {
    switch (kind) {
    case Toast::Kind::Success:
        return Theme::success;
    case Toast::Kind::Warning:
        return Theme::warning;
    case Toast::Kind::Error:
        break;
    }
    return Theme::error;
}
} // namespace

Toast::Toast(Kind kind, const QString& text, QWidget* parent)
    : QWidget(parent), kind_(kind), text_(text), opacity_(new QGraphicsOpacityEffect(this)),
      animation_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    opacity_->setOpacity(1.0);
    setGraphicsEffect(opacity_);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { opacity_->setOpacity(v.toReal()); });
    // A finished fade-in ends up here too; without the flag it would delete a bubble that has just
    // appeared.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (fading_)
            deleteLater();
    });
    setToolTip(QString());
}

void Toast::setMaximumTextWidth(int px) {
    maxTextWidth_ = qMax(40, px);
    updateGeometry();
}

QRect Toast::textRect(int width) const {
    const QRect bounds(0, 0, width, 10000);
    return fontMetrics().boundingRect(bounds, Qt::TextWordWrap, text_);
}

// A 100 px text gives a text width of 102 and a total of 102 + 16 + 8 + 28 + 8 = 162; a 500 px
// text wraps at maxTextWidth_ and grows in height instead.
QSize Toast::sizeHint() const {
    const QRect single = fontMetrics().boundingRect(QRect(0, 0, 100000, 1000), 0, text_);
    const int textWidth = qMin(single.width() + 2, maxTextWidth_);
    const QRect wrapped = textRect(textWidth);
    const int inner = qMax(iconSize, wrapped.height());
    return {textWidth + iconSize + iconGap + 2 * padH + 2 * shadow, inner + 2 * padV + 2 * shadow};
}

void Toast::fadeIn(int ms) {
    animation_->stop();
    if (ms <= 0) {
        opacity_->setOpacity(1.0);
        return;
    }
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(ms);
    animation_->start();
}

void Toast::fadeOut(int ms) {
    fading_ = true;
    animation_->stop();
    if (ms <= 0) {
        deleteLater();
        return;
    }
    // Starting from the present opacity avoids a jump when a fade-in is cut short.
    animation_->setStartValue(opacity_->opacity());
    animation_->setEndValue(0.0);
    animation_->setDuration(ms);
    animation_->start();
}

void Toast::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card sits one pixel above the middle, with 3 px of margin over it and 5 px below, so the
    // shadow falls downwards.
    const QRectF card = QRectF(rect()).adjusted(shadow, shadow - 1, -shadow, -shadow - 1);
    // A soft shadow of a few widening, fading outlines.
    for (int i = shadow; i >= 1; --i) {
        // Alpha runs from 4 on the widest outline to 10 on the narrowest, and the layers add up
        // towards the card.
        QColor c(0, 0, 0, 10 - 2 * (i - 1));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(card.adjusted(-i, -i + 1, i, i + 1), Theme::panelRadius + i,
                          Theme::panelRadius + i);
    }
    p.setBrush(Theme::background);
    p.setPen(QPen(Theme::divider, 1));
    p.drawRoundedRect(card, Theme::panelRadius, Theme::panelRadius);

    const int contentTop = int(card.top()) + padV;
    const int contentLeft = int(card.left()) + padH;
    const int textWidth = int(card.width()) - 2 * padH - iconSize - iconGap;
    const QRect text = textRect(textWidth);
    const int inner = qMax(iconSize, text.height());
    const QPixmap icon =
        Icons::pixmap(iconFor(kind_), QSize(iconSize, iconSize), colorFor(kind_), devicePixelRatioF());
    // Centres the icon on the first line: with an 18 px line and 54 px of text, the centre lies 9
    // px below the content's top.
    const int lineCentre = contentTop + qMin(inner, fontMetrics().height()) / 2;
    p.drawPixmap(contentLeft, lineCentre - iconSize / 2, icon);
    p.setPen(Theme::text);
    p.drawText(QRect(contentLeft + iconSize + iconGap, contentTop + (inner - text.height()) / 2, textWidth,
                     text.height()),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, text_);
}

} // namespace brimbell
