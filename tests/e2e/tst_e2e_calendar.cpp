// SPDX-License-Identifier: MIT
// The whole program in this process against the real brimbell-service, as a
// new user meets the calendar: (a) the first start with no token opens the
// login panel by itself within a second; (b) signed in, a reminder added for
// today one minute ahead through the day drawer is listed among today's
// alarms, rings with its sub-alarm's name at that minute, and "稍后提醒"
// puts it back at the top of today's list.
#include "tests/support/in_process_program.h"
#include "tests/support/service_process.h"
#include "tests/support/typing.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/views/alarm_popup_view.h"
#include "ui/alarms/views/today_drawer.h"
#include "ui/core/local_storage.h"
#include "ui/editing/calendar_book.h"
#include "ui/editing/views/calendar_add_form.h"
#include "ui/editing/views/calendar_day_view.h"
#include "ui/editing/views/calendar_page.h"
#include "ui/editing/views/digit_input_time.h"
#include "ui/editing/views/digit_input_time_group.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/month_grid.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"
#include "ui/service/views/login_panel.h"
#include "ui/shell/main_view.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brimbell;
using brimbell::test::ServiceProcess;

namespace {

constexpr int kWaitMs = 15000;

using brimbell::test::InProcessProgram;
using brimbell::test::UserProfile;

using brimbell::test::typeInto;

} // namespace

class TestE2eCalendar : public QObject {
    Q_OBJECT
public:
    explicit TestE2eCalendar(const UserProfile& profile) : profile_(profile) {}

private Q_SLOTS:
    void initTestCase();
    void firstStartOpensTheLoginPanelByItself();
    void reminderForTodayRingsWithItsName();

private:
    std::unique_ptr<ServiceProcess> service_;
    const UserProfile& profile_;
};

void TestE2eCalendar::initTestCase() {
    service_ = std::make_unique<ServiceProcess>();
    QVERIFY2(service_->start(), qPrintable(service_->error()));
}

void TestE2eCalendar::firstStartOpensTheLoginPanelByItself() {
    InProcessProgram program(profile_.appDir(QStringLiteral("first")), service_->url());
    QVERIFY2(program.start(), qPrintable(program.error()));
    HostWindow* window = program.window();
    QVERIFY(window);
    QElapsedTimer sinceView;
    QVERIFY(QTest::qWaitFor([&] { return window->findChild<MainView*>() != nullptr; }, kWaitMs));
    sinceView.start();
    MainView* view = window->findChild<MainView*>();
    // Whatever view is on show: the alarm groups, here.
    QCOMPARE(view->currentNav(), QStringLiteral("alarm"));
    auto* calendar = qobject_cast<CalendarPage*>(view->page(QStringLiteral("calendar")));
    QVERIFY(calendar);
    auto* panel = window->findChild<LoginPanel*>();
    QVERIFY(panel);
    QVERIFY(!panel->isOpen());
    // Nobody touches anything: the calendar's query is refused and the panel opens.
    QTRY_VERIFY_WITH_TIMEOUT(panel->isOpen(), kWaitMs);
    const qint64 took = sinceView.elapsed();
    qInfo("login panel open %lld ms after the main view", took);
    QVERIFY2(took >= 500 && took <= 1000, qPrintable(QStringLiteral("opened after %1 ms").arg(took)));
    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), kWaitMs);
    program.stop();
}

