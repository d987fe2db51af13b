// SPDX-License-Identifier: MIT
// The course page with real widgets offscreen: the template in use and its
// fallback, upload with its checks, export, reset, the alarm marks, cell
// picking, the drawer and editor of course alarms, and the states its pictures show.
#include "tests/course/course_page_fixture.h"
#include "tests/course/course_page_scenes.h"
#include "tests/support/typing.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/views/ring_picker.h"
#include "ui/core/event_bus.h"
#include "ui/course/course_bell_rule.h"
#include "ui/course/views/course_alarm_drawer.h"
#include "ui/course/views/course_alarm_editor.h"
#include "ui/course/views/sheet_view.h"
#include "ui/editing/views/more_options.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/number_box.h"
#include "ui/kit/switch.h"
#include "ui/kit/theme.h"
#include "ui/service/endpoints.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

using namespace brimbell;
using brimbell::test::FakeRequester;
using namespace Qt::Literals::StringLiterals;
using brimbell::test::centreOf;
using brimbell::test::coursePageScenes;
using brimbell::test::courseRecord;
using brimbell::test::rowsAnswer;

namespace {

constexpr int kWaitMs = 5000;

QString storedSections(LocalStorage& storage) {
    return storage.value(u"courseSections"_s);
}

QStringList sectionNames(const QList<Section>& sections) {
    QStringList names;
    for (const Section& s : sections)
        names.append(s.name);
    return names;
}

int queriesOf(const FakeRequester& r, const QString& category) {
    int n = 0;
    for (const auto& c : r.calls)
        if (c.path == Endpoints::recordQuery &&
            c.body.toObject().value(u"__EQS_category"_s).toString() == category)
            ++n;
    return n;
}

using brimbell::test::typeInto;

// Answers every course query still waiting.
void answerQueries(FakeRequester& r, const QJsonObject& answer) {
    for (int i = 0; i < r.count(); ++i)
        if (!r.calls.at(i).answered && r.calls.at(i).path == Endpoints::recordQuery)
            r.succeed(i, answer);
}

} // namespace

class TestCoursePage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void builtInTemplateWhenNoneIsStored();
    void unreadableStoredTemplateShowsErrorAndKeepsSections();
    void missingBuiltInTemplateShowsItsError();
    void reloadButtonReadsAgain();
    void upload_data();
    void upload();
    void uploadShowsMarkupCharactersAsText();
    void sameFileTwiceImportsTwice();
    void uploadWaitsWhileLoading();
    void exportTemplate_data();
    void exportTemplate();
    void exportWithoutBytesWarns();
    void resetAsksThenReloads_data();
    void resetAsksThenReloads();
    void marksFollowCourseAlarms();
    void marksReloadOnlyForCourseUpdates_data();
    void marksReloadOnlyForCourseUpdates();
    void cellPickingTintsRowsAndColumns();
    void bigStyledSheetPaintsOnlyWhatIsInView();
    void drawerListsSwitchesAndDeletes();
    void editorChecksSavesAndApprovesScript();
    void editorShowsRecordAndKeepsStaleNames();
    void scenesInBothLanguages();
};

void TestCoursePage::builtInTemplateWhenNoneIsStored() {
    PageEnv env;
    CoursePage* page = env.makePage();
    QCOMPARE(page->shownState(), u"loading"_s);
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    const CoursePageModel& m = page->model();
    QCOMPARE(page->shownState(), u"sheet"_s);
    QVERIFY(!m.usingUserTemplate());
    QCOMPARE(m.rows().size(), 14);
    QCOMPARE(m.cols().size(), 7);
    QCOMPARE(m.sheetWidth(), 96 + 110 + 5 * 96);
    QCOMPARE(page->sheet()->sheetSize().width(), m.sheetWidth());
    QCOMPARE(m.templateBuffer(), CoursePageModel::readBuiltInTemplate());
    QCOMPARE(sectionNames(CourseBellRule::sectionsFromText(storedSections(*env.storage))),
             (QStringList{u"高等数学"_s, u"大学英语"_s, u"程序设计"_s, u"体育"_s, u"早操"_s, u"晨读"_s,
                          u"午休"_s, u"课外活动"_s, u"晚自习"_s}));
    QCOMPARE(page->alarmDrawer()->resetButton()->isVisibleTo(page->alarmDrawer()), false);
    QVERIFY(page->exportButton()->isEnabled());
    QVERIFY(page->uploadButton()->isEnabled());
}

