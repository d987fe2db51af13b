// SPDX-License-Identifier: MIT
#include "ui/editing/views/day_editor.h"

#include "ui/alarms/alarm_record.h"

namespace brimbell {

// Adds the shared time and once rows to the base form; buildForm runs here because the base
// constructor could not reach this addKindRows.
DayEditor::DayEditor(const EditorContext& context, const QString& category,
                     const std::optional<QJsonObject>& alarmInfo, QWidget* parent)
    : AlarmEditor(context, AlarmKind::day, category, alarmInfo, parent) {
    buildForm();
}

void DayEditor::addKindRows(FormGrid& form) {
    addTimeRow(form);
    addOnceRow(form);
}

} // namespace brimbell
