// SPDX-License-Identifier: MIT
#include "ui/editing/views/calendar_day_view.h"

#include "ui/alarms/alarm_record.h"
#include "ui/alarms/script_approvals.h"
#include "ui/core/clock.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/calendar_book.h"
#include "ui/editing/views/calendar_add_form.h"
#include "ui/kit/carousel.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icons.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimbell {

namespace {

// Shows one date's sub-alarms as rows and carries adds, edits and deletes through the book it
// shares with its creator. showDrawer draws the date's record from what the book already holds,
// then asks for a reload. The form's submit and a confirmed delete both set saving_, send the
// change and end in finishChange, which draws the record from the answer and reloads again.
// rebuild derives entries_ and rows_ from record_ together, so one index fits both lists. editing_
// holds a position inside the record, not a row number, and is empty for an add.
constexpr int rowHeight = 52;

// A one-line label that cuts its text with "…" to the width it gets.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(const QString& text) : QLabel(text) {
        // With the width hint ignored, a long name cannot push the row wider; the label takes what
        // the layout leaves it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        const QRect r = contentsRect();
        // The cut is worked out at each paint from the current width, so text() keeps the full
        // name and a resize needs no extra step.
        p.drawText(r, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// Builds one time text for a row, used both as a carousel slide and as the plain label of an entry
// with a single time. hover is the text for the whole entry, so each slide shows the same tooltip.
QLabel* timeLabel(const QString& text, const QString& hover) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("calendarDayTime"));
    label->setToolTip(hover);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 15px; font-weight: 600;").arg(Theme::accent.name()));
    return label;
}

} // namespace