void TestCoursePage::unreadableStoredTemplateShowsErrorAndKeepsSections() {
    PageEnv env;
    env.host.stored = QByteArray("PK\x03\x04 no longer a workbook");
    QVERIFY(env.storage->set(u"courseSections"_s, u"[{\"name\":\"午休\",\"time\":\"12:00-14:00\"}]"_s));
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    QCOMPARE(page->shownState(), u"error"_s);
    QCOMPARE(page->errorLabel()->text(), u"模板解析失败，请检查文件是否正确"_s);
    QVERIFY(page->reloadButton()->isVisibleTo(page));
    QVERIFY(page->model().usingUserTemplate());
    QVERIFY(!page->model().templateBuffer());
    QVERIFY(!page->exportButton()->isEnabled());
    // The drawer offers the way back to the built-in template.
    QVERIFY(page->alarmDrawer()->resetButton()->isVisibleTo(page->alarmDrawer()));
    // The bells keep ringing from the last stored list.
    QCOMPARE(storedSections(*env.storage), u"[{\"name\":\"午休\",\"time\":\"12:00-14:00\"}]"_s);
}

void TestCoursePage::missingBuiltInTemplateShowsItsError() {
    PageEnv env;
    CoursePage* page = env.makePage(
        [](CoursePageModel& m) { m.setBuiltInTemplate([] { return std::optional<QByteArray>(); }); });
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    QCOMPARE(page->shownState(), u"error"_s);
    QCOMPARE(page->errorLabel()->text(), u"内置模板缺失，请重新安装应用"_s);
    QVERIFY(!page->model().usingUserTemplate());
    QVERIFY(!env.storage->get(u"courseSections"_s));
}

void TestCoursePage::reloadButtonReadsAgain() {
    PageEnv env;
    env.host.stored = QByteArray("not a workbook");
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    QCOMPARE(page->shownState(), u"error"_s);
    env.host.stored = coursebooks::workbook(coursebooks::timetableRows(), env.dir.path());
    QTest::mouseClick(page->reloadButton(), Qt::LeftButton);
    QCOMPARE(page->shownState(), u"loading"_s);
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    QCOMPARE(env.host.reads, 2);
    QCOMPARE(page->shownState(), u"sheet"_s);
    QCOMPARE(sectionNames(page->model().sections()), (QStringList{u"物理"_s, u"化学"_s, u"午休"_s}));
}

void TestCoursePage::upload_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("kind"); // "good", "header", "order", "format", "empty", "garbage"
    QTest::addColumn<QString>("saveError");
    QTest::addColumn<QString>("message"); // empty: accepted

    QTest::newRow("upper-case extension accepted") << u"课程表.XLSX"_s << u"good"_s << QString() << QString();
    QTest::newRow("xls refused") << u"课程表.xls"_s << u"good"_s << QString()
                                 << u"请选择 Excel 文件（.xlsx）"_s;
    QTest::newRow("no extension refused")
        << u"课程表"_s << u"good"_s << QString() << u"请选择 Excel 文件（.xlsx）"_s;
    QTest::newRow("no workbook") << u"a.xlsx"_s << u"garbage"_s << QString()
                                 << u"模板解析失败，请检查文件是否正确"_s;
    QTest::newRow("wrong header") << u"a.xlsx"_s << u"header"_s << QString()
                                  << u"第一行第3列应为「周一」，实际为「星期一」"_s;
    QTest::newRow("reversed period") << u"a.xlsx"_s << u"format"_s << QString()
                                     << u"节次时间格式不正确：1（09:00-08:00）"_s;
    QTest::newRow("empty period") << u"a.xlsx"_s << u"empty"_s << QString() << u"节次时间未填写：1"_s;
    QTest::newRow("host refuses") << u"a.xlsx"_s << u"good"_s << u"invalid-excel"_s << u"模板保存失败"_s;
}

