// SPDX-License-Identifier: MIT
// Paints the program's icons: a white alarm-clock outline on a blue rounded
// square, as the 32 x 32 tray icon and as window icons from 16 to 256 px.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <cmath>
#include <cstdio>

namespace {

QImage paintIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything is drawn on a 32-unit grid and scaled, so all sizes agree.
    p.scale(size / 32.0, size / 32.0);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2D, 0x8C, 0xF0));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);

    QPen pen(Qt::white);
    pen.setWidthF(size <= 16 ? 2.6 : 2.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    const QPointF centre(16, 17.5);
    const double radius = 8.5;
    p.drawEllipse(centre, radius, radius);
    // Bells on the upper left and right.
    p.drawArc(QRectF(4.2, 4.2, 8, 8), 100 * 16, 80 * 16);
    p.drawArc(QRectF(19.8, 4.2, 8, 8), 0 * 16, 80 * 16);
    // Legs.
    p.drawLine(QPointF(10.5, 25.5), QPointF(8.5, 28));
    p.drawLine(QPointF(21.5, 25.5), QPointF(23.5, 28));
    // Hands at ten past ten.
    p.drawLine(centre, QPointF(16, 12));
    p.drawLine(centre, QPointF(19.8, 19.5));
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: brimbell-icons <output folder>\n");
        return 2;
    }
    const QDir out(args.at(1));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qUtf8Printable(out.path()));
        return 1;
    }
    struct Target {
        QString name;
        int size;
    };
    QList<Target> targets{{QStringLiteral("tray-32.png"), 32}};
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        targets.append({QStringLiteral("window-%1.png").arg(size), size});
    for (const Target& t : targets) {
        const QString path = out.filePath(t.name);
        if (!paintIcon(t.size).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(path));
            return 1;
        }
        std::printf("%s\n", qUtf8Printable(path));
    }
    return 0;
}
