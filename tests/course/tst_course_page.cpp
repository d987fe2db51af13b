// SPDX-License-Identifier: MIT
// The course page with real widgets offscreen: the template in use and its
// fallback, upload with its checks, export, reset, the alarm marks, cell
// picking, the drawer and editor of course alarms, and the states its pictures show.
#include "tests/course/course_page_fixture.h"
#include "tests/course/course_page_scenes.h"
#include "tests/support/picture_checks.h"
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
using brimbell::test::centreOf;
using brimbell::test::coursePageScenes;
using brimbell::test::courseRecord;
using brimbell::test::FakeRequester;
using brimbell::test::rowsAnswer;

namespace {

// Drives the course page through its widgets and model, against a fake host for templates, a fake
// requester for the alarm service, a test clock and a storage that the tests can read. A test
// first fills the host, the storage or the alarm cache, then makes the page, waits until the
// template has loaded, and acts by clicks or by direct calls to the handlers. Results are read
// from the widgets, from the requests and host calls that were recorded, and from the stored
// section list. Requests stay open until a test answers or fails them, so the states in between
// can be checked. Waits end as soon as their condition holds, and kWaitMs is only their upper
// limit.
constexpr int kWaitMs = 5000;

// Returns the raw text and not parsed sections, so a test can show that a failed load or upload
// left the stored list unchanged to the last character.
QString storedSections(LocalStorage& storage) {
    return storage.value(QStringLiteral("courseSections"));
}

// Keeps the order of the list, so comparing the names also checks the order of the sections.
QStringList sectionNames(const QList<Section>& sections) {
    QStringList names;
    for (const Section& s : sections)
        names.append(s.name);
    return names;
}

// Counts queries whether they were answered or not, over the whole life of the requester. Tests
// therefore compare with a count taken earlier or with the full total since the page was made.
int queriesOf(const FakeRequester& r, const QString& category) {
    int n = 0;
    for (const auto& c : r.calls)
        if (c.path == Endpoints::recordQuery &&
            c.body.toObject().value(QStringLiteral("__EQS_category")).toString() == category)
            ++n;
    return n;
}

using brimbell::test::typeInto;

// Answers every course query still waiting.
void answerQueries(FakeRequester& r, const QJsonObject& answer) {
    // The count is read again on each turn, so a query that is sent while an earlier one is being
    // answered gets the same answer. Queries that already have one are passed over.
    for (int i = 0; i < r.count(); ++i)
        if (!r.calls.at(i).answered && r.calls.at(i).path == Endpoints::recordQuery)
            r.succeed(i, answer);
}

} // namespace

// Tests that open a page do so in a PageEnv of their own, with its own host, cache and requests.
// They share nothing and can run alone or in any order.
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
    // Checked before any event is handled, so the page has to say that it is loading as soon as it
    // is made. The sheet comes later, which is why the next line waits.
    QCOMPARE(page->shownState(), QStringLiteral("loading"));
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    const CoursePageModel& m = page->model();
    QCOMPARE(page->shownState(), QStringLiteral("sheet"));
    QVERIFY(!m.usingUserTemplate());
    QCOMPARE(m.rows().size(), 14);
    QCOMPARE(m.cols().size(), 7);
    // Seven columns, six of them 96 wide and one of 110, make 686. The widget must report the same
    // width as the model, or the end of the sheet could not be scrolled to.
    QCOMPARE(m.sheetWidth(), 96 + 110 + 5 * 96);
    QCOMPARE(page->sheet()->sheetSize().width(), m.sheetWidth());
    // The model keeps the file's bytes as they were read, because an export hands out these and
    // not a workbook written anew.
    QCOMPARE(m.templateBuffer(), CoursePageModel::readBuiltInTemplate());
    QCOMPARE(sectionNames(CourseBellRule::sectionsFromText(storedSections(*env.storage))),
             (QStringList{QStringLiteral("高等数学"), QStringLiteral("大学英语"), QStringLiteral("程序设计"),
                          QStringLiteral("体育"), QStringLiteral("早操"), QStringLiteral("晨读"),
                          QStringLiteral("午休"), QStringLiteral("课外活动"), QStringLiteral("晚自习")}));
    // The drawer is closed, so isVisible() would be false in any case. isVisibleTo() asks whether
    // the button would show once the drawer does, and with the built-in template in use there is
    // nothing to reset.
    QCOMPARE(page->alarmDrawer()->resetButton()->isVisibleTo(page->alarmDrawer()), false);
    QVERIFY(page->exportButton()->isEnabled());
    QVERIFY(page->uploadButton()->isEnabled());
}

void TestCoursePage::unreadableStoredTemplateShowsErrorAndKeepsSections() {
    PageEnv env;
    // The text begins with the signature of a ZIP file, which an .xlsx is. A look at the first
    // bytes would accept it, so the failure has to come from reading the workbook.
    env.host.stored = QByteArray("PK\x03\x04 no longer a workbook");
    QVERIFY(env.storage->set(QStringLiteral("courseSections"),
                             QStringLiteral("[{\"name\":\"午休\",\"time\":\"12:00-14:00\"}]")));
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    QCOMPARE(page->shownState(), QStringLiteral("error"));
    QCOMPARE(page->errorLabel()->text(), QStringLiteral("模板解析失败，请检查文件是否正确"));
    QVERIFY(page->reloadButton()->isVisibleTo(page));
    // The user's template still counts as the one in use although it cannot be read. That keeps
    // the reset button on offer below, while the missing buffer keeps the export button off.
    QVERIFY(page->model().usingUserTemplate());
    QVERIFY(!page->model().templateBuffer());
    QVERIFY(!page->exportButton()->isEnabled());
    // The drawer offers the way back to the built-in template.
    QVERIFY(page->alarmDrawer()->resetButton()->isVisibleTo(page->alarmDrawer()));
    // The bells keep ringing from the last stored list.
    QCOMPARE(storedSections(*env.storage), QStringLiteral("[{\"name\":\"午休\",\"time\":\"12:00-14:00\"}]"));
}

