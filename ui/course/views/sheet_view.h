// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QList>
#include <QRect>

namespace brimbell {

class CoursePageModel;
class MessageCatalogue;
struct PreviewCell;

// The timetable sheet, painted cell for cell from the page's preview: the
// columns' widths, the rows' heights, merged areas, fonts, fills, borders
// and alignment, the alarm marks of sections with course alarms and the
// tint of the picked cell's rows and columns. Only the cells in view are
// painted, so a sheet of 200 x 40 scrolls as lightly as a small one.
class SheetView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Defaults for what a cell's style leaves out.
    static constexpr int defaultFontPx = 13;
    static constexpr int padV = 2;
    static constexpr int padH = 4;
    static constexpr int markPx = 12;

    SheetView(CoursePageModel& model, MessageCatalogue& catalogue, QWidget* parent = nullptr);

    // The sheet's full size in pixels.
    QSize sheetSize() const { return {sheetWidth_, sheetHeight_}; }
    // Where a cell sits on the sheet (not the viewport), by row position and
    // column; an empty rect when no shown cell starts there.
    QRect cellRect(int rowPosition, int col) const;
    // The cell under a viewport point: its row position (or -1).
    int cellAt(const QPoint& viewportPos, const PreviewCell** cell) const;
    // The marks' rectangles of a cell, on the sheet.
    static QRect beforeMarkRect(const QRect& cell);
    static QRect afterMarkRect(const QRect& cell);
    // The text of the cell last clicked, which Ctrl+C copies.
    QString currentText() const { return currentText_; }
    // Cells painted by the last paint (for tests of the cost of scrolling).
    int lastPaintedCells() const { return lastPainted_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Geom {
        int row;  // position in rows
        int cell; // index in that row's cells
        QRect rect;
        QFont font;
        int flags;
    };
    void rebuild();
    void updateScrollBars();
    QPoint offset() const;

    CoursePageModel& model_;
    MessageCatalogue& catalogue_;
    QList<int> colX_; // left edge of column c at colX_[c - 1]; one more entry for the end
    QList<int> rowY_;
    QList<Geom> geoms_;
    int sheetWidth_ = 0;
    int sheetHeight_ = 0;
    int lastPainted_ = 0;
    QString currentText_;
};

} // namespace brimbell
