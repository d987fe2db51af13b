// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/views/alarm_editor.h"

class QCheckBox;

namespace brimbell {

class DateChecker;
class HelpMark;

// The monthly alarm ("month"): "是否：" "月末" with its help mark, "哪天："
// the day picker (hidden while "月末" is checked), "时间：", "只响：" "一次"
// while at most one day is chosen, and "是否：" "农历".
class MonthEditor : public AlarmEditor {
    Q_OBJECT
public:
    MonthEditor(const EditorContext& context, const QString& category,
                const std::optional<QJsonObject>& alarmInfo, QWidget* parent = nullptr);
    QCheckBox* lastDayCheck() const { return lastDay_; }
    QCheckBox* lunarCheck() const { return lunar_; }
    DateChecker* days() const { return days_; }
    HelpMark* lastDayHelp() const { return help_; }
    bool isDayRowShown() const;

protected:
    void addKindRows(FormGrid& form) override;
    void syncRows() override;

private:
    QCheckBox* lastDay_ = nullptr;
    QCheckBox* lunar_ = nullptr;
    DateChecker* days_ = nullptr;
    HelpMark* help_ = nullptr;
    int dayRow_ = -1;
};

} // namespace brimbell