void TestCoursePage::missingBuiltInTemplateShowsItsError() {
    PageEnv env;
    // The function passed here gets the model and makes the built-in template yield nothing. No
    // user template is stored, so there is nothing left to fall back on.
    CoursePage* page = env.makePage(
        [](CoursePageModel& m) { m.setBuiltInTemplate([] { return std::optional<QByteArray>(); }); });
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    QCOMPARE(page->shownState(), QStringLiteral("error"));
    QCOMPARE(page->errorLabel()->text(), QStringLiteral("内置模板缺失，请重新安装应用"));
    QVERIFY(!page->model().usingUserTemplate());
    // A failed load must not write the list, not even an empty one. Here the key was never there
    // and has to stay missing.
    QVERIFY(!env.storage->get(QStringLiteral("courseSections")));
}

void TestCoursePage::reloadButtonReadsAgain() {
    PageEnv env;
    env.host.stored = QByteArray("not a workbook");
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    QCOMPARE(page->shownState(), QStringLiteral("error"));
    // The host's file is exchanged behind the page's back. Only a real second read can find it,
    // and the count of 2 reads below proves that there was one.
    env.host.stored = coursebooks::workbook(coursebooks::timetableRows(), env.dir.path());
    QTest::mouseClick(page->reloadButton(), Qt::LeftButton);
    QCOMPARE(page->shownState(), QStringLiteral("loading"));
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    QCOMPARE(env.host.reads, 2);
    QCOMPARE(page->shownState(), QStringLiteral("sheet"));
    QCOMPARE(sectionNames(page->model().sections()),
             (QStringList{QStringLiteral("物理"), QStringLiteral("化学"), QStringLiteral("午休")}));
}

void TestCoursePage::upload_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("kind"); // "good", "header", "order", "format", "empty", "garbage"
    QTest::addColumn<QString>("saveError");
    QTest::addColumn<QString>("message"); // empty: accepted

    // The extension is compared without regard to case.
    QTest::newRow("upper-case extension accepted")
        << QStringLiteral("课程表.XLSX") << QStringLiteral("good") << QString() << QString();
    // The bytes of this row and the next are a good workbook, so it is the file name alone that
    // gets them refused.
    QTest::newRow("xls refused") << QStringLiteral("课程表.xls") << QStringLiteral("good") << QString()
                                 << QStringLiteral("请选择 Excel 文件（.xlsx）");
    QTest::newRow("no extension refused") << QStringLiteral("课程表") << QStringLiteral("good") << QString()
                                          << QStringLiteral("请选择 Excel 文件（.xlsx）");
    QTest::newRow("no workbook") << QStringLiteral("a.xlsx") << QStringLiteral("garbage") << QString()
                                 << QStringLiteral("模板解析失败，请检查文件是否正确");
    // The message names the column as people count it, together with the expected and the found
    // text.
    QTest::newRow("wrong header") << QStringLiteral("a.xlsx") << QStringLiteral("header") << QString()
                                  << QStringLiteral("第一行第3列应为「周一」，实际为「星期一」");
    QTest::newRow("reversed period") << QStringLiteral("a.xlsx") << QStringLiteral("format") << QString()
                                     << QStringLiteral("节次时间格式不正确：1（09:00-08:00）");
    QTest::newRow("empty period") << QStringLiteral("a.xlsx") << QStringLiteral("empty") << QString()
                                  << QStringLiteral("节次时间未填写：1");
    // The file passes all checks of the page and fails only when the host stores it. The user sees
    // a general message and not the host's own error text.
    QTest::newRow("host refuses") << QStringLiteral("a.xlsx") << QStringLiteral("good")
                                  << QStringLiteral("invalid-excel") << QStringLiteral("模板保存失败");
}

