// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/views/alarm_editor.h"

namespace brimbell {

// The daily alarm (registration name "day"): "时间：" and "只响：" "一次".
class DayEditor : public AlarmEditor {
    Q_OBJECT
public:
    DayEditor(const EditorContext& context, const QString& category,
              const std::optional<QJsonObject>& alarmInfo, QWidget* parent = nullptr);

protected:
    void addKindRows(FormGrid& form) override;
};

} // namespace brimbell
