// SPDX-License-Identifier: MIT
#pragma once

// What a view's picture must show to be the one a user sees, for the views'
// tests: something is drawn (not a blank or a single colour), a named part
// stands out from what lies behind it, no part reaches outside its window,
// and no one-line text is cut off. Rectangles are in the grabbed widget's
// logical pixels; the pictures may have a device pixel ratio above one.
// Header only: only the widget tests include it, and the support library
// stays free of widgets.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QColor>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>
#include <QtMath>
#include <algorithm>
#include <cstdlib>

namespace brimbell::test {

// The widget's picture, in a format whose pixels compare as colours.
inline QImage pictureOf(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Kept as name.png in the folder BRIMBELL_SHOT_DIR names, if any, to be
// looked at; a test run without it keeps nothing.
inline void keepPicture(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("BRIMBELL_SHOT_DIR");
    if (!dir.isEmpty())
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The device pixels of a logical rectangle, kept inside the picture (none
// for an empty one: a part of no size shows nothing).
inline QRect devicePixels(const QImage& image, const QRect& logical) {
    if (logical.isEmpty())
        return QRect();
    const qreal dpr = image.devicePixelRatio();
    const QRect scaled(QPoint(qFloor(logical.left() * dpr), qFloor(logical.top() * dpr)),
                       QSize(qCeil(logical.width() * dpr), qCeil(logical.height() * dpr)));
    return scaled & image.rect();
}

// Where child lies in root's coordinates.
inline QRect rectIn(const QWidget* root, const QWidget* child) {
    return QRect(child->mapTo(root, QPoint(0, 0)), child->size());
}

// How many different colours the region holds: 1 for a blank picture.
// The ...In forms take device pixels, the others logical ones.
inline int distinctColoursIn(const QImage& image, const QRect& r) {
    QSet<QRgb> seen;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

inline int distinctColours(const QImage& image, const QRect& logical) {
    return distinctColoursIn(image, devicePixels(image, logical));
}
inline int distinctColours(const QImage& image) {
    return distinctColoursIn(image, image.rect());
}

// The region's most frequent colour: the background it is drawn on.
inline QColor commonestColourIn(const QImage& image, const QRect& r) {
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int most = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const int n = ++counts[image.pixel(x, y)];
            if (n > most) {
                most = n;
                best = image.pixel(x, y);
            }
        }
    return QColor::fromRgba(best);
}
inline QColor commonestColour(const QImage& image, const QRect& logical) {
    return commonestColourIn(image, devicePixels(image, logical));
}
inline QColor commonestColour(const QImage& image) {
    return commonestColourIn(image, image.rect());
}

// How many pixels of the region differ from colour by more than tolerance in
// some channel: what is drawn over a background of that colour.
inline int pixelsUnlike(const QImage& image, const QRect& logical, const QColor& colour, int tolerance = 24) {
    const QRect r = devicePixels(image, logical);
    const QRgb c = colour.rgb();
    int unlike = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(c)) > tolerance || std::abs(qGreen(p) - qGreen(c)) > tolerance ||
                std::abs(qBlue(p) - qBlue(c)) > tolerance)
                ++unlike;
        }
    return unlike;
}

// How many pixels of the region stand out from its own commonest colour:
// text or a picture drawn on it, none for an empty face. Keep the region
// inside borders and rounded corners, which would count too.
inline int inkPixels(const QImage& image, const QRect& logical, int tolerance = 24) {
    return pixelsUnlike(image, logical, commonestColour(image, logical), tolerance);
}
inline int inkPixels(const QImage& image) {
    return inkPixels(image, QRect(QPoint(0, 0), image.deviceIndependentSize().toSize()));
}

// A widget's class and object name, for failure messages.
inline QString widgetName(const QWidget* w) {
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// The widgets shown under root (not the content of scroll areas, which is
// larger by design and shown through their viewport), each with its
// rectangle in root's coordinates.
template <typename Visit> void forEachShown(const QWidget* root, const QWidget* w, Visit&& visit) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(w);
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child->isWindow() || !child->isVisibleTo(root))
            continue;
        visit(child, rectIn(root, child));
        if (area && child == area->viewport())
            continue;
        forEachShown(root, child, visit);
    }
}

// The shown widgets under root that reach outside root's rectangle (a part
// pushed out of the window by a layout that does not fit): their names.
inline QStringList widgetsOutside(const QWidget* root) {
    QStringList outside;
    forEachShown(root, root, [&](const QWidget* w, const QRect& r) {
        if (!root->rect().contains(r))
            outside << QStringLiteral("%1 at %2,%3 %4x%5")
                           .arg(widgetName(w))
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height());
    });
    return outside;
}

// The shown labels and buttons under root whose one-line text is wider than
// they are, so that its end is cut off: their names and texts. Word-wrapped
// and rich-text labels lay their text out themselves and are left out.
inline QStringList cutTexts(const QWidget* root) {
    QStringList cut;
    forEachShown(root, root, [&](const QWidget* w, const QRect&) {
        QString text;
        int room = 0;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            const bool rich = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            if (label->wordWrap() || rich)
                return;
            text = label->text();
            room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            text = button->text();
            text.remove(QLatin1Char('&'));
            room = button->width() - (button->icon().isNull() ? 0 : button->iconSize().width());
        } else {
            return;
        }
        const QFontMetrics fm(w->font());
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (fm.horizontalAdvance(line) > room) {
                cut << QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                           .arg(widgetName(w), line)
                           .arg(fm.horizontalAdvance(line))
                           .arg(room);
                return;
            }
        }
    });
    return cut;
}

// What keeps w's picture from being the whole one a user should see: parts
// pushed outside it, one-line texts cut off, a blank or all but blank
// picture (fewer than fewestColours colours). Empty when it is whole.
inline QStringList pictureFaults(QWidget* w, int fewestColours = 16) {
    QStringList faults;
    for (const QString& out : widgetsOutside(w))
        faults << QStringLiteral("outside: ") + out;
    for (const QString& cut : cutTexts(w))
        faults << QStringLiteral("cut: ") + cut;
    const int colours = distinctColours(pictureOf(w));
    if (colours < fewestColours)
        faults << QStringLiteral("blank: %1 colours").arg(colours);
    return faults;
}

} // namespace brimbell::test