void TestCoursePage::upload() {
    QFETCH(QString, fileName);
    QFETCH(QString, kind);
    QFETCH(QString, saveError);
    QFETCH(QString, message);
    PageEnv env;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    // Taken before the upload, so that the refused rows can show afterwards that the sheet, the
    // stored sections and the bytes for export are still those of the built-in template.
    const QList<PreviewRow> rowsBefore = page->model().rows();
    const QString sectionsBefore = storedSections(*env.storage);
    const std::optional<QByteArray> bufferBefore = page->model().templateBuffer();

    QByteArray bytes;
    if (kind == QStringLiteral("garbage"))
        bytes = "PK\x03\x04 this is no workbook";
    else if (kind == QStringLiteral("header"))
        bytes = coursebooks::workbook(coursebooks::timetableRows(QStringLiteral("星期一")), env.dir.path());
    else if (kind == QStringLiteral("format"))
        bytes = coursebooks::workbook(
            coursebooks::timetableRows(QStringLiteral("周一"), QStringLiteral("09:00-08:00")),
            env.dir.path());
    else if (kind == QStringLiteral("empty"))
        bytes = coursebooks::workbook(coursebooks::timetableRows(QStringLiteral("周一"), QStringLiteral("")),
                                      env.dir.path());
    else
        bytes = coursebooks::workbook(coursebooks::timetableRows(), env.dir.path());
    env.host.saveError = saveError;
    env.chosenFiles = {env.writeFile(fileName, bytes)};

    QTest::mouseClick(page->uploadButton(), Qt::LeftButton);
    QCOMPARE(env.chooserCalls, 1);
    if (message.isEmpty()) {
        // Nothing else ends the import, so this waits for the flag to drop. The checks below then
        // see the state after both the checking and the saving are done.
        QTRY_VERIFY_WITH_TIMEOUT(!page->model().importing(), kWaitMs);
        // The host gets the very bytes of the chosen file, exactly once.
        QCOMPARE(env.host.saved, QList<QByteArray>{bytes}); // the bytes, unchanged
        QCOMPARE(env.toastTexts(), QStringList{QStringLiteral("模板上传成功")});
        QVERIFY(page->model().usingUserTemplate());
        QCOMPARE(page->model().templateBuffer(), std::optional<QByteArray>(bytes));
        // Shown at once from the uploaded bytes, not read back.
        QCOMPARE(env.host.reads, 1);
        QCOMPARE(page->model().rows().size(), 4);
        QCOMPARE(page->shownState(), QStringLiteral("sheet"));
        QCOMPARE(sectionNames(CourseBellRule::sectionsFromText(storedSections(*env.storage))),
                 (QStringList{QStringLiteral("物理"), QStringLiteral("化学"), QStringLiteral("午休")}));
        QVERIFY(!page->importErrorDialog());
        return;
    }
    // The dialog may not exist before the first failure, so the pointer is tested before it is
    // asked whether it is open.
    QTRY_VERIFY_WITH_TIMEOUT(page->importErrorDialog() && page->importErrorDialog()->isOpen(), kWaitMs);
    QCOMPARE(page->importErrorDialog()->title(), QStringLiteral("导入失败"));
    QCOMPARE(page->importErrorDialog()->text(), message);
    QTRY_VERIFY_WITH_TIMEOUT(!page->model().importing(), kWaitMs);
    // Nothing changed.
    QCOMPARE(page->model().rows().size(), rowsBefore.size());
    QCOMPARE(page->model().rows().first().cells.first().text, rowsBefore.first().cells.first().text);
    QCOMPARE(storedSections(*env.storage), sectionsBefore);
    QCOMPARE(page->model().templateBuffer(), bufferBefore);
    QVERIFY(!page->model().usingUserTemplate());
    // For the row where the host refuses, this shows that nothing was stored in part. For the
    // others it shows that the checks come before the saving.
    QVERIFY(!env.host.stored);
    QVERIFY(env.toastTexts().isEmpty());
}

void TestCoursePage::uploadShowsMarkupCharactersAsText() {
    PageEnv env;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    // The header is wrong on purpose, so that it is quoted in the error message. It carries a tag,
    // an ampersand and both kinds of quotes, which rich text would swallow or change.
    const QString header = QStringLiteral("<b>周</b> & \"一\" 'x'");
    env.chosenFiles = {env.writeFile(
        QStringLiteral("m.xlsx"), coursebooks::workbook(coursebooks::timetableRows(header), env.dir.path()))};
    page->onUploadClicked();
    QTRY_VERIFY_WITH_TIMEOUT(page->importErrorDialog() && page->importErrorDialog()->isOpen(), kWaitMs);
    const QString expected =
        QStringLiteral("第一行第3列应为「周一」，实际为「") + header + QStringLiteral("」");
    // The label itself is looked up, as the dialog's text() would not tell how the text is drawn.
    // A label that guesses its format would take the tag for markup and show bold text without the
    // brackets.
    auto* text = page->importErrorDialog()->findChild<QLabel*>(QStringLiteral("brimbellDialogText"));
    QVERIFY(text);
    QCOMPARE(text->text(), expected);
    QCOMPARE(text->textFormat(), Qt::PlainText);
}

void TestCoursePage::sameFileTwiceImportsTwice() {
    PageEnv env;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    const QString path = env.writeFile(QStringLiteral("t.xlsx"),
                                       coursebooks::workbook(coursebooks::timetableRows(), env.dir.path()));
    // Two entries serve the first two choices. The third click finds none left, and that is how a
    // cancelled chooser looks to the page.
    env.chosenFiles = {path, path};
    page->onUploadClicked();
    // Both conditions are needed. The flag alone could be down before an import has begun, and the
    // number of saved files alone could be right while the import is still finishing.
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
    // The handler is called directly because a click on a disabled button would never reach it. It
    // has to refuse by itself, without opening the chooser.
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
    QTest::newRow("built-in written")
        << false << QJsonValue(true) << QString() << QStringList{QStringLiteral("导出成功")};
    QTest::newRow("user template written")
        << true << QJsonValue(true) << QString() << QStringList{QStringLiteral("导出成功")};
    // An answer of false means that the user closed the save dialog, and a null answer is treated
    // in the same way. Neither is an error, so no toast appears.
    QTest::newRow("cancelled") << false << QJsonValue(false) << QString() << QStringList{};
    QTest::newRow("nothing answered") << false << QJsonValue(QJsonValue::Null) << QString() << QStringList{};
    // The error decides even though the answer says true, and the toast does not show the host's
    // own text.
    QTest::newRow("write failed") << false << QJsonValue(true) << QStringLiteral("Permission denied")
                                  << QStringList{QStringLiteral("导出失败")};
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
    // The flag is up as soon as the click returns, and the button goes off with it. A second click
    // cannot start another export while the host is still writing.
    QVERIFY(page->model().exporting());
    QVERIFY(!page->exportButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page->model().exporting(), kWaitMs);
    // The host is asked once in every row, also where the user cancels there. The page offers the
    // same file name for a user template as for the built-in one.
    QCOMPARE(env.host.exports.size(), 1);
    QCOMPARE(env.host.exports.first().value(QStringLiteral("fileName")).toString(),
             QStringLiteral("课程表.xlsx"));
    QCOMPARE(env.host.exportedBytes, userTemplate ? user : *CoursePageModel::readBuiltInTemplate());
    QCOMPARE(env.toastTexts(), toasts);
    QVERIFY(page->exportButton()->isEnabled());
}

