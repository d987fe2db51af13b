// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/calendar_rules.h"
#include "ui/editing/views/editor_context.h"
#include "ui/kit/dialog.h"
#include "ui/kit/drawer.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

class QLabel;
class QPushButton;

namespace brimbell {

class CalendarAddForm;
class CalendarBook;
class Carousel;
class IconButton;

// One calendar day's reminders (`calendarDayView`): a drawer 380 pixels
// wide headed by the date text. A row per sub-alarm of the date's record,
// earliest first: the name, its times (one plainly, several in a carousel
// that moves every 4000 ms), edit (not for past dates) and delete. "+" adds
// a sub-alarm, past dates too; with none the drawer reads "这一天没有闹钟".
// It shows the cache at once and reloads on every opening and after every
// change it made.
class CalendarDayView : public Drawer {
    Q_OBJECT
public:
    static constexpr int widthPx = 380;
    static constexpr int carouselMs = 4000;

    // host: the window's top widget.
    CalendarDayView(QWidget* host, const EditorContext& context, CalendarBook& book);
    ~CalendarDayView() override;

    // Opens the drawer on date ("yyyy-MM-dd").
    void showDrawer(const QString& date);

    QString date() const { return date_; }
    const std::optional<QJsonObject>& record() const { return record_; }
    const QList<CalendarRules::DayEntry>& entries() const { return entries_; }
    // The position (in "subAlarms") of the sub-alarm the form edits.
    std::optional<int> editing() const { return editing_; }

    // Row i's parts (rows in display order); null when out of range.
    QWidget* row(int i) const;
    IconButton* editButton(int i) const;
    IconButton* deleteButton(int i) const;
    QLabel* nameLabel(int i) const;
    // The row's times: a label, or a carousel of labels.
    QWidget* timesWidget(int i) const;
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* addButton() const { return add_; }
    CalendarAddForm* form() const { return form_; }
    // The delete confirmation while it is open.
    Dialog* confirmation() const { return confirm_; }
    bool isSaving() const { return saving_; }

    // What the buttons do.
    void openAdd();
    void openEdit(int row);
    void askDelete(int row);

Q_SIGNALS:
    // A reload was shown ("on-data-changed").
    void dataChanged();

private:
    struct Row {
        QWidget* widget;
        QLabel* name;
        QWidget* times;
        IconButton* edit;
        IconButton* remove;
    };
    void rebuild();
    Row makeRow(const CalendarRules::DayEntry& entry, bool past);
    void onSubmit(const QJsonObject& copy);
    void remove(int position);
    void finishChange(bool ok, const std::optional<QJsonObject>& held, bool waitForReload);

    EditorContext context_;
    CalendarBook& book_;
    QString date_;
    std::optional<QJsonObject> record_;
    QList<CalendarRules::DayEntry> entries_;
    std::optional<int> editing_;
    QList<Row> rows_;
    QWidget* list_;
    QLabel* empty_;
    QPushButton* add_;
    CalendarAddForm* form_;
    QPointer<Dialog> confirm_;
    bool saving_ = false;
};

} // namespace brimbell
