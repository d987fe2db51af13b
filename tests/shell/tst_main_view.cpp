// SPDX-License-Identifier: MIT
// The main view and the settings drawer with real widgets, over a real host
// bridge whose settings commands keep the file text in memory.
#include "host/host_bridge.h"
#include "tests/shell/main_view_fixture.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/settings_store.h"
#include "ui/core/ui_layer.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/number_box.h"
#include "ui/kit/tab_strip.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"
#include "ui/shell/main_view.h"
#include "ui/shell/settings_drawer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <memory>

using namespace brimbell;
using brimbell::test::FakeHost;
using brimbell::test::Window;

// Each test gets its own temporary directory, local storage and fake host, built by init() and
// dropped by cleanup(). A test opens a Window over them, drives it with clicks, keys, events or
// store calls, and then checks widgets, stored values and the JSON the host recorded. The Window
// is local to the test while storage and host outlive it, so a second Window in the same test
// stands for a restart. Widget and store changes are expected at once; host calls that may arrive
// later are awaited with the QTRY_ macros.
class TestMainView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void firstStartShowsAlarmViewAndFirstGroup();
    void viewAndGroupAreRememberedAcrossRestart();
    void sidebarToggleIsSavedAndRestored();
    void choosingCalendarTwiceReloadsTwice();
    void refreshReloadsTheGroupOnShow();
    void loginPanelOpensOnItsEvent();
    void closeButtonHidesTheWindow();
    void settingsDrawerWritesTheStoreAndTellsTheHost();
    void delayMinutesStayWholeAndAtLeastOne();
    void delayBoxShowsAndKeepsWhatTheStoreHolds_data();
    void delayBoxShowsAndKeepsWhatTheStoreHolds();
    void languageSwitchChangesVisibleTextsAtOnce();
    void accountHeaderFollowsLogin();
    void accountHeaderFollowsTheStoredAccount();
    void contactAndRefreshSpeakTheLanguageOnShow_data();
    void contactAndRefreshSpeakTheLanguageOnShow();

private:
    // Declared before the storage that works inside it, so that even plain member destruction,
    // which runs in reverse order, removes the directory last.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<LocalStorage> storage_;
    std::unique_ptr<FakeHost> host_;
    // The one fixture member init() does not rebuild; every test shares it.
    SystemClock clock_;
};

// Qt Test calls this before each test function, and before each row of a data-driven one, so a
// view, group or account saved by one case can't reach the next.
void TestMainView::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    storage_ = std::make_unique<LocalStorage>(dir_->path());
    host_ = std::make_unique<FakeHost>();
}

// Releases in the reverse of the order in init(): the storage goes before the directory it was
// opened on, which QTemporaryDir deletes from disk when destroyed.
void TestMainView::cleanup() {
    host_.reset();
    storage_.reset();
    dir_.reset();
}

void TestMainView::firstStartShowsAlarmViewAndFirstGroup() {
    Window w(*host_, *storage_, clock_);
    // The storage is still empty here, so these are the defaults and not remembered values.
    QCOMPARE(w.view->currentNav(), QStringLiteral("alarm"));
    QCOMPARE(w.view->currentGroup(), QStringLiteral("0"));
    QCOMPARE(w.view->groupTabs()->count(), 4);
    // The labels carry an ideographic space (U+3000) on both sides as part of the tab text, so a
    // comparison with the bare character would fail.
    QCOMPARE(w.view->groupTabs()->tabText(0), QStringLiteral("\u3000甲\u3000"));
    QCOMPARE(w.view->groupTabs()->tabText(3), QStringLiteral("\u3000丁\u3000"));
    QVERIFY(w.view->navButton(QStringLiteral("alarm"))->isChecked());
    QVERIFY(w.view->sidebar()->isVisible());
    // All four views exist from the start.
    for (const QString& nav : MainView::navNames)
        QVERIFY(w.view->page(nav));
    QVERIFY(w.selected.isEmpty()); // creation reloads nothing through the sidebar
}

