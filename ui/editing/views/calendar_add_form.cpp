// SPDX-License-Identifier: MIT
#include "ui/editing/views/calendar_add_form.h"

#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/views/ring_picker.h"
#include "ui/core/clock.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/calendar_rules.h"
#include "ui/editing/digit_input_rules.h"
#include "ui/editing/views/digit_input_time_group.h"
#include "ui/editing/views/form_grid.h"
#include "ui/editing/views/more_options.h"
#include "ui/editing/working_copy.h"
#include "ui/kit/icons.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/toaster.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brimbell {

namespace {
// A drawer that collects one calendar alarm and hands it on through the submit signal, without
// sending anything to the service itself. Each showDrawer builds a new form from
// CalendarRules::formCopy, and the inputs write their edits into that form's own WorkingCopy.
// save() waits a short delay, then commit() checks the name and emits the copy's data.
// pendingSave_ links the steps: it blocks a second save, and closing or rebuilding the form
// cancels it.
constexpr int nameMaxLength = 64;
} // namespace

CalendarAddForm::CalendarAddForm(QWidget* host, const EditorContext& context)
    : Drawer(host, context.layer.catalogue()), context_(context) {
    setObjectName(QStringLiteral("calendarAddForm"));
    setWidthPx(widthPx);
    // The form holds input: a click beside it does not throw it away.
    setMaskClosable(false);
    setTitleKey(QStringLiteral("添加闹钟"));
    setBodyScrollable(false);
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    bodyLayout()->setSpacing(0);
    connect(this, &Overlay::closed, this, [this] {
        // However the form goes, no preview keeps playing.
        context_.sounds.stopAll();
        // A save still waiting when the drawer closes is dropped, so the closed form submits
        // nothing. The zero matters too, since save() ignores clicks while the handle is set.
        if (pendingSave_) {
            context_.layer.clock().cancel(pendingSave_);
            pendingSave_ = 0;
        }
    });
}

CalendarAddForm::~CalendarAddForm() = default;

// No value means a new alarm. The form is built before the drawer opens, and input left from an
// earlier opening goes with the old form. Only a new alarm puts the focus in the name box.
void CalendarAddForm::showDrawer(const std::optional<QJsonObject>& sub) {
    editing_ = sub.has_value();
    setTitleKey(editing_ ? QStringLiteral("修改闹钟") : QStringLiteral("添加闹钟"));
    build(CalendarRules::formCopy(sub));
    openDrawer();
    raise();
    if (!editing_ && name_)
        name_->setFocus(Qt::OtherFocusReason);
}

// The waiting save is cancelled first, or it would run against the form that comes next. The old
// form is hidden at once but deleted later, so a signal handler still running in one of its
// widgets can return. Its working copy is its child and goes with it.
void CalendarAddForm::dropForm() {
    if (pendingSave_) {
        context_.layer.clock().cancel(pendingSave_);
        pendingSave_ = 0;
    }
    if (!form_)
        return;
    QWidget* old = form_;
    form_ = nullptr;
    old->hide();
    old->deleteLater();
}