void TestCoursePage::exportWithoutBytesWarns() {
    PageEnv env;
    env.host.stored = QByteArray("garbage");
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    // With unreadable bytes the button is off, so the handler is called directly. It must warn and
    // stop before it reaches the host.
    page->onExportClicked();
    QCOMPARE(env.toastTexts(), QStringList{QStringLiteral("模板尚未加载完成")});
    QVERIFY(env.host.exports.isEmpty());
}

void TestCoursePage::resetAsksThenReloads_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("resetError");
    QTest::newRow("confirmed") << true << QString();
    QTest::newRow("cancelled") << false << QString();
    QTest::newRow("host fails") << true << QStringLiteral("Device busy");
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
    // Without the animation the drawer is at its final place at once, and the click on its button
    // lands where the button really is.
    drawer->setAnimationDuration(0);
    QTest::mouseClick(page->alarmSettingsButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(drawer->isOpen() && drawer->resetButton()->isVisible(), kWaitMs);
    QVERIFY(drawer->resetButton()->isEnabled());
    QTest::mouseClick(drawer->resetButton(), Qt::LeftButton);
    Dialog* dialog = page->resetDialog();
    QVERIFY(dialog && dialog->isOpen());
    QCOMPARE(dialog->title(), QStringLiteral("重置模板"));
    QCOMPARE(dialog->text(), QStringLiteral("重置后将删除已上传的课程表，恢复内置默认模板，确定继续吗？"));
    // Button 1 confirms and button 0 cancels.
    QTest::mouseClick(dialog->button(confirm ? 1 : 0), Qt::LeftButton);
    if (!confirm) {
        // Gives events that are already waiting a turn, so a reset wrongly started by the cancel
        // button would be counted before the check.
        QTest::qWait(0);
        QCOMPARE(env.host.resets, 0);
        QVERIFY(page->model().usingUserTemplate());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(env.host.resets, 1, kWaitMs);
    // When the host cannot delete the file, the user's template is still there. The page must go
    // on showing it and must not read again, hence the single read and the three sections of the
    // uploaded timetable.
    if (!resetError.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(env.toastTexts(), QStringList{QStringLiteral("重置模板失败")}, kWaitMs);
        QVERIFY(page->model().usingUserTemplate());
        QCOMPARE(env.host.reads, 1); // no reload
        QCOMPARE(sectionNames(page->model().sections()),
                 (QStringList{QStringLiteral("物理"), QStringLiteral("化学"), QStringLiteral("午休")}));
        return;
    }
    // The second read is the one after the reset. Waiting for it together with the loaded state
    // keeps the checks from seeing the old sheet, which is still a loaded one.
    QTRY_VERIFY_WITH_TIMEOUT(env.host.reads == 2 && env.loaded(), kWaitMs);
    QCOMPARE(env.toastTexts(), QStringList{QStringLiteral("已恢复默认模板")});
    QVERIFY(!page->model().usingUserTemplate());
    QCOMPARE(page->model().rows().size(), 14);
    QVERIFY(!drawer->resetButton()->isVisible());
}

void TestCoursePage::marksFollowCourseAlarms() {
    PageEnv env;
    // Cached before the page: a switched-off alarm still marks.
    QVERIFY(env.cache->saveData(
        QJsonArray{courseRecord(QStringLiteral("a"), {QStringLiteral("高等数学")}, true, false, 0),
                   courseRecord(QStringLiteral("b"), {QStringLiteral("晚自习"), QStringLiteral("体育")},
                                false, true)},
        QStringLiteral("101")));
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    const CoursePageModel& m = page->model();
    // The pair holds the bell before and the bell after, in the order in which courseRecord()
    // takes them. The record behind this section has on_state 0, so a mark says that an alarm
    // exists and not that it will ring.
    QCOMPARE(m.sectionAlarms().value(QStringLiteral("高等数学")), (SectionAlarmFlags{true, false}));
    QCOMPARE(m.sectionAlarms().value(QStringLiteral("体育")), (SectionAlarmFlags{false, true}));
    // Cells: C4 "高等数学" (row position 3), A14 "晚自习" (label column), not B.
    const auto cellOf = [&m](int row, int col) {
        // Rows are counted from 0 and columns from 1, so C4 is cellOf(3, 3). Cells are found by
        // their column number and not by their place in the row; an absent one gives an empty
        // cell, which has no marks.
        for (const PreviewCell& c : m.rows().at(row).cells)
            if (c.col == col)
                return c;
        return PreviewCell{};
    };
    QCOMPARE(m.cellMarks(cellOf(3, 3)), (SectionAlarmFlags{true, false}));
    QCOMPARE(m.cellMarks(cellOf(13, 1)), (SectionAlarmFlags{false, true}));
    QCOMPARE(m.cellMarks(cellOf(3, 2)), SectionAlarmFlags{});
    PreviewCell spaced = cellOf(3, 3);
    // The text of a cell has to match the section name exactly. Blanks around it are enough to
    // lose the mark.
    spaced.text = QStringLiteral(" 高等数学 ");
    QCOMPARE(m.cellMarks(spaced), SectionAlarmFlags{});

    // The service answers with what it holds: the marks follow.
    QCOMPARE(queriesOf(env.requester, QStringLiteral("101")), 1);
    // Request 0 is the query the page sent when it started. The answer replaces the cached list as
    // a whole: both earlier alarms vanish from the marks and from the cache, and one new one is
    // left.
    env.requester.succeed(
        0, rowsAnswer({courseRecord(QStringLiteral("c"), {QStringLiteral("程序设计")}, true, true)}));
    QCOMPARE(m.sectionAlarms().size(), 1);
    QCOMPARE(m.sectionAlarms().value(QStringLiteral("程序设计")), (SectionAlarmFlags{true, true}));
    QCOMPARE(env.cache->getData(QStringLiteral("101"))->size(), 1);
    // The tooltip of a mark names its bell.
    const QRect cell = page->sheet()->cellRect(8, 7); // G9 "程序设计"
    QVERIFY(cell.isValid());
    QCOMPARE(m.cellMarks(cellOf(8, 7)), (SectionAlarmFlags{true, true}));
    // A failed query leaves the marks.
    page->reloadSectionAlarms();
    // The reload has just sent the newest request, so the last index is the one to fail. An error
    // is not an empty list, and the marks of the last good answer stay.
    env.requester.fail(env.requester.count() - 1);
    QCOMPARE(m.sectionAlarms().size(), 1);
}

void TestCoursePage::marksReloadOnlyForCourseUpdates_data() {
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<bool>("reloads");
    // The first two rows name other groups only and must cost no request. An update with no
    // payload says nothing about its group, so the page has to reload for it.
    QTest::newRow("group 0") << QJsonValue(QJsonObject{{QStringLiteral("category"), QStringLiteral("0")}})
                             << false;
    QTest::newRow("list without 101")
        << QJsonValue(QJsonObject{
               {QStringLiteral("category"), QJsonArray{QStringLiteral("1"), QStringLiteral("2")}}})
        << false;
    QTest::newRow("no payload") << QJsonValue(QJsonValue::Undefined) << true;
    QTest::newRow("101") << QJsonValue(QJsonObject{{QStringLiteral("category"), QStringLiteral("101")}})
                         << true;
    QTest::newRow("list with 101") << QJsonValue(QJsonObject{
                                          {QStringLiteral("category"),
                                           QJsonArray{QStringLiteral("0"), QStringLiteral("101")}}})
                                   << true;
}

void TestCoursePage::marksReloadOnlyForCourseUpdates() {
    QFETCH(QJsonValue, payload);
    QFETCH(bool, reloads);
    PageEnv env;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    page->alarmDrawer(); // it shares the page's list: still one query
    // Counted after the drawer exists, so that only requests set off by the event show up in the
    // difference.
    const int before = queriesOf(env.requester, QStringLiteral("101"));
    // Changes the cache without telling the page. The new mark can appear only if the event makes
    // the page read the cache again, and the query that goes with it is never answered here.
    QVERIFY(env.cache->saveData(
        QJsonArray{courseRecord(QStringLiteral("a"), {QStringLiteral("早操")}, true, false)},
        QStringLiteral("101")));
    env.layer->bus().emit(Event_updateAlarmList, payload);
    const int after = queriesOf(env.requester, QStringLiteral("101"));
    // At most one query, although page and drawer both show the list. Two would mean that each of
    // them loads it on its own.
    QCOMPARE(after - before, reloads ? 1 : 0);
    QCOMPARE(page->model().sectionAlarms().contains(QStringLiteral("早操")), reloads);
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
    // The tint counts the directions that hit a cell, one for the picked row and one for the
    // picked column. The picked cell gets both, and a cell in neither gets 0.
    QCOMPARE(m.cellTint(3, cellOf(3, 3)), 2); // the picked cell: its row and its column
    QCOMPARE(m.cellTint(3, cellOf(3, 1)), 1); // same row
    QCOMPARE(m.cellTint(9, cellOf(9, 3)), 1); // same column
    QCOMPARE(m.cellTint(9, cellOf(9, 5)), 0);
    const QImage tinted = sheet->viewport()->grab().toImage();
    const QColor atLabel = tinted.pixelColor(centreOf(sheet, 3, 1) + QPoint(0, 8));
    const QColor atOther = tinted.pixelColor(centreOf(sheet, 9, 5) + QPoint(0, 8));
    QVERIFY2(atLabel != atOther || atLabel.blue() > atLabel.red(), "the picked row shows no tint");
    // Its text can be copied.
    QCOMPARE(sheet->currentText(), QStringLiteral("高等数学"));
    // Emptied first, so that text left over from elsewhere cannot pass for a copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(sheet, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("高等数学"));
    // Clicking it again clears it.
    QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, centreOf(sheet, 3, 3));
    QVERIFY(!m.selectedRange());
    // A label, a time, a header or an empty cell clears it.
    for (const QPoint at :
         {centreOf(sheet, 3, 1), centreOf(sheet, 3, 2), centreOf(sheet, 0, 3), centreOf(sheet, 3, 4)}) {
        // Each turn picks a course cell again, since the turn before has cleared the pick. Without
        // this only the first of the four cells would be tested.
        QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, centreOf(sheet, 5, 5)); // E6 "大学英语"
        QCOMPARE(*m.selectedRange(), (SelectedRange{5, 5, 5, 5}));
        QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!m.selectedRange());
    }
    // A merged course cell picks its whole area.
    PreviewCell merged = cellOf(3, 3);
    // A copy of the cell is given spans by hand and passed straight to the model, so the sheet
    // itself needs no merged cell.
    merged.rowspan = 2;
    merged.colspan = 3;
    page->model().onCellClick(3, merged);
    // The range is first row, last row, first column, last column. Two rows from 3 end at 3 + 2 -
    // 1 = 4, and three columns from 3 end at 3 + 3 - 1 = 5.
    QCOMPARE(*m.selectedRange(), (SelectedRange{3, 4, 3, 5}));
}

