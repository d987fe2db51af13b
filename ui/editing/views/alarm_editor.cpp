// SPDX-License-Identifier: MIT
#include "ui/editing/views/alarm_editor.h"

#include "ui/alarms/alarm_record.h"
#include "ui/alarms/script_approvals.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/views/ring_picker.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/settings_store.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/alarm_save_rules.h"
#include "ui/editing/digit_input_rules.h"
#include "ui/editing/editor_defaults.h"
#include "ui/editing/editor_kinds.h"
#include "ui/editing/views/count_down_editor.h"
#include "ui/editing/views/day_editor.h"
#include "ui/editing/views/digit_input_time_group.h"
#include "ui/editing/views/half_or_one_editor.h"
#include "ui/editing/views/month_editor.h"
#include "ui/editing/views/more_options.h"
#include "ui/editing/views/week_editor.h"
#include "ui/editing/views/year_editor.h"
#include "ui/editing/working_copy.h"
#include "ui/kit/icons.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/theme.h"
#include "ui/kit/toaster.h"
#include "ui/service/records_client.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brimbell {

namespace {

// Builds the form that the alarm kinds share and carries a save from the click to the service's
// answer. Each input writes the user's edits into one WorkingCopy, and a change of that copy comes
// back through syncAll, which sets the check boxes and the row visibility again. save() decides
// when to act; submit() then checks the copy, prepares it and sends it as an update or an add. The
// callback for the answer can run without the editor, so it carries what it needs to reload the
// list. A kind has to call buildForm before anything here uses form_ or the widgets.
constexpr int nameMaxLength = 64;
constexpr int wideFieldMax = 360;

} // namespace

// A name that matches no kind gives null, which AddDrawer::makeEditor takes as having no editor to
// show, so callers must check the result.
AlarmEditor* AlarmEditor::create(const QString& name, const EditorContext& context, const QString& category,
                                 const std::optional<QJsonObject>& alarmInfo, QWidget* parent) {
    if (name == AlarmKind::day)
        return new DayEditor(context, category, alarmInfo, parent);
    if (name == AlarmKind::week)
        return new WeekEditor(context, category, alarmInfo, parent);
    if (name == AlarmKind::month)
        return new MonthEditor(context, category, alarmInfo, parent);
    if (name == AlarmKind::year)
        return new YearEditor(context, category, alarmInfo, parent);
    if (name == AlarmKind::halfOrOne)
        return new HalfOrOneEditor(context, category, alarmInfo, parent);
    if (name == AlarmKind::countDown)
        return new CountDownEditor(context, category, alarmInfo, parent);
    return nullptr;
}

// The working copy is a child of the editor and goes with it. It is made from the parameters
// before any widget exists, so buildForm can fill the inputs straight from it. The object name
// comes from the kind: "day" gives "dayEditor".
AlarmEditor::AlarmEditor(const EditorContext& context, const QString& kind, const QString& category,
                         const std::optional<QJsonObject>& alarmInfo, QWidget* parent)
    : QWidget(parent), context_(context), kind_(kind), category_(category), alarmInfo_(alarmInfo),
      copy_(new WorkingCopy(EditorDefaults::initial(kind, alarmInfo), this)) {
    setObjectName(kind + QStringLiteral("Editor"));
}

AlarmEditor::~AlarmEditor() = default;

MessageCatalogue& AlarmEditor::catalogue() const {
    return context_.layer.catalogue();
}

// onceRow_ stays -1 for a kind that never called addOnceRow. Testing it first also keeps form_
// from being used before buildForm has made it.
bool AlarmEditor::isOnceRowShown() const {
    return onceRow_ >= 0 && form_->isRowVisible(onceRow_);
}