void TestMainView::viewAndGroupAreRememberedAcrossRestart() {
    {
        // The inner scope destroys this window before the second one is built, so the second can
        // learn the view and group only from what was saved.
        Window w(*host_, *storage_, clock_);
        QTest::mouseClick(w.view->navButton(QStringLiteral("course")), Qt::LeftButton);
        QCOMPARE(w.view->currentNav(), QStringLiteral("course"));
        QTest::mouseClick(w.view->navButton(QStringLiteral("alarm")), Qt::LeftButton);
        TabStrip* tabs = w.view->groupTabs();
        // The click goes to the inner tab bar, while tabCenter() is measured in the strip, so the
        // point has to be mapped from one widget to the other.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                          tabs->tabBar()->mapFrom(tabs, tabs->tabCenter(2)));
        QCOMPARE(w.view->currentGroup(), QStringLiteral("2"));
        // Ending on the calendar with group 2 makes both saved values differ from the first-start
        // "alarm" and "0"; a window that merely fell back to its defaults would fail below.
        QTest::mouseClick(w.view->navButton(QStringLiteral("calendar")), Qt::LeftButton);
    }
    QCOMPARE(storage_->value(QStringLiteral("currNavTab")), QStringLiteral("calendar"));
    QCOMPARE(storage_->value(QStringLiteral("currMainTab")), QStringLiteral("2"));
    Window again(*host_, *storage_, clock_);
    QCOMPARE(again.view->currentNav(), QStringLiteral("calendar"));
    QCOMPARE(again.view->currentGroup(), QStringLiteral("2"));
    // Group ids are strings that match the tab positions here: id "2" is the tab at index 2.
    QCOMPARE(again.view->groupTabs()->currentIndex(), 2);
    QVERIFY(again.view->navButton(QStringLiteral("calendar"))->isChecked());
}

void TestMainView::sidebarToggleIsSavedAndRestored() {
    {
        Window w(*host_, *storage_, clock_);
        QTest::mouseClick(w.view->titleBar()->menuButton(), Qt::LeftButton);
        QVERIFY(!w.view->sidebar()->isVisible());
        // The sidebar hides at once, but the write may come later. Waiting for it inside this
        // scope makes sure the host has the new value before the window goes and the next one
        // reads its settings.
        QTRY_VERIFY(!host_->writes.isEmpty());
        QCOMPARE(host_->lastWrite().value(QStringLiteral("showSidebar")), QJsonValue(false));
    }
    Window again(*host_, *storage_, clock_);
    QVERIFY(!again.view->sidebar()->isVisible());
    // The button works from the restored state: the first click after the restart shows the
    // sidebar again.
    QTest::mouseClick(again.view->titleBar()->menuButton(), Qt::LeftButton);
    QVERIFY(again.view->sidebar()->isVisible());
}

void TestMainView::choosingCalendarTwiceReloadsTwice() {
    Window w(*host_, *storage_, clock_);
    QTest::mouseClick(w.view->navButton(QStringLiteral("calendar")), Qt::LeftButton);
    QTest::mouseClick(w.view->navButton(QStringLiteral("calendar")), Qt::LeftButton);
    QTest::mouseClick(w.view->navButton(QStringLiteral("alarm")), Qt::LeftButton);
    // The second click lands on a button that is already checked and must still be reported. The
    // final click on the alarm button adds no entry, so the list has two items and not three.
    QCOMPARE(w.selected, (QStringList{QStringLiteral("calendar"), QStringLiteral("calendar")}));
}

void TestMainView::refreshReloadsTheGroupOnShow() {
    Window w(*host_, *storage_, clock_);
    w.view->selectGroup(QStringLiteral("3"));
    QTest::mouseClick(w.view->refreshButton(), Qt::LeftButton);
    // Exactly one entry is expected, so choosing the group with selectGroup() must not itself
    // count as a refresh; the button passes on the id of the current group.
    QCOMPARE(w.refreshed, QStringList{QStringLiteral("3")});
}