CalendarDayView::CalendarDayView(QWidget* host, const EditorContext& context, CalendarBook& book)
    : Drawer(host, context.layer.catalogue()), context_(context), book_(book), list_(new QWidget),
      empty_(new QLabel), add_(new QPushButton), form_(new CalendarAddForm(host, context)) {
    setObjectName(QStringLiteral("calendarDayView"));
    setWidthPx(widthPx);
    bodyLayout()->setSpacing(8);

    list_->setObjectName(QStringLiteral("calendarDayList"));
    auto* listLayout = new QVBoxLayout(list_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(8);
    bodyLayout()->addWidget(list_);

    empty_->setObjectName(QStringLiteral("calendarDayEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(
        QStringLiteral("QLabel#calendarDayEmpty { color: %1; font-size: 14px; padding: 32px 0; }")
            .arg(Theme::textSecondary.name()));
    bodyLayout()->addWidget(empty_);

    add_->setObjectName(QStringLiteral("calendarDayAdd"));
    add_->setProperty("kitRole", QStringLiteral("secondary"));
    add_->setIcon(Icons::icon(QStringLiteral("plus"), Theme::accent));
    add_->setIconSize({18, 18});
    add_->setMinimumHeight(34);
    add_->setCursor(Qt::PointingHandCursor);
    bodyLayout()->addWidget(add_);
    bodyLayout()->addStretch(1);

    // These texts are set nowhere else, so the empty notice and the button's tooltip and
    // accessible name follow the catalogue through this one function.
    MessageCatalogue& cat = context_.layer.catalogue();
    retranslateWith(cat, this, [this, &cat] {
        empty_->setText(cat.t(QStringLiteral("这一天没有闹钟")));
        add_->setToolTip(cat.t(QStringLiteral("添加闹钟")));
        add_->setAccessibleName(cat.t(QStringLiteral("添加闹钟")));
    });

    connect(add_, &QPushButton::clicked, this, [this] { openAdd(); });
    connect(form_, &CalendarAddForm::submit, this, [this](const QJsonObject& copy) { onSubmit(copy); });
    // Runs for any reload of the shared book, also one this drawer did not ask for. The record is
    // looked up again by date_, which replaces what finishChange had put there. Clearing saving_
    // ends the wait that finishChange leaves on after adding a record whose id was not in the
    // answer. dataChanged comes last, so listeners see the new rows.
    connect(&book_, &CalendarBook::reloaded, this, [this] {
        record_ = CalendarRules::recordFor(book_.records(), date_);
        saving_ = false;
        rebuild();
        Q_EMIT dataChanged();
    });
}

CalendarDayView::~CalendarDayView() = default;

void CalendarDayView::showDrawer(const QString& date) {
    // date_ must be set before the reload, because the reloaded handler uses it to find the
    // record. The rows drawn before that come from the records the book holds now, so the drawer
    // does not open on the previous date's list.
    date_ = date;
    setTitle(date);
    editing_.reset();
    record_ = CalendarRules::recordFor(book_.records(), date_);
    rebuild();
    book_.reload();
    openDrawer();
}

// Replaces all rows from record_. Pointers to row widgets taken earlier must not be kept past this
// call.
void CalendarDayView::rebuild() {
    for (const Row& r : std::as_const(rows_)) {
        // deleteLater waits for the event loop, so a row is not destroyed inside a signal of its
        // own buttons. Until then the old row would still take space beside the new ones, hence
        // the hide.
        r.widget->hide();
        r.widget->deleteLater();
    }
    rows_.clear();
    entries_ = CalendarRules::dayEntries(record_);
    // Today comes from the layer's clock and is read once, so all rows of one pass agree on
    // whether the date is past.
    const bool past =
        CalendarRules::isPast(date_, AlarmRecord::dateText(context_.layer.clock().now().date()));
    for (const CalendarRules::DayEntry& entry : std::as_const(entries_)) {
        Row r = makeRow(entry, past);
        list_->layout()->addWidget(r.widget);
        r.widget->show();
        rows_.append(r);
    }
    // Exactly one of the list and the empty notice is visible.
    list_->setVisible(!rows_.isEmpty());
    empty_->setVisible(rows_.isEmpty());
}

// Builds the widgets for one entry and returns their pointers; the caller puts the row into the
// list and appends it to rows_. A past date hides the edit button and keeps delete.
CalendarDayView::Row CalendarDayView::makeRow(const CalendarRules::DayEntry& entry, bool past) {
    MessageCatalogue& cat = context_.layer.catalogue();
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("calendarDayRow"));
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setFixedHeight(rowHeight);
    widget->setStyleSheet(QStringLiteral("QWidget#calendarDayRow { background: %1; border: 1px solid %2;"
                                         " border-radius: %3px; }")
                              .arg(Theme::background.name(), Theme::divider.name())
                              .arg(Theme::panelRadius));
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(12, 4, 6, 4);
    layout->setSpacing(8);

    auto* name = new ElidedLabel(entry.name);
    name->setObjectName(QStringLiteral("calendarDayName"));
    name->setToolTip(entry.name);
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(Theme::text.name()));
    layout->addWidget(name, 1);

    const QString hover = CalendarRules::hoverText(entry.times);
    QWidget* times = nullptr;
    // Both forms are 64 pixels wide, so the names end at the same place in each row. The carousel
    // is 52 - 8 = 44 pixels high, which allows for the layout's margins of 4 above and below.
    if (entry.times.size() > 1) {
        auto* carousel = new Carousel(context_.layer.clock());
        carousel->setObjectName(QStringLiteral("calendarDayTimes"));
        for (const QString& t : entry.times)
            carousel->addSlide(timeLabel(t, hover));
        carousel->setDots(Carousel::Dots::Inside);
        carousel->setAutoplayInterval(carouselMs);
        carousel->setToolTip(hover);
        carousel->setFixedSize(64, rowHeight - 8);
        times = carousel;
    } else {
        // value(0) gives an empty string for an entry without times, where at(0) would be out of
        // range.
        times = timeLabel(entry.times.value(0), hover);
        times->setFixedWidth(64);
    }
    layout->addWidget(times);

    auto* edit = new IconButton(QStringLiteral("pencil"));
    edit->setObjectName(QStringLiteral("calendarDayEdit"));
    edit->setToolTip(cat.t(QStringLiteral("修改闹钟")));
    edit->setCursor(Qt::PointingHandCursor);
    edit->setVisible(!past);
    layout->addWidget(edit);
    auto* remove = new IconButton(QStringLiteral("trash"));
    remove->setObjectName(QStringLiteral("calendarDayDelete"));
    remove->setToolTip(cat.t(QStringLiteral("删除闹钟")));
    remove->setCursor(Qt::PointingHandCursor);
    layout->addWidget(remove);

    // The row is not in rows_ yet, so the current size is the index it will get: 0 for the first,
    // 1 for the second. This holds only while rebuild clears rows_ first and appends each row
    // right after making it.
    const int rowIndex = int(rows_.size());
    connect(edit, &IconButton::clicked, this, [this, rowIndex] { openEdit(rowIndex); });
    connect(remove, &IconButton::clicked, this, [this, rowIndex] { askDelete(rowIndex); });
    return {widget, name, times, edit, remove};
}

// Like the four lookups below, checks the index against the current rows and returns null outside
// them. The pointer is good until the next rebuild.
QWidget* CalendarDayView::row(int i) const {
    return i >= 0 && i < rows_.size() ? rows_.at(i).widget : nullptr;
}
IconButton* CalendarDayView::editButton(int i) const {
    return i >= 0 && i < rows_.size() ? rows_.at(i).edit : nullptr;
}
IconButton* CalendarDayView::deleteButton(int i) const {
    return i >= 0 && i < rows_.size() ? rows_.at(i).remove : nullptr;
}
QLabel* CalendarDayView::nameLabel(int i) const {
    return i >= 0 && i < rows_.size() ? rows_.at(i).name : nullptr;
}
QWidget* CalendarDayView::timesWidget(int i) const {
    return i >= 0 && i < rows_.size() ? rows_.at(i).times : nullptr;
}

// Clearing editing_ is what makes the next submit an add; a position left from an earlier edit
// would be passed to saveSubAlarm instead.
void CalendarDayView::openAdd() {
    editing_.reset();
    form_->showDrawer();
}

