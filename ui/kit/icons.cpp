// SPDX-License-Identifier: MIT
#include "ui/kit/icons.h"

#include "ui/kit/theme.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <utility>

namespace brimbell {

namespace {

// Turns an SVG resource and a colour into a pixmap, and wraps that in an icon engine which picks a
// colour per icon mode. An engine holds a name and four resolved colours but no image: its drawing
// methods go through Icons::pixmap. That function looks in the shared QPixmapCache first and on a
// miss reads the SVG text, writes the colour into it and renders it.
const QStringList iconNames = {
    QStringLiteral("menu"),   QStringLiteral("paper-plane"),  QStringLiteral("hammer"),
    QStringLiteral("clock"),  QStringLiteral("close"),        QStringLiteral("plus"),
    QStringLiteral("trash"),  QStringLiteral("pencil"),       QStringLiteral("more"),
    QStringLiteral("check"),  QStringLiteral("arrow-right"),  QStringLiteral("refresh"),
    QStringLiteral("alarm"),  QStringLiteral("calendar"),     QStringLiteral("week-grid"),
    QStringLiteral("tomato"), QStringLiteral("success"),      QStringLiteral("warning"),
    QStringLiteral("error"),  QStringLiteral("chevron-left"), QStringLiteral("chevron-right"),
};

QString resourcePath(const QString& name) {
    return QStringLiteral(":/kit/icons/") + name + QStringLiteral(".svg");
}

// An unreadable file gives an empty array, which Icons::pixmap takes as an unknown icon.
QByteArray svgSource(const QString& name) {
    QFile file(resourcePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

class TintEngine final : public QIconEngine {
public:
    TintEngine(QString name, QColor normal, QColor active, QColor selected, QColor disabled)
        : name_(std::move(name)), normal_(normal), active_(active.isValid() ? active : normal),
          selected_(selected.isValid() ? selected : active_),
          disabled_(disabled.isValid() ? disabled : Theme::textDisabled) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The ratio comes from the device being painted on, so the icon is rendered at that
        // device's resolution; without a device it is 1.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, Icons::pixmap(name_, rect.size(), colorFor(mode), dpr));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return Icons::pixmap(name_, size, colorFor(mode));
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return Icons::pixmap(name_, size, colorFor(mode), scale);
    }

    QIconEngine* clone() const override {
        // The colours handed over already have their fallbacks applied, so the copy tints the same
        // way. The caller owns the new engine.
        return new TintEngine(name_, normal_, active_, selected_, disabled_);
    }
    QString key() const override { return QStringLiteral("brimbell-tint"); }

private:
    QColor colorFor(QIcon::Mode mode) const {
        switch (mode) {
        case QIcon::Active:
            return active_;
        case QIcon::Selected:
            return selected_;
        case QIcon::Disabled:
            return disabled_;
        case QIcon::Normal:
            break;
        }
        // Reached for Normal and for a mode value outside the enum.
        return normal_;
    }

    QString name_;
    // The order of declaration matters: selected_ falls back to active_, which has to be
    // initialised before it.
    QColor normal_, active_, selected_, disabled_;
};

} // namespace

QStringList Icons::names() {
    return iconNames;
}

bool Icons::exists(const QString& name) {
    // Asks the resources, not iconNames, so a file missing from that list still counts as
    // existing.
    return QFile::exists(resourcePath(name));
}

QPixmap Icons::pixmap(const QString& name, QSize size, const QColor& color, qreal devicePixelRatio) {
    if (size.isEmpty() || devicePixelRatio <= 0)
        return {};
    // Rounded to whole device pixels: 18 at a ratio of 1.25 is 22.5 and becomes 23.
    const QSize device = (QSizeF(size) * devicePixelRatio).toSize();
    const QString cacheKey = QStringLiteral("brimbell-icon:%1:%2x%3:%4")
                                 .arg(name)
                                 .arg(device.width())
                                 .arg(device.height())
                                 .arg(color.name(QColor::HexArgb));
    QPixmap result;
    if (QPixmapCache::find(cacheKey, &result))
        return result;

    QByteArray svg = svgSource(name);
    // Failures return before the insert below, so a bad name is looked up again on the next call.
    if (svg.isEmpty())
        return {};
    // SVG colours carry no alpha; the opacity is applied while painting.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};

    result = QPixmap(device);
    result.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is changed further and copied into the
        // cache.
        QPainter p(&result);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(color.alphaF());
        // The pixmap still has a ratio of 1 here, so the target is given in device pixels. Setting
        // the ratio earlier would scale the drawing a second time.
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(device)));
    }
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(cacheKey, result);
    return result;
}

QIcon Icons::icon(const QString& name, const QColor& normal, const QColor& active, const QColor& selected,
                  const QColor& disabled) {
    // QIcon takes ownership of the engine.
    return QIcon(new TintEngine(name, normal, active, selected, disabled));
}

} // namespace brimbell
