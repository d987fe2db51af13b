// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QRadioButton;

namespace brimbell {

class MessageCatalogue;
class WorkingCopy;

// The collapsible "更多操作" section (`moreOptions`) at the end of every
// editor: "系统：" the system action ("无操作", "关机", "重启"; none chosen
// while the copy has no action) and "脚本：" a command line. Edits the
// working copy in place. It opens by itself whenever the copy holds an
// action or a script, and never closes by itself.
class MoreOptions : public QWidget {
    Q_OBJECT
public:
    MoreOptions(WorkingCopy& copy, MessageCatalogue& catalogue, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    QAbstractButton* toggleButton() const { return toggle_; }
    // "none", "shutdown" or "restart".
    QRadioButton* actionButton(const QString& action) const;
    QLineEdit* execEdit() const { return exec_; }

    static constexpr int execMaxLength = 2048;

private:
    void load();
    void reexamine();

    WorkingCopy& data_;
    QAbstractButton* toggle_;
    QWidget* body_;
    QButtonGroup* actions_;
    QLineEdit* exec_;
    bool expanded_ = false;
};

} // namespace brimbell
