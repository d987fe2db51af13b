// SPDX-License-Identifier: MIT
#include "ui/course/views/course_alarm_editor.h"

#include "ui/alarms/alarm_record.h"
#include "ui/alarms/script_approvals.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/views/ring_picker.h"
#include "ui/core/clock.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/settings_store.h"
#include "ui/core/ui_layer.h"
#include "ui/course/course_alarm_rules.h"
#include "ui/course/course_bell_rule.h"
#include "ui/editing/views/form_grid.h"
#include "ui/editing/views/more_options.h"
#include "ui/editing/working_copy.h"
#include "ui/kit/icons.h"
#include "ui/kit/number_box.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/theme.h"
#include "ui/kit/toaster.h"
#include "ui/service/records_client.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimbell {

namespace {

// Builds the course alarm form, keeps it in step with a working copy of the alarm's fields, and
// sends the result to the records service. Handlers on the widgets write into the working copy,
// whose change signal runs syncForm, and that writes the state back to the widgets. Opening resets
// the copy for the given record or for a new alarm. Saving waits briefly, checks the form, builds
// the content, then updates or adds a record depending on whether an id is found. Two flags, one
// for a waiting save and one for a save under way, keep clicks from sending twice.
constexpr int wideFieldMax = 360;
constexpr int cellsPerLine = 4;

const QString sectionsKey = QStringLiteral("sections");

// A section cell: its name, a check mark and the accent tint when chosen.
const char* sectionCellStyle =
    "QPushButton { border: 1px solid #DCDEE2; border-radius: 4px; padding: 4px 10px; background: #FFFFFF;"
    " color: #17233D; text-align: left; }"
    "QPushButton:hover { border-color: #57A3F3; }"
    "QPushButton:checked { border-color: #2D8CF0; background: #E8F3FE; color: #2D8CF0; }";

} // namespace

// The working copy is made in the initializer list because buildForm hands it to MoreOptions and
// ends with a syncForm that reads it. As a child of this drawer it is deleted along with it.
CourseAlarmEditor::CourseAlarmEditor(QWidget* host, const EditorContext& context)
    : Drawer(host, context.layer.catalogue()), context_(context),
      copy_(new WorkingCopy(CourseAlarmRules::defaultForm(), this)) {
    setObjectName(QStringLiteral("courseAlarmEditor"));
    setWidthRatio(widthShare);
    setMaskClosable(false);
    setTitleKey(QStringLiteral("添加闹钟"));
    buildForm();
    // Whenever the editor closes its sounds stop.
    connect(this, &Overlay::closed, this, [this] { context_.sounds.stopAll(); });
}

CourseAlarmEditor::~CourseAlarmEditor() = default;

const QJsonObject& CourseAlarmEditor::formData() const {
    return copy_->data();
}