// The order of the steps matters: form_ must exist before addKindRows adds to it, and the rows
// appear in the order they are added. The save button sits outside the scroll area, so it stays in
// view however long the form gets.
void AlarmEditor::buildForm() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("editorScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("editorPage"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(16, 16, 20, 12);
    pageLayout->setSpacing(0);
    formHost_ = new QWidget(page);
    pageLayout->addWidget(formHost_);
    // The stretch takes up the spare height, so a short form keeps its rows at the top.
    pageLayout->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    form_ = std::make_unique<FormGrid>(formHost_);
    MessageCatalogue& cat = catalogue();

    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("nameEdit"));
    name_->setMaxLength(nameMaxLength);
    name_->setMaximumWidth(wideFieldMax);
    name_->setMinimumHeight(FormGrid::lineHeight);
    name_->setClearButtonEnabled(true);
    name_->setText(AlarmRecord::scalarText(copy_->value(QStringLiteral("name"))));
    // A long name shows from its first character, not scrolled to its end.
    name_->setCursorPosition(0);
    retranslateWith(cat, name_,
                    [this, &cat] { name_->setPlaceholderText(cat.t(QStringLiteral("请输入闹钟名称"))); });
    // textEdited reports only what the user types, so the setText above does not write the name
    // back into the copy.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { copy_->set(QStringLiteral("name"), text); });
    // Enter in the name box saves, as the button would.
    connect(name_, &QLineEdit::returnPressed, this, [this] { save(); });
    form_->addRow(cat, QStringLiteral("名称："), name_, true, true);

    addKindRows(*form_);

    ring_ = new RingPicker(context_.sounds, cat);
    ring_->setMaximumWidth(wideFieldMax);
    ring_->setValue(copy_->value(QStringLiteral("ring")));
    // Connected after setValue, so filling in the record's own ring does not count as a change.
    connect(ring_, &RingPicker::valueChanged, this, [this](const QJsonValue& v) {
        // No sound is no field at all.
        copy_->set(QStringLiteral("ring"), context_.sounds.ring(v) ? v : QJsonValue(QJsonValue::Undefined));
    });
    form_->addRow(cat, QStringLiteral("铃声："), ring_, true, true);

    more_ = new MoreOptions(*copy_, cat);
    form_->addWide(more_);

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("editorFooter"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(16, 8, 16, 12);
    save_ = new QPushButton(footer);
    save_->setObjectName(QStringLiteral("editorSave"));
    save_->setProperty("kitRole", QStringLiteral("primary"));
    save_->setIcon(Icons::icon(QStringLiteral("check"), Qt::white));
    save_->setIconSize({18, 18});
    save_->setMinimumHeight(32);
    save_->setCursor(Qt::PointingHandCursor);
    retranslateWith(cat, save_, [this, &cat] {
        save_->setToolTip(cat.t(QStringLiteral("确定")));
        save_->setAccessibleName(cat.t(QStringLiteral("确定")));
    });
    footerLayout->addWidget(save_);
    outer->addWidget(footer);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });

    // Connected once all rows are in place, so syncAll never meets a half-built form. The direct
    // call after it sets the first state, which no change has announced.
    connect(copy_, &WorkingCopy::changed, this, [this] { syncAll(); });
    syncAll();
}

// Setting times_ also makes submit() read and validate the list, so a kind without this row skips
// that step.
void AlarmEditor::addTimeRow(FormGrid& form) {
    times_ = new DigitInputTimeGroup;
    times_->setTimes(DigitInputRules::timeTexts(copy_->value(QStringLiteral("time"))));
    // Connected after setTimes, so the list from the record reaches the copy only through an edit
    // or through submit().
    connect(times_, &DigitInputTimeGroup::timesChanged, this, [this](const QStringList& list) {
        copy_->set(QStringLiteral("time"), QJsonArray::fromStringList(list));
    });
    form.addRow(catalogue(), QStringLiteral("时间："), times_, true);
}

// The row's index is kept because syncAll shows or hides the whole row, label included, and not
// just the box.
void AlarmEditor::addOnceRow(FormGrid& form) {
    // "一次" is shown as it is in both languages.
    once_ = boundCheck(QStringLiteral("once"), QStringLiteral("一次"), false);
    once_->setObjectName(QStringLiteral("onceCheck"));
    onceRow_ = form.addRow(catalogue(), QStringLiteral("只响："), once_, true);
}

// The binding runs both ways: syncCheck carries the copy's value to the box, and a click carries
// the box's state to the copy.
QCheckBox* AlarmEditor::boundCheck(const QString& field, const QString& text, bool translate) {
    auto* box = new QCheckBox;
    box->setMinimumHeight(FormGrid::lineHeight);
    box->setCursor(Qt::PointingHandCursor);
    if (translate) {
        MessageCatalogue& cat = catalogue();
        retranslateWith(cat, box, [box, text, &cat] { box->setText(cat.t(text)); });
    } else {
        box->setText(text);
    }
    syncCheck(box, field);
    // clicked, unlike toggled, does not fire on setChecked. A box set by syncCheck therefore
    // writes nothing back, and the two directions cannot set each other off.
    connect(box, &QCheckBox::clicked, this, [this, field](bool on) { copy_->set(field, on); });
    return box;
}

