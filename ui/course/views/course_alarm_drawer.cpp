// SPDX-License-Identifier: MIT
#include "ui/course/views/course_alarm_drawer.h"

#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_list_texts.h"
#include "ui/alarms/alarm_record.h"
#include "ui/core/event_bus.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/ui_layer.h"
#include "ui/course/views/course_alarm_editor.h"
#include "ui/editing/record_list_model.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/switch.h"
#include "ui/kit/theme.h"
#include "ui/service/records_client.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimbell {

namespace {

// Shows the course alarms in a side drawer, one row per alarm, with controls to switch, edit,
// delete and add. The rows are built from the cached alarm records and the current sections, and
// are replaced as a whole by updateList. Changes go to the service first; a successful one is
// announced on the event bus rather than applied to the rows here. The shared alarm list then
// signals a reload, and the drawer rebuilds its rows from the cache.
constexpr int addButtonPx = 44;
constexpr int addMargin = 20;

// Plain text format keeps a name that contains markup from being rendered as rich text. The label
// has no parent until a layout takes it in.
QLabel* textLabel(const QString& text, const QString& style) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

} // namespace

// The row shows the item as it was when built and has no way to refresh it; updateList makes a new
// row instead. Edit and delete clicks are passed on as signals, while the switch gets its handler
// from the drawer.
CourseAlarmRow::CourseAlarmRow(const CourseAlarmItem& item, MessageCatalogue& catalogue, QWidget* parent)
    : QWidget(parent), item_(item) {
    setObjectName(QStringLiteral("courseAlarmRow"));
    // A plain QWidget subclass does not paint the background and border of its style sheet without
    // this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#courseAlarmRow { border: 1px solid #E8EAEC; border-radius: 6px; background: #FFFFFF; }"
        "#courseAlarmRow:hover { border-color: #2D8CF0; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);

    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* name = textLabel(item.name, QStringLiteral("font-weight: bold; font-size: 14px; color: #17233D;"));
    name->setObjectName(QStringLiteral("courseAlarmName"));
    // The tooltip carries the full name because the label text is shortened below to fit its 220
    // pixels.
    name->setToolTip(item.name);
    name->setMaximumWidth(220);
    name->setText(name->fontMetrics().elidedText(item.name, Qt::ElideRight, 220));
    column->addWidget(name);
    for (const QString& line : item.offsetTexts) {
        auto* offset = textLabel(line, QStringLiteral("color: #2D8CF0;"));
        offset->setObjectName(QStringLiteral("courseAlarmOffset"));
        column->addWidget(offset);
    }
    auto* course = textLabel(item.courseText, QStringLiteral("color: #808695;"));
    course->setObjectName(QStringLiteral("courseAlarmSections"));
    course->setToolTip(item.courseText);
    course->setWordWrap(true);
    column->addWidget(course);
    row->addWidget(texts, 1);
    if (!item.onState) {
        // The effect sits on the text block alone, so the controls of a switched-off alarm keep
        // their full strength.
        auto* dim = new QGraphicsOpacityEffect(texts);
        dim->setOpacity(0.45);
        texts->setGraphicsEffect(dim);
    }

    switch_ = new Switch;
    switch_->setObjectName(QStringLiteral("courseAlarmSwitch"));
    switch_->setChecked(item.onState == 1);
    edit_ = new IconButton(QStringLiteral("pencil"));
    edit_->setObjectName(QStringLiteral("courseAlarmEdit"));
    delete_ = new IconButton(QStringLiteral("trash"));
    delete_->setObjectName(QStringLiteral("courseAlarmDelete"));
    delete_->setColors(Theme::textSecondary, Theme::error);
    row->addWidget(switch_, 0, Qt::AlignTop);
    row->addWidget(edit_, 0, Qt::AlignTop);
    row->addWidget(delete_, 0, Qt::AlignTop);
    retranslateWith(catalogue, this, [this, &catalogue] {
        edit_->setToolTip(catalogue.t(QStringLiteral("修改闹钟")));
        delete_->setToolTip(catalogue.t(QStringLiteral("删除闹钟")));
    });
    connect(edit_, &QAbstractButton::clicked, this, &CourseAlarmRow::editClicked);
    connect(delete_, &QAbstractButton::clicked, this, &CourseAlarmRow::deleteClicked);
    // The controls start hidden and appear when the pointer enters the row.
    showControls(false);
}

