// SPDX-License-Identifier: MIT
#pragma once

#include <QFrame>
#include <QPointer>

namespace brimbell {

// A small card in its own pop-up window, placed beside an anchor widget
// (to its right by default, vertically centred on it), moved to the other
// side or along the edge when the screen has no room. A click anywhere
// outside it, or Esc, closes it. Where the window system always composites
// (Windows, Wayland) the card has rounded corners and a soft shadow on a
// translucent window; elsewhere (X11 may run without a compositor, which
// paints translucent pixels black) it is opaque with a rounded window mask.
class Popover : public QFrame {
    Q_OBJECT
public:
    enum class Side { Right, Left, Below, Above };

    explicit Popover(QWidget* parent = nullptr);

    // The popover takes ownership of content.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    void showBeside(QWidget* anchor, Side side = Side::Right);
    QWidget* anchor() const { return anchor_; }
    void setGap(int px) { gap_ = px; }

    // Top-left of a popover of size beside anchor (global coordinates),
    // kept inside screen; margin is the part of size outside the card (the
    // shadow), which the gap does not count.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& screen, Side side, int gap,
                            int margin = 0);

    // Room around the card for its shadow (0 when drawn opaque).
    int shadowMargin() const { return margin_; }
    static constexpr int softShadowMargin = 6;

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* content_ = nullptr;
    QPointer<QWidget> anchor_;
    int gap_ = 6;
    int margin_ = 0;
    bool translucent_ = false;
};

} // namespace brimbell
