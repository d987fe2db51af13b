// SPDX-License-Identifier: MIT
#pragma once

#include "ui/course/views/course_alarm_drawer.h"
#include "ui/editing/views/editor_context.h"
#include "ui/kit/dialog.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;

namespace brimbell {

class CoursePageModel;
class LocalAlarmCache;
class SheetView;

// The course timetable view: a toolbar ("课程表", "闹钟设置", "上传课程表",
// "导出模板") over the template in use, drawn as a sheet, or its loading or
// error state. It shows the page model and forwards the user's intent; the
// file chooser and the dialogs are its own.
class CoursePage : public QWidget {
    Q_OBJECT
public:
    // Asks the user for one file and hands the path on (empty: none chosen).
    using FileChooser = std::function<void(QWidget* parent, std::function<void(const QString& path)> chosen)>;

    CoursePage(const EditorContext& context, LocalAlarmCache& cache, QWidget* parent = nullptr);
    ~CoursePage() override;

    // Replaces the system's file chooser (tests).
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    static void systemFileChooser(QWidget* parent, std::function<void(const QString& path)> chosen);

    CoursePageModel& model() const { return *model_; }
    // Called when the sidebar switches to this view.
    void reloadSectionAlarms();

    void onUploadClicked();
    void onExportClicked();
    void onResetClicked();

    QPushButton* alarmSettingsButton() const { return alarms_; }
    QPushButton* uploadButton() const { return upload_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* reloadButton() const { return reload_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* loadingLabel() const { return loadingText_; }
    SheetView* sheet() const { return sheet_; }
    // Made on first use, on the window the page is on by then.
    CourseAlarmDrawer* alarmDrawer();
    // "sheet", "loading" or "error".
    QString shownState() const;
    // The open "导入失败" or "重置模板" dialog, if any.
    Dialog* importErrorDialog() const { return importError_; }
    Dialog* resetDialog() const { return resetDialog_; }

private:
    void syncState();
    void syncDrawer();
    void showImportError(const QString& message);
    QWidget* buildToolbar();

    EditorContext context_;
    LocalAlarmCache& cache_;
    CoursePageModel* model_;
    FileChooser chooser_;
    QPushButton* alarms_ = nullptr;
    QPushButton* upload_ = nullptr;
    QPushButton* export_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    QLabel* spinner_ = nullptr;
    QLabel* loadingText_ = nullptr;
    QVariantAnimation* turn_ = nullptr;
    QWidget* errorPage_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* reload_ = nullptr;
    SheetView* sheet_ = nullptr;
    QPointer<CourseAlarmDrawer> drawer_;
    QPointer<Dialog> importError_;
    QPointer<Dialog> resetDialog_;
};

} // namespace brimbell
