// SPDX-License-Identifier: MIT
#include "ui/course/course_page_model.h"

#include "host/host_bridge.h"
#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_record.h"
#include "ui/core/event_bus.h"
#include "ui/core/host_client.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"
#include "ui/course/course_alarm_rules.h"
#include "ui/course/course_bell_rule.h"
#include "ui/course/workbook_reader.h"
#include "ui/editing/record_list_model.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QtDebug>

namespace brimbell {

namespace {

// Holds the state behind a timetable page: the sheet shown, the sections derived from it, the
// alarm marks and the picked cell. Workbook bytes from the host or the built-in resource are
// parsed and handed to applyLayout, which swaps the sheet and stores the section list; an imported
// file must first pass the header and section checks and be saved by the host. Host callbacks test
// a QPointer, so a late answer finds a destroyed model harmlessly, and loadGeneration_ discards
// answers to superseded loads. Marks follow their own path, from the alarm cache through
// refreshSectionAlarms.
const QString defaultTemplateMissing = QStringLiteral("DEFAULT_TEMPLATE_MISSING");
const QString parseFailed = QStringLiteral("模板解析失败，请检查文件是否正确");

// One matching title is enough, so a row with only the column 2 title still counts as a header and
// its cells cannot be picked.
bool isHeaderRow(const PreviewRow& row) {
    return cellTextAt(row, 1) == QStringLiteral("节次") || cellTextAt(row, 2) == QStringLiteral("时间");
}

// Both ranges include their ends: 2 to 4 meets 4 to 5 (2 <= 5 and 4 <= 4), while 2 to 3 misses 4
// to 5 because 4 <= 3 fails.
bool meets(int a1, int a2, int b1, int b2) {
    return a1 <= b2 && b1 <= a2;
}

} // namespace

// Only wires things up; loading begins in start(). The host, storage, cache, bus and catalogue are
// held by reference and must outlive the model, whose destructor still uses the bus. alarms_ is a
// child object, so Qt deletes it with the model.
CoursePageModel::CoursePageModel(HostClient& host, LocalStorage& storage, LocalAlarmCache& cache,
                                 Requester& requester, EventBus& bus, MessageCatalogue& catalogue,
                                 QObject* parent)
    : QObject(parent), host_(host), storage_(storage), cache_(cache), bus_(bus), catalogue_(catalogue),
      builtIn_(&CoursePageModel::readBuiltInTemplate),
      alarms_(new RecordListModel(RecordsClient(requester), cache, AlarmRecord::courseCategory(), this)) {
    // A failed query changes nothing; a successful one is in the cache by then.
    connect(alarms_, &RecordListModel::reloaded, this, [this] { refreshSectionAlarms(); });
}

// A zero handler means start() never subscribed, so there is nothing to take off the bus.
CoursePageModel::~CoursePageModel() {
    if (busHandler_)
        bus_.off(Event_updateAlarmList, busHandler_);
}

std::optional<QByteArray> CoursePageModel::readBuiltInTemplate() {
    QFile file(builtInTemplatePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // An empty resource counts as missing, so the user is told the template is absent rather than
    // that it failed to parse.
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// Marks are first built from what the cache already holds, so they need not wait for the query
// started next; when that succeeds, the reloaded signal builds them again.
void CoursePageModel::start() {
    loadTemplate();
    refreshSectionAlarms();
    reloadSectionAlarms();
    // Keeps a second start() from subscribing twice. That would run the handler twice per event
    // and lose the first id, which the destructor needs.
    if (!busHandler_) {
        QPointer<CoursePageModel> self(this);
        busHandler_ = bus_.on(Event_updateAlarmList, [self](const QJsonValue& payload) {
            if (self)
                self->onAlarmListUpdated(payload);
        });
    }
}

int CoursePageModel::sheetWidth() const {
    int width = 0;
    for (const PreviewColumn& c : cols_)
        width += c.width;
    return width;
}

// Signals only when the flag really flips. Code that also changes other state, such as errorText_,
// must emit stateChanged itself.
void CoursePageModel::setLoading(bool on) {
    if (loading_ != on) {
        loading_ = on;
        Q_EMIT stateChanged();
    }
}

void CoursePageModel::setImporting(bool on) {
    if (importing_ != on) {
        importing_ = on;
        Q_EMIT stateChanged();
    }
}

void CoursePageModel::setExporting(bool on) {
    if (exporting_ != on) {
        exporting_ = on;
        Q_EMIT stateChanged();
    }
}

void CoursePageModel::loadTemplate() {
    // A newer load (reload, reset) supersedes one still waiting for the host.
    const int generation = ++loadGeneration_;
    errorText_.clear();
    setLoading(true);
    // When a load is already running, setLoading(true) is silent, so the cleared error text needs
    // its own signal.
    Q_EMIT stateChanged();
    QPointer<CoursePageModel> self(this);
    host_.invoke(
        QStringLiteral("read_course_template"), {},
        [self, generation](const HostResult& result) {
            // With loads 1 and 2 pending, answer 1 finds the generation at 2 and returns without
            // touching loading_; answer 2 ends the loading state. self is tested first because the
            // generation is read through it.
            if (!self || generation != self->loadGeneration_)
                return;
            if (result.kind != HostResult::Kind::Bytes || result.bytes.isEmpty()) {
                // Not what the command answers; as if it had failed.
                qInfo().noquote() << "[course] no user template, fallback to default:"
                                  << "unexpected answer";
                self->usingUserTemplate_ = false;
                // setBuiltInTemplate may have installed an empty function, and calling one throws,
                // so it is tested and treated like a missing asset.
                const std::optional<QByteArray> bytes = self->builtIn_ ? self->builtIn_() : std::nullopt;
                if (bytes)
                    self->finishLoad(*bytes, generation);
                else
                    self->failLoad(defaultTemplateMissing, generation);
                return;
            }
            // From here on the built-in template is no longer an alternative: user bytes that do
            // not parse end in failLoad.
            self->usingUserTemplate_ = true;
            self->finishLoad(result.bytes, generation);
        },
        [self, generation](const QString& error) {
            if (!self || generation != self->loadGeneration_)
                return;
            qInfo().noquote() << "[course] no user template, fallback to default:" << error;
            self->usingUserTemplate_ = false;
            const std::optional<QByteArray> bytes = self->builtIn_ ? self->builtIn_() : std::nullopt;
            if (bytes)
                self->finishLoad(*bytes, generation);
            else
                self->failLoad(defaultTemplateMissing, generation);
        });
}

// Callers have already compared the generation, so it is not checked again here.
void CoursePageModel::finishLoad(const QByteArray& bytes, int generation) {
    const WorkbookReadResult read = readWorkbookPreview(bytes);
    if (!read.ok()) {
        failLoad(read.error, generation);
        return;
    }
    // The raw bytes are kept because export hands out the workbook itself, not something rebuilt
    // from the preview. They are set only after a successful parse, so a present buffer has been
    // readable.
    templateBuffer_ = bytes;
    applyLayout(*read.preview);
    setLoading(false);
    Q_EMIT stateChanged();
}

// Ends a load without a sheet. Dropping the buffer also makes canExport false, so no earlier
// template can be exported under the error message.
void CoursePageModel::failLoad(const QString& reason, int) {
    qWarning().noquote() << "[course] load template failed:" << reason;
    templateBuffer_.reset();
    cols_.clear();
    rows_.clear();
    selectedRange_.reset();
    // Just the missing-template reason has its own message; any other reason, including the
    // reader's own text, is shown as a parse failure and survives in the log alone.
    errorText_ =
        reason == defaultTemplateMissing ? QStringLiteral("内置模板缺失，请重新安装应用") : parseFailed;
    // The sections and "courseSections" stay: the bells keep ringing.
    Q_EMIT sheetChanged();
    setLoading(false);
    Q_EMIT stateChanged();
}

void CoursePageModel::applyLayout(const SheetPreview& preview) {
    cols_ = preview.cols;
    rows_ = preview.rows;
    // The range holds row positions and columns of the old sheet, which could point at other cells
    // in the new one.
    selectedRange_.reset();
    sections_ = buildSections(rows_);
    // A refused write is only logged, and the page carries on with sections_ in memory. The bell
    // rule reads the stored list, so the two can then differ.
    if (!storage_.set(QString(courseSectionsKey), QString::fromUtf8(sectionsToJsonText(sections_))))
        qWarning().noquote() << "[course] cache sections failed:"
                             << "local storage refused the write";
    // Signals come after all the fields are set, so a view that reads back during any of them sees
    // sheet, sections and selection that belong together.
    Q_EMIT sheetChanged();
    Q_EMIT sectionsChanged();
    Q_EMIT selectionChanged();
}

void CoursePageModel::refuseImport(const QString& message) {
    Q_EMIT importFailed(message);
}

// Every check runs before any template state is touched, and each early exit after
// setImporting(true) must clear the flag again, or canUpload would stay false.
void CoursePageModel::importFile(const QString& path) {
    if (!canUpload() || path.isEmpty())
        return;
    // The name is only a first filter; whether the content is a workbook is decided by the parse
    // below.
    if (!QFileInfo(path).fileName().endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        refuseImport(catalogue_.t(QStringLiteral("请选择 Excel 文件（.xlsx）")));
        return;
    }
    setImporting(true);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "[course] import template failed:" << file.errorString();
        refuseImport(catalogue_.t(parseFailed));
        setImporting(false);
        return;
    }
    if (file.size() > maxUploadBytes) {
        qWarning().noquote() << "[course] import template failed:"
                             << "file of" << file.size() << "bytes";
        refuseImport(catalogue_.t(parseFailed));
        setImporting(false);
        return;
    }
    // Asks for one byte over the limit, so a file that grew since the size check shows up as
    // maxUploadBytes + 1 and is refused, while one of exactly maxUploadBytes passes.
    const QByteArray bytes = file.read(maxUploadBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxUploadBytes) {
        qWarning().noquote() << "[course] import template failed:" << file.errorString();
        refuseImport(catalogue_.t(parseFailed));
        setImporting(false);
        return;
    }
    file.close();

    const WorkbookReadResult read = readWorkbookPreview(bytes);
    if (!read.ok()) {
        qWarning().noquote() << "[course] parse uploaded template failed:" << read.error;
        refuseImport(catalogue_.t(parseFailed));
        setImporting(false);
        return;
    }
    const SectionTextTranslator translate = [this](const QString& key, const QHash<QString, QString>& named) {
        return catalogue_.t(key, named);
    };
    // Section rows are checked only under a good header, so the user sees one error at a time, the
    // header's first.
    std::optional<SectionError> error = checkHeaderRow(read.preview->rows);
    if (!error)
        error = checkSectionRows(read.preview->rows);
    if (error) {
        refuseImport(sectionErrorText(*error, translate));
        setImporting(false);
        return;
    }

    // Copied because read is gone by the time the host answers; the callback keeps its own bytes
    // and preview.
    const SheetPreview preview = *read.preview;
    QPointer<CoursePageModel> self(this);
    // The host saves first and the page switches in the success callback, so a failed save leaves
    // the current template showing.
    host_.invokeRaw(
        QStringLiteral("save_course_template"), bytes,
        [self, bytes, preview](const HostResult&) {
            if (!self)
                return;
            // A template load still waiting would put the old one back.
            ++self->loadGeneration_;
            // The load superseded above returns early when its answer comes and would never clear
            // this flag.
            self->setLoading(false);
            self->templateBuffer_ = bytes;
            self->applyLayout(preview);
            self->errorText_.clear();
            self->usingUserTemplate_ = true;
            self->setImporting(false);
            Q_EMIT self->stateChanged();
            Q_EMIT self->notice(Notice::Success, self->catalogue_.t(QStringLiteral("模板上传成功")));
        },
        [self](const QString& failure) {
            if (!self)
                return;
            qWarning().noquote() << "[course] save uploaded template failed:" << failure;
            self->refuseImport(self->catalogue_.t(QStringLiteral("模板保存失败")));
            self->setImporting(false);
        });
}

void CoursePageModel::exportTemplate() {
    // A running load or export is ignored silently; a missing buffer, as after a failed load, gets
    // a warning instead.
    if (loading_ || exporting_)
        return;
    if (!templateBuffer_) {
        Q_EMIT notice(Notice::Warning, catalogue_.t(QStringLiteral("模板尚未加载完成")));
        return;
    }
    setExporting(true);
    QJsonArray data;
    // JSON has no byte type, so each byte travels as a number from 0 to 255. Without the unsigned
    // cast, 0xE8 would become -24 instead of 232 where char is signed.
    for (const char byte : *templateBuffer_)
        data.append(int(static_cast<unsigned char>(byte)));
    QPointer<CoursePageModel> self(this);
    host_.invoke(
        QStringLiteral("export_course_template"),
        QJsonObject{{QStringLiteral("data"), data}, {QStringLiteral("fileName"), exportFileName}},
        [self](const HostResult& result) {
            if (!self)
                return;
            // False or nothing: the user cancelled.
            if (result.kind == HostResult::Kind::Json && result.json.isBool() && result.json.toBool())
                Q_EMIT self->notice(Notice::Success, self->catalogue_.t(QStringLiteral("导出成功")));
            self->setExporting(false);
        },
        [self](const QString& error) {
            if (!self)
                return;
            qWarning().noquote() << "[course] export template failed:" << error;
            Q_EMIT self->notice(Notice::Error, self->catalogue_.t(QStringLiteral("导出失败")));
            self->setExporting(false);
        });
}

// Nothing changes until the host confirms. The sheet is then fetched through loadTemplate, which
// sets usingUserTemplate_ anew from the host's answer.
void CoursePageModel::resetTemplate() {
    QPointer<CoursePageModel> self(this);
    host_.invoke(
        QStringLiteral("reset_course_template"), {},
        [self](const HostResult&) {
            if (!self)
                return;
            self->usingUserTemplate_ = false;
            Q_EMIT self->stateChanged();
            Q_EMIT self->notice(Notice::Success, self->catalogue_.t(QStringLiteral("已恢复默认模板")));
            self->loadTemplate();
        },
        [self](const QString& error) {
            if (!self)
                return;
            qWarning().noquote() << "[course] reset template failed:" << error;
            Q_EMIT self->notice(Notice::Error, self->catalogue_.t(QStringLiteral("重置模板失败")));
        });
}

// Rebuilds the marks from nothing each time, so those of deleted or edited alarms disappear
// without separate bookkeeping.
void CoursePageModel::refreshSectionAlarms() {
    QHash<QString, SectionAlarmFlags> marks;
    for (const QJsonValue& v : cache_.getData(AlarmRecord::courseCategory()).value_or(QJsonArray())) {
        const QJsonObject record = v.toObject();
        if (AlarmRecord::kind(record) != AlarmKind::course)
            continue;
        const QJsonObject content = AlarmRecord::content(record);
        const QJsonValue before = content.value(QLatin1String("beforeEnabled"));
        const QJsonValue after = content.value(QLatin1String("afterEnabled"));
        for (const QString& name : CourseBellRule::chosenSections(content)) {
            SectionAlarmFlags& flags = marks[name];
            // Flags add up over records: if one alarm rings before a section and another after it,
            // the section carries both marks.
            flags.before = flags.before || (before.isBool() && before.toBool());
            flags.after = flags.after || (after.isBool() && after.toBool());
        }
    }
    // Names chosen with neither bell carry no mark.
    for (auto it = marks.begin(); it != marks.end();)
        it = (!it->before && !it->after) ? marks.erase(it) : std::next(it);
    // Reloads often bring the same marks; comparing first spares the views a needless repaint.
    if (marks != sectionAlarms_) {
        sectionAlarms_ = marks;
        Q_EMIT marksChanged();
    }
}

void CoursePageModel::reloadSectionAlarms() {
    alarms_->reload();
}

// Updates for other categories are ignored. For this one the cache gives marks at once, and the
// query then corrects them if the service's list differs.
void CoursePageModel::onAlarmListUpdated(const QJsonValue& payload) {
    if (!CourseAlarmRules::namesCourseCategory(payload))
        return;
    refreshSectionAlarms();
    reloadSectionAlarms();
}

// Courses start at column 3, and a cell holding only spaces counts as empty.
bool CoursePageModel::isCourseCell(const PreviewRow& row, const PreviewCell& cell) {
    return cell.col >= 3 && !cell.text.trimmed().isEmpty() && !isHeaderRow(row);
}

// A click outside the rows or on a cell that is no course clears the selection, with a signal only
// if there was one.
void CoursePageModel::onCellClick(int rowPosition, const PreviewCell& cell) {
    if (rowPosition < 0 || rowPosition >= rows_.size() || !isCourseCell(rows_.at(rowPosition), cell)) {
        if (selectedRange_) {
            selectedRange_.reset();
            Q_EMIT selectionChanged();
        }
        return;
    }
    SelectedRange range;
    range.top = rowPosition;
    // Ends are inclusive: position 4 with rowspan 2 gives 4 to 5. A span of 0 is taken as 1, so
    // bottom never falls above top.
    range.bottom = rowPosition + qMax(1, cell.rowspan) - 1;
    range.left = cell.col;
    range.right = cell.col + qMax(1, cell.colspan) - 1;
    // The top left corner identifies a cell, so clicking the picked cell again unpicks it.
    if (selectedRange_ && selectedRange_->top == range.top && selectedRange_->left == range.left)
        selectedRange_.reset();
    else
        selectedRange_ = range;
    Q_EMIT selectionChanged();
}

// Adds one for sharing rows with the picked range and one for sharing columns. With rows 4 to 5 of
// column 3 picked, a cell at row 4, column 6 gets 1, the picked cell gets 2 and one at row 8,
// column 6 gets 0.
int CoursePageModel::cellTint(int rowPosition, const PreviewCell& cell) const {
    if (!selectedRange_)
        return 0;
    const SelectedRange& r = *selectedRange_;
    const bool rowActive = meets(rowPosition, rowPosition + qMax(1, cell.rowspan) - 1, r.top, r.bottom);
    const bool colActive = meets(cell.col, cell.col + qMax(1, cell.colspan) - 1, r.left, r.right);
    return int(rowActive) + int(colActive);
}

// The text must equal the section name exactly, without trimming; an unknown name yields flags
// that are both false.
SectionAlarmFlags CoursePageModel::cellMarks(const PreviewCell& cell) const {
    if (cell.col == 2 || cell.text.isEmpty())
        return {};
    return sectionAlarms_.value(cell.text);
}

} // namespace brimbell