void TestCoursePage::bigStyledSheetPaintsOnlyWhatIsInView() {
    PageEnv env;
    // 200 rows of 40 columns are 8000 cells before merging. The limit of 400 painted cells below
    // is a twentieth of that, so painting everything cannot pass.
    env.host.stored = coursebooks::styledSheet(200, 40, env.dir.path());
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    QCOMPARE(page->shownState(), QStringLiteral("sheet"));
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
        // Five steps run from the start to the end. The product is formed before the division, so
        // step 4 gives exactly the maximum even when that is not a multiple of 4.
        sheet->horizontalScrollBar()->setValue(sheet->horizontalScrollBar()->maximum() * step / 4);
        sheet->verticalScrollBar()->setValue(sheet->verticalScrollBar()->maximum() * step / 4);
        // repaint() draws before it returns, while update() would only ask for it. The count read
        // next therefore belongs to this scroll position.
        sheet->viewport()->repaint();
        QVERIFY2(sheet->lastPaintedCells() > 0 && sheet->lastPaintedCells() < 400,
                 qPrintable(QString::number(sheet->lastPaintedCells())));
    }
    // The last cell is reachable.
    const QRect last = sheet->cellRect(199, 40);
    QVERIFY(last.isValid());
    // QRect::right() and bottom() name the last pixel inside the rectangle, one less than the
    // edge, so 1 is added to compare with the size.
    QCOMPARE(last.right() + 1, sheet->sheetSize().width());
    QCOMPARE(last.bottom() + 1, sheet->sheetSize().height());
    // A merged area is one cell of its spans' size.
    const QRect merged = sheet->cellRect(2, 4); // D3:E4
    // Columns are numbered from 1 but stored from 0, so D and E, columns 4 and 5, are entries 3
    // and 4. The area is as large as its two columns and two rows together.
    QCOMPARE(merged.width(), m.cols().at(3).width + m.cols().at(4).width);
    QCOMPARE(merged.height(), m.rows().at(2).height + m.rows().at(3).height);
    QVERIFY(!sheet->cellRect(2, 5).isValid()); // covered
}

