// SPDX-License-Identifier: MIT
// The whole program in this process against the real brimbell-service: sign
// in, open the course page on the built-in template, add a course alarm
// "10 minutes before" 高等数学 through the course alarm drawer, see it in
// today's drawer, and see its popup ring at 07:50 on a Monday. The program's
// clock runs at the real pace but is set, once the alarm is saved, to a
// Monday just before 07:50, so the minute comes without waiting for it.
#include "tests/support/in_process_program.h"
#include "tests/support/service_process.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/views/alarm_popup_view.h"
#include "ui/alarms/views/today_drawer.h"
#include "ui/core/clock.h"
#include "ui/core/local_storage.h"
#include "ui/course/course_bell_rule.h"
#include "ui/course/course_page_model.h"
#include "ui/course/views/course_alarm_drawer.h"
#include "ui/course/views/course_alarm_editor.h"
#include "ui/course/views/course_page.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"
#include "ui/service/views/login_panel.h"
#include "ui/shell/main_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>

using namespace brimbell;
using brimbell::test::ServiceProcess;

namespace {

constexpr int kWaitMs = 15000;

using brimbell::test::InProcessProgram;
using brimbell::test::UserProfile;

// The wall clock moved by an offset the test sets: time passes at its real
// pace, and timers are real timers.
class ShiftedClock final : public Clock {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch() + offset.load(); }
    qint64 monotonicMs() const override { return real_.monotonicMs(); }
    int schedule(qint64 delayMs, std::function<void()> fn, QObject* context = nullptr) override {
        return real_.schedule(delayMs, std::move(fn), context);
    }
    void cancel(int id) override { real_.cancel(id); }
    std::atomic<qint64> offset{0};

private:
    SystemClock real_;
};

} // namespace

class TestE2eCourse : public QObject {
    Q_OBJECT
public:
    explicit TestE2eCourse(const UserProfile& profile) : profile_(profile) {}

private Q_SLOTS:
    void courseBellRingsTenMinutesBeforeClass();

private:
    const UserProfile& profile_;
};