void TestCoursePage::upload() {
    QFETCH(QString, fileName);
    QFETCH(QString, kind);
    QFETCH(QString, saveError);
    QFETCH(QString, message);
    PageEnv env;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    const QList<PreviewRow> rowsBefore = page->model().rows();
    const QString sectionsBefore = storedSections(*env.storage);
    const std::optional<QByteArray> bufferBefore = page->model().templateBuffer();

    QByteArray bytes;
    if (kind == u"garbage"_s)
        bytes = "PK\x03\x04 this is no workbook";
    else if (kind == u"header"_s)
        bytes = coursebooks::workbook(coursebooks::timetableRows(u"星期一"_s), env.dir.path());
    else if (kind == u"format"_s)
        bytes =
            coursebooks::workbook(coursebooks::timetableRows(u"周一"_s, u"09:00-08:00"_s), env.dir.path());
    else if (kind == u"empty"_s)
        bytes = coursebooks::workbook(coursebooks::timetableRows(u"周一"_s, u""_s), env.dir.path());
    else
        bytes = coursebooks::workbook(coursebooks::timetableRows(), env.dir.path());
    env.host.saveError = saveError;
    env.chosenFiles = {env.writeFile(fileName, bytes)};

    QTest::mouseClick(page->uploadButton(), Qt::LeftButton);
    QCOMPARE(env.chooserCalls, 1);
    if (message.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(!page->model().importing(), kWaitMs);
        QCOMPARE(env.host.saved, QList<QByteArray>{bytes}); // the bytes, unchanged
        QCOMPARE(env.toastTexts(), QStringList{u"模板上传成功"_s});
        QVERIFY(page->model().usingUserTemplate());
        QCOMPARE(page->model().templateBuffer(), std::optional<QByteArray>(bytes));
        // Shown at once from the uploaded bytes, not read back.
        QCOMPARE(env.host.reads, 1);
        QCOMPARE(page->model().rows().size(), 4);
        QCOMPARE(page->shownState(), u"sheet"_s);
        QCOMPARE(sectionNames(CourseBellRule::sectionsFromText(storedSections(*env.storage))),
                 (QStringList{u"物理"_s, u"化学"_s, u"午休"_s}));
        QVERIFY(!page->importErrorDialog());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(page->importErrorDialog() && page->importErrorDialog()->isOpen(), kWaitMs);
    QCOMPARE(page->importErrorDialog()->title(), u"导入失败"_s);
    QCOMPARE(page->importErrorDialog()->text(), message);
    QTRY_VERIFY_WITH_TIMEOUT(!page->model().importing(), kWaitMs);
    // Nothing changed.
    QCOMPARE(page->model().rows().size(), rowsBefore.size());
    QCOMPARE(page->model().rows().first().cells.first().text, rowsBefore.first().cells.first().text);
    QCOMPARE(storedSections(*env.storage), sectionsBefore);
    QCOMPARE(page->model().templateBuffer(), bufferBefore);
    QVERIFY(!page->model().usingUserTemplate());
    QVERIFY(!env.host.stored);
    QVERIFY(env.toastTexts().isEmpty());
}

void TestCoursePage::uploadShowsMarkupCharactersAsText() {
    PageEnv env;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    const QString header = u"<b>周</b> & \"一\" 'x'"_s;
    env.chosenFiles = {env.writeFile(
        u"m.xlsx"_s, coursebooks::workbook(coursebooks::timetableRows(header), env.dir.path()))};
    page->onUploadClicked();
    QTRY_VERIFY_WITH_TIMEOUT(page->importErrorDialog() && page->importErrorDialog()->isOpen(), kWaitMs);
    const QString expected = u"第一行第3列应为「周一」，实际为「"_s + header + u"」"_s;
    auto* text = page->importErrorDialog()->findChild<QLabel*>(u"brimbellDialogText"_s);
    QVERIFY(text);
    QCOMPARE(text->text(), expected);
    QCOMPARE(text->textFormat(), Qt::PlainText);
}

void TestCoursePage::sameFileTwiceImportsTwice() {
    PageEnv env;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    const QString path =
        env.writeFile(u"t.xlsx"_s, coursebooks::workbook(coursebooks::timetableRows(), env.dir.path()));
    env.chosenFiles = {path, path};
    page->onUploadClicked();
    QTRY_VERIFY_WITH_TIMEOUT(!page->model().importing() && env.host.saved.size() == 1, kWaitMs);
    page->onUploadClicked();
    QTRY_VERIFY_WITH_TIMEOUT(!page->model().importing() && env.host.saved.size() == 2, kWaitMs);
    // Cancelling the chooser does nothing.
    page->onUploadClicked();
    QCOMPARE(env.chooserCalls, 3);
    QVERIFY(!page->model().importing());
    QCOMPARE(env.host.saved.size(), 2);
}

void TestCoursePage::uploadWaitsWhileLoading() {
    PageEnv env;
    CoursePage* page = env.makePage();
    QVERIFY(page->model().loading());
    QVERIFY(!page->uploadButton()->isEnabled());
    QVERIFY(!page->exportButton()->isEnabled());
    page->onUploadClicked();
    QCOMPARE(env.chooserCalls, 0);
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    QVERIFY(page->uploadButton()->isEnabled());
}

void TestCoursePage::exportTemplate_data() {
    QTest::addColumn<bool>("userTemplate");
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("toasts");
    QTest::newRow("built-in written") << false << QJsonValue(true) << QString() << QStringList{u"导出成功"_s};
    QTest::newRow("user template written")
        << true << QJsonValue(true) << QString() << QStringList{u"导出成功"_s};
    QTest::newRow("cancelled") << false << QJsonValue(false) << QString() << QStringList{};
    QTest::newRow("nothing answered") << false << QJsonValue(QJsonValue::Null) << QString() << QStringList{};
    QTest::newRow("write failed") << false << QJsonValue(true) << u"Permission denied"_s
                                  << QStringList{u"导出失败"_s};
}

void TestCoursePage::exportTemplate() {
    QFETCH(bool, userTemplate);
    QFETCH(QJsonValue, answer);
    QFETCH(QString, error);
    QFETCH(QStringList, toasts);
    PageEnv env;
    const QByteArray user = coursebooks::workbook(coursebooks::timetableRows(), env.dir.path());
    if (userTemplate)
        env.host.stored = user;
    env.host.exportAnswer = answer;
    env.host.exportError = error;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    QTest::mouseClick(page->exportButton(), Qt::LeftButton);
    QVERIFY(page->model().exporting());
    QVERIFY(!page->exportButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page->model().exporting(), kWaitMs);
    QCOMPARE(env.host.exports.size(), 1);
    QCOMPARE(env.host.exports.first().value(u"fileName"_s).toString(), u"课程表.xlsx"_s);
    QCOMPARE(env.host.exportedBytes, userTemplate ? user : *CoursePageModel::readBuiltInTemplate());
    QCOMPARE(env.toastTexts(), toasts);
    QVERIFY(page->exportButton()->isEnabled());
}

void TestCoursePage::exportWithoutBytesWarns() {
    PageEnv env;
    env.host.stored = QByteArray("garbage");
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    page->onExportClicked();
    QCOMPARE(env.toastTexts(), QStringList{u"模板尚未加载完成"_s});
    QVERIFY(env.host.exports.isEmpty());
}

void TestCoursePage::resetAsksThenReloads_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("resetError");
    QTest::newRow("confirmed") << true << QString();
    QTest::newRow("cancelled") << false << QString();
    QTest::newRow("host fails") << true << u"Device busy"_s;
}