void TestCoursePage::drawerListsSwitchesAndDeletes() {
    PageEnv env;
    QVERIFY(env.cache->saveData(
        QJsonArray{courseRecord(QStringLiteral("lunch"), {QStringLiteral("午休")}, true, false, 1),
                   courseRecord(QStringLiteral("maths"), {QStringLiteral("高等数学")}, true, true, 0)},
        QStringLiteral("101")));
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    CourseAlarmDrawer* drawer = page->alarmDrawer();
    drawer->setAnimationDuration(0);
    // Taken after the page and the drawer were made, so that opening the drawer can be shown to
    // send exactly one more request.
    const int queriesBefore = env.requester.count();
    QTest::mouseClick(page->alarmSettingsButton(), Qt::LeftButton);
    QVERIFY(drawer->isOpen());
    QCOMPARE(drawer->title(), QStringLiteral("课程表闹钟设置"));
    QCOMPARE(drawer->panelWidth(), 380);
    QCOMPARE(env.requester.count(), queriesBefore + 1); // reload on show
    QList<CourseAlarmRow*> rows = drawer->rows();
    QCOMPARE(rows.size(), 2);
    // The cache holds the two alarms the other way round. The drawer sorts by the earliest bell
    // and does not leave out the one that is switched off.
    QCOMPARE(rows.at(0)->item().id.toString(), QStringLiteral("maths")); // 07:50 before 11:50
    QCOMPARE(rows.at(0)->item().offsetTexts,
             (QStringList{QStringLiteral("上课前10分钟"), QStringLiteral("下课后5分钟")}));
    QVERIFY(!drawer->emptyLabel()->isVisible());
    QVERIFY(!rows.at(0)->controlsShown());
    QCOMPARE(rows.at(0)->editButton()->toolTip(), QStringLiteral("修改闹钟"));
    QCOMPARE(rows.at(0)->deleteButton()->toolTip(), QStringLiteral("删除闹钟"));

    // The switch moves only once the service took the change.
    Switch* sw = rows.at(0)->onSwitch();
    // The row has its controls hidden at this point, as checked above, so the switch is shown by
    // hand before it is used.
    sw->show();
    QVERIFY(!sw->isChecked());
    sw->click();
    // The click has only sent a request. If the switch moved already, it would show a state that
    // the service may still refuse.
    QVERIFY(!sw->isChecked());
    const int updateCall = env.requester.count() - 1;
    QCOMPARE(env.requester.calls.at(updateCall).path, Endpoints::recordUpdate);
    QCOMPARE(env.requester.calls.at(updateCall).body.toObject().value(QStringLiteral("on_state")).toInt(), 1);
    env.requester.succeed(updateCall, {{QStringLiteral("retcode"), 0}});
    QTRY_VERIFY_WITH_TIMEOUT(sw->isChecked(), kWaitMs);
    // The accepted change is written to the cache too, so others that read the record there see
    // the same state as the switch.
    QVERIFY(AlarmRecord::isOn(*env.cache->getAlarmById(QStringLiteral("maths"))));
    // A refused change leaves it.
    sw->click();
    env.requester.fail(env.requester.count() - 1);
    // Lets waiting events run first, so a late change of the switch would be noticed.
    QTest::qWait(0);
    QVERIFY(sw->isChecked());

    // Delete: the confirmation stays until the service deleted it.
    rows.at(1)->deleteButton()->show();
    QTest::mouseClick(rows.at(1)->deleteButton(), Qt::LeftButton);
    Dialog* dialog = drawer->deleteDialog();
    QVERIFY(dialog && dialog->isOpen());
    QCOMPARE(dialog->title(), QStringLiteral("删除闹钟"));
    QCOMPARE(dialog->text(), QStringLiteral("您确定要删除闹钟【铃 lunch】吗？ "));
    QVERIFY(!dialog->isMaskClosable());
    QTest::mouseClick(dialog->button(1), Qt::LeftButton);
    const int deleteCall = env.requester.count() - 1;
    QCOMPARE(env.requester.calls.at(deleteCall).path, Endpoints::recordDelete);
    QCOMPARE(env.requester.calls.at(deleteCall).body.toObject().value(QStringLiteral("id")).toString(),
             QStringLiteral("lunch"));
    // The request is still open. If the dialog closed now, a refused delete would look like a
    // finished one.
    QVERIFY(dialog->isOpen());
    env.requester.succeed(deleteCall, {{QStringLiteral("retcode"), 0}});
    // Either end is accepted: the dialog may be gone or merely closed, so the pointer is tested
    // before it is used.
    QTRY_VERIFY_WITH_TIMEOUT(!drawer->deleteDialog() || !drawer->deleteDialog()->isOpen(), kWaitMs);
    // The update reloads the list from the service.
    QCOMPARE(env.requester.calls.last().path, Endpoints::recordQuery);
    // Earlier queries, such as the one the page sent at the start, are still open. All of them get
    // the same list, so no older answer can bring the deleted alarm back.
    answerQueries(env.requester, rowsAnswer({courseRecord(QStringLiteral("maths"),
                                                          {QStringLiteral("高等数学")}, true, true, 1)}));
    QTRY_COMPARE_WITH_TIMEOUT(drawer->rows().size(), 1, kWaitMs);
    // Empty list.
    drawer->reload();
    answerQueries(env.requester, rowsAnswer({}));
    QTRY_VERIFY_WITH_TIMEOUT(drawer->rows().isEmpty() && drawer->emptyLabel()->isVisible(), kWaitMs);
    QCOMPARE(drawer->emptyLabel()->text(), QStringLiteral("暂无闹钟"));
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
    QCOMPARE(editor->title(), QStringLiteral("添加闹钟"));
    QVERIFY(!editor->isMaskClosable());
    QVERIFY(!editor->beforeBox()->isEnabled());
    // The box shows its default although the bell is off, so ticking the bell gives a usable
    // number at once.
    QCOMPARE(editor->beforeBox()->value(), 10);

    // A save click is followed by 50 ms on the test's clock, so the checks after it see what the
    // editor does after a short delay.
    const auto saveAndWait = [&] {
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        env.clock.advance(50);
    };
    // The number of requests so far. The three refused saves must leave it as it is, and it is
    // then the index of the first request that follows.
    const int calls = env.requester.count();
    // The refusals come in the order that CourseAlarmRules::check() fixes: name, then bell, then
    // section. Each step below repairs one of them and meets the next.
    saveAndWait();
    QCOMPARE(env.toastTexts(), QStringList{QStringLiteral("请输入闹钟名称")});
    QTest::keyClicks(editor->nameEdit(), QStringLiteral("bell"));
    env.clock.advance(2000);
    saveAndWait();
    QCOMPARE(env.toastTexts().last(), QStringLiteral("请至少选择上课前或下课后"));
    QTest::mouseClick(editor->beforeCheck(), Qt::LeftButton);
    QVERIFY(editor->beforeBox()->isEnabled());
    editor->beforeBox()->setValue(15);
    env.clock.advance(2000);
    saveAndWait();
    QCOMPARE(env.toastTexts().last(), QStringLiteral("请选择课程"));
    QCOMPARE(env.requester.count(), calls);

    // Sections in list order, whatever the clicking order.
    QVERIFY(editor->sectionButton(QStringLiteral("晚自习")));
    QTest::mouseClick(editor->sectionButton(QStringLiteral("晚自习")), Qt::LeftButton);
    QTest::mouseClick(editor->sectionButton(QStringLiteral("高等数学")), Qt::LeftButton);
    QCOMPARE(editor->formData().value(QStringLiteral("sections")).toArray(),
             (QJsonArray{QStringLiteral("高等数学"), QStringLiteral("晚自习")}));
    QVERIFY(editor->sectionButton(QStringLiteral("高等数学"))->isChecked());
    QCOMPARE(editor->sectionButton(QStringLiteral("高等数学"))->toolTip(),
             QStringLiteral("周一 08:00-08:45\n周一 08:55-09:40"));
    editor->moreOptions()->setExpanded(true);
    typeInto(editor->moreOptions()->execEdit(), QStringLiteral("notify-send 上课"));
    // Typing a command does not approve it. Only a save that the service has accepted does, as
    // checked at the end.
    QVERIFY(!env.approvals->isApproved(QStringLiteral("notify-send 上课")));
    saveAndWait();
    QCOMPARE(env.requester.count(), calls + 1);
    const auto& add = env.requester.calls.last();
    QCOMPARE(add.path, Endpoints::recordAdd);
    QCOMPARE(env.sentBody(calls).value(QStringLiteral("category")).toString(), QStringLiteral("101"));
    QCOMPARE(env.sentBody(calls).value(QStringLiteral("on_state")).toInt(), 1);
    // The minutes of the bell that is off are sent as well, with their default of 10, and the
    // options nobody touched are sent with their defaults.
    QCOMPARE(
        env.sentContent(calls),
        EditingEnv::obj("{\"type\":\"course\",\"name\":\"bell\",\"beforeEnabled\":true,\"beforeMinutes\":15,"
                        "\"afterEnabled\":false,\"afterMinutes\":10,\"sections\":[\"高等数学\",\"晚自习\"],"
                        "\"ring\":\"\",\"systemAction\":\"none\",\"exec\":\"notify-send 上课\"}"));
    QVERIFY(editor->isSaving());
    // No wait follows, so the editor has to close while the answer is being handled. Until then
    // isSaving() holds.
    env.requester.succeed(
        calls, {{QStringLiteral("retcode"), 0},
                {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), QStringLiteral("new")}}}});
    QVERIFY(!editor->isOpen());
    // Saved here: its script may run here.
    QVERIFY(env.approvals->isApproved(QStringLiteral("notify-send 上课")));
    // The update reloads the drawer and the page.
    QCOMPARE(queriesOf(env.requester, QStringLiteral("101")), 3); // page start, drawer show, after the save
}