void TestE2eCalendar::reminderForTodayRingsWithItsName() {
    InProcessProgram program(profile_.appDir(QStringLiteral("second")), service_->url());
    QVERIFY2(program.startShown(kWaitMs), qPrintable(program.error()));
    MainView* view = program.view();
    HostWindow* window = program.window();
    auto* page = qobject_cast<CalendarPage*>(view->page(QStringLiteral("calendar")));
    QVERIFY(page);

    // 1. Sign in on the panel that opened by itself; every list reloads, the calendar too.
    auto* panel = window->findChild<LoginPanel*>();
    QTRY_VERIFY_WITH_TIMEOUT(panel->isOpen() && panel->isVisible(), kWaitMs);
    const QString account = QStringLiteral("e2e.calendar@mail.example");
    QTest::keyClicks(panel->accountEdit(), account);
    QTest::mouseClick(panel->codeButton(), Qt::LeftButton);
    QString code;
    QVERIFY2(QTest::qWaitFor([&] { return !(code = service_->codeFor(account)).isEmpty(); }, kWaitMs),
             "no code came to the outbox");
    QTest::keyClicks(panel->codeEdit(), code);
    QSignalSpy reloaded(&page->book(), &CalendarBook::reloaded);
    QTest::mouseClick(panel->loginButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isOpen(), kWaitMs);
    QVERIFY(reloaded.wait(kWaitMs) || reloaded.count() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), kWaitMs);

    // 2. The calendar view, today's cell, its drawer and the form.
    QTest::mouseClick(view->navButton(QStringLiteral("calendar")), Qt::LeftButton);
    QCOMPARE(view->currentNav(), QStringLiteral("calendar"));
    QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), kWaitMs);
    QVERIFY(QTest::qWaitFor([] { return QTime::currentTime().second() < 45; }, 20000));
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime due = now.addSecs(60 - now.time().second()).addMSecs(-now.time().msec());
    const QString hhmm = due.toString(QStringLiteral("HH:mm"));
    const QString name = QStringLiteral("E2E 日历：取快递 & 回电话");
    const QDate today = due.date();

    QTest::mouseClick(page->grid(), Qt::LeftButton, {}, page->grid()->cellRect(today).center());
    CalendarDayView* day = page->dayView();
    QVERIFY(day);
    QTRY_VERIFY_WITH_TIMEOUT(day->isOpen() && day->isSettled(), kWaitMs);
    QCOMPARE(day->date(), AlarmRecord::dateText(today));
    QTest::mouseClick(day->addButton(), Qt::LeftButton);
    CalendarAddForm* form = day->form();
    QTRY_VERIFY_WITH_TIMEOUT(form->isOpen() && form->isSettled() && form->nameEdit()->isVisible(), kWaitMs);
    typeInto(form->nameEdit(), name);
    QLineEdit* box = form->timeGroup()->entry(0)->lineEdit();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, hhmm);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(form->timeGroup()->times(), QStringList{hhmm});
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form->isOpen(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(day->entries().size(), 1, kWaitMs);
    QCOMPARE(day->entries().at(0).name, name);
    QCOMPARE(page->grid()->entriesOn(today).size(), 1);
    const QString id = AlarmRecord::idText(*day->record());
    QVERIFY(!id.isEmpty());
    day->closeDrawer();
    QTRY_VERIFY_WITH_TIMEOUT(!day->isVisible(), kWaitMs);

    // 3. Today's drawer lists it, under its own name, before it rang.
    const auto openToday = [&]() -> TodayDrawer* {
        QTest::mouseClick(view->titleBar()->todayButton(), Qt::LeftButton);
        auto* drawer = window->findChild<TodayDrawer*>();
        return drawer && drawer->isOpen() ? drawer : nullptr;
    };
    TodayDrawer* todayDrawer = openToday();
    QVERIFY(todayDrawer);
    const QList<QJsonObject> coming = todayDrawer->comingAlarms();
    QCOMPARE(coming.size(), 1);
    QCOMPARE(AlarmRecord::name(coming.at(0)), name);
    QCOMPARE(AlarmRecord::idText(coming.at(0)), id + QStringLiteral("_cal_0"));
    todayDrawer->closeDrawer();
    QTRY_VERIFY_WITH_TIMEOUT(!todayDrawer->isVisible(), kWaitMs);
    QVERIFY2(QDateTime::currentDateTime() < due, "the add took until the reminder's minute");
    QVERIFY(program.shownWindows(QStringLiteral("alarm_")).isEmpty());

    // 4. At the minute its popup comes up with the sub-alarm's name.
    QList<HostWindow*> popups;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     popups = program.shownWindows(QStringLiteral("alarm_"));
                     return !popups.isEmpty();
                 },
                 int(QDateTime::currentDateTime().msecsTo(due)) + 3000),
             "no popup window by three seconds past the minute");
    QVERIFY(QDateTime::currentDateTime() >= due);
    QCOMPARE(popups.size(), 1);
    HostWindow* popup = popups.first();
    QTRY_VERIFY_WITH_TIMEOUT(popup->findChild<AlarmPopupView*>(), kWaitMs);
    auto* ringing = popup->findChild<AlarmPopupView*>();
    QTRY_VERIFY_WITH_TIMEOUT(ringing->hasAlarm(), kWaitMs);
    QCOMPARE(ringing->title(), name);
    QCOMPARE(AlarmRecord::scalarText(ringing->alarmId()), id);

    // 5. "稍后提醒": the delayed sub-alarm heads today's list.
    QTRY_VERIFY_WITH_TIMEOUT(ringing->laterButton()->isVisible(), kWaitMs);
    QTest::mouseClick(ringing->laterButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(program.shownWindows(QStringLiteral("alarm_")).isEmpty(), kWaitMs);
    todayDrawer = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((todayDrawer = openToday()) != nullptr, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!todayDrawer->comingAlarms().isEmpty(), kWaitMs);
    const QJsonObject delayed = todayDrawer->comingAlarms().at(0);
    QCOMPARE(delayed.value(QStringLiteral("isDelayMindAlarm")).toBool(), true);
    QCOMPARE(AlarmRecord::name(delayed), name);
    QCOMPARE(AlarmRecord::idText(delayed), id);
    program.stop();
}

int main(int argc, char** argv) {
    // No credential store: the token stays in this run's own local storage,
    // so neither a token of another run makes this first start a later one,
    // nor does the sign-in here reach anyone else's.
    return brimbell::test::runInProcess<TestE2eCalendar>(
        argc, argv, __FILE__, [] { qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:"); });
}

#include "tst_e2e_calendar.moc"
