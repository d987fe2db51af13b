// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/views/alarm_editor.h"

class QCheckBox;

namespace brimbell {

class NumberBox;

// The countdown ("countDown"): "倒数：" a number of minutes (at least 1)
// and "是否：" "重复提醒". Saving restarts it from the moment of saving.
class CountDownEditor : public AlarmEditor {
    Q_OBJECT
public:
    CountDownEditor(const EditorContext& context, const QString& category,
                    const std::optional<QJsonObject>& alarmInfo, QWidget* parent = nullptr);
    NumberBox* minutesBox() const { return minutes_; }
    QCheckBox* repeatCheck() const { return repeat_; }

protected:
    void addKindRows(FormGrid& form) override;
    void syncRows() override;

private:
    NumberBox* minutes_ = nullptr;
    QCheckBox* repeat_ = nullptr;
};

} // namespace brimbell
