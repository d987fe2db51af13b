// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace brimbell {

// A plain area that moves its window when pressed with the left button
// (QWindow::startSystemMove, so the window manager does the dragging).
// Title bars, drawer headers and the sidebar's top use it; children that
// take the press themselves (buttons) keep it.
class DragArea : public QWidget {
    Q_OBJECT
public:
    explicit DragArea(QWidget* parent = nullptr);

    // Asks the window system to move w's window; false when it cannot
    // (no native window yet, or a platform without it such as offscreen).
    static bool startWindowMove(QWidget* w);

Q_SIGNALS:
    // After every press that asked for a move; moved tells whether the
    // window system took it.
    void moveRequested(bool moved);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace brimbell