// Runs once, from the constructor. Later changes reach the widgets through syncForm, and just the
// section grid is built anew, by rebuildSections.
void CourseAlarmEditor::buildForm() {
    MessageCatalogue& cat = context_.layer.catalogue();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("courseEditorPage"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* formHost = new QWidget(page);
    pageLayout->addWidget(formHost);
    auto* form = new FormGrid(formHost);

    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("nameEdit"));
    name_->setMaxLength(CourseAlarmRules::nameMaxLength);
    name_->setMaximumWidth(wideFieldMax);
    name_->setMinimumHeight(FormGrid::lineHeight);
    name_->setClearButtonEnabled(true);
    retranslateWith(cat, name_,
                    [this, &cat] { name_->setPlaceholderText(cat.t(QStringLiteral("请输入闹钟名称"))); });
    // textEdited reports typing but not setText, so the name that syncForm writes does not come
    // back here as an edit.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& t) { copy_->set(QStringLiteral("name"), t); });
    form->addRow(cat, QStringLiteral("名称："), name_, true, true);

    // "提醒：" two lines: check box, minutes, "分钟".
    auto* remind = new QWidget;
    auto* remindLayout = new QVBoxLayout(remind);
    remindLayout->setContentsMargins(0, 0, 0, 0);
    remindLayout->setSpacing(4);
    // Builds one reminder line and hands its widgets back through the reference parameters, so the
    // same code fills the before and the after members. The slots connected inside outlive this
    // call, which is why they copy the key strings instead of referring to the parameters.
    const auto line = [&](const QString& key, const QString& enabledField, const QString& minutesField,
                          QCheckBox*& check, NumberBox*& box, QWidget*& lineWidget) {
        lineWidget = new QWidget;
        auto* row = new QHBoxLayout(lineWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        check = new QCheckBox;
        check->setObjectName(enabledField + QStringLiteral("Check"));
        check->setMinimumHeight(FormGrid::lineHeight);
        check->setCursor(Qt::PointingHandCursor);
        retranslateWith(cat, check, [check, key, &cat] { check->setText(cat.t(key)); });
        box = new NumberBox(CourseAlarmRules::minutesMin, CourseAlarmRules::minutesMax, 80);
        box->setObjectName(minutesField + QStringLiteral("Box"));
        auto* unit = new QLabel;
        retranslateWith(cat, unit, [unit, &cat] { unit->setText(cat.t(QStringLiteral("分钟"))); });
        row->addWidget(check);
        row->addWidget(box);
        row->addWidget(unit);
        row->addStretch(1);
        // clicked is emitted for a user's click and not by setChecked, so this handler needs no
        // syncing_ test.
        connect(check, &QCheckBox::clicked, this,
                [this, enabledField](bool on) { copy_->set(enabledField, on); });
        NumberBox* b = box;
        // valueChanged also fires when syncForm calls setValue, so syncing_ keeps such calls from
        // writing back into the form. An empty box is stored as 0 whatever v holds, while a box
        // showing 15 stores 15; 0 lies outside the 1 to 240 range and so differs from a real
        // minute count.
        connect(box, &QSpinBox::valueChanged, this, [this, minutesField, b](int v) {
            if (!syncing_)
                copy_->set(minutesField, b->text().isEmpty() ? 0 : v);
        });
        remindLayout->addWidget(lineWidget);
    };
    line(QStringLiteral("上课前"), QStringLiteral("beforeEnabled"), QStringLiteral("beforeMinutes"),
         beforeCheck_, beforeBox_, beforeLine_);
    line(QStringLiteral("下课后"), QStringLiteral("afterEnabled"), QStringLiteral("afterMinutes"),
         afterCheck_, afterBox_, afterLine_);
    form->addRow(cat, QStringLiteral("提醒："), remind, true);

    sectionsHost_ = new QWidget;
    sectionsHost_->setObjectName(QStringLiteral("courseSectionGrid"));
    sectionsLayout_ = new QVBoxLayout(sectionsHost_);
    sectionsLayout_->setContentsMargins(0, 6, 0, 0);
    sectionsLayout_->setSpacing(6);
    form->addRow(cat, QStringLiteral("课程："), sectionsHost_, true, true);

    ring_ = new RingPicker(context_.sounds, cat);
    ring_->setMaximumWidth(wideFieldMax);
    // A value the sound catalogue does not resolve is stored as an empty string, so this handler
    // puts either a known ring or an empty string into the form.
    connect(ring_, &RingPicker::valueChanged, this, [this](const QJsonValue& v) {
        copy_->set(QStringLiteral("ring"), context_.sounds.ring(v) ? v : QJsonValue(QString()));
    });
    form->addRow(cat, QStringLiteral("铃声："), ring_, true, true);

    // Shares the working copy itself, so its options belong to the same data that syncForm and
    // saveCore read.
    more_ = new MoreOptions(*copy_, cat);
    form->addWide(more_);
    pageLayout->addStretch(1);

    save_ = new QPushButton;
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
    connect(save_, &QPushButton::clicked, this, [this] { onSaveBtnClicked(); });
    pageLayout->addSpacing(12);
    pageLayout->addWidget(save_);

    bodyLayout()->addWidget(page);
    // Connected after the widgets exist, because syncForm uses the name, minute, check and ring
    // members without testing them for null.
    connect(copy_, &WorkingCopy::changed, this, [this] { syncForm(); });
    // The grid comes first, so that syncForm has the cells to mark.
    rebuildSections();
    syncForm();
}

// An equal list returns early, which spares the grid when the page pushes the same sections again.
// After a real change the new cells start unchecked, so syncForm has to follow to mark the chosen
// ones. The names already chosen in the form are not touched here.
void CourseAlarmEditor::setSections(const QList<Section>& sections) {
    if (sections == sections_)
        return;
    sections_ = sections;
    rebuildSections();
    syncForm();
}

void CourseAlarmEditor::rebuildSections() {
    // takeAt removes the item from the layout but deletes nothing, so the item and its widget are
    // both disposed of here. The widget goes through deleteLater, which lets it finish an event it
    // may be handling; a grid host takes its cells with it.
    while (QLayoutItem* item = sectionsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Old cells live on until the event loop runs the deferred deletes, so their QPointers are not
    // null yet. Without this clear, sectionButton could return a cell that is about to go.
    sectionButtons_.clear();
    // A plain pointer does not become null when its label is deleted, so it is reset by hand. It
    // stays null while there are groups to show.
    noSections_ = nullptr;
    MessageCatalogue& cat = context_.layer.catalogue();
    const QList<CourseSectionGroup> groups = CourseAlarmRules::sectionGroups(sections_);
    if (groups.isEmpty()) {
        noSections_ = new QLabel;
        noSections_->setObjectName(QStringLiteral("noSectionsLabel"));
        noSections_->setStyleSheet(QStringLiteral("color: #808695;"));
        QLabel* label = noSections_;
        retranslateWith(cat, label,
                        [label, &cat] { label->setText(cat.t(QStringLiteral("请先加载课程表模板"))); });
        sectionsLayout_->addWidget(noSections_);
        return;
    }
    for (const CourseSectionGroup& group : groups) {
        auto* title = new QLabel;
        title->setStyleSheet(QStringLiteral("color: #808695; font-weight: bold;"));
        const QString key = group.title;
        retranslateWith(cat, title, [title, key, &cat] { title->setText(cat.t(key)); });
        sectionsLayout_->addWidget(title);
        auto* gridHost = new QWidget;
        auto* grid = new QGridLayout(gridHost);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
        int i = 0;
        for (const Section& section : group.sections) {
            auto* cell = new QPushButton(section.name);
            cell->setObjectName(QStringLiteral("sectionCell"));
            cell->setProperty("sectionName", section.name);
            cell->setCheckable(true);
            cell->setCursor(Qt::PointingHandCursor);
            cell->setStyleSheet(QString::fromLatin1(sectionCellStyle));
            cell->setMinimumHeight(30);
            // The section and, below, its name are copied because groups ends with this call,
            // while the lambdas live as long as the cell.
            const Section s = section;
            retranslateWith(cat, cell, [cell, s, &cat] {
                cell->setToolTip(
                    CourseAlarmRules::sectionTimeTitle(s, [&cat](const QString& k) { return cat.t(k); }));
            });
            const QString name = section.name;
            connect(cell, &QPushButton::clicked, this, [this, name] { onSectionClicked(name); });
            grid->addWidget(cell, i / cellsPerLine, i % cellsPerLine);
            sectionButtons_.append(cell);
            ++i;
        }
        // Stretches all four columns alike even when a group fills fewer, so two cells keep the
        // width they would have in a full line.
        for (int c = 0; c < cellsPerLine; ++c)
            grid->setColumnStretch(c, 1);
        sectionsLayout_->addWidget(gridHost);
    }
}

// Writes the working copy's state into the widgets. syncing_ is set for the whole pass because
// setValue on the minute boxes emits valueChanged, whose handler would otherwise store the value
// again.
void CourseAlarmEditor::syncForm() {
    syncing_ = true;
    const QJsonObject& f = copy_->data();
    // setText moves the cursor to the end, so it is called just when the text differs. Otherwise
    // each letter typed in the middle of a name would come back through the change signal and
    // throw the cursor out of place.
    if (name_->text() != f.value(QStringLiteral("name")).toString())
        name_->setText(f.value(QStringLiteral("name")).toString());
    const bool before = f.value(QStringLiteral("beforeEnabled")).toBool();
    const bool after = f.value(QStringLiteral("afterEnabled")).toBool();
    beforeCheck_->setChecked(before);
    afterCheck_->setChecked(after);
    // The default stands in when the field is missing or is not a whole number. A stored 0 is a
    // number, so it is not replaced.
    beforeBox_->setValue(f.value(QStringLiteral("beforeMinutes")).toInt(CourseAlarmRules::defaultMinutes));
    afterBox_->setValue(f.value(QStringLiteral("afterMinutes")).toInt(CourseAlarmRules::defaultMinutes));
    beforeBox_->setEnabled(before);
    afterBox_->setEnabled(after);
    // A line that is off is dimmed.
    beforeLine_->setStyleSheet(before ? QString() : QStringLiteral("QLabel { color: #C5C8CE; }"));
    afterLine_->setStyleSheet(after ? QString() : QStringLiteral("QLabel { color: #C5C8CE; }"));
    for (const QPointer<QPushButton>& b : std::as_const(sectionButtons_)) {
        if (!b)
            continue;
        // The name is read from the property because the visible text changes: a chosen section
        // named A shows as "✓ A".
        const QString name = b->property("sectionName").toString();
        const bool on = isSectionChecked(name);
        // A clicked cell has already toggled itself; setting it again from the form lets the
        // form's list decide what is shown.
        b->setChecked(on);
        b->setText(on ? QStringLiteral("✓ ") + name : name);
    }
    ring_->setValue(f.value(QStringLiteral("ring")));
    syncing_ = false;
}

QPushButton* CourseAlarmEditor::sectionButton(const QString& name) const {
    for (const QPointer<QPushButton>& b : sectionButtons_)
        if (b && b->property("sectionName").toString() == name)
            return b;
    return nullptr;
}

bool CourseAlarmEditor::isSectionChecked(const QString& name) const {
    return CourseBellRule::chosenSections(copy_->data()).contains(name);
}

// Reads the chosen names from the form, lets toggleSection work out the new list and stores that
// as a whole. Entries that are not strings are dropped on the way: a stored list of A, 3, B is
// passed on as A, B. The cells are not touched here, as syncForm marks them.
void CourseAlarmEditor::onSectionClicked(const QString& name) {
    QStringList chosen;
    for (const QJsonValue& v : copy_->value(sectionsKey).toArray())
        if (v.isString())
            chosen.append(v.toString());
    copy_->set(sectionsKey,
               QJsonArray::fromStringList(CourseAlarmRules::toggleSection(chosen, name, sections_)));
}

// Keeps the record because saveCore later takes the id from it, then refills the form before the
// drawer opens.
void CourseAlarmEditor::showDrawer(const std::optional<QJsonObject>& record) {
    alarmInfo_ = record;
    // A save still waiting from the last click would run saveCore on the newly loaded form, so it
    // is cancelled first. 0 means that none is waiting.
    if (pendingSave_) {
        context_.layer.clock().cancel(pendingSave_);
        pendingSave_ = 0;
    }
    copy_->reset(CourseAlarmRules::initialForm(record));
    // The title goes by the id, not by whether a record was given. saveCore uses the same test to
    // pick update or add, so title and action agree.
    setTitleKey(CourseAlarmRules::editedId(record) ? QStringLiteral("修改闹钟") : QStringLiteral("添加闹钟"));
    openDrawer();
}

void CourseAlarmEditor::closeEditor() {
    closeDrawer();
}

void CourseAlarmEditor::onSaveBtnClicked() {
    // Drops clicks while a save is waiting or under way, so a double click sends one request.
    if (saving_ || pendingSave_)
        return;
    // A number box this click left has delivered its value by then.
    pendingSave_ = context_.layer.clock().schedule(
        50,
        [this] {
            // Cleared before saveCore runs, so that after a failed check the next click can
            // schedule a save again.
            pendingSave_ = 0;
            saveCore();
        },
        this);
}

void CourseAlarmEditor::saveCore() {
    // Tested again because saveCore is public and can be called without going through the button.
    if (saving_)
        return;
    const QJsonObject form = copy_->data();
    // check returns the catalogue key of a message, or an empty string when the form passes. A
    // failure returns before saving_ is set, so the button stays usable and the user can correct
    // the form.
    const QString failed = CourseAlarmRules::check(form);
    if (!failed.isEmpty()) {
        context_.toaster.error(context_.layer.catalogue().t(failed));
        return;
    }
    const QJsonObject content = CourseAlarmRules::buildContent(form);
    const std::optional<QJsonValue> id = CourseAlarmRules::editedId(alarmInfo_);
    const RecordFields fields =
        CourseAlarmRules::saveFields(content, id.has_value(), context_.layer.settings().turnonAfterEdit());
    saving_ = true;
    save_->setEnabled(false);
    // The answer may arrive after the drawer is deleted, so the handler tests self before touching
    // it. The approvals and the script text are captured apart from self, because consent is
    // recorded even then; the approvals object must therefore outlive the request.
    QPointer<CourseAlarmEditor> self(this);
    ScriptApprovals& approvals = context_.approvals;
    const QString exec = content.value(QStringLiteral("exec")).toString();
    const auto saved = [self, &approvals, exec](bool ok) {
        // approve is reached just for an accepted save with a script in it. If recording fails,
        // that is logged and the save still counts as done.
        if (ok && !exec.isEmpty() && !approvals.approve(exec))
            qWarning("[course] could not record consent for the saved script");
        if (!self)
            return;
        // Both outcomes free the button, and this happens before done is emitted, so a slot on
        // done finds the editor ready. After a refusal nothing is emitted and the form keeps its
        // values for another try.
        self->saving_ = false;
        self->save_->setEnabled(true);
        if (ok)
            Q_EMIT self->done();
    };
    RecordsClient records(context_.requester);
    // The two calls answer with different types, so each answer is reduced to ok() for the shared
    // handler.
    if (id)
        records.update(*id, fields, [saved](const RecordsAnswer<RecordsDone>& a) { saved(a.ok()); });
    else
        records.add(fields, [saved](const RecordsAnswer<AddedRecord>& a) { saved(a.ok()); });
}

} // namespace brimbell
