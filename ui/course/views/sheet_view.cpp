// SPDX-License-Identifier: MIT
#include "ui/course/views/sheet_view.h"

#include "ui/core/message_catalogue.h"
#include "ui/course/course_page_model.h"
#include "ui/kit/icons.h"
#include "ui/kit/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace brimbell {

namespace {

// Lays the model's preview cells out as rectangles in sheet pixels, then paints them and answers
// clicks, hovers and tooltips from that same list. rebuild() must run whenever the model's rows or
// columns change, because the stored geometry keeps indices into them and painting and hit tests
// look the cells up again. Marks and tints are read from the model while painting, so a change to
// those needs only a repaint. Viewport points become sheet points by adding offset(), and the
// painter is shifted by the opposite amount. Clicks go to the model, whose signals bring the view
// up to date.
const QColor defaultText(0x22, 0x22, 0x22);
const QColor grid(0xE8, 0xEA, 0xEC);

QColor colourOf(const DisplayColour& c) {
    return QColor(c.red, c.green, c.blue, c.alpha);
}

Qt::PenStyle penStyleOf(const QString& style) {
    if (style == QLatin1String("dotted"))
        return Qt::DotLine;
    if (style == QLatin1String("dashed"))
        return Qt::DashLine;
    return Qt::SolidLine;
}

// One side of a cell's border, drawn inside the cell's rectangle.
void drawBorder(QPainter& p, const std::optional<DisplayBorder>& border, QLine line, QPoint inward) {
    if (!border) {
        return;
    }
    // A width of 0 or less still gives one line. Thicker borders are parallel one-pixel lines
    // stepping inward: a top border of width 3 on a cell starting at y 40 fills y 40, 41 and 42,
    // so it stays off the neighbouring cell.
    const int width = qMax(1, border->width);
    // A double border ignores the width: two solid lines with one free pixel between them.
    if (border->style == QLatin1String("double")) {
        QPen pen(colourOf(border->color), 1);
        p.setPen(pen);
        p.drawLine(line);
        p.drawLine(line.translated(inward * 2));
        return;
    }
    QPen pen(colourOf(border->color), 1, penStyleOf(border->style));
    p.setPen(pen);
    for (int i = 0; i < width; ++i)
        p.drawLine(line.translated(inward * i));
}

} // namespace