void TestMainView::loginPanelOpensOnItsEvent() {
    Window w(*host_, *storage_, clock_);
    // This call compiles only with Qt's empty emit macro out of the way, as the macro would erase
    // the method name.
    w.layer->bus().emit(Event_showLoginPanel);
    QCOMPARE(w.loginOpened, 1);
    // "切换账号" in the settings drawer asks for the panel the same way.
    QTest::mouseClick(w.view->settingsDrawer()->switchAccountButton(), Qt::LeftButton);
    // The counter runs on from the event above, so one more opening makes it 2.
    QCOMPARE(w.loginOpened, 2);
}

void TestMainView::closeButtonHidesTheWindow() {
    Window w(*host_, *storage_, clock_);
    QTest::mouseClick(w.view->titleBar()->closeButton(), Qt::LeftButton);
    // The button doesn't close the widget by itself; the request reaches the host as a hide call,
    // which is awaited.
    QTRY_COMPARE(host_->hideCalls, 1);
}

void TestMainView::settingsDrawerWritesTheStoreAndTellsTheHost() {
    Window w(*host_, *storage_, clock_);
    SettingsDrawer* drawer = w.view->settingsDrawer();
    drawer->showDrawer();
    QVERIFY(drawer->runWithSystemBox()->isChecked());
    drawer->runWithSystemBox()->click();
    QCOMPARE(w.layer->settings().runWithSystem(), false);
    // This setting reaches the host twice, by a call of its own and as part of the settings text
    // checked next.
    QTRY_COMPARE(host_->runWithSystemCalls, QList<bool>{false});
    QTRY_VERIFY(!host_->writes.isEmpty());
    QCOMPARE(host_->lastWrite().value(QStringLiteral("runWithSystem")), QJsonValue(false));

    drawer->miniWithRunBox()->click();
    drawer->turnonAfterEditBox()->click();
    QCOMPARE(w.layer->settings().miniWithRun(), true);
    QCOMPARE(w.layer->settings().turnonAfterEdit(), false);
    // Waits on the value of the later click. Until that write arrives, lastWrite() may still be
    // the one from runWithSystem; once it has, the same object must hold the miniWithRun change
    // too.
    QTRY_COMPARE(host_->lastWrite().value(QStringLiteral("turnonAfterEdit")), QJsonValue(false));
    QCOMPARE(host_->lastWrite().value(QStringLiteral("miniWithRun")), QJsonValue(true));

    // The drawer follows the store, whoever changed it.
    w.layer->settings().set(QStringLiteral("miniWithRun"), false);
    QVERIFY(!drawer->miniWithRunBox()->isChecked());
}

void TestMainView::delayMinutesStayWholeAndAtLeastOne() {
    Window w(*host_, *storage_, clock_);
    NumberBox* box = w.view->settingsDrawer()->delayMindMinBox();
    // Keys have to go to the line edit inside the number box, so the test looks it up as a child.
    auto* edit = box->findChild<QLineEdit*>();
    QVERIFY(edit);
    w.view->settingsDrawer()->showDrawer();
    QCOMPARE(box->value(), 5);
    // Selecting everything first makes the typed digits replace the old ones; otherwise 12 would
    // be added to the 5 already there.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("12"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(w.layer->settings().delayMindMin(), 12);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("0"));
    box->clearFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    // The typed 0 is raised to the minimum of 1, in the box as well as in the store.
    QCOMPARE(box->value(), 1);
    QCOMPARE(w.layer->settings().delayMindMin(), 1);
    // The write of 12 may still be the last one recorded at this point, so the test waits until
    // the 1 comes through.
    QTRY_COMPARE(host_->lastWrite().value(QStringLiteral("delayMindMin")), QJsonValue(1));
}

void TestMainView::delayBoxShowsAndKeepsWhatTheStoreHolds_data() {
    QTest::addColumn<int>("stored");
    QTest::newRow("3000, past the old cap of 1440") << 3000;
    QTest::newRow("1440") << 1440;
    // 365 days of 24 hours of 60 minutes: 365 * 1440 = 525600.
    QTest::newRow("a year") << 525600;
    // 2147483647 has ten digits, which makes this row the hardest for the width check in the test.
    QTest::newRow("largest the file holds") << std::numeric_limits<qint32>::max();
}

