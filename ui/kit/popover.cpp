// SPDX-License-Identifier: MIT
#include "ui/kit/popover.h"

#include "ui/kit/theme.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabBar>
#include <QVBoxLayout>

namespace brimbell {

namespace {
// Lays a card beside an anchor widget, as a child of the anchor's window, and closes it on Esc or
// a press outside. showBeside() settles the size, takes a position from placement() or, for Auto,
// from leastCovering(), then records the side taken and the anchor's centre, from which
// pointerTip() and paintEvent() draw the pointer. While the card is shown, an event filter on the
// application watches for what closes it; hideEvent() takes the filter off and emits closed().
// Positions include the transparent margin round the card; cardRect() leaves it out.
constexpr int pointerReach = 6; // how far the pointer reaches out of the card

// The controls a card should rather not cover.
bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w);
}
} // namespace

Popover::Popover(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("brimbellPopover"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    const int m = margin_;
    // 6 px of margin for shadow and pointer plus 8 px of padding inside the card: the content
    // starts 14 px in.
    layout->setContentsMargins(m + 8, m + 8, m + 8, m + 8);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Hidden explicitly, since a child that is not would appear together with its parent.
    hide();
}

// Destroying a shown popover does not reach hideEvent(), as the override is gone by the time
// QWidget's destructor runs, so the filter comes off here and closed() is not emitted.
Popover::~Popover() {
    if (filtering_)
        qApp->removeEventFilter(this);
}

void Popover::setContent(QWidget* content) {
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content_)
        layout()->addWidget(content_);
}

QPoint Popover::placement(const QRect& anchor, const QSize& size, const QRect& screen, Side side, int gap,
                          int margin) {
    // The card's shadow margin is not part of the visible gap.
    const int g = gap - margin;
    // right() and bottom() are the last pixel inside a QRect, hence the + 1. With gap 6 and margin
    // 6, g is 0: an anchor at x 100, 40 wide, puts the popover at 140 and its card at 146, six
    // clear pixels after the anchor.
    auto at = [&](Side s) -> QPoint {
        switch (s) {
        case Side::Right:
            return {anchor.right() + 1 + g, anchor.center().y() - size.height() / 2};
        case Side::Left:
            return {anchor.left() - g - size.width(), anchor.center().y() - size.height() / 2};
        case Side::Below:
            return {anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + g};
        case Side::Above:
        case Side::Auto:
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
        case Side::Auto:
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
        // Keeps the whole popover, shadow included, on the screen: a width of 200 on a screen from
        // 0 to 299 allows x up to 100. qMax() keeps the upper limit from dropping below the lower
        // one, so a popover larger than the screen starts at its left or top edge.
        p.setX(qBound(screen.left(), p.x(), qMax(screen.left(), screen.right() + 1 - size.width())));
        p.setY(qBound(screen.top(), p.y(), qMax(screen.top(), screen.bottom() + 1 - size.height())));
    }
    return p;
}

QPoint Popover::leastCovering(const QRect& anchor, const QRect& bounds, QWidget* window, Side* side) const {
    // The visible controls of the window, in its coordinates; the anchor and
    // what holds it do not count.
    QList<QRect> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w == this || isAncestorOf(w) || !isControl(w) || !w->isVisibleTo(window) || w == anchor_ ||
            (anchor_ && (w->isAncestorOf(anchor_) || anchor_->isAncestorOf(w))))
            continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        // Only what the user can see: inside every scrolled viewport on the way.
        QRect visible = r;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            visible &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        if (!visible.isEmpty())
            controls.append(visible);
    }
    // Each side centred on the anchor, and slid along it to either end (the
    // pointer still reaches the anchor).
    const int along =
        qMax(0, (qMax(size().width(), size().height()) - 2 * margin_) / 2 - 2 * Theme::panelRadius);
    // Below is the answer if no candidate passes the tests; a bestCover of -1 means none has yet.
    Side best = Side::Below;
    QPoint bestAt = placement(anchor, size(), bounds, best, gap_, margin_);
    qint64 bestCover = -1;
    for (Side s : {Side::Below, Side::Right, Side::Above, Side::Left}) {
        // placement() may flip to the other side or push the card over the anchor. The second case
        // is dropped below; after a flip, showBeside() works out the side from where the card ends
        // up.
        const QPoint centred = placement(anchor, size(), bounds, s, gap_, margin_);
        const bool horizontal = s == Side::Right || s == Side::Left;
        for (int shift : {0, along, -along}) {
            QPoint at = centred + (horizontal ? QPoint(0, shift) : QPoint(shift, 0));
            const QRect card = QRect(at, size()).adjusted(margin_, margin_, -margin_, -margin_);
            // Off the window, over the anchor, or too far along to point at it.
            if (!bounds.contains(card) || card.intersects(anchor))
                continue;
            if (horizontal
                    ? (card.top() > anchor.center().y() - 12 || card.bottom() < anchor.center().y() + 12)
                    : (card.left() > anchor.center().x() - 12 || card.right() < anchor.center().x() + 12))
                continue;
            qint64 cover = 0;
            for (const QRect& c : std::as_const(controls)) {
                // Overlapping controls add up, so a spin box and the line edit inside it both
                // count. A control clear of the card gives an empty rectangle and adds 0.
                const QRect both = c & card;
                cover += qint64(both.width()) * both.height();
            }
            // Strictly less, so a tie keeps the earlier candidate: sides in the listed order,
            // centred before slid.
            if (bestCover < 0 || cover < bestCover) {
                best = s;
                bestAt = at;
                bestCover = cover;
            }
        }
    }
    *side = best;
    return bestAt;
}

