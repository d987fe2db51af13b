// SPDX-License-Identifier: MIT
#pragma once

#include "ui/course/timetable_parser.h"
#include "ui/editing/views/editor_context.h"
#include "ui/kit/drawer.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace brimbell {

class MoreOptions;
class NumberBox;
class RingPicker;
class WorkingCopy;

// The course alarm editor: a drawer nearly as wide as the window with
// "名称：", "提醒：" (a bell before the start and/or after the end, 1 to 240
// minutes), "课程：" (the page's sections in their groups), "铃声：" and the
// more-options section. Its save checks the form, sends the record and
// reports done once the service took it.
class CourseAlarmEditor : public Drawer {
    Q_OBJECT
public:
    static constexpr double widthShare = 0.96;

    CourseAlarmEditor(QWidget* host, const EditorContext& context);
    ~CourseAlarmEditor() override;

    // The page's section list (the grid follows it).
    void setSections(const QList<Section>& sections);
    // Opens with the record to change, or none for a new one.
    void showDrawer(const std::optional<QJsonObject>& record);
    void closeEditor();

    const std::optional<QJsonObject>& alarmInfo() const { return alarmInfo_; }
    // formData: the fields of the form as they stand.
    const QJsonObject& formData() const;
    bool isSectionChecked(const QString& name) const;
    void onSectionClicked(const QString& name);
    // Runs saveCore 50 ms later.
    void onSaveBtnClicked();
    void saveCore();
    bool isSaving() const { return saving_; }

    QLineEdit* nameEdit() const { return name_; }
    QCheckBox* beforeCheck() const { return beforeCheck_; }
    QCheckBox* afterCheck() const { return afterCheck_; }
    NumberBox* beforeBox() const { return beforeBox_; }
    NumberBox* afterBox() const { return afterBox_; }
    RingPicker* ringPicker() const { return ring_; }
    MoreOptions* moreOptions() const { return more_; }
    QPushButton* saveButton() const { return save_; }
    // The section cell of a name, or null.
    QPushButton* sectionButton(const QString& name) const;
    QLabel* noSectionsLabel() const { return noSections_; }

Q_SIGNALS:
    // The service took the record.
    void done();

private:
    void buildForm();
    void rebuildSections();
    void syncForm();

    EditorContext context_;
    std::optional<QJsonObject> alarmInfo_;
    QList<Section> sections_;
    WorkingCopy* copy_;
    QLineEdit* name_ = nullptr;
    QCheckBox* beforeCheck_ = nullptr;
    QCheckBox* afterCheck_ = nullptr;
    NumberBox* beforeBox_ = nullptr;
    NumberBox* afterBox_ = nullptr;
    QWidget* beforeLine_ = nullptr;
    QWidget* afterLine_ = nullptr;
    QWidget* sectionsHost_ = nullptr;
    QVBoxLayout* sectionsLayout_ = nullptr;
    QLabel* noSections_ = nullptr;
    QList<QPointer<QPushButton>> sectionButtons_;
    RingPicker* ring_ = nullptr;
    MoreOptions* more_ = nullptr;
    QPushButton* save_ = nullptr;
    int pendingSave_ = 0;
    bool saving_ = false;
    bool syncing_ = false;
};

} // namespace brimbell