void TestCoursePage::resetAsksThenReloads() {
    QFETCH(bool, confirm);
    QFETCH(QString, resetError);
    PageEnv env;
    env.host.stored = coursebooks::workbook(coursebooks::timetableRows(), env.dir.path());
    env.host.resetError = resetError;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    QVERIFY(page->model().usingUserTemplate());
    CourseAlarmDrawer* drawer = page->alarmDrawer();
    drawer->setAnimationDuration(0);
    QTest::mouseClick(page->alarmSettingsButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(drawer->isOpen() && drawer->resetButton()->isVisible(), kWaitMs);
    QVERIFY(drawer->resetButton()->isEnabled());
    QTest::mouseClick(drawer->resetButton(), Qt::LeftButton);
    Dialog* dialog = page->resetDialog();
    QVERIFY(dialog && dialog->isOpen());
    QCOMPARE(dialog->title(), u"重置模板"_s);
    QCOMPARE(dialog->text(), u"重置后将删除已上传的课程表，恢复内置默认模板，确定继续吗？"_s);
    QTest::mouseClick(dialog->button(confirm ? 1 : 0), Qt::LeftButton);
    if (!confirm) {
        QTest::qWait(0);
        QCOMPARE(env.host.resets, 0);
        QVERIFY(page->model().usingUserTemplate());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(env.host.resets, 1, kWaitMs);
    if (!resetError.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(env.toastTexts(), QStringList{u"重置模板失败"_s}, kWaitMs);
        QVERIFY(page->model().usingUserTemplate());
        QCOMPARE(env.host.reads, 1); // no reload
        QCOMPARE(sectionNames(page->model().sections()), (QStringList{u"物理"_s, u"化学"_s, u"午休"_s}));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(env.host.reads == 2 && env.loaded(), kWaitMs);
    QCOMPARE(env.toastTexts(), QStringList{u"已恢复默认模板"_s});
    QVERIFY(!page->model().usingUserTemplate());
    QCOMPARE(page->model().rows().size(), 14);
    QVERIFY(!drawer->resetButton()->isVisible());
}

void TestCoursePage::marksFollowCourseAlarms() {
    PageEnv env;
    // Cached before the page: a switched-off alarm still marks.
    QVERIFY(env.cache->saveData(QJsonArray{courseRecord(u"a"_s, {u"高等数学"_s}, true, false, 0),
                                           courseRecord(u"b"_s, {u"晚自习"_s, u"体育"_s}, false, true)},
                                u"101"_s));
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    const CoursePageModel& m = page->model();
    QCOMPARE(m.sectionAlarms().value(u"高等数学"_s), (SectionAlarmFlags{true, false}));
    QCOMPARE(m.sectionAlarms().value(u"体育"_s), (SectionAlarmFlags{false, true}));
    // Cells: C4 "高等数学" (row position 3), A14 "晚自习" (label column), not B.
    const auto cellOf = [&m](int row, int col) {
        for (const PreviewCell& c : m.rows().at(row).cells)
            if (c.col == col)
                return c;
        return PreviewCell{};
    };
    QCOMPARE(m.cellMarks(cellOf(3, 3)), (SectionAlarmFlags{true, false}));
    QCOMPARE(m.cellMarks(cellOf(13, 1)), (SectionAlarmFlags{false, true}));
    QCOMPARE(m.cellMarks(cellOf(3, 2)), SectionAlarmFlags{});
    PreviewCell spaced = cellOf(3, 3);
    spaced.text = u" 高等数学 "_s;
    QCOMPARE(m.cellMarks(spaced), SectionAlarmFlags{});

    // The service answers with what it holds: the marks follow.
    QCOMPARE(queriesOf(env.requester, u"101"_s), 1);
    env.requester.succeed(0, rowsAnswer({courseRecord(u"c"_s, {u"程序设计"_s}, true, true)}));
    QCOMPARE(m.sectionAlarms().size(), 1);
    QCOMPARE(m.sectionAlarms().value(u"程序设计"_s), (SectionAlarmFlags{true, true}));
    QCOMPARE(env.cache->getData(u"101"_s)->size(), 1);
    // The tooltip of a mark names its bell.
    const QRect cell = page->sheet()->cellRect(8, 7); // G9 "程序设计"
    QVERIFY(cell.isValid());
    QCOMPARE(m.cellMarks(cellOf(8, 7)), (SectionAlarmFlags{true, true}));
    // A failed query leaves the marks.
    page->reloadSectionAlarms();
    env.requester.fail(env.requester.count() - 1);
    QCOMPARE(m.sectionAlarms().size(), 1);
}

void TestCoursePage::marksReloadOnlyForCourseUpdates_data() {
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("group 0") << QJsonValue(QJsonObject{{u"category"_s, u"0"_s}}) << false;
    QTest::newRow("list without 101")
        << QJsonValue(QJsonObject{{u"category"_s, QJsonArray{u"1"_s, u"2"_s}}}) << false;
    QTest::newRow("no payload") << QJsonValue(QJsonValue::Undefined) << true;
    QTest::newRow("101") << QJsonValue(QJsonObject{{u"category"_s, u"101"_s}}) << true;
    QTest::newRow("list with 101") << QJsonValue(QJsonObject{{u"category"_s, QJsonArray{u"0"_s, u"101"_s}}})
                                   << true;
}

void TestCoursePage::marksReloadOnlyForCourseUpdates() {
    QFETCH(QJsonValue, payload);
    QFETCH(bool, reloads);
    PageEnv env;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    page->alarmDrawer(); // it shares the page's list: still one query
    const int before = queriesOf(env.requester, u"101"_s);
    QVERIFY(env.cache->saveData(QJsonArray{courseRecord(u"a"_s, {u"早操"_s}, true, false)}, u"101"_s));
    env.layer->bus().emit(Event_updateAlarmList, payload);
    const int after = queriesOf(env.requester, u"101"_s);
    QCOMPARE(after - before, reloads ? 1 : 0);
    QCOMPARE(page->model().sectionAlarms().contains(u"早操"_s), reloads);
}

void TestCoursePage::cellPickingTintsRowsAndColumns() {
    PageEnv env;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    SheetView* sheet = page->sheet();
    QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible(), kWaitMs);
    const CoursePageModel& m = page->model();
    // C4 "高等数学".
    QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, centreOf(sheet, 3, 3));
    QVERIFY(m.selectedRange());
    QCOMPARE(*m.selectedRange(), (SelectedRange{3, 3, 3, 3}));
    const auto cellOf = [&m](int row, int col) {
        for (const PreviewCell& c : m.rows().at(row).cells)
            if (c.col == col)
                return c;
        return PreviewCell{};
    };
    QCOMPARE(m.cellTint(3, cellOf(3, 3)), 2); // the picked cell: its row and its column
    QCOMPARE(m.cellTint(3, cellOf(3, 1)), 1); // same row
    QCOMPARE(m.cellTint(9, cellOf(9, 3)), 1); // same column
    QCOMPARE(m.cellTint(9, cellOf(9, 5)), 0);
    const QImage tinted = sheet->viewport()->grab().toImage();
    const QColor atLabel = tinted.pixelColor(centreOf(sheet, 3, 1) + QPoint(0, 8));
    const QColor atOther = tinted.pixelColor(centreOf(sheet, 9, 5) + QPoint(0, 8));
    QVERIFY2(atLabel != atOther || atLabel.blue() > atLabel.red(), "the picked row shows no tint");
    // Its text can be copied.
    QCOMPARE(sheet->currentText(), u"高等数学"_s);
    QApplication::clipboard()->clear();
    QTest::keyClick(sheet, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), u"高等数学"_s);
    // Clicking it again clears it.
    QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, centreOf(sheet, 3, 3));
    QVERIFY(!m.selectedRange());
    // A label, a time, a header or an empty cell clears it.
    for (const QPoint at :
         {centreOf(sheet, 3, 1), centreOf(sheet, 3, 2), centreOf(sheet, 0, 3), centreOf(sheet, 3, 4)}) {
        QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, centreOf(sheet, 5, 5)); // E6 "大学英语"
        QCOMPARE(*m.selectedRange(), (SelectedRange{5, 5, 5, 5}));
        QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!m.selectedRange());
    }
    // A merged course cell picks its whole area.
    PreviewCell merged = cellOf(3, 3);
    merged.rowspan = 2;
    merged.colspan = 3;
    page->model().onCellClick(3, merged);
    QCOMPARE(*m.selectedRange(), (SelectedRange{3, 4, 3, 5}));
}

