// SPDX-License-Identifier: MIT
#include "ui/kit/month_grid.h"

#include "ui/core/clock.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>

namespace brimbell {

namespace {
// Lays out and paints a six-week calendar by arithmetic on the widget's width and cell height; the
// day cells are not child widgets. firstShownDate anchors the grid, cellRect maps a date to pixels
// and dateAt maps pixels back, and painting, clicks, hovering and tooltips share these so that
// they agree. The setters store state and request a repaint, which reads the month, selection,
// hovered date and entries afresh. "Today" is taken from the injected clock.
constexpr int headerRowHeight = 40;
constexpr int rows = 6;
constexpr int columns = 7;
// Lower limit for the cell height, in pixels.
constexpr int minCell = 24;

// Builds the key under which entries_ is searched. Month and day are zero-padded, as in
// "2024-03-05", so a caller's key without the padding would not be found.
QString dateKey(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

MonthGrid::MonthGrid(Clock& clock, QWidget* parent)
    : QWidget(parent), clock_(clock), header_(new QWidget(this)), title_(new QLabel(header_)),
      previous_(new IconButton(QStringLiteral("chevron-left"), header_)),
      next_(new IconButton(QStringLiteral("chevron-right"), header_)), today_(new QPushButton(header_)) {
    // Without tracking, move events would come only while a button is held, and hovering would not
    // follow the mouse.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    title_->setObjectName(QStringLiteral("brimbellMonthTitle"));
    title_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    // The calendar's own header texts, the same in both languages.
    today_->setText(QStringLiteral("今天"));
    today_->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(header_);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(6);
    layout->addWidget(title_);
    layout->addStretch(1);
    layout->addWidget(previous_);
    layout->addWidget(today_);
    layout->addWidget(next_);
    connect(previous_, &IconButton::clicked, this, [this] { showPreviousMonth(); });
    connect(next_, &IconButton::clicked, this, [this] { showNextMonth(); });
    connect(today_, &QPushButton::clicked, this, [this] { showToday(); });
    const QDate today = clock_.now().date();
    // Set directly rather than through setMonth, so construction emits no monthChanged.
    year_ = today.year();
    month_ = today.month();
    selected_ = today;
    title_->setText(titleText());
}

void MonthGrid::setCatalogue(MessageCatalogue& catalogue) {
    // Stored before the callback is registered, since the callback and titleText read it. The grid
    // keeps just the address, so the catalogue has to outlive it.
    catalogue_ = &catalogue;
    retranslateWith(catalogue, this, [this] {
        today_->setText(catalogue_->t(QStringLiteral("今天")));
        title_->setText(titleText());
    });
}

QString MonthGrid::titleText() const {
    const QString key = QStringLiteral("{year}年{month}月");
    const QHash<QString, QString> named{{QStringLiteral("year"), QString::number(year_)},
                                        {QStringLiteral("month"), QString::number(month_)}};
    if (catalogue_)
        return catalogue_->t(key, named);
    // Used until a catalogue is set, which includes the call from the constructor.
    return QStringLiteral("%1年%2月").arg(year_).arg(month_);
}

void MonthGrid::setMonth(int year, int month) {
    // Out-of-range values are ignored without a signal. This also stops the arrows at both ends:
    // stepping on from December 9999 gives year 10000, and the grid stays where it is.
    if (month < 1 || month > 12 || year < 1 || year > 9999)
        return;
    // Asking for the month already on show emits nothing, so a listener that calls setMonth back
    // with the same values does not loop.
    if (year == year_ && month == month_)
        return;
    year_ = year;
    month_ = month;
    title_->setText(titleText());
    update();
    Q_EMIT monthChanged(year_, month_);
}

void MonthGrid::showPreviousMonth() {
    // Steps from the 1st, which exists in every month, and lets QDate carry the year: January 2024
    // goes to December 2023.
    const QDate d = QDate(year_, month_, 1).addMonths(-1);
    setMonth(d.year(), d.month());
}

void MonthGrid::showNextMonth() {
    const QDate d = QDate(year_, month_, 1).addMonths(1);
    setMonth(d.year(), d.month());
}

void MonthGrid::showToday() {
    const QDate today = clock_.now().date();
    // The selection is set first, so a monthChanged listener already sees today as the selected
    // date. No dateClicked is emitted.
    setSelectedDate(today);
    setMonth(today.year(), today.month());
}

// Leaves the month on show as it is and emits no signal; a date outside the grid is kept but not
// visible.
void MonthGrid::setSelectedDate(const QDate& date) {
    selected_ = date;
    update();
}

void MonthGrid::setEntries(const QHash<QString, QList<Entry>>& entries) {
    entries_ = entries;
    update();
}

QList<MonthGrid::Entry> MonthGrid::entriesOn(const QDate& date) const {
    return entries_.value(dateKey(date));
}

void MonthGrid::setCellHeight(int px) {
    // Smaller requests are raised before the comparison, so asking for 10 when the height is
    // already 24 changes nothing.
    px = qMax(minCell, px);
    if (px == cellHeight_)
        return;
    cellHeight_ = px;
    // The size hints depend on the cell height, so the surrounding layout has to ask for them
    // again.
    updateGeometry();
    update();
}

int MonthGrid::headerHeight() const {
    return headerRowHeight;
}

QDate MonthGrid::firstShownDate() const {
    const QDate first(year_, month_, 1);
    // For August 2024 the 1st is a Thursday (4), so the shift is -3 and the grid starts on Monday
    // 29 July. A 1st that is a Monday shifts by 0. The shift is at most 6 days, so even a 31-day
    // month ends by cell 37 of the 42.
    return first.addDays(1 - first.dayOfWeek()); // Monday is 1
}

QRect MonthGrid::gridRect() const {
    const int top = headerRowHeight + headerSpacing + weekdayRowHeight_;
    // borderCount is the rows + 1 horizontal lines, one pixel each. With the default heights the
    // grid starts at 80 and is 6 * 88 + 7 = 535 high.
    return {0, top, width(), rows * cellHeight_ + borderCount};
}

int MonthGrid::columnLeft(int column) const {
    // Columns share the width; the last takes what rounding leaves.
    const int inner = width() - (columns + 1);
    // Counts the one-pixel lines to the left as well. At width 512 the inner width is 504, so
    // column 0 starts at 1, column 1 at 74, and column 7 gives 512, one past the right border.
    // Callers use that extra column as the right edge of the last one.
    return column * inner / columns + column + 1;
}

QRect MonthGrid::cellRect(const QDate& date) const {
    const qint64 index = firstShownDate().daysTo(date);
    // Six weeks from the first shown date are visible; dates before or after them get an empty
    // rectangle.
    if (index < 0 || index >= rows * columns)
        return {};
    const int row = int(index / columns);
    const int column = int(index % columns);
    const QRect grid = gridRect();
    const int x = columnLeft(column);
    // The line between two columns is left out: at width 512, column 0 covers 1 to 72 and the line
    // is at 73.
    const int right = columnLeft(column + 1) - 1;
    // The grid's top is already added, so the result is in widget coordinates, like the mouse
    // positions given to dateAt.
    const int y = grid.top() + 1 + row * (cellHeight_ + 1);
    return {x, y, right - x, cellHeight_};
}

QDate MonthGrid::dateAt(const QPoint& pos) const {
    const QRect grid = gridRect();
    if (!grid.contains(pos))
        return {};
    // A horizontal line counts to the cell above it, and the top border to the first row: its -1
    // divided by the row height truncates to 0.
    const int row = qBound(0, (pos.y() - grid.top() - 1) / (cellHeight_ + 1), rows - 1);
    int column = 0;
    // Compares with the same left edges that painting uses instead of dividing, so rounding cannot
    // make the two disagree. A vertical line counts to the column on its left.
    while (column < columns - 1 && pos.x() >= columnLeft(column + 1))
        ++column;
    return firstShownDate().addDays(row * columns + column);
}

QString MonthGrid::toolTipFor(const QDate& date) const {
    const QList<Entry> list = entriesOn(date);
    QStringList lines;
    for (const Entry& e : list)
        lines.append(e.timesText.isEmpty() ? e.name : e.timesText + QStringLiteral("  ") + e.name);
    return lines.join(QLatin1Char('\n'));
}

QSize MonthGrid::sizeHint() const {
    // 72 pixels a column plus 8 lines, 512 in all; the default height adds up to 615.
    return {columns * 72 + columns + 1,
            headerRowHeight + headerSpacing + weekdayRowHeight_ + rows * cellHeight_ + borderCount};
}

QSize MonthGrid::minimumSizeHint() const {
    // Narrower columns but the same height as sizeHint, so an owner short of height has to lower
    // the cell height.
    return {columns * 36 + columns + 1,
            headerRowHeight + headerSpacing + weekdayRowHeight_ + rows * cellHeight_ + borderCount};
}

bool MonthGrid::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QDate date = dateAt(help->pos());
        const QString tip = date.isValid() ? toolTipFor(date) : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            // Ignoring the event lets Qt offer it to the parent widget; hideText first removes a
            // tip left from another cell.
            event->ignore();
        } else {
            const QRect cell = cellRect(date);
            // Passing the cell as the tip's area makes Qt hide it once the mouse leaves that cell.
            QToolTip::showText(mapToGlobal(QPoint(cell.left(), cell.bottom() + 4)), tip, this, cell);
        }
        return true;
    }
    // The header is in no layout of this widget, so its width is kept in step by hand.
    if (event->type() == QEvent::Resize)
        header_->setGeometry(0, 0, width(), headerRowHeight);
    return QWidget::event(event);
}