bool CourseAlarmRow::controlsShown() const {
    // isHidden tells whether the switch itself was hidden. isVisible would also be false whenever
    // a parent, such as a closed drawer, is not on screen.
    return !switch_->isHidden();
}

void CourseAlarmRow::showControls(bool on) {
    // The switch stays while it waits for the service.
    switch_->setVisible(on || switch_->isPending());
    edit_->setVisible(on);
    delete_->setVisible(on);
}

void CourseAlarmRow::enterEvent(QEnterEvent* event) {
    showControls(true);
    QWidget::enterEvent(event);
}

void CourseAlarmRow::leaveEvent(QEvent* event) {
    showControls(false);
    QWidget::leaveEvent(event);
}

// Builds the list and the floating add button, then creates the editor as a separate drawer on the
// same host. The list is filled at once from whatever the cache holds; showDrawer is what asks for
// fresh data.
CourseAlarmDrawer::CourseAlarmDrawer(QWidget* host, const EditorContext& context, LocalAlarmCache& cache,
                                     RecordListModel& alarms)
    : Drawer(host, context.layer.catalogue()), context_(context), cache_(cache), alarms_(alarms) {
    setObjectName(QStringLiteral("courseAlarmDrawer"));
    setWidthPx(widthPx);
    setTitleKey(QStringLiteral("课程表闹钟设置"));
    MessageCatalogue& cat = context_.layer.catalogue();

    reset_ = new QPushButton;
    reset_->setObjectName(QStringLiteral("courseResetTemplate"));
    reset_->setProperty("kitRole", QStringLiteral("text"));
    reset_->setCursor(Qt::PointingHandCursor);
    retranslateWith(cat, reset_, [this, &cat] { reset_->setText(cat.t(QStringLiteral("重置模板"))); });
    // Stays hidden until setUsingUserTemplate reports that a user template is in use.
    reset_->setVisible(false);
    connect(reset_, &QPushButton::clicked, this, &CourseAlarmDrawer::resetRequested);
    addHeaderWidget(reset_);

    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    // The bottom margin of 44 + 20 = 64 pixels matches the space the add button takes up, so the
    // last row can stand clear of it.
    listLayout_->setContentsMargins(0, 0, 0, addButtonPx + addMargin);
    listLayout_->setSpacing(8);
    // The stretch stays last and the empty label first. updateList relies on this when it inserts
    // rows from index 1, and the stretch keeps them at the top.
    listLayout_->addStretch(1);
    empty_ = new QLabel;
    empty_->setObjectName(QStringLiteral("courseAlarmEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: #808695; padding: 40px 0;"));
    retranslateWith(cat, empty_, [this, &cat] { empty_->setText(cat.t(QStringLiteral("暂无闹钟"))); });
    listLayout_->insertWidget(0, empty_);
    bodyLayout()->addWidget(list_);

    // Made a child of the panel and put in no layout, so that it floats over the list;
    // placeAddButton sets its position.
    add_ = new IconButton(QStringLiteral("plus"), panel());
    add_->setObjectName(QStringLiteral("courseAlarmAdd"));
    add_->setButtonSize(addButtonPx);
    add_->setIconSize(22);
    add_->setColors(Qt::white, Qt::white);
    // A radius of 22 is half the button size of 44, which makes the button round.
    add_->setStyleSheet(QStringLiteral("background: #2D8CF0; border-radius: 22px;"));
    add_->setAttribute(Qt::WA_StyledBackground);
    add_->setFocusPolicy(Qt::NoFocus);
    connect(add_, &QAbstractButton::clicked, this, [this] { onAddBtnClicked(); });
    // The panel can change size or appear without a resize of the drawer itself, so its events are
    // watched as well.
    panel()->installEventFilter(this);
    placeAddButton();

    editor_ = new CourseAlarmEditor(host, context_);
    connect(editor_, &CourseAlarmEditor::done, this, [this] { onAlarmSaved(); });

    // The list follows every successful query of the shared list, which
    // reloads on the alarm list updates that name the course alarms.
    connect(&alarms_, &RecordListModel::reloaded, this, [this] { updateList(); });
    updateList();
}

