// SPDX-License-Identifier: MIT
#pragma once

#include "ui/alarms/views/ring_picker.h"
#include "ui/editing/views/digit_input_time_group.h"
#include "ui/editing/views/editor_context.h"
#include "ui/editing/views/more_options.h"
#include "ui/editing/working_copy.h"
#include "ui/kit/drawer.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <optional>

namespace brimbell {

// The sub-alarm form of a calendar day (`calendarAddForm`): a drawer 360
// pixels wide that a click beside it does not close, headed "修改闹钟" or
// "添加闹钟", with "名称：", "时间：" (a time list), "铃声：" and the
// more-options section, and a check mark that saves 50 ms after the click.
// An empty name gets its toast and nothing else; otherwise the form reports
// its working copy and stays open (the day drawer closes it once saved).
// The form is made afresh on every opening; closing stops every preview.
class CalendarAddForm : public Drawer {
    Q_OBJECT
public:
    static constexpr int widthPx = 360;
    static constexpr int saveDelayMs = 50;

    // host: the window's top widget.
    CalendarAddForm(QWidget* host, const EditorContext& context);
    ~CalendarAddForm() override;

    // Opens the form on a copy of sub, or empty for a new sub-alarm.
    void showDrawer(const std::optional<QJsonObject>& sub = std::nullopt);
    using Drawer::closeDrawer;

    bool isEditing() const { return editing_; }
    // The current form's parts while it is open, else null.
    WorkingCopy* workingCopy() const { return copy_; }
    QLineEdit* nameEdit() const { return name_; }
    DigitInputTimeGroup* timeGroup() const { return times_; }
    RingPicker* ringPicker() const { return ring_; }
    MoreOptions* moreOptions() const { return more_; }
    QPushButton* saveButton() const { return save_; }

    // What a click on the check mark does.
    void save();

Q_SIGNALS:
    void submit(const QJsonObject& copy);

private:
    void build(const QJsonObject& copy);
    void dropForm();
    void commit();

    EditorContext context_;
    QPointer<QWidget> form_;
    QPointer<WorkingCopy> copy_;
    QPointer<QLineEdit> name_;
    QPointer<DigitInputTimeGroup> times_;
    QPointer<RingPicker> ring_;
    QPointer<MoreOptions> more_;
    QPointer<QPushButton> save_;
    bool editing_ = false;
    int pendingSave_ = 0;
};

} // namespace brimbell