void TestCoursePage::bigStyledSheetPaintsOnlyWhatIsInView() {
    PageEnv env;
    env.host.stored = coursebooks::styledSheet(200, 40, env.dir.path());
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    QCOMPARE(page->shownState(), u"sheet"_s);
    const CoursePageModel& m = page->model();
    QCOMPARE(m.rows().size(), 200);
    QCOMPARE(m.cols().size(), 40);
    SheetView* sheet = page->sheet();
    QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible(), kWaitMs);
    QCOMPARE(sheet->sheetSize().width(), m.sheetWidth());
    QVERIFY(sheet->horizontalScrollBar()->maximum() > 0);
    QVERIFY(sheet->verticalScrollBar()->maximum() > 0);
    // Scroll through: every paint draws only the cells in view.
    for (int step = 0; step <= 4; ++step) {
        sheet->horizontalScrollBar()->setValue(sheet->horizontalScrollBar()->maximum() * step / 4);
        sheet->verticalScrollBar()->setValue(sheet->verticalScrollBar()->maximum() * step / 4);
        sheet->viewport()->repaint();
        QVERIFY2(sheet->lastPaintedCells() > 0 && sheet->lastPaintedCells() < 400,
                 qPrintable(QString::number(sheet->lastPaintedCells())));
    }
    // The last cell is reachable.
    const QRect last = sheet->cellRect(199, 40);
    QVERIFY(last.isValid());
    QCOMPARE(last.right() + 1, sheet->sheetSize().width());
    QCOMPARE(last.bottom() + 1, sheet->sheetSize().height());
    // A merged area is one cell of its spans' size.
    const QRect merged = sheet->cellRect(2, 4); // D3:E4
    QCOMPARE(merged.width(), m.cols().at(3).width + m.cols().at(4).width);
    QCOMPARE(merged.height(), m.rows().at(2).height + m.rows().at(3).height);
    QVERIFY(!sheet->cellRect(2, 5).isValid()); // covered
}