CourseAlarmDrawer::~CourseAlarmDrawer() {
    // The editor sits on the window beside the drawer and goes with it.
    delete editor_;
}

void CourseAlarmDrawer::setUsingUserTemplate(bool on) {
    usingUserTemplate_ = on;
    reset_->setVisible(on);
}

// Only blocks the reset button while loading; whether it is shown depends on setUsingUserTemplate
// alone.
void CourseAlarmDrawer::setLoading(bool on) {
    loading_ = on;
    reset_->setEnabled(!on);
}

// The rows are derived from the sections as well as from the alarms, so new sections call for a
// rebuild even when no alarm changed. The editor needs the same list.
void CourseAlarmDrawer::setSections(const QList<Section>& sections) {
    sections_ = sections;
    editor_->setSections(sections);
    updateList();
}

// Rows from the cache are put in place before the query starts, so the drawer does not have to
// open on an empty list while the answer is pending.
void CourseAlarmDrawer::showDrawer() {
    updateList();
    reload();
    openDrawer();
}

// Entries whose widget has already been destroyed are skipped.
QList<CourseAlarmRow*> CourseAlarmDrawer::rows() const {
    QList<CourseAlarmRow*> out;
    for (const QPointer<CourseAlarmRow>& r : rows_)
        if (r)
            out.append(r);
    return out;
}

// Rebuilds every row from the cache and the sections. A category with no cached data counts as an
// empty list and shows the empty label.
void CourseAlarmDrawer::updateList() {
    MessageCatalogue& cat = context_.layer.catalogue();
    listItems_ =
        CourseAlarmRules::listItems(cache_.getData(AlarmRecord::courseCategory()).value_or(QJsonArray()),
                                    sections_, [&cat](const QString& k) { return cat.t(k); });
    // Old rows leave the list at once; they go later, since one of them may
    // be the sender of what made the list change.
    for (const QPointer<CourseAlarmRow>& r : std::as_const(rows_)) {
        if (r) {
            r->hide();
            listLayout_->removeWidget(r);
            r->deleteLater();
        }
    }
    rows_.clear();
    int at = 1; // after the empty label
    for (const CourseAlarmItem& item : std::as_const(listItems_)) {
        auto* row = new CourseAlarmRow(item, cat, list_);
        listLayout_->insertWidget(at++, row);
        row->show();
        rows_.append(row);
        // The handlers hold their own copy of the item, since listItems_ is replaced on the next
        // update while an old row may still await deletion.
        connect(row, &CourseAlarmRow::editClicked, this, [this, item] { onEditItem(item); });
        connect(row, &CourseAlarmRow::deleteClicked, this, [this, item] { onDeleteItem(item); });
        // The switch asks before it changes and is answered through done, which
        // onSwitchBeforeChange calls once the service has replied.
        row->onSwitch()->setBeforeChange(
            [this, item](bool, Switch::Done done) { onSwitchBeforeChange(item, std::move(done)); });
    }
    empty_->setVisible(listItems_.isEmpty());
}

void CourseAlarmDrawer::reload() {
    alarms_.reload();
}

// Sends the opposite of the state the row was built with: an item that is on is sent as 0. Only
// this field is set in the update.
void CourseAlarmDrawer::onSwitchBeforeChange(const CourseAlarmItem& item, std::function<void(bool)> done) {
    const int onState = item.onState ? 0 : 1;
    const QJsonValue id = item.id;
    // The answer may arrive after the drawer is gone, so the callback captures the layer through a
    // guarded pointer and copies of the values, not the drawer itself.
    QPointer<UiLayer> layer(&context_.layer);
    RecordFields fields;
    fields.onState = onState;
    RecordsClient(context_.requester)
        .update(id, fields, [layer, id, onState, done](const RecordsAnswer<RecordsDone>& answer) {
            if (answer.ok() && layer)
                layer->bus().emit(Event_updateLocalDataByOnChanged,
                                  QJsonObject{{QStringLiteral("id"), id},
                                              {QStringLiteral("on_state"), onState},
                                              {QStringLiteral("category"), AlarmRecord::courseCategory()}});
            done(answer.ok());
        });
}