void CalendarAddForm::build(const QJsonObject& initial) {
    dropForm();
    MessageCatalogue& cat = context_.layer.catalogue();

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("calendarAddFormContent"));
    form_ = form;
    // Owned by the form, so each form has a copy of its own that lasts exactly as long as its
    // widgets.
    copy_ = new WorkingCopy(initial, form);
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(form);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The narrow drawer's fields shrink to its width instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(16, 16, 20, 12);
    pageLayout->setSpacing(0);
    auto* grid = new QWidget(page);
    pageLayout->addWidget(grid);
    pageLayout->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    // A local is enough here because the rows are only added; AlarmEditor keeps its grid to hide
    // rows later.
    FormGrid rows(grid);
    // The handlers below capture this local and not the member. An old form waiting for its
    // deletion thus writes to its own copy and never to the one of the form that replaced it.
    WorkingCopy* copy = copy_;

    auto* name = new QLineEdit;
    name_ = name;
    name->setObjectName(QStringLiteral("nameEdit"));
    name->setMaxLength(nameMaxLength);
    name->setMinimumHeight(FormGrid::lineHeight);
    name->setClearButtonEnabled(true);
    name->setText(initial.value(QStringLiteral("name")).toString());
    retranslateWith(cat, name,
                    [name, &cat] { name->setPlaceholderText(cat.t(QStringLiteral("请输入闹钟名称"))); });
    connect(name, &QLineEdit::textEdited, copy,
            [copy](const QString& text) { copy->set(QStringLiteral("name"), text); });
    connect(name, &QLineEdit::returnPressed, this, [this] { save(); });
    rows.addRow(cat, QStringLiteral("名称："), name, true, true);

    auto* times = new DigitInputTimeGroup;
    times_ = times;
    times->setTimes(DigitInputRules::timeTexts(initial.value(QStringLiteral("time"))));
    // Connected after setTimes, so the first fill is not written back; the copy keeps the times it
    // was built with until the user edits them.
    connect(times, &DigitInputTimeGroup::timesChanged, copy, [copy](const QStringList& list) {
        copy->set(QStringLiteral("time"), QJsonArray::fromStringList(list));
    });
    rows.addRow(cat, QStringLiteral("时间："), times, true);

    auto* ring = new RingPicker(context_.sounds, cat);
    ring_ = ring;
    ring->setValue(initial.value(QStringLiteral("ring")));
    connect(ring, &RingPicker::valueChanged, copy, [this, copy](const QJsonValue& v) {
        // A choice without a known sound is stored as an empty text, so the field stays in the
        // record, whereas AlarmEditor stores an undefined value.
        copy->set(QStringLiteral("ring"), context_.sounds.ring(v) ? v : QJsonValue(QString()));
    });
    rows.addRow(cat, QStringLiteral("铃声："), ring, true, true);

    auto* more = new MoreOptions(*copy, cat);
    more_ = more;
    rows.addWide(more);

    auto* footer = new QWidget(form);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(16, 8, 16, 12);
    auto* saveButton = new QPushButton(footer);
    save_ = saveButton;
    saveButton->setObjectName(QStringLiteral("calendarFormSave"));
    saveButton->setProperty("kitRole", QStringLiteral("primary"));
    saveButton->setIcon(Icons::icon(QStringLiteral("check"), Qt::white));
    saveButton->setIconSize({18, 18});
    saveButton->setMinimumHeight(32);
    saveButton->setCursor(Qt::PointingHandCursor);
    retranslateWith(cat, saveButton, [saveButton, &cat] {
        saveButton->setToolTip(cat.t(QStringLiteral("确定")));
        saveButton->setAccessibleName(cat.t(QStringLiteral("确定")));
    });
    footerLayout->addWidget(saveButton);
    outer->addWidget(footer);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });

    // The form had no parent until now; the layout places it in the drawer's body, which then owns
    // it.
    bodyLayout()->addWidget(form);
    form->show();
}

// There is no copy before the first showDrawer, so nothing can be saved then. This form always has
// a time list, so each save waits, unlike in AlarmEditor, where some kinds save at once.
void CalendarAddForm::save() {
    if (!copy_ || pendingSave_)
        return;
    // A time entry that this click closed or left has delivered its value by then.
    pendingSave_ = context_.layer.clock().schedule(
        saveDelayMs,
        [this] {
            // Cleared before commit(), so a save turned down for its name can be tried again.
            pendingSave_ = 0;
            commit();
        },
        this);
}

// The state is tested again because the drawer may have closed during the delay.
void CalendarAddForm::commit() {
    if (!copy_ || !isOpen())
        return;
    const QJsonValue name = copy_->value(QStringLiteral("name"));
    // A name that is missing or not a text counts as empty: the toast shows, nothing is emitted
    // and the input stays.
    if (!name.isString() || name.toString().isEmpty()) {
        context_.toaster.error(context_.layer.catalogue().t(QStringLiteral("请输入闹钟名称")));
        return;
    }
    // The drawer stays open and the form keeps its input; closing it is left to whoever handles
    // the signal.
    Q_EMIT submit(copy_->data());
}

} // namespace brimbell