void TestCoursePage::drawerListsSwitchesAndDeletes() {
    PageEnv env;
    QVERIFY(env.cache->saveData(QJsonArray{courseRecord(u"lunch"_s, {u"午休"_s}, true, false, 1),
                                           courseRecord(u"maths"_s, {u"高等数学"_s}, true, true, 0)},
                                u"101"_s));
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    CourseAlarmDrawer* drawer = page->alarmDrawer();
    drawer->setAnimationDuration(0);
    const int queriesBefore = env.requester.count();
    QTest::mouseClick(page->alarmSettingsButton(), Qt::LeftButton);
    QVERIFY(drawer->isOpen());
    QCOMPARE(drawer->title(), u"课程表闹钟设置"_s);
    QCOMPARE(drawer->panelWidth(), 380);
    QCOMPARE(env.requester.count(), queriesBefore + 1); // reload on show
    QList<CourseAlarmRow*> rows = drawer->rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0)->item().id.toString(), u"maths"_s); // 07:50 before 11:50
    QCOMPARE(rows.at(0)->item().offsetTexts, (QStringList{u"上课前10分钟"_s, u"下课后5分钟"_s}));
    QVERIFY(!drawer->emptyLabel()->isVisible());
    QVERIFY(!rows.at(0)->controlsShown());
    QCOMPARE(rows.at(0)->editButton()->toolTip(), u"修改闹钟"_s);
    QCOMPARE(rows.at(0)->deleteButton()->toolTip(), u"删除闹钟"_s);

    // The switch moves only once the service took the change.
    Switch* sw = rows.at(0)->onSwitch();
    sw->show();
    QVERIFY(!sw->isChecked());
    sw->click();
    QVERIFY(!sw->isChecked());
    const int updateCall = env.requester.count() - 1;
    QCOMPARE(env.requester.calls.at(updateCall).path, Endpoints::recordUpdate);
    QCOMPARE(env.requester.calls.at(updateCall).body.toObject().value(u"on_state"_s).toInt(), 1);
    env.requester.succeed(updateCall, {{u"retcode"_s, 0}});
    QTRY_VERIFY_WITH_TIMEOUT(sw->isChecked(), kWaitMs);
    QVERIFY(AlarmRecord::isOn(*env.cache->getAlarmById(u"maths"_s)));
    // A refused change leaves it.
    sw->click();
    env.requester.fail(env.requester.count() - 1);
    QTest::qWait(0);
    QVERIFY(sw->isChecked());

    // Delete: the confirmation stays until the service deleted it.
    rows.at(1)->deleteButton()->show();
    QTest::mouseClick(rows.at(1)->deleteButton(), Qt::LeftButton);
    Dialog* dialog = drawer->deleteDialog();
    QVERIFY(dialog && dialog->isOpen());
    QCOMPARE(dialog->title(), u"删除闹钟"_s);
    QCOMPARE(dialog->text(), u"您确定要删除闹钟【铃 lunch】吗？ "_s);
    QVERIFY(!dialog->isMaskClosable());
    QTest::mouseClick(dialog->button(1), Qt::LeftButton);
    const int deleteCall = env.requester.count() - 1;
    QCOMPARE(env.requester.calls.at(deleteCall).path, Endpoints::recordDelete);
    QCOMPARE(env.requester.calls.at(deleteCall).body.toObject().value(u"id"_s).toString(), u"lunch"_s);
    QVERIFY(dialog->isOpen());
    env.requester.succeed(deleteCall, {{u"retcode"_s, 0}});
    QTRY_VERIFY_WITH_TIMEOUT(!drawer->deleteDialog() || !drawer->deleteDialog()->isOpen(), kWaitMs);
    // The update reloads the list from the service.
    QCOMPARE(env.requester.calls.last().path, Endpoints::recordQuery);
    answerQueries(env.requester, rowsAnswer({courseRecord(u"maths"_s, {u"高等数学"_s}, true, true, 1)}));
    QTRY_COMPARE_WITH_TIMEOUT(drawer->rows().size(), 1, kWaitMs);
    // Empty list.
    drawer->reload();
    answerQueries(env.requester, rowsAnswer({}));
    QTRY_VERIFY_WITH_TIMEOUT(drawer->rows().isEmpty() && drawer->emptyLabel()->isVisible(), kWaitMs);
    QCOMPARE(drawer->emptyLabel()->text(), u"暂无闹钟"_s);
}

