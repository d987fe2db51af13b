// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/views/alarm_editor.h"

class QButtonGroup;
class QLabel;
class QRadioButton;

namespace brimbell {

class WeekDayChecker;

// The weekly alarm ("week"): "法定：" the workday rule ("按星期",
// "法定工作日", "法定休息日"), "哪天：" the weekday picker (only while the
// rule is "按星期"), "时间：", and "只响：" "一次" while at most one day is
// chosen. Under a workday rule a line says when the official days of a year
// are not published yet.
class WeekEditor : public AlarmEditor {
    Q_OBJECT
public:
    WeekEditor(const EditorContext& context, const QString& category,
               const std::optional<QJsonObject>& alarmInfo, QWidget* parent = nullptr);
    WeekDayChecker* weekDays() const { return days_; }
    // The rule's button ("none", "cn-work", "cn-rest").
    QRadioButton* ruleButton(const QString& rule) const;
    bool isWeekDaysRowShown() const;
    // The not-yet-published line (hidden when there is nothing to say).
    QLabel* unpublishedHint() const { return hint_; }
    // The first year of today and the coming month that the table has not
    // published, or 0.
    int unpublishedYear() const;

protected:
    void addKindRows(FormGrid& form) override;
    void syncRows() override;

private:
    void syncRule();

    WeekDayChecker* days_ = nullptr;
    int daysRow_ = -1;
    QButtonGroup* rules_ = nullptr;
    QLabel* hint_ = nullptr;
    int hintRow_ = -1;
};

} // namespace brimbell
