// SPDX-License-Identifier: MIT
#pragma once

#include "ui/course/sheet_preview.h"
#include "ui/course/timetable_parser.h"
#include "ui/course/workbook_package.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace brimbell {

class EventBus;
class HostClient;
class LocalAlarmCache;
class LocalStorage;
class MessageCatalogue;
class RecordListModel;
class Requester;

// Which bells a section's course alarms ring.
struct SectionAlarmFlags {
    bool before = false;
    bool after = false;
    bool operator==(const SectionAlarmFlags&) const = default;
};

// The picked course cell's area: rows as positions in the sheet (from 0),
// columns as column numbers.
struct SelectedRange {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    bool operator==(const SelectedRange&) const = default;
};

// The course page without its widgets: the template in use (the user's
// stored workbook, else the built-in one), its sheet and section list (kept
// under "courseSections" for the bell rule), upload, export and reset
// through the host, the marks of sections that have course alarms, and the
// picked cell. Views show its state and forward the user's intent.
class CoursePageModel : public QObject {
    Q_OBJECT
public:
    enum class Notice { Success, Warning, Error };
    // The built-in template's bytes, or nothing when the asset is missing.
    using TemplateSource = std::function<std::optional<QByteArray>()>;

    static inline const QString builtInTemplatePath = QStringLiteral(":/templates/course-template.xlsx");
    static inline const QString exportFileName = QStringLiteral("课程表.xlsx");
    // A file the workbook reader would refuse for its size is not read into
    // memory first.
    static constexpr qint64 maxUploadBytes = WorkbookPackage::maxPackageBytes;

    CoursePageModel(HostClient& host, LocalStorage& storage, LocalAlarmCache& cache, Requester& requester,
                    EventBus& bus, MessageCatalogue& catalogue, QObject* parent = nullptr);
    ~CoursePageModel() override;

    void setBuiltInTemplate(TemplateSource source) { builtIn_ = std::move(source); }
    static std::optional<QByteArray> readBuiltInTemplate();

    // What the page does when it is made: loadTemplate, refreshSectionAlarms
    // and reloadSectionAlarms, and from then on it follows alarm list updates.
    void start();

    bool loading() const { return loading_; }
    bool importing() const { return importing_; }
    bool exporting() const { return exporting_; }
    QString errorText() const { return errorText_; }
    const QList<PreviewColumn>& cols() const { return cols_; }
    const QList<PreviewRow>& rows() const { return rows_; }
    int sheetWidth() const;
    const std::optional<QByteArray>& templateBuffer() const { return templateBuffer_; }
    bool usingUserTemplate() const { return usingUserTemplate_; }
    const QList<Section>& sections() const { return sections_; }
    const QHash<QString, SectionAlarmFlags>& sectionAlarms() const { return sectionAlarms_; }
    const std::optional<SelectedRange>& selectedRange() const { return selectedRange_; }

    void loadTemplate();
    void applyLayout(const SheetPreview& preview);

    bool canUpload() const { return !loading_ && !importing_; }
    // The chosen file (after the chooser): checks it, stores it with the
    // host and takes it into use; a refusal changes nothing.
    void importFile(const QString& path);
    bool canExport() const { return !loading_ && templateBuffer_.has_value(); }
    void exportTemplate();
    // After the user confirmed.
    void resetTemplate();

    // The course alarms ("101") as the service last listed them, shared
    // with the course alarm drawer: one query serves both.
    RecordListModel& courseAlarms() const { return *alarms_; }
    void refreshSectionAlarms();
    void reloadSectionAlarms();
    void onAlarmListUpdated(const QJsonValue& payload);

    static bool isCourseCell(const PreviewRow& row, const PreviewCell& cell);
    void onCellClick(int rowPosition, const PreviewCell& cell);
    // How a cell shows the picked area: 0 none, 1 light, 2 strong.
    int cellTint(int rowPosition, const PreviewCell& cell) const;
    // The marks a cell shows (column 1 and columns 3 on, text equal to a
    // section that has course alarms).
    SectionAlarmFlags cellMarks(const PreviewCell& cell) const;

Q_SIGNALS:
    // loading, importing, exporting, errorText, usingUserTemplate changed.
    void stateChanged();
    // A new sheet (cols and rows).
    void sheetChanged();
    void sectionsChanged();
    void marksChanged();
    void selectionChanged();
    // A message for a toast (already translated).
    void notice(CoursePageModel::Notice kind, const QString& text);
    // A refused upload: the "导入失败" dialog with this message.
    void importFailed(const QString& message);

private:
    void finishLoad(const QByteArray& bytes, int generation);
    void failLoad(const QString& reason, int generation);
    void refuseImport(const QString& message);
    void setLoading(bool on);
    void setImporting(bool on);
    void setExporting(bool on);

    HostClient& host_;
    LocalStorage& storage_;
    LocalAlarmCache& cache_;
    EventBus& bus_;
    MessageCatalogue& catalogue_;
    TemplateSource builtIn_;
    int busHandler_ = 0;
    int loadGeneration_ = 0;
    RecordListModel* alarms_;

    bool loading_ = false;
    bool importing_ = false;
    bool exporting_ = false;
    QString errorText_;
    QList<PreviewColumn> cols_;
    QList<PreviewRow> rows_;
    std::optional<QByteArray> templateBuffer_;
    bool usingUserTemplate_ = false;
    QList<Section> sections_;
    QHash<QString, SectionAlarmFlags> sectionAlarms_;
    std::optional<SelectedRange> selectedRange_;
};

} // namespace brimbell