void TestCoursePage::editorChecksSavesAndApprovesScript() {
    PageEnv env;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    CourseAlarmDrawer* drawer = page->alarmDrawer();
    drawer->setAnimationDuration(0);
    drawer->showDrawer();
    CourseAlarmEditor* editor = drawer->editor();
    editor->setAnimationDuration(0);
    QTest::mouseClick(drawer->addButton(), Qt::LeftButton);
    QVERIFY(editor->isOpen());
    QCOMPARE(editor->title(), u"添加闹钟"_s);
    QVERIFY(!editor->isMaskClosable());
    QVERIFY(!editor->beforeBox()->isEnabled());
    QCOMPARE(editor->beforeBox()->value(), 10);

    const auto saveAndWait = [&] {
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        env.clock.advance(50);
    };
    const int calls = env.requester.count();
    saveAndWait();
    QCOMPARE(env.toastTexts(), QStringList{u"请输入闹钟名称"_s});
    QTest::keyClicks(editor->nameEdit(), u"bell"_s);
    env.clock.advance(2000);
    saveAndWait();
    QCOMPARE(env.toastTexts().last(), u"请至少选择上课前或下课后"_s);
    QTest::mouseClick(editor->beforeCheck(), Qt::LeftButton);
    QVERIFY(editor->beforeBox()->isEnabled());
    editor->beforeBox()->setValue(15);
    env.clock.advance(2000);
    saveAndWait();
    QCOMPARE(env.toastTexts().last(), u"请选择课程"_s);
    QCOMPARE(env.requester.count(), calls);

    // Sections in list order, whatever the clicking order.
    QVERIFY(editor->sectionButton(u"晚自习"_s));
    QTest::mouseClick(editor->sectionButton(u"晚自习"_s), Qt::LeftButton);
    QTest::mouseClick(editor->sectionButton(u"高等数学"_s), Qt::LeftButton);
    QCOMPARE(editor->formData().value(u"sections"_s).toArray(), (QJsonArray{u"高等数学"_s, u"晚自习"_s}));
    QVERIFY(editor->sectionButton(u"高等数学"_s)->isChecked());
    QCOMPARE(editor->sectionButton(u"高等数学"_s)->toolTip(), u"周一 08:00-08:45\n周一 08:55-09:40"_s);
    editor->moreOptions()->setExpanded(true);
    typeInto(editor->moreOptions()->execEdit(), u"notify-send 上课"_s);
    QVERIFY(!env.approvals->isApproved(u"notify-send 上课"_s));
    saveAndWait();
    QCOMPARE(env.requester.count(), calls + 1);
    const auto& add = env.requester.calls.last();
    QCOMPARE(add.path, Endpoints::recordAdd);
    QCOMPARE(env.sentBody(calls).value(u"category"_s).toString(), u"101"_s);
    QCOMPARE(env.sentBody(calls).value(u"on_state"_s).toInt(), 1);
    QCOMPARE(
        env.sentContent(calls),
        EditingEnv::obj("{\"type\":\"course\",\"name\":\"bell\",\"beforeEnabled\":true,\"beforeMinutes\":15,"
                        "\"afterEnabled\":false,\"afterMinutes\":10,\"sections\":[\"高等数学\",\"晚自习\"],"
                        "\"ring\":\"\",\"systemAction\":\"none\",\"exec\":\"notify-send 上课\"}"));
    QVERIFY(editor->isSaving());
    env.requester.succeed(calls, {{u"retcode"_s, 0}, {u"data"_s, QJsonObject{{u"id"_s, u"new"_s}}}});
    QVERIFY(!editor->isOpen());
    // Saved here: its script may run here.
    QVERIFY(env.approvals->isApproved(u"notify-send 上课"_s));
    // The update reloads the drawer and the page.
    QCOMPARE(queriesOf(env.requester, u"101"_s), 3); // page start, drawer show, after the save
}

