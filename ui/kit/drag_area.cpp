// SPDX-License-Identifier: MIT
#include "ui/kit/drag_area.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QWindow>

namespace brimbell {

// Turns a left press into a request for the window system to move the window, then reports the
// result through moveRequested().
DragArea::DragArea(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
}

bool DragArea::startWindowMove(QWidget* w) {
    if (!w)
        return false;
    // Null until the window has a native handle, which gives false.
    QWindow* handle = w->window()->windowHandle();
    return handle && handle->startSystemMove();
}

void DragArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Accepting stops the press from travelling on to the parent widget.
    event->accept();
    Q_EMIT moveRequested(startWindowMove(this));
}

void DragArea::paintEvent(QPaintEvent*) {
    // Lets the style sheet give the area a background and borders.
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

} // namespace brimbell