void MonthGrid::mousePressEvent(QMouseEvent* event) {
    const QDate date = dateAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !date.isValid()) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Selected before the signal, so listeners read the new date from selectedDate(). A day of a
    // neighbouring month can be clicked too, and the month on show stays.
    setSelectedDate(date);
    Q_EMIT dateClicked(date);
}

void MonthGrid::mouseMoveEvent(QMouseEvent* event) {
    const QDate date = dateAt(event->position().toPoint());
    // Repaints when the date under the mouse changes, not on every move. Outside the grid the date
    // is invalid, and two invalid dates compare equal.
    if (date != hovered_) {
        hovered_ = date;
        setCursor(date.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void MonthGrid::leaveEvent(QEvent* event) {
    hovered_ = QDate();
    update();
    QWidget::leaveEvent(event);
}

void MonthGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Keeps the one-pixel lines sharp; smoothing is switched on just for today's circle.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect grid = gridRect();

    // Weekday row.
    static const char16_t* const weekdays[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
    p.setPen(Theme::textSecondary);
    for (int c = 0; c < columns; ++c) {
        const QRect r(columnLeft(c), grid.top() - weekdayRowHeight_, columnLeft(c + 1) - 1 - columnLeft(c),
                      weekdayRowHeight_);
        p.drawText(r, Qt::AlignCenter, QString::fromUtf16(weekdays[c]));
    }

    // Lines.
    p.setPen(QPen(Theme::divider, 1));
    // One line more than there are rows; the last falls on the bottom pixel row of gridRect.
    for (int r = 0; r <= rows; ++r) {
        const int y = grid.top() + r * (cellHeight_ + 1);
        p.drawLine(0, y, width() - 1, y);
    }
    for (int c = 0; c <= columns; ++c) {
        const int x = c == columns ? width() - 1 : columnLeft(c) - 1;
        p.drawLine(x, grid.top(), x, grid.top() + rows * (cellHeight_ + 1));
    }

    const QDate today = clock_.now().date();
    const QFontMetrics fm = fontMetrics();
    QFont small = font();
    // A font sized in points reports a pixel size of -1 and so gets 10 here; a 14-pixel font gets
    // 13.
    small.setPixelSize(qMax(10, font().pixelSize() - 1));
    const QFontMetrics smallFm(small);
    QDate date = firstShownDate();
    for (int i = 0; i < rows * columns; ++i, date = date.addDays(1)) {
        const QRect cell = cellRect(date);
        const bool inMonth = date.month() == month_ && date.year() == year_;
        // Selection wins over hovering when both fall on one cell.
        if (date == selected_)
            p.fillRect(cell, Theme::accentSoft);
        else if (date == hovered_)
            p.fillRect(cell, Theme::hover);

        // Day number, a filled accent circle for today.
        const QString day = QString::number(date.day());
        const QRect dayRect(cell.left() + 4, cell.top() + 3, fm.height() + 6, fm.height() + 2);
        if (date == today) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::accent);
            // The circle takes the shorter side. With a font height of 16 dayRect is 22 by 18,
            // giving 18, the same square in which other day numbers are centred.
            const int d = qMin(dayRect.width(), dayRect.height());
            p.drawEllipse(QRect(dayRect.left(), dayRect.top(), d, d));
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::white);
            p.drawText(QRect(dayRect.left(), dayRect.top(), d, d), Qt::AlignCenter, day);
        } else {
            p.setPen(inMonth ? Theme::text : Theme::textDisabled);
            p.drawText(QRect(dayRect.left(), dayRect.top(), dayRect.height(), dayRect.height()),
                       Qt::AlignCenter, day);
        }

        // Entry names, one per line, as many as fit.
        const QList<Entry> list = entries_.value(dateKey(date));
        // Leaves before the font is changed, so the reset at the end of the loop body is not
        // needed here.
        if (list.isEmpty())
            continue;
        p.setFont(small);
        int y = dayRect.bottom() + 2;
        const int lineHeight = smallFm.height() + 1;
        for (const Entry& e : list) {
            // Stops at the first line that would cross the cell's bottom; the tooltip still lists
            // all entries. In an 88-pixel cell with font heights 16 and 15, lines start 22, 38, 54
            // and 70 below the cell's top, and a fifth at 86 would not fit.
            if (y + lineHeight > cell.bottom() + 1)
                break;
            // One pixel less than the step, which leaves a gap between neighbouring bands.
            const QRect line(cell.left() + 4, y, cell.width() - 8, lineHeight - 1);
            QColor band = Theme::accent;
            band.setAlphaF(inMonth ? 0.12f : 0.06f);
            p.fillRect(line, band);
            p.setPen(inMonth ? Theme::accentPressed : Theme::textDisabled);
            // The insets of 3 and 2 are the 5 pixels taken off the width when the name is
            // shortened.
            p.drawText(line.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       smallFm.elidedText(e.name, Qt::ElideRight, line.width() - 5));
            y += lineHeight;
        }
        // The next cell's day number needs the widget's own font again.
        p.setFont(font());
    }
}

} // namespace brimbell