void TestMainView::delayBoxShowsAndKeepsWhatTheStoreHolds() {
    QFETCH(int, stored);
    // Has to be set before the Window is built, since the settings are expected to be loaded by
    // the time it exists. %1 takes the row's number, so the first row yields "delayMindMin":3000.
    host_->renderSetting = QStringLiteral(R"({"delayMindMin":%1,"lang":"zh-CN","runWithSystem":true,)"
                                          R"("miniWithRun":false,"turnonAfterEdit":true,"showSidebar":true})")
                               .arg(stored);
    Window w(*host_, *storage_, clock_);
    QCOMPARE(w.layer->settings().delayMindMin(), stored);
    SettingsDrawer* drawer = w.view->settingsDrawer();
    drawer->showDrawer();
    NumberBox* box = drawer->delayMindMinBox();
    auto* edit = box->findChild<QLineEdit*>();
    QVERIFY(edit);
    QCOMPARE(box->value(), stored);
    QCOMPARE(edit->text(), QString::number(stored));
    // A line edit scrolls text that is too long, so text() would be right even with digits out of
    // sight; only the measured width shows that all of them fit.
    QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) <= edit->contentsRect().width(),
             "the whole number fits the box");
    // Touching the box changes nothing.
    box->setFocus();
    // End moves the cursor without editing, and Return then commits the unchanged text, so a box
    // that clamps or reformats on commit would show up here.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Return);
    box->clearFocus();
    QCOMPARE(box->value(), stored);
    QCOMPARE(w.layer->settings().delayMindMin(), stored);
    // No write is required, so an empty list passes; any write recorded so far must carry the
    // stored number. std::as_const keeps the loop from detaching the shared list.
    for (const QJsonObject& written : std::as_const(host_->writes))
        QCOMPARE(written.value(QStringLiteral("delayMindMin")), QJsonValue(stored));
    // A value typed past the old cap is kept as typed.
    edit->selectAll();
    // 2881 is 2 * 1440 + 1 and differs from every row's value, so the commit is a real change each
    // time.
    QTest::keyClicks(edit, QStringLiteral("2881"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(w.layer->settings().delayMindMin(), 2881);
    QTRY_COMPARE(host_->lastWrite().value(QStringLiteral("delayMindMin")), QJsonValue(2881));
}

void TestMainView::languageSwitchChangesVisibleTextsAtOnce() {
    Window w(*host_, *storage_, clock_);
    SettingsDrawer* drawer = w.view->settingsDrawer();
    drawer->showDrawer();
    QCOMPARE(drawer->title(), QStringLiteral("设置（未登录）"));
    QCOMPARE(w.view->navButton(QStringLiteral("alarm"))->toolTip(), QStringLiteral("闹钟"));
    drawer->traditionalButton()->click();
    QCOMPARE(w.layer->settings().lang(), QStringLiteral("zh-TW"));
    // One click has to move the setting, the catalogue and the texts already on screen; the drawer
    // is not reopened in between.
    QCOMPARE(w.layer->catalogue().language(), QStringLiteral("zh-TW"));
    QCOMPARE(drawer->title(), QStringLiteral("設定（未登入）"));
    QCOMPARE(drawer->switchAccountButton()->text(), QStringLiteral("切換賬號"));
    QCOMPARE(w.view->navButton(QStringLiteral("alarm"))->toolTip(), QStringLiteral("鬧鐘"));
    QCOMPARE(w.view->navButton(QStringLiteral("course"))->toolTip(), QStringLiteral("課程表"));
    // The list must hold this one entry only, so starting up in the default language sends the
    // host no language event.
    QTRY_COMPARE(host_->languageEvents, QStringList{QStringLiteral("zh-TW")});
    QTRY_COMPARE(host_->lastWrite().value(QStringLiteral("lang")), QJsonValue(QStringLiteral("zh-TW")));

    drawer->simplifiedButton()->click();
    QCOMPARE(drawer->title(), QStringLiteral("设置（未登录）"));
    QTRY_COMPARE(host_->languageEvents.size(), 2);
    QCOMPARE(host_->languageEvents.last(), QStringLiteral("zh-CN"));
}

void TestMainView::accountHeaderFollowsLogin() {
    Window w(*host_, *storage_, clock_);
    SettingsDrawer* drawer = w.view->settingsDrawer();
    QCOMPARE(drawer->title(), QStringLiteral("设置（未登录）"));
    // The event passes no account along, so the new one must be in storage before it is sent.
    storage_->set(QStringLiteral("loginAccount"), QStringLiteral("li.lei@example.com"));
    w.layer->bus().emit(Event_updateAccount);
    QCOMPARE(drawer->title(), QStringLiteral("设置（li.lei@example.com）"));
}

void TestMainView::accountHeaderFollowsTheStoredAccount() {
    // The token store puts back the account its token belongs to, with no
    // login and so no account event: the header shows it all the same.
    Window w(*host_, *storage_, clock_);
    SettingsDrawer* drawer = w.view->settingsDrawer();
    QCOMPARE(drawer->title(), QStringLiteral("设置（未登录）"));
    storage_->set(QStringLiteral("loginAccount"), QStringLiteral("han.meimei@example.com"));
    QCOMPARE(drawer->title(), QStringLiteral("设置（han.meimei@example.com）"));
}

void TestMainView::contactAndRefreshSpeakTheLanguageOnShow_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("refreshTip");
    QTest::newRow("zh-CN")
        << QStringLiteral("zh-CN") << QStringLiteral("联系我")
        << QString::fromUtf8(BRIMBELL_CONTACT_LINES).replace(QLatin1Char('|'), QLatin1Char('\n'))
        << QStringLiteral("刷新");
    // The fault: the zh-TW dialog still read "用户群" and "邮箱".
    QTest::newRow("zh-TW")
        << QStringLiteral("zh-TW") << QStringLiteral("聯繫我")
        << QString::fromUtf8(BRIMBELL_CONTACT_LINES_ZH_TW).replace(QLatin1Char('|'), QLatin1Char('\n'))
        << QStringLiteral("重新整理");
}

