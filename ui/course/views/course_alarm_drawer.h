// SPDX-License-Identifier: MIT
#pragma once

#include "ui/course/course_alarm_rules.h"
#include "ui/course/views/course_alarm_editor.h"
#include "ui/editing/views/editor_context.h"
#include "ui/kit/dialog.h"
#include "ui/kit/drawer.h"

#include <QJsonValue>
#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brimbell {

class IconButton;
class LocalAlarmCache;
class MessageCatalogue;
class RecordListModel;
class Switch;

// One course alarm in the drawer: name, bell lines and the chosen
// sections; the switch, edit and delete icons show while the pointer is
// over it, and a switched-off item is dimmed.
class CourseAlarmRow : public QWidget {
    Q_OBJECT
public:
    CourseAlarmRow(const CourseAlarmItem& item, MessageCatalogue& catalogue, QWidget* parent = nullptr);
    const CourseAlarmItem& item() const { return item_; }
    Switch* onSwitch() const { return switch_; }
    IconButton* editButton() const { return edit_; }
    IconButton* deleteButton() const { return delete_; }
    bool controlsShown() const;

Q_SIGNALS:
    void editClicked();
    void deleteClicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showControls(bool on);

    CourseAlarmItem item_;
    Switch* switch_;
    IconButton* edit_;
    IconButton* delete_;
};

// The "课程表闹钟设置" drawer: the course alarms from the local cache, sorted
// by their earliest bell, reloaded from the service when it opens and with
// the page's list on every alarm list update that names them; adds,
// changes, switches and deletes through the service.
class CourseAlarmDrawer : public Drawer {
    Q_OBJECT
public:
    static constexpr int widthPx = 380;

    // alarms: the course alarms' list, which the page shares.
    CourseAlarmDrawer(QWidget* host, const EditorContext& context, LocalAlarmCache& cache,
                      RecordListModel& alarms);
    ~CourseAlarmDrawer() override;

    // From the page.
    void setUsingUserTemplate(bool on);
    void setLoading(bool on);
    void setSections(const QList<Section>& sections);

    void showDrawer();
    void updateList();
    void reload();
    void onEditItem(const CourseAlarmItem& item);
    void onAddBtnClicked();
    void onDeleteItem(const CourseAlarmItem& item);
    void onDelAlarm();
    void onAlarmSaved();

    const QList<CourseAlarmItem>& listItems() const { return listItems_; }
    QList<CourseAlarmRow*> rows() const;
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* resetButton() const { return reset_; }
    IconButton* addButton() const { return add_; }
    CourseAlarmEditor* editor() const { return editor_; }
    Dialog* deleteDialog() const { return deleteDialog_; }

Q_SIGNALS:
    // "重置模板": the page asks and resets.
    void resetRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeAddButton();
    void onSwitchBeforeChange(const CourseAlarmItem& item, std::function<void(bool)> done);

    EditorContext context_;
    LocalAlarmCache& cache_;
    RecordListModel& alarms_;
    QList<Section> sections_;
    QList<CourseAlarmItem> listItems_;
    QList<QPointer<CourseAlarmRow>> rows_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QLabel* empty_;
    QPushButton* reset_;
    IconButton* add_;
    QPointer<CourseAlarmEditor> editor_;
    QPointer<Dialog> deleteDialog_;
    std::optional<CourseAlarmItem> delItem_;
    bool usingUserTemplate_ = false;
    bool loading_ = false;
};

} // namespace brimbell
