// SPDX-License-Identifier: MIT
#pragma once

#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace brimbell {

// The three pictures of the pomodoro views, drawn from the SVGs among the
// program's assets: the good (ripe) tomato, the bad (unripe) one and the
// rest picture.
enum class TomatoKind { Good, Bad, Rest };

namespace TomatoPicture {
QString resourceFor(TomatoKind kind);
// The picture at px logical pixels for a device pixel ratio (cached).
QPixmap pixmap(TomatoKind kind, int px, qreal devicePixelRatio = 1.0);
void paint(QPainter& painter, const QRectF& rect, TomatoKind kind);
} // namespace TomatoPicture

// A picture as a widget, for rows of text.
class TomatoIcon : public QWidget {
    Q_OBJECT
public:
    TomatoIcon(TomatoKind kind, int px, QWidget* parent = nullptr);
    TomatoKind kind() const { return kind_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TomatoKind kind_;
    int px_;
};

} // namespace brimbell
