// SPDX-License-Identifier: MIT
#include "ui/pomodoro/views/tomato_picture.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>

namespace brimbell {

// Renders the SVG of a kind into a cached pixmap and draws it into a rectangle, for the counter
// and for the small icon widget. Painting asks for a pixmap at twice the device's resolution and
// scales it down into the target; a cache miss renders the SVG once at that size.
QString TomatoPicture::resourceFor(TomatoKind kind) {
    switch (kind) {
    case TomatoKind::Good:
        return QStringLiteral(":/icons/tomato-good.svg");
    case TomatoKind::Bad:
        return QStringLiteral(":/icons/tomato-bad.svg");
    case TomatoKind::Rest:
        break;
    }
    return QStringLiteral(":/icons/pomodoro-rest.svg");
}

QPixmap TomatoPicture::pixmap(TomatoKind kind, int px, qreal devicePixelRatio) {
    // 32 logical pixels at ratio 2 give a 64 pixel square; the minimum of 1 avoids a null pixmap.
    const int device = qMax(1, int(std::lround(px * devicePixelRatio)));
    const QString key = QStringLiteral("brimbell-tomato-%1-%2").arg(int(kind)).arg(device);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap out(device, device);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer renderer(resourceFor(kind));
        renderer.render(&painter, QRectF(0, 0, device, device));
    }
    // Set after rendering, since a ratio on the pixmap would scale the painter's coordinates and
    // the SVG is laid out in device pixels.
    out.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, out);
    return out;
}

void TomatoPicture::paint(QPainter& painter, const QRectF& rect, TomatoKind kind) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int px = qMax(1, int(std::ceil(qMax(rect.width(), rect.height()))));
    // The source rectangle is in device pixels: at ratio 1 a 32 pixel target reads 64 by 64.
    painter.drawPixmap(rect, pixmap(kind, px, dpr * 2), QRectF(0, 0, px * dpr * 2, px * dpr * 2));
}

TomatoIcon::TomatoIcon(TomatoKind kind, int px, QWidget* parent) : QWidget(parent), kind_(kind), px_(px) {
    setFixedSize(px, px);
}

QSize TomatoIcon::sizeHint() const {
    return {px_, px_};
}

void TomatoIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    TomatoPicture::paint(painter, QRectF(0, 0, px_, px_), kind_);
}

} // namespace brimbell
