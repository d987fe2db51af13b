// SPDX-License-Identifier: MIT
#include "ui/editing/views/calendar_page.h"

#include "ui/core/ui_layer.h"
#include "ui/editing/calendar_book.h"
#include "ui/editing/views/calendar_day_view.h"
#include "ui/kit/month_grid.h"

#include <QVBoxLayout>

namespace brimbell {

CalendarPage::CalendarPage(const EditorContext& context, LocalAlarmCache& cache, QWidget* parent)
    : QWidget(parent), context_(context), book_(new CalendarBook(context.requester, cache, this)),
      grid_(new MonthGrid(context.layer.clock(), this)) {
    setObjectName(QStringLiteral("calendarPage"));
    grid_->setCatalogue(context_.layer.catalogue());
    grid_->setCellHeight(CalendarRules::initialCellHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(0);
    // The grid takes the page's height whatever its cells need: the cell
    // rule below decides, and a short window only cuts the last row.
    grid_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    layout->addWidget(grid_);

    connect(grid_, &MonthGrid::dateClicked, this, [this](const QDate& date) { openDay(date); });
    connect(book_, &CalendarBook::reloaded, this, [this] {
        rebuildMap();
        Q_EMIT reloaded();
    });

    // The calendar reloads with every list, or when named (Event_updateAlarmList).
    book_->followUpdateEvents(context_.layer);

    // What the cache holds at once; the service's answer follows.
    rebuildMap();
    reloadAlarms();
}

CalendarPage::~CalendarPage() = default;

void CalendarPage::reloadAlarms() {
    book_->reload();
}

void CalendarPage::rebuildMap() {
    map_ = CalendarRules::buildSummaries(book_->records());
    QHash<QString, QList<MonthGrid::Entry>> entries;
    for (auto it = map_.cbegin(); it != map_.cend(); ++it) {
        QList<MonthGrid::Entry>& list = entries[it.key()];
        for (const CalendarRules::Summary& s : it.value())
            list.append({s.name, s.timesText});
    }
    grid_->setEntries(entries);
}

void CalendarPage::openDay(const QDate& date) {
    if (!date.isValid())
        return;
    if (!dayView_) {
        dayView_ = new CalendarDayView(window(), context_, *book_);
        // The drawer's own reloads go through the same book, so the map
        // follows them already; its report is for whoever else listens.
    }
    dayView_->showDrawer(CalendarRules::dateKey(date));
}

void CalendarPage::updateCellHeight() {
    grid_->setCellHeight(
        CalendarRules::cellHeight(height(), grid_->headerHeight(), grid_->weekdayRowHeight()));
}

void CalendarPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateCellHeight();
}

void CalendarPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateCellHeight();
}

} // namespace brimbell