// Only a JSON true checks the box. A missing field, the number 1 or the text "true" shows as
// unchecked.
void AlarmEditor::syncCheck(QCheckBox* box, const QString& field) const {
    const QJsonValue v = copy_->value(field);
    const bool on = v.isBool() && v.toBool();
    if (box->isChecked() != on)
        box->setChecked(on);
}

// Runs after any change of the copy, since the once row depends on the whole record and not on a
// single field. once_ and onceRow_ are tested because not every kind has the row. buildForm runs
// in the kind's own constructor, so syncRows already reaches that kind's version there.
void AlarmEditor::syncAll() {
    if (once_)
        syncCheck(once_, QStringLiteral("once"));
    if (onceRow_ >= 0)
        form_->setRowVisible(onceRow_, AlarmSaveRules::onceShown(kind_, copy_->data()));
    syncRows();
}

// Enter in the name box also comes here, past the disabled button, so the flags and not the button
// keep a second save out. pendingSave_ covers the 50 ms wait, saving_ the time until the answer.
void AlarmEditor::save() {
    if (saving_ || pendingSave_)
        return;
    if (!EditorKinds::hasTimeList(kind_)) {
        submit();
        return;
    }
    // A time entry that this click closed or left has delivered its value
    // by then.
    pendingSave_ = context_.layer.clock().schedule(
        50,
        [this] {
            // Cleared before submit(), so after a failed check the next click can save again.
            pendingSave_ = 0;
            submit();
        },
        this);
}

void AlarmEditor::submit() {
    if (times_) {
        // What the list shows is what is saved, each time in its valid form
        // (a time list a record brought empty or malformed included).
        QStringList valid;
        for (const QString& t : times_->times())
            valid.append(DigitInputRules::validate(t));
        if (valid != times_->times())
            times_->setTimes(valid);
        copy_->set(QStringLiteral("time"), QJsonArray::fromStringList(valid));
    }
    QJsonObject content = copy_->data();
    // An empty result means the form passed; otherwise it is the catalogue key of the message.
    // saving_ is not set yet, so returning here leaves the form ready for another try.
    const QString failed = AlarmSaveRules::check(kind_, content);
    if (!failed.isEmpty()) {
        context_.toaster.error(catalogue().t(failed));
        return;
    }
    // Prepared after the check and before fields() reads the content, so the request carries the
    // prepared record. The reset gives the copy the same content, and a retry after a failed
    // request starts from there.
    AlarmSaveRules::prepare(kind_, content, context_.layer.clock().nowMs());
    copy_->reset(content);

    const RecordFields fields =
        AlarmSaveRules::fields(category_, content, context_.layer.settings().turnonAfterEdit());
    // With an id the record is updated, without one it is added; both answers end in the same
    // callback.
    const std::optional<QJsonValue> id = AlarmSaveRules::editedId(alarmInfo_);
    // Set before the request goes out, so that an answer clears the flag after it was set, however
    // early it comes.
    saving_ = true;
    save_->setEnabled(false);

    // The answer may come after the drawer closed and this editor is gone;
    // the list must reload all the same.
    QPointer<AlarmEditor> self(this);
    // The callback takes the bus and the approvals by reference and the category and script by
    // value, so it reads nothing from the editor. Both referenced objects have to outlive the
    // request.
    EventBus& bus = context_.layer.bus();
    ScriptApprovals& approvals = context_.approvals;
    const QString category = category_;
    const QJsonValue exec = content.value(QStringLiteral("exec"));
    const auto saved = [self, &bus, &approvals, category, exec](bool ok) {
        // A refused save only unlocks the form; the input stays, no done() goes out and no list
        // reloads.
        if (!ok) {
            if (self) {
                self->saving_ = false;
                self->save_->setEnabled(true);
            }
            return;
        }
        // What the user saved here may run here.
        if (exec.isString() && !exec.toString().isEmpty() && !approvals.approve(exec.toString()))
            qWarning("[editor] could not record consent for the saved script");
        if (self) {
            self->saving_ = false;
            self->save_->setEnabled(true);
            Q_EMIT self->done();
        }
        // Sent whether or not the editor still exists. A list that follows the bus reloads when
        // the payload names its category: {"category": "2"} reaches the list of group "2".
        bus.emit(Event_updateAlarmList, QJsonObject{{QStringLiteral("category"), category}});
    };
    RecordsClient records(context_.requester);
    if (id)
        records.update(*id, fields,
                       [saved](const RecordsAnswer<RecordsDone>& answer) { saved(answer.ok()); });
    else
        records.add(fields, [saved](const RecordsAnswer<AddedRecord>& answer) { saved(answer.ok()); });
}

} // namespace brimbell