void TestMainView::contactAndRefreshSpeakTheLanguageOnShow() {
    QFETCH(QString, lang);
    QFETCH(QString, title);
    QFETCH(QString, lines);
    QFETCH(QString, refreshTip);
    Window w(*host_, *storage_, clock_);
    // The language is set straight in the store here, without the drawer's buttons, and the
    // catalogue and tooltips must follow it just the same.
    w.layer->settings().set(QStringLiteral("lang"), lang);
    QCOMPARE(w.layer->catalogue().language(), lang);
    QCOMPARE(w.view->refreshButton()->toolTip(), refreshTip);
    QTest::mouseClick(w.view->titleBar()->contactButton(), Qt::LeftButton);
    // findChild() gives null when no dialog was created, so the pointer is tested before isOpen()
    // is called on it.
    auto* dialog = w.view->findChild<Dialog*>();
    QVERIFY(dialog && dialog->isOpen());
    QCOMPARE(dialog->title(), title);
    QCOMPARE(dialog->text(), lines);
    // Checks the expected text itself: the macro must contain exactly one '|'.
    QCOMPARE(lines.count(QLatin1Char('\n')), 1); // two lines
    // The comparison above takes its text from the macro and would pass if the macro itself held
    // simplified forms, so these words are looked for separately.
    if (lang == QLatin1String("zh-TW")) {
        // Nothing of the simplified forms the fault showed.
        for (const QString& simplified :
             {QStringLiteral("用户"), QStringLiteral("邮箱"), QStringLiteral("联系")})
            QVERIFY2(!dialog->text().contains(simplified) && !dialog->title().contains(simplified),
                     qPrintable(simplified));
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Applied before the first test builds a window, so sizes such as the number box width are
    // measured with the themed look.
    Theme::apply(app);
    TestMainView test;
    // qExec() returns the number of failed tests, which makes the exit code 0 only when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main_view.moc"
