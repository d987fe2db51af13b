// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/views/alarm_editor.h"
#include "ui/editing/views/editor_context.h"
#include "ui/kit/drawer.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace brimbell {

class TabStrip;

// The add and edit drawer of one alarm group (`addDrawer`): 96 % of the
// window wide, one tab per alarm kind ("每天" "每周" "每月" "每年" "整点"
// "倒数"), and the current tab's editor. It adds an alarm to its group, or
// edits one; choosing another tab while editing turns the alarm into that
// kind. A click beside it does not close it (the form holds input). The
// editor is made afresh on every opening and every change of tab; a new
// alarm opens on the tab this drawer showed last. Closing stops every
// sound preview; a successful save closes it.
class AddDrawer : public Drawer {
    Q_OBJECT
public:
    // host: the window's top widget; category: the group ("0" .. "3").
    AddDrawer(QWidget* host, const EditorContext& context, const QString& category);
    ~AddDrawer() override;

    QString category() const { return category_; }
    void setCategory(const QString& category) { category_ = category; }

    // Opens the drawer to add an alarm to the group ...
    void showDrawer();
    // ... or to edit record (a row of the group's list).
    void showDrawer(const QJsonObject& record);

    const std::optional<QJsonObject>& alarmInfo() const { return record_; }
    int currentTab() const { return tab_; }
    TabStrip* tabs() const { return tabs_; }
    // The current tab's editor while the drawer is open, else null.
    AlarmEditor* editor() const { return editor_; }

Q_SIGNALS:
    // A save went through and the drawer closed.
    void saved();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void open(const std::optional<QJsonObject>& record);
    void selectTab(int index);
    void makeEditor();
    void dropEditor();

    EditorContext context_;
    QString category_;
    std::optional<QJsonObject> record_;
    TabStrip* tabs_;
    QWidget* editorHost_;
    QPointer<AlarmEditor> editor_;
    int tab_ = 0;
    bool selecting_ = false;
};

} // namespace brimbell