SheetView::SheetView(CoursePageModel& model, MessageCatalogue& catalogue, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), catalogue_(catalogue) {
    setObjectName(QStringLiteral("courseSheet"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, moves would arrive only while a button is held, and the cursor could not
    // change on hover.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setSingleStep(24);
    // A new sheet invalidates the stored indices and rectangles, so it needs a full rebuild; the
    // two connections below leave the geometry alone.
    connect(&model_, &CoursePageModel::sheetChanged, this, [this] { rebuild(); });
    connect(&model_, &CoursePageModel::marksChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&model_, &CoursePageModel::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    rebuild();
}

void SheetView::keyPressEvent(QKeyEvent* event) {
    // The sheet's text can be taken away: the clicked cell's, as it stands.
    if (event->matches(QKeySequence::Copy)) {
        // With no text picked the clipboard keeps what it holds, yet the key still counts as
        // handled.
        if (!currentText_.isEmpty())
            QGuiApplication::clipboard()->setText(currentText_);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Turns column widths and row heights into running edges, then gives each visible cell its
// rectangle, font and alignment flags, so that painting need not work them out again. The copied
// text is dropped because it belonged to the former sheet.
void SheetView::rebuild() {
    currentText_.clear();
    const QList<PreviewColumn>& cols = model_.cols();
    const QList<PreviewRow>& rows = model_.rows();
    colX_.clear();
    rowY_.clear();
    int x = 0;
    for (const PreviewColumn& c : cols) {
        colX_.append(x);
        x += qMax(0, c.width);
    }
    // The closing entry lets a span's right edge be looked up like any other: widths 50, 0 and 30
    // give edges 0, 50, 50 and 80.
    colX_.append(x);
    int y = 0;
    for (const PreviewRow& r : rows) {
        rowY_.append(y);
        y += qMax(0, r.height);
    }
    rowY_.append(y);
    sheetWidth_ = x;
    sheetHeight_ = y;

    geoms_.clear();
    const int colCount = int(cols.size());
    const int rowCount = int(rows.size());
    for (int ri = 0; ri < rowCount; ++ri) {
        const QList<PreviewCell>& cells = rows.at(ri).cells;
        for (int ci = 0; ci < cells.size(); ++ci) {
            const PreviewCell& cell = cells.at(ci);
            if (cell.col < 1 || cell.col > colCount)
                continue;
            // Columns count from 1 and rows from 0, hence the different limits. A span below 1
            // counts as 1, and one running past the sheet is cut at its edge. With the edges 0,
            // 50, 50, 80, a cell at column 2 spanning 2 ends at column 3 and covers x 50 to 79.
            const int lastCol = qMin(colCount, cell.col + qMax(1, cell.colspan) - 1);
            const int lastRow = qMin(rowCount - 1, ri + qMax(1, cell.rowspan) - 1);
            // A QRect made from two points includes both, so the far corner is one pixel before
            // the next edge.
            const QRect rect(QPoint(colX_.at(cell.col - 1), rowY_.at(ri)),
                             QPoint(colX_.at(lastCol) - 1, rowY_.at(lastRow + 1) - 1));
            if (rect.width() <= 0 || rect.height() <= 0)
                continue; // hidden
            const DisplayStyle& s = cell.style;
            QFont font = Theme::font();
            if (!s.fontFamily.isEmpty()) {
                QStringList families = s.fontFamily;
                // The generic name is replaced by the theme's family, which is also appended as
                // the last fallback for fonts not installed.
                families.replaceInStrings(QStringLiteral("sans-serif"), Theme::fontFamily());
                families.append(Theme::fontFamily());
                font.setFamilies(families);
            }
            // Qt accepts only pixel sizes above zero, so a missing, zero or negative size falls
            // back to the default.
            font.setPixelSize(s.fontSize.value_or(defaultFontPx) > 0 ? s.fontSize.value_or(defaultFontPx)
                                                                     : defaultFontPx);
            font.setBold(s.bold);
            font.setItalic(s.italic);
            font.setUnderline(s.underline);
            font.setStrikeOut(s.lineThrough);
            int flags = 0;
            if (s.hAlign == QLatin1String("center"))
                flags |= Qt::AlignHCenter;
            else if (s.hAlign == QLatin1String("right"))
                flags |= Qt::AlignRight;
            else if (s.hAlign == QLatin1String("justify"))
                flags |= Qt::AlignJustify;
            else
                flags |= Qt::AlignLeft;
            if (s.vAlign == QLatin1String("top"))
                flags |= Qt::AlignTop;
            else if (s.vAlign == QLatin1String("middle"))
                flags |= Qt::AlignVCenter;
            else
                flags |= Qt::AlignBottom;
            if (s.wrap)
                flags |= Qt::TextWordWrap;
            geoms_.append({ri, ci, rect, font, flags});
        }
    }
    updateScrollBars();
    viewport()->update();
}

// The range is what does not fit: a sheet 1000 wide in a view of 600 scrolls from 0 to 400.
// Setting it also pulls the current position back in when the sheet shrinks.
void SheetView::updateScrollBars() {
    const QSize view = viewport()->size();
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setRange(0, qMax(0, sheetWidth_ - view.width()));
    verticalScrollBar()->setRange(0, qMax(0, sheetHeight_ - view.height()));
}

void SheetView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Cell geometry does not depend on the view's size, so only the scroll ranges follow.
    updateScrollBars();
}

QPoint SheetView::offset() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// Matches only the column where a cell starts; a column merely covered by a merged cell gives an
// empty rect.
QRect SheetView::cellRect(int rowPosition, int col) const {
    const QList<PreviewRow>& rows = model_.rows();
    for (const Geom& g : geoms_)
        if (g.row == rowPosition && rows.at(g.row).cells.at(g.cell).col == col)
            return g.rect;
    return {};
}

QRect SheetView::beforeMarkRect(const QRect& cell) {
    return {cell.left() + 2, cell.top() + 2, markPx, markPx};
}

QRect SheetView::afterMarkRect(const QRect& cell) {
    // bottom() is the last pixel inside the cell, so this leaves two pixels free below, as the
    // other mark does above: in a cell 40 high from y 0, the mark covers y 26 to 37.
    return {cell.left() + 2, cell.bottom() - 1 - markPx, markPx, markPx};
}

// On a miss *cell is left untouched, so callers start it at null. On a hit it points into the
// model's rows and must not be kept beyond a change of the sheet.
int SheetView::cellAt(const QPoint& viewportPos, const PreviewCell** cell) const {
    const QPoint p = viewportPos + offset();
    const QList<PreviewRow>& rows = model_.rows();
    for (const Geom& g : geoms_) {
        if (g.rect.contains(p)) {
            if (cell)
                *cell = &rows.at(g.row).cells.at(g.cell);
            return g.row;
        }
    }
    return -1;
}

void SheetView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    // The exposed area is in viewport coordinates, so it is filled before the painter is shifted
    // to sheet coordinates.
    p.fillRect(event->rect(), Theme::background);
    const QPoint off = offset();
    const QRect visible = event->rect().translated(off);
    p.translate(-off);
    const QList<PreviewRow>& rows = model_.rows();
    QColor tintLight = Theme::accent;
    tintLight.setAlpha(0x1F);
    QColor tintStrong = Theme::accent;
    tintStrong.setAlpha(0x33);
    const QPixmap markBefore =
        Icons::pixmap(QStringLiteral("alarm"), {markPx, markPx}, Theme::warning, devicePixelRatioF());
    const QPixmap markAfter =
        Icons::pixmap(QStringLiteral("alarm"), {markPx, markPx}, Theme::success, devicePixelRatioF());
    int painted = 0;
    for (const Geom& g : geoms_) {
        if (!g.rect.intersects(visible))
            continue;
        ++painted;
        const PreviewCell& cell = rows.at(g.row).cells.at(g.cell);
        const DisplayStyle& s = cell.style;
        p.fillRect(g.rect, s.background ? colourOf(*s.background) : Theme::background);
        // The tint is translucent and goes over the fill, so the cell's own colour shows through;
        // it stays beneath borders and text.
        if (const int tint = model_.cellTint(g.row, cell))
            p.fillRect(g.rect, tint == 2 ? tintStrong : tintLight);

        // Grid lines where the cell has no border of its own.
        const QRect& r = g.rect;
        // Right and bottom lines are enough, as a cell's left and top lines come from its
        // neighbours.
        if (!s.borderRight || !s.borderBottom) {
            p.setPen(grid);
            if (!s.borderRight)
                p.drawLine(r.topRight(), r.bottomRight());
            if (!s.borderBottom)
                p.drawLine(r.bottomLeft(), r.bottomRight());
        }
        drawBorder(p, s.borderTop, QLine(r.topLeft(), r.topRight()), {0, 1});
        drawBorder(p, s.borderBottom, QLine(r.bottomLeft(), r.bottomRight()), {0, -1});
        drawBorder(p, s.borderLeft, QLine(r.topLeft(), r.bottomLeft()), {1, 0});
        drawBorder(p, s.borderRight, QLine(r.topRight(), r.bottomRight()), {-1, 0});

        if (!cell.text.isEmpty()) {
            const QRect textRect = r.adjusted(padH + s.paddingLeft.value_or(0), padV, -padH, -padV);
            // The clip must be undone after the text, or the marks and the cells that follow would
            // be cut to this cell.
            p.save();
            p.setClipRect(r.adjusted(1, 1, -1, -1)); // what overflows is cut off
            p.setFont(g.font);
            p.setPen(s.color ? colourOf(*s.color) : defaultText);
            p.drawText(textRect, g.flags, cell.text);
            p.restore();
        }
        const SectionAlarmFlags marks = model_.cellMarks(cell);
        if (marks.before)
            p.drawPixmap(beforeMarkRect(r), markBefore);
        if (marks.after)
            p.drawPixmap(afterMarkRect(r), markAfter);
    }
    lastPainted_ = painted;
}

void SheetView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const PreviewCell* cell = nullptr;
    const int row = cellAt(event->position().toPoint(), &cell);
    // A click outside the cells is passed on as row -1 with an empty cell, and leaves nothing to
    // copy.
    if (row < 0 || !cell) {
        currentText_.clear();
        model_.onCellClick(-1, PreviewCell{});
        return;
    }
    currentText_ = cell->text;
    model_.onCellClick(row, *cell);
}

// A second click soon after the first picks (or clears) as a click does.
void SheetView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void SheetView::mouseMoveEvent(QMouseEvent* event) {
    const PreviewCell* cell = nullptr;
    const int row = cellAt(event->position().toPoint(), &cell);
    // The row is tested first, since rows().at(-1) would be out of range.
    const bool course = row >= 0 && cell && CoursePageModel::isCourseCell(model_.rows().at(row), *cell);
    viewport()->setCursor(course ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

bool SheetView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const PreviewCell* cell = nullptr;
        const int row = cellAt(help->pos(), &cell);
        QString tip;
        if (row >= 0 && cell) {
            const QRect r = cellRect(row, cell->col);
            // The marks' rectangles are on the sheet, so the pointer is moved there too: scrolled
            // down by 100, a pointer at y 20 is tested at y 120.
            const QPoint at = help->pos() + offset();
            const SectionAlarmFlags marks = model_.cellMarks(*cell);
            if (marks.before && beforeMarkRect(r).contains(at))
                tip = catalogue_.t(QStringLiteral("上课前"));
            else if (marks.after && afterMarkRect(r).contains(at))
                tip = catalogue_.t(QStringLiteral("下课后"));
        }
        // Away from a mark, a tip still showing is taken down; either way the event ends here.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace brimbell
