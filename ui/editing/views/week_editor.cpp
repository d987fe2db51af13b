// SPDX-License-Identifier: MIT
#include "ui/editing/views/week_editor.h"

#include "ui/alarms/alarm_record.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/views/week_day_checker.h"
#include "ui/editing/working_copy.h"

namespace brimbell {

WeekEditor::WeekEditor(const EditorContext& context, const QString& category,
                       const std::optional<QJsonObject>& alarmInfo, QWidget* parent)
    : AlarmEditor(context, AlarmKind::week, category, alarmInfo, parent) {
    buildForm();
}

void WeekEditor::addKindRows(FormGrid& form) {
    days_ = new WeekDayChecker(catalogue(), context().layer.clock());
    days_->setList(workingCopy().value(QStringLiteral("freq")));
    connect(days_, &ValueChecker::listChanged, this,
            [this](const QJsonArray& list) { workingCopy().set(QStringLiteral("freq"), list); });
    // "哪天：" is shown as it is.
    form.addRow(catalogue(), QStringLiteral("哪天："), days_, false);
    addTimeRow(form);
    addOnceRow(form);
}

void WeekEditor::syncRows() {
    if (days_->list() != workingCopy().value(QStringLiteral("freq")))
        days_->setList(workingCopy().value(QStringLiteral("freq")));
}

} // namespace brimbell