void TestCoursePage::editorShowsRecordAndKeepsStaleNames() {
    PageEnv env;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    CourseAlarmDrawer* drawer = page->alarmDrawer();
    CourseAlarmEditor* editor = drawer->editor();
    editor->setAnimationDuration(0);
    QJsonObject r = courseRecord(u"x"_s, {u"体育"_s, u"物理"_s}, true, false, 0);
    QJsonObject c = r.value(u"content"_s).toObject();
    c.insert(u"beforeMinutes"_s, 0);
    r.insert(u"content"_s, c);
    env.layer->settings().set(u"turnonAfterEdit"_s, false);
    drawer->onEditItem(CourseAlarmRules::listItem(r, page->model().sections(), {}));
    QCOMPARE(editor->title(), u"修改闹钟"_s);
    QCOMPARE(editor->nameEdit()->text(), u"铃 x"_s);
    QVERIFY(editor->beforeCheck()->isChecked());
    QCOMPARE(editor->beforeBox()->value(), 10); // 0 shows as 10
    QVERIFY(editor->sectionButton(u"体育"_s)->isChecked());
    QVERIFY(!editor->sectionButton(u"物理"_s)); // not in the template
    QTest::mouseClick(editor->sectionButton(u"早操"_s), Qt::LeftButton);
    QCOMPARE(editor->formData().value(u"sections"_s).toArray(),
             (QJsonArray{u"物理"_s, u"体育"_s, u"早操"_s}));
    const int calls = env.requester.count();
    editor->onSaveBtnClicked();
    env.clock.advance(50);
    QCOMPARE(env.requester.calls.at(calls).path, Endpoints::recordUpdate);
    QCOMPARE(env.sentBody(calls).value(u"id"_s).toString(), u"x"_s);
    QVERIFY(!env.sentBody(calls).contains(u"on_state"_s)); // the switch stays as it was
    // A refused save keeps the editor open with its input.
    env.requester.fail(calls);
    QVERIFY(editor->isOpen());
    QVERIFY(!editor->isSaving());
    QCOMPARE(editor->nameEdit()->text(), u"铃 x"_s);
}

// Every state the page's pictures show (brimbell-pictures makes them),
// in both languages, reached and painted.
void TestCoursePage::scenesInBothLanguages() {
    coursePageScenes([](QWidget* window, const QString&) { QVERIFY(!window->grab().isNull()); }, kWaitMs);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Theme::apply(app);
    TestCoursePage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_course_page.moc"
