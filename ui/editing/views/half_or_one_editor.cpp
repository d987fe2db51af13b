// SPDX-License-Identifier: MIT
#include "ui/editing/views/half_or_one_editor.h"

#include "ui/alarms/alarm_record.h"
#include "ui/core/message_catalogue.h"
#include "ui/editing/views/help_mark.h"
#include "ui/editing/working_copy.h"
#include "ui/kit/retranslate.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>

namespace brimbell {

namespace {

// Edits the two booleans of the working copy's "freq" array: index 0 is the full hour, index 1 the
// half hour. Reading is tolerant: a missing array, a short one or an element that is not a boolean
// counts as false. A click on a check box writes a new pair into the working copy, and syncRows
// carries values the other way, from the working copy into the boxes.
bool flag(const QJsonValue& freq, int index) {
    const QJsonValue v = freq.toArray().at(index);
    return v.isBool() && v.toBool();
}

} // namespace

HalfOrOneEditor::HalfOrOneEditor(const EditorContext& context, const QString& category,
                                 const std::optional<QJsonObject>& alarmInfo, QWidget* parent)
    : AlarmEditor(context, AlarmKind::halfOrOne, category, alarmInfo, parent) {
    // Called here and not left to the base constructor, during which virtual calls would not yet
    // reach this class's overrides.
    buildForm();
}

// Builds one row: check box, help mark and a stretch that keeps both at the left. The mark and the
// row come back through the pointers, which must not be null; the row has no parent until the
// caller places it in the form.
QCheckBox* HalfOrOneEditor::flagCheck(int index, const QString& key, const QString& tipKey, HelpMark** help,
                                      QWidget** row) {
    MessageCatalogue& cat = catalogue();
    *row = new QWidget;
    auto* h = new QHBoxLayout(*row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* box = new QCheckBox;
    box->setMinimumHeight(FormGrid::lineHeight);
    box->setCursor(Qt::PointingHandCursor);
    retranslateWith(cat, box, [box, key, &cat] { box->setText(cat.t(key)); });
    box->setChecked(flag(workingCopy().value(QStringLiteral("freq")), index));
    // clicked, unlike toggled, is not emitted by setChecked, so syncRows can update the box
    // without writing back to the working copy.
    connect(box, &QCheckBox::clicked, this, [this, index](bool on) {
        const QJsonValue freq = workingCopy().value(QStringLiteral("freq"));
        // Both flags are read afresh at the click, so the other box's value is kept: [true, false]
        // with index 1 ticked becomes [true, true].
        QJsonArray flags{flag(freq, 0), flag(freq, 1)};
        flags[index] = on;
        workingCopy().set(QStringLiteral("freq"), flags);
    });
    h->addWidget(box);
    auto* mark = new HelpMark(*row);
    mark->setPlacement(HelpMark::Placement::Above);
    mark->setMaxTipWidth(270);
    retranslateWith(cat, mark, [mark, tipKey, &cat] { mark->setTip(cat.t(tipKey)); });
    h->addWidget(mark, 0, Qt::AlignVCenter);
    h->addStretch(1);
    *help = mark;
    return box;
}

void HalfOrOneEditor::addKindRows(FormGrid& form) {
    QWidget* row = nullptr;
    full_ = flagCheck(0, QStringLiteral("整点"), QStringLiteral("每个整点，如13:00、14:00、15:00"),
                      &fullHelp_, &row);
    full_->setObjectName(QStringLiteral("fullHourCheck"));
    form.addRow(catalogue(), QStringLiteral("选择："), row, true);
    // row can be reused, since the form already holds the first one.
    half_ = flagCheck(1, QStringLiteral("半点"), QStringLiteral("每个半点，如13:30、14:30、15:30"),
                      &halfHelp_, &row);
    half_->setObjectName(QStringLiteral("halfHourCheck"));
    form.addRow(catalogue(), QStringLiteral("选择："), row, true);
    addOnceRow(form);
}

// Needs both boxes to exist, so addKindRows must have run before.
void HalfOrOneEditor::syncRows() {
    const QJsonValue freq = workingCopy().value(QStringLiteral("freq"));
    if (full_->isChecked() != flag(freq, 0))
        full_->setChecked(flag(freq, 0));
    if (half_->isChecked() != flag(freq, 1))
        half_->setChecked(flag(freq, 1));
}

} // namespace brimbell