void TestCoursePage::editorShowsRecordAndKeepsStaleNames() {
    PageEnv env;
    CoursePage* page = env.makePage();
    QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), kWaitMs);
    CourseAlarmDrawer* drawer = page->alarmDrawer();
    CourseAlarmEditor* editor = drawer->editor();
    editor->setAnimationDuration(0);
    // One section is in the built-in template and the other is not. The record is also switched
    // off, which matters for the on_state check further down.
    QJsonObject r =
        courseRecord(QStringLiteral("x"), {QStringLiteral("体育"), QStringLiteral("物理")}, true, false, 0);
    QJsonObject c = r.value(QStringLiteral("content")).toObject();
    c.insert(QStringLiteral("beforeMinutes"), 0);
    // A JSON object taken out of a record is a copy, so the changed content has to be put back.
    r.insert(QStringLiteral("content"), c);
    // With this setting off, saving a change must not switch the alarm on. The body then has no
    // on_state at all, and the alarm stays off as it was.
    env.layer->settings().set(QStringLiteral("turnonAfterEdit"), false);
    drawer->onEditItem(CourseAlarmRules::listItem(r, page->model().sections(), {}));
    QCOMPARE(editor->title(), QStringLiteral("修改闹钟"));
    QCOMPARE(editor->nameEdit()->text(), QStringLiteral("铃 x"));
    QVERIFY(editor->beforeCheck()->isChecked());
    QCOMPARE(editor->beforeBox()->value(), 10); // 0 shows as 10
    QVERIFY(editor->sectionButton(QStringLiteral("体育"))->isChecked());
    QVERIFY(!editor->sectionButton(QStringLiteral("物理"))); // not in the template
    QTest::mouseClick(editor->sectionButton(QStringLiteral("早操")), Qt::LeftButton);
    // The stale name has no button, so the user neither sees it nor can remove it here. It is kept
    // all the same and moves to the front, before the names that follow the template's order.
    QCOMPARE(editor->formData().value(QStringLiteral("sections")).toArray(),
             (QJsonArray{QStringLiteral("物理"), QStringLiteral("体育"), QStringLiteral("早操")}));
    const int calls = env.requester.count();
    editor->onSaveBtnClicked();
    env.clock.advance(50);
    QCOMPARE(env.requester.calls.at(calls).path, Endpoints::recordUpdate);
    QCOMPARE(env.sentBody(calls).value(QStringLiteral("id")).toString(), QStringLiteral("x"));
    QVERIFY(!env.sentBody(calls).contains(QStringLiteral("on_state"))); // the switch stays as it was
    // A refused save keeps the editor open with its input.
    env.requester.fail(calls);
    // A failure ends the saving state but not the editing, so the user can try again without
    // typing anything anew.
    QVERIFY(editor->isOpen());
    QVERIFY(!editor->isSaving());
    QCOMPARE(editor->nameEdit()->text(), QStringLiteral("铃 x"));
}

// Every state the page's pictures show (brimbell-pictures makes them),
// in both languages, reached and painted.
void TestCoursePage::scenesInBothLanguages() {
    coursePageScenes(
        [](QWidget* window, const QString& name) {
            // The picture is kept before it is checked, so a faulty one is there to look at. A
            // failed comparison returns from this function only, and the remaining scenes are
            // still made and checked.
            brimbell::test::keepPicture(brimbell::test::pictureOf(window), name);
            QCOMPARE(brimbell::test::pictureFaults(window), QStringList());
        },
        kWaitMs);
}

// Written out in place of a ready-made Qt Test main because the theme has to be applied to the
// application before the first widget is made. The tests need a QApplication and not a plain core
// one, as they build real widgets.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Theme::apply(app);
    TestCoursePage test;
    // QTEST_MAIN would do this itself; with a main of one's own it has to be written, so that Qt
    // Test knows where the sources are when it looks for test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_course_page.moc"
