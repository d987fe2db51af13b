// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/calendar_rules.h"
#include "ui/editing/views/calendar_day_view.h"
#include "ui/editing/views/editor_context.h"

#include <QPointer>
#include <QWidget>

namespace brimbell {

class CalendarBook;
class LocalAlarmCache;
class MonthGrid;
class UiLayer;

// The main window's "calendar" view: a month grid whose cells carry the
// names of each date's reminders (category "100"), opening the day drawer
// on a click. It shows the cache at once and queries the service at
// creation, when the sidebar selects it and whenever the bus asks the
// calendar (or every list) to reload. Its cells share the page's height
// between 46 and 170 pixels each.
class CalendarPage : public QWidget {
    Q_OBJECT
public:
    CalendarPage(const EditorContext& context, LocalAlarmCache& cache, QWidget* parent = nullptr);
    ~CalendarPage() override;

    void reloadAlarms();

    MonthGrid* grid() const { return grid_; }
    CalendarBook& book() const { return *book_; }
    const CalendarRules::SummaryMap& summaries() const { return map_; }
    // The day drawer, made on the first click.
    CalendarDayView* dayView() const { return dayView_; }
    void openDay(const QDate& date);

Q_SIGNALS:
    // The map was rebuilt after a reload.
    void reloaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildMap();
    void updateCellHeight();

    EditorContext context_;
    CalendarBook* book_;
    MonthGrid* grid_;
    QPointer<CalendarDayView> dayView_;
    CalendarRules::SummaryMap map_;
};

} // namespace brimbell
