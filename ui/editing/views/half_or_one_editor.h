// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/views/alarm_editor.h"

class QCheckBox;

namespace brimbell {

class HelpMark;

// The full- and half-hour alarm ("halfOrOne"): "选择：" "整点" and "选择："
// "半点", each with a help mark whose tip shows above it, and "只响："
// "一次" unless both are checked.
class HalfOrOneEditor : public AlarmEditor {
    Q_OBJECT
public:
    HalfOrOneEditor(const EditorContext& context, const QString& category,
                    const std::optional<QJsonObject>& alarmInfo, QWidget* parent = nullptr);
    QCheckBox* fullHourCheck() const { return full_; }
    QCheckBox* halfHourCheck() const { return half_; }
    HelpMark* fullHourHelp() const { return fullHelp_; }
    HelpMark* halfHourHelp() const { return halfHelp_; }

protected:
    void addKindRows(FormGrid& form) override;
    void syncRows() override;

private:
    QCheckBox* flagCheck(int index, const QString& key, const QString& tipKey, HelpMark** help,
                         QWidget** row);

    QCheckBox* full_ = nullptr;
    QCheckBox* half_ = nullptr;
    HelpMark* fullHelp_ = nullptr;
    HelpMark* halfHelp_ = nullptr;
};

} // namespace brimbell