void CalendarDayView::openEdit(int i) {
    if (i < 0 || i >= entries_.size())
        return;
    // Rows are ordered by time while the position counts within the stored "subAlarms". With 20:00
    // stored first and 08:00 second, row 0 is the 08:00 entry and its position is 1.
    editing_ = entries_.at(i).position;
    form_->showDrawer(entries_.at(i).sub);
}

void CalendarDayView::askDelete(int i) {
    if (i < 0 || i >= entries_.size())
        return;
    // Position and name are copied out because a reload can replace entries_ while the dialog is
    // open.
    const int position = entries_.at(i).position;
    const QString name = entries_.at(i).name;
    auto* dialog = new Dialog(Overlay::hostFor(this), context_.layer.catalogue());
    // The dialog deletes itself on closing, and the QPointer then turns null, so confirmation()
    // does not return a dead dialog.
    confirm_ = dialog;
    dialog->setObjectName(QStringLiteral("calendarDeleteConfirm"));
    dialog->setDeleteOnClose(true);
    dialog->setMaskClosable(false);
    dialog->setPanelWidth(320);
    dialog->setIconName(QStringLiteral("trash"), Theme::error);
    dialog->setTitleKey(QStringLiteral("删除闹钟"));
    MessageCatalogue& cat = context_.layer.catalogue();
    // The sentence is joined from translated pieces around the name, so it needs its own function
    // instead of a single key. For the name A it reads 您确定要删除闹钟【A】吗？ in the source language.
    // Joining with + also leaves a "%1" inside a name as it is.
    retranslateWith(cat, dialog, [dialog, name, &cat] {
        dialog->setText(cat.t(QStringLiteral("您确定要删除闹钟")) + QStringLiteral("【") + name +
                        QStringLiteral("】") + cat.t(QStringLiteral("吗")) + QStringLiteral("？"));
    });
    dialog->setDetailKey(QStringLiteral("删除后不可恢复"));
    dialog->addButton(QStringLiteral("取消"), Dialog::ButtonRole::Secondary);
    dialog->addButton(QStringLiteral("删除"), Dialog::ButtonRole::Primary);
    connect(dialog, &Dialog::accepted, this, [this, position] { remove(position); });
    dialog->openDialog();
}

// Saves the form's working copy as a sub-alarm of the date. On failure the form stays open with
// its input, and finishChange clears saving_ so the user can try again.
void CalendarDayView::onSubmit(const QJsonObject& copy) {
    // One change at a time: a second click while the first is on its way
    // would build on a record that is about to change.
    if (saving_)
        return;
    saving_ = true;
    const QJsonObject sub = CalendarRules::subAlarmFrom(copy);
    // Taken before the request is sent, since record_ may have changed by the time the answer
    // arrives.
    const bool adding = !record_.has_value();
    // The answer can come after the drawer is gone. Consent is recorded even then, so approvals is
    // captured apart from the view and has to outlive the request; everything that touches the
    // view comes after the check of self.
    QPointer<CalendarDayView> self(this);
    ScriptApprovals& approvals = context_.approvals;
    const QString exec = sub.value(QLatin1String("exec")).toString();
    book_.saveSubAlarm(record_, date_, editing_, sub,
                       [self, &approvals, exec, adding](bool ok, const std::optional<QJsonObject>& held) {
                           // What the user saved here may run here.
                           if (ok && !exec.isEmpty() && !approvals.approve(exec))
                               qWarning("[calendar] could not record consent for the saved script");
                           if (!self)
                               return;
                           if (ok)
                               self->form_->closeDrawer();
                           // A new record whose id the answer did not name is known
                           // only after the reload: until then a second save would
                           // add the date twice.
                           self->finishChange(ok, held, adding && !held);
                       });
}

// Runs once the dialog is accepted. The checks belong here and not only in askDelete, because a
// save may have started or the record may have gone while the dialog was open.
void CalendarDayView::remove(int position) {
    if (!record_ || saving_)
        return;
    saving_ = true;
    QPointer<CalendarDayView> self(this);
    book_.deleteSubAlarm(*record_, position, [self](bool ok, const std::optional<QJsonObject>& held) {
        // A delete creates no record, so there is no unknown id to wait for and false is passed.
        if (self)
            self->finishChange(ok, held, false);
    });
}

// Common end of saves and deletes. A failed change leaves record_, editing_ and the rows untouched
// and starts no reload.
void CalendarDayView::finishChange(bool ok, const std::optional<QJsonObject>& held, bool waitForReload) {
    if (!ok) {
        saving_ = false;
        return;
    }
    // The date's record as the service now holds it, until the reload shows it.
    record_ = held;
    editing_.reset();
    rebuild();
    // Must be set before the reload: the reloaded handler clears saving_, and setting it
    // afterwards could undo that and block later changes.
    saving_ = waitForReload;
    book_.reload();
}

} // namespace brimbell
