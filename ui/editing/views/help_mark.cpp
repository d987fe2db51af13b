// SPDX-License-Identifier: MIT
#include "ui/editing/views/help_mark.h"

#include "ui/kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QToolTip>

namespace brimbell {

namespace {

// The tooltip's own padding (theme.qss: 5px 8px) and border.
constexpr int tipPaddingX = 8;

// Finds the window in which Qt shows its tooltips, by the object name Qt gives it, because
// QToolTip offers no access to it. Answers null when no such tip is visible.
QWidget* tipLabel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

HelpMark::HelpMark(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("helpMark"));
    setFixedSize(16, 16);
    // Makes Qt repaint the mark when the pointer enters or leaves, which the colour choice in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::WhatsThisCursor);
}

void HelpMark::setTip(const QString& text) {
    tip_ = text;
    setAccessibleDescription(text);
}

// The text width left inside the padding: 270 gives 254. The floor of 40 keeps very small maxima
// usable.
int HelpMark::boundedInner(int maxWidth) {
    return qMax(40, maxWidth - 2 * tipPaddingX);
}

QString HelpMark::wrappedAt(const QString& text, int inner) {
    // A fixed-width table is what Qt's rich text wraps at; the escaped text
    // keeps any markup-looking characters literal.
    return QStringLiteral(
               "<table width=\"%1\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>%2</td></tr></table>")
        .arg(qMax(40, inner))
        .arg(text.toHtmlEscaped());
}

// Measures the text as a single line in the tooltip font. With a maximum of 270, a text 254 wide
// stays plain (254 + 16 = 270), and one of 255 is wrapped.
QString HelpMark::boundedToolTip(const QString& text, int maxWidth) {
    const QFontMetrics fm(QToolTip::font());
    if (fm.horizontalAdvance(text) + 2 * tipPaddingX <= maxWidth)
        return text;
    return wrappedAt(text, boundedInner(maxWidth));
}

// Shows the tip first and corrects it afterwards, since its real size is known only once it is on
// screen. Without a tip text nothing happens.
void HelpMark::showTip() {
    if (tip_.isEmpty())
        return;
    const QPoint below = mapToGlobal(QPoint(width() / 2, height() + 4));
    QToolTip::showText(below, boundedToolTip(tip_, maxTipWidth_), this, rect());
    QWidget* label = tipLabel();
    if (!label)
        return;
    // The tip's frame and margins are the style's: measure them once shown
    // and narrow the text by what overshoots.
    if (label->width() > maxTipWidth_ && tip_.size() > 1) {
        // A label 280 wide with a maximum of 270 overshoots by 10, so the text is wrapped again at
        // 254 - 10 = 244.
        const int inner = boundedInner(maxTipWidth_) - (label->width() - maxTipWidth_);
        QToolTip::showText(below, wrappedAt(tip_, inner), this, rect());
        // Looked up again because the second showText may have replaced the label.
        label = tipLabel();
        if (!label)
            return;
    }
    // Placing comes last because centring, and the bottom edge 6 pixels above the mark, depend on
    // the final size.
    const QPoint anchor = mapToGlobal(QPoint(width() / 2, 0));
    if (placement_ == Placement::Above)
        label->move(anchor.x() - label->width() / 2, anchor.y() - 6 - label->height());
    else
        label->move(anchor.x() - label->width() / 2, below.y() + 2);
}

bool HelpMark::event(QEvent* event) {
    // Handled here because the text is in tip_, not in the toolTip property that QWidget's own
    // handling shows.
    if (event->type() == QEvent::ToolTip) {
        showTip();
        return true;
    }
    return QWidget::event(event);
}

void HelpMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = underMouse() ? Theme::accent : Theme::textSecondary;
    // The inset leaves a circle 13 pixels across and keeps the outer half of the 1.3 pen from
    // being clipped at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(c, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect().adjusted(0, 0, 0, 0), Qt::AlignCenter, QStringLiteral("?"));
}

} // namespace brimbell