void TestE2eCourse::courseBellRingsTenMinutesBeforeClass() {
    ServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.error()));
    ShiftedClock clock;
    InProcessProgram program(profile_.appDir(), service.url(), &clock);
    QVERIFY2(program.startShown(kWaitMs), qPrintable(program.error()));
    MainView* view = program.view();
    HostWindow* window = program.window();

    // 1. The course page is there from the start, on the built-in template,
    //    and its sections are stored for the bell rule.
    auto* page = qobject_cast<CoursePage*>(view->page(QStringLiteral("course")));
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(!page->model().loading(), kWaitMs);
    QVERIFY(!page->model().usingUserTemplate());
    QCOMPARE(page->shownState(), QStringLiteral("sheet"));
    QCOMPARE(CourseBellRule(program.composer().storage()).storedSections().size(), 9);

    // 2. Sign in (the first refusal opens the login panel).
    auto* panel = window->findChild<LoginPanel*>();
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isOpen() && panel->isVisible(), kWaitMs);
    const QString account = QStringLiteral("e2e.course@mail.example");
    QTest::keyClicks(panel->accountEdit(), account);
    QTest::mouseClick(panel->codeButton(), Qt::LeftButton);
    QString code;
    QVERIFY2(QTest::qWaitFor([&] { return !(code = service.codeFor(account)).isEmpty(); }, kWaitMs),
             "no code came to the outbox");
    QTest::keyClicks(panel->codeEdit(), code);
    QTest::mouseClick(panel->loginButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isOpen() && !panel->isVisible(), kWaitMs);

    // 3. The course view, its alarm drawer, and a new course alarm.
    QTest::mouseClick(view->navButton(QStringLiteral("course")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(view->currentNav(), QStringLiteral("course"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), kWaitMs);
    QTest::mouseClick(page->alarmSettingsButton(), Qt::LeftButton);
    CourseAlarmDrawer* drawer = page->alarmDrawer();
    QTRY_VERIFY_WITH_TIMEOUT(drawer->isOpen() && drawer->isVisible(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(drawer->emptyLabel()->isVisible(), kWaitMs);
    QTest::mouseClick(drawer->addButton(), Qt::LeftButton);
    CourseAlarmEditor* editor = drawer->editor();
    QTRY_VERIFY_WITH_TIMEOUT(editor->isOpen() && editor->isVisible(), kWaitMs);
    const QString name = QStringLiteral("Maths bell");
    QTest::keyClicks(editor->nameEdit(), name);
    QTest::mouseClick(editor->beforeCheck(), Qt::LeftButton);
    QCOMPARE(editor->formData().value(QStringLiteral("beforeMinutes")).toInt(), 10);
    QPushButton* maths = editor->sectionButton(QStringLiteral("高等数学"));
    QVERIFY(maths);
    QTest::mouseClick(maths, Qt::LeftButton);
    QVERIFY(editor->isSectionChecked(QStringLiteral("高等数学")));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isOpen(), kWaitMs);

    // 4. The drawer lists it as the service stored it; the page marks 高等数学.
    QTRY_COMPARE_WITH_TIMEOUT(drawer->rows().size(), 1, kWaitMs);
    const CourseAlarmItem item = drawer->listItems().first();
    QCOMPARE(item.name, name);
    QCOMPARE(item.onState, 1);
    QCOMPARE(item.courseText, QStringLiteral("高等数学"));
    QCOMPARE(item.sortKey, QStringLiteral("07:50"));
    QTRY_VERIFY_WITH_TIMEOUT(page->model().sectionAlarms().value(QStringLiteral("高等数学")).before, kWaitMs);
    drawer->closeDrawer();
    QTRY_VERIFY_WITH_TIMEOUT(!drawer->isVisible(), kWaitMs);
    QVERIFY(program.shownWindows(QStringLiteral("alarm_")).isEmpty());

    // 5. Now it is this week's Monday, 07:49:48: the class starts in eleven
    //    minutes and its bell is due in twelve seconds.
    const QDate today = QDate::currentDate();
    const QDateTime bell(today.addDays(1 - today.dayOfWeek()), QTime(7, 50));
    const qint64 realNow = QDateTime::currentMSecsSinceEpoch();
    clock.offset = bell.toMSecsSinceEpoch() - 12000 - realNow;
    QCOMPARE(clock.now().date().dayOfWeek(), 1);

    // Today's drawer lists the coming bells of this Monday.
    QTest::mouseClick(view->titleBar()->todayButton(), Qt::LeftButton);
    auto* todayDrawer = window->findChild<TodayDrawer*>();
    QTRY_VERIFY_WITH_TIMEOUT(todayDrawer && todayDrawer->isOpen(), kWaitMs);
    bool listed = false;
    for (const QJsonObject& r : todayDrawer->comingAlarms()) {
        if (AlarmRecord::name(r) == name) {
            listed = true;
            QCOMPARE(AlarmRecord::content(r).value(QStringLiteral("time")).toArray(),
                     (QJsonArray{QStringLiteral("07:50"), QStringLiteral("08:45")}));
        }
    }
    QVERIFY2(listed, "the course alarm is not among today's alarms");
    todayDrawer->closeDrawer();

    // 6. At 07:50 its popup comes up, within a second.
    QList<HostWindow*> popups;
    qint64 seenAt = 0;
    const bool seen = QTest::qWaitFor(
        [&] {
            popups = program.shownWindows(QStringLiteral("alarm_"));
            if (popups.isEmpty())
                return false;
            seenAt = clock.nowMs();
            return true;
        },
        20000);
    QVERIFY2(seen, "no popup window by eight seconds past the bell");
    const QString when = QStringLiteral("due %1, seen %2")
                             .arg(bell.toString(Qt::ISODateWithMs),
                                  QDateTime::fromMSecsSinceEpoch(seenAt).toString(Qt::ISODateWithMs));
    qInfo().noquote() << "popup" << when;
    QVERIFY2(seenAt >= bell.toMSecsSinceEpoch(), qPrintable(when));
    QVERIFY2(seenAt - bell.toMSecsSinceEpoch() <= 1500, qPrintable(when));
    QCOMPARE(popups.size(), 1);
    HostWindow* popup = popups.first();
    QTRY_VERIFY_WITH_TIMEOUT(popup->findChild<AlarmPopupView*>(), kWaitMs);
    auto* ringing = popup->findChild<AlarmPopupView*>();
    QTRY_VERIFY_WITH_TIMEOUT(ringing->hasAlarm(), kWaitMs);
    QCOMPARE(ringing->title(), name);
    // A course alarm stays on after ringing.
    QCOMPARE(drawer->listItems().first().onState, 1);
    program.stop();
}

int main(int argc, char** argv) {
    return brimbell::test::runInProcess<TestE2eCourse>(argc, argv, __FILE__);
}

#include "tst_e2e_course.moc"