void Popover::showBeside(QWidget* anchor, Side side) {
    anchor_ = anchor;
    QWidget* window = anchor ? anchor->window() : parentWidget() ? parentWidget()->window() : nullptr;
    if (!window)
        return;
    // move() takes parent coordinates and the anchor is mapped to the window, so the window has to
    // be the parent. This comes before polishing because style sheets are inherited from it.
    if (parentWidget() != window)
        setParent(window);
    // Style sheets apply at polish; size the card with them.
    ensurePolished();
    if (content_)
        content_->ensurePolished();
    adjustSize();
    const QRect anchorRect = anchor ? QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size()) : QRect();
    const QRect bounds = window->rect();
    shownSide_ = side;
    const QPoint at = side == Side::Auto ? leastCovering(anchorRect, bounds, window, &shownSide_)
                                         : placement(anchorRect, size(), bounds, side, gap_, margin_);
    move(at);
    // The pointer turns to the side the card really took (placement may flip).
    const QRect card = cardRect().translated(at);
    // A card that overlaps the anchor both ways matches none of these and keeps the side set
    // above.
    if (card.left() > anchorRect.right())
        shownSide_ = Side::Right;
    else if (card.right() < anchorRect.left())
        shownSide_ = Side::Left;
    else if (card.top() > anchorRect.bottom())
        shownSide_ = Side::Below;
    else if (card.bottom() < anchorRect.top())
        shownSide_ = Side::Above;
    anchorCentre_ = anchorRect.center() - at;
    show();
    raise();
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
    update();
}

QRect Popover::cardRect() const {
    return rect().adjusted(margin_, margin_, -margin_, -margin_);
}

QPoint Popover::pointerTip() const {
    const QRect card = cardRect();
    // Keeps the pointer's base, which extends pointerReach to both sides of the tip, off the
    // rounded corners.
    const int slack = Theme::panelRadius + pointerReach;
    const int x = qBound(card.left() + slack, anchorCentre_.x(), card.right() - slack);
    const int y = qBound(card.top() + slack, anchorCentre_.y(), card.bottom() - slack);
    switch (shownSide_) {
    case Side::Right:
        return {card.left() - pointerReach, y};
    case Side::Left:
        return {card.right() + 1 + pointerReach, y};
    case Side::Above:
        return {x, card.bottom() + 1 + pointerReach};
    case Side::Below:
    case Side::Auto:
        break;
    }
    return {x, card.top() - pointerReach};
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect());
    // The card with its pointer as one outline.
    QPainterPath outline;
    outline.addRoundedRect(card, Theme::panelRadius, Theme::panelRadius);
    const QPointF tip = pointerTip();
    QPolygonF arrow;
    // The base lies 1 px inside the card, so the two shapes overlap and united() gives one outline
    // with no line between them.
    switch (shownSide_) {
    case Side::Right:
        arrow << tip << QPointF(card.left() + 1, tip.y() - pointerReach)
              << QPointF(card.left() + 1, tip.y() + pointerReach);
        break;
    case Side::Left:
        arrow << tip << QPointF(card.right() - 1, tip.y() - pointerReach)
              << QPointF(card.right() - 1, tip.y() + pointerReach);
        break;
    case Side::Above:
        arrow << tip << QPointF(tip.x() - pointerReach, card.bottom() - 1)
              << QPointF(tip.x() + pointerReach, card.bottom() - 1);
        break;
    case Side::Below:
    case Side::Auto:
        arrow << tip << QPointF(tip.x() - pointerReach, card.top() + 1)
              << QPointF(tip.x() + pointerReach, card.top() + 1);
        break;
    }
    QPainterPath pointer;
    pointer.addPolygon(arrow);
    pointer.closeSubpath();
    outline = outline.united(pointer);
    // Faint widening outlines, a little lower than the card; they add up to
    // a soft shadow that lifts the card off a white form.
    p.setPen(Qt::NoPen);
    // A pen 2 * i wide reaches i px beyond the outline. With a margin of 6 the alpha goes from 4
    // at 6 px out to 14 at 1 px, and the narrower shapes lie over the wider ones, so the shadow
    // darkens towards the card.
    for (int i = margin_; i >= 1; --i) {
        QPainterPathStroker stroker;
        stroker.setWidth(2 * i);
        stroker.setJoinStyle(Qt::RoundJoin);
        p.setBrush(QColor(0x17, 0x23, 0x3D, 4 + 2 * (margin_ - i)));
        p.drawPath(stroker.createStroke(outline).united(outline).translated(0, 1.5));
    }
    p.setBrush(Theme::background);
    p.setPen(QPen(Theme::border, 1));
    p.drawPath(outline);
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    if (!isVisible())
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        // A press outside closes the card and goes on to what it was aimed at.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w != this && !isAncestorOf(w)) {
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // A press inside the popover's rectangle, shadow margin included, leaves it open if it
            // is in the same window, even when aimed at another widget; a press in another window
            // closes it wherever it lands.
            if (!QRect(mapToGlobal(QPoint(0, 0)), size()).contains(global) || w->window() != window())
                hide();
        }
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == window()) {
            hide();
            return true; // Esc closes the card, not the drawer under it
        }
    }
    return QFrame::eventFilter(watched, event);
}

void Popover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // The filter goes before closed() is emitted: a slot that shows the popover again must find
    // filtering_ false, or no new filter would be installed and the removal afterwards would leave
    // the card without one.
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    Q_EMIT closed();
}

} // namespace brimbell
