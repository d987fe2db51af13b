// SPDX-License-Identifier: MIT
#pragma once

#include <QFrame>
#include <QPointer>

namespace brimbell {

// A small card laid over the anchor's window, beside an anchor widget, with
// a soft shadow and a pointer towards the anchor. It is a child of the
// window rather than a window of its own, so the shadow shows on every
// window system (an X11 without compositor paints translucent windows
// black) and the keyboard focus stays where it was: the anchor's owner
// closes the card when the focus leaves. A press anywhere outside the card
// closes it and still reaches what it was aimed at; Esc closes it too.
class Popover : public QFrame {
    Q_OBJECT
public:
    // Auto: the side where the card fits inside the window and covers the
    // least of the window's controls (below first on a tie, then right,
    // above, left).
    enum class Side { Right, Left, Below, Above, Auto };

    explicit Popover(QWidget* parent = nullptr);
    ~Popover() override;

    // The popover takes ownership of content.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    void showBeside(QWidget* anchor, Side side = Side::Right);
    QWidget* anchor() const { return anchor_; }
    void setGap(int px) { gap_ = px; }
    // The side the card took at its last showing (never Auto).
    Side shownSide() const { return shownSide_; }

    // Top-left of a popover of size beside anchor, kept inside bounds (all
    // in one coordinate system); margin is the part of size outside the
    // card (the shadow), which the gap does not count.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& screen, Side side, int gap,
                            int margin = 0);

    // Room around the card for its shadow and pointer.
    int shadowMargin() const { return margin_; }
    static constexpr int softShadowMargin = 6;
    // The visible card in the popover's own coordinates.
    QRect cardRect() const;
    // Where the pointer's tip is, in the popover's own coordinates.
    QPoint pointerTip() const;

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The top-left where the card covers the least, and its side.
    QPoint leastCovering(const QRect& anchor, const QRect& bounds, QWidget* window, Side* side) const;

    QWidget* content_ = nullptr;
    QPointer<QWidget> anchor_;
    int gap_ = 6;
    int margin_ = softShadowMargin;
    Side shownSide_ = Side::Right;
    QPoint anchorCentre_; // in the popover's coordinates, for the pointer
    bool filtering_ = false;
};

} // namespace brimbell
