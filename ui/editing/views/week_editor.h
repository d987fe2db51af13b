// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/views/alarm_editor.h"

class QCheckBox;

namespace brimbell {

class WeekDayChecker;

// The weekly alarm ("week"): "哪天：" the weekday picker, "时间：", and
// "只响：" "一次" while at most one day is chosen.
class WeekEditor : public AlarmEditor {
    Q_OBJECT
public:
    WeekEditor(const EditorContext& context, const QString& category,
               const std::optional<QJsonObject>& alarmInfo, QWidget* parent = nullptr);
    WeekDayChecker* weekDays() const { return days_; }

protected:
    void addKindRows(FormGrid& form) override;
    void syncRows() override;

private:
    WeekDayChecker* days_ = nullptr;
};

} // namespace brimbell