void CourseAlarmDrawer::onEditItem(const CourseAlarmItem& item) {
    editor_->showDrawer(item.alarm);
}

void CourseAlarmDrawer::onAddBtnClicked() {
    // An empty alarm opens the editor for a new entry, where onEditItem passes the existing one.
    editor_->showDrawer(std::nullopt);
}

// One delete dialog may be open at a time; a further click is ignored, so delItem_ keeps naming
// the alarm that the open dialog asks about.
void CourseAlarmDrawer::onDeleteItem(const CourseAlarmItem& item) {
    if (deleteDialog_ && deleteDialog_->isOpen())
        return;
    delItem_ = item;
    MessageCatalogue& cat = context_.layer.catalogue();
    auto* dialog = new Dialog(host(), cat);
    dialog->setObjectName(QStringLiteral("deleteCourseAlarmDialog"));
    dialog->setPanelWidth(320);
    // A click beside the panel does not dismiss the question.
    dialog->setMaskClosable(false);
    dialog->setIconName(QStringLiteral("trash"), Theme::error);
    dialog->setTitleKey(QStringLiteral("删除闹钟"));
    const QString name = item.name;
    retranslateWith(cat, dialog,
                    [dialog, &cat, name] { dialog->setText(AlarmListTexts::deleteQuestion(name, cat)); });
    dialog->setDetailKey(QStringLiteral("删除后不可恢复"));
    dialog->addButton(QStringLiteral("取消"), Dialog::ButtonRole::Secondary);
    // "删除" closes only once the service deleted it.
    dialog->addButton(QStringLiteral("删除"), Dialog::ButtonRole::Primary, false);
    dialog->setDeleteOnClose(true);
    connect(dialog, &Dialog::accepted, this, [this] { onDelAlarm(); });
    // Cancelling forgets the alarm, after which onDelAlarm has nothing to act on.
    connect(dialog, &Dialog::rejected, this, [this] { delItem_.reset(); });
    deleteDialog_ = dialog;
    dialog->openDialog();
}

void CourseAlarmDrawer::onDelAlarm() {
    if (!delItem_)
        return;
    QPointer<CourseAlarmDrawer> self(this);
    QPointer<UiLayer> layer(&context_.layer);
    RecordsClient(context_.requester)
        .remove(delItem_->id, [self, layer](const RecordsAnswer<RecordsDone>& answer) {
            // On failure the dialog stays open and delItem_ stays set, so pressing the delete
            // button again repeats the request.
            if (!answer.ok())
                return;
            // The drawer and the layer are checked separately: if the drawer is gone but the layer
            // remains, the deletion is still announced.
            if (self) {
                if (self->deleteDialog_)
                    self->deleteDialog_->closeDialog();
                self->delItem_.reset();
            }
            if (layer)
                layer->bus().emit(Event_updateAlarmList,
                                  QJsonObject{{QStringLiteral("category"), AlarmRecord::courseCategory()}});
        });
}

// The editor reports done here, and the drawer closes it and announces the change. The new row
// comes with the reload that follows, not from this method.
void CourseAlarmDrawer::onAlarmSaved() {
    editor_->closeEditor();
    context_.layer.bus().emit(Event_updateAlarmList,
                              QJsonObject{{QStringLiteral("category"), AlarmRecord::courseCategory()}});
}

// QRect::right() and bottom() are one less than the size: for a panel of 400 by 600 at the origin
// the button goes to x = 399 - 20 - 44 = 335 and y = 599 - 64 = 535.
void CourseAlarmDrawer::placeAddButton() {
    const QRect r = panel()->rect();
    add_->setGeometry(r.right() - addMargin - addButtonPx, r.bottom() - addMargin - addButtonPx, addButtonPx,
                      addButtonPx);
    // Keeps the button above sibling widgets in the panel that would otherwise cover it.
    add_->raise();
}

void CourseAlarmDrawer::resizeEvent(QResizeEvent* event) {
    Drawer::resizeEvent(event);
    placeAddButton();
}

bool CourseAlarmDrawer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeAddButton();
    // The event is only observed; the base class still decides whether it goes on to the panel.
    return Drawer::eventFilter(watched, event);
}

} // namespace brimbell
