// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/views/alarm_editor.h"

class QCheckBox;

namespace brimbell {

class DateChecker;
class MonthChecker;

// The yearly alarm ("year"): "哪月：" the month picker, "哪天：" the day
// picker, "时间：", "只响：" "一次" while at most one month and one day are
// chosen, and "是否：" "农历".
class YearEditor : public AlarmEditor {
    Q_OBJECT
public:
    YearEditor(const EditorContext& context, const QString& category,
               const std::optional<QJsonObject>& alarmInfo, QWidget* parent = nullptr);
    MonthChecker* months() const { return months_; }
    DateChecker* days() const { return days_; }
    QCheckBox* lunarCheck() const { return lunar_; }

protected:
    void addKindRows(FormGrid& form) override;
    void syncRows() override;

private:
    MonthChecker* months_ = nullptr;
    DateChecker* days_ = nullptr;
    QCheckBox* lunar_ = nullptr;
};

} // namespace brimbell
