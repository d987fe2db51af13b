// SPDX-License-Identifier: MIT
// The whole program in this process against the real brimbell-service, on
// a clock whose one-second beats come a hundred times faster: sign in, choose
// the focus sound on the pomodoro page, run a focus phase from the page, see
// its popup ring, start the break from the popup's "休息5分钟", see the break
// popup, and find the good tomato in the account's record on the service.
#include "tests/support/client_fixture.h"
#include "tests/support/in_process_program.h"
#include "tests/support/service_process.h"
#include "ui/alarms/views/ring_picker.h"
#include "ui/core/clock.h"
#include "ui/kit/drawer.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/theme.h"
#include "ui/pomodoro/views/pomodoro_page.h"
#include "ui/pomodoro/views/pomodoro_popup_view.h"
#include "ui/service/endpoints.h"
#include "ui/service/records_client.h"
#include "ui/service/views/login_panel.h"
#include "ui/shell/main_view.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brimbell;
using brimbell::test::ServiceProcess;

namespace {

constexpr int kWaitMs = 15000;
constexpr int kBeatFactor = 100;

// Real time, but every one-second beat (the pomodoro's tick, the
// scheduler's passes) comes kBeatFactor times sooner; other timers as they are.
class FastBeatClock final : public Clock {
public:
    qint64 nowMs() const override { return wall_.nowMs(); }
    qint64 monotonicMs() const override { return wall_.monotonicMs(); }
    int schedule(qint64 delayMs, std::function<void()> fn, QObject* context) override {
        return wall_.schedule(delayMs == 1000 ? delayMs / kBeatFactor : delayMs, std::move(fn), context);
    }
    void cancel(int id) override { wall_.cancel(id); }

private:
    SystemClock wall_;
};

using brimbell::test::InProcessProgram;
using brimbell::test::UserProfile;

bool soundPlaying() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished(5000);
    return QString::fromUtf8(pactl.readAllStandardOutput())
        .contains(QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid()));
}

void settle(QObject* owner) {
    for (QAbstractAnimation* a : owner->findChildren<QAbstractAnimation*>())
        QTRY_COMPARE_WITH_TIMEOUT(a->state(), QAbstractAnimation::Stopped, kWaitMs);
}

} // namespace

class TestE2ePomodoro : public QObject {
    Q_OBJECT
public:
    explicit TestE2ePomodoro(const UserProfile& profile) : profile_(profile) {}

private Q_SLOTS:
    void focusPhaseFromThePageThenTheBreakFromItsPopup();

private:
    const UserProfile& profile_;
};

void TestE2ePomodoro::focusPhaseFromThePageThenTheBreakFromItsPopup() {
    ServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.error()));
    FastBeatClock clock;
    InProcessProgram program(profile_.appDir(), service.url(), &clock);
    QVERIFY2(program.startShown(kWaitMs), qPrintable(program.error()));
    MainView* view = program.view();
    HostWindow* window = program.window();
    auto* page = qobject_cast<PomodoroPage*>(view->page(QStringLiteral("pomodoro")));
    QVERIFY2(page, "the pomodoro view is the pomodoro page");

    // 1. Nobody is signed in: the first loads are refused and the login panel opens.
    auto* panel = window->findChild<LoginPanel*>();
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isOpen() && panel->isVisible(), kWaitMs);
    const QString account = QStringLiteral("e2e.pomodoro@mail.example");
    QTest::keyClicks(panel->accountEdit(), account);
    QTest::mouseClick(panel->codeButton(), Qt::LeftButton);
    QString code;
    QVERIFY2(QTest::qWaitFor([&] { return !(code = service.codeFor(account)).isEmpty(); }, kWaitMs),
             "no code came to the outbox");
    QTest::keyClicks(panel->codeEdit(), code);
    QTest::mouseClick(panel->loginButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isOpen() && !panel->isVisible(), kWaitMs);

    // 2. The pomodoro view; choosing it loads (and here makes) the record.
    QTest::mouseClick(view->navButton(QStringLiteral("pomodoro")), Qt::LeftButton);
    QCOMPARE(view->currentNav(), QStringLiteral("pomodoro"));
    QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), kWaitMs);
    QCOMPARE(page->clockShown(), QStringLiteral("25:00"));
    QCOMPARE(page->statusText(), QStringLiteral("未开始"));

    // The focus sound "小溪" from the settings drawer.
    QTest::mouseClick(page->settingsButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->showRingDrawer(), kWaitMs);
    settle(page->ringDrawer());
    RingPicker* picker = page->focusPicker();
    QTest::mouseClick(picker, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(picker->isPanelOpen(), kWaitMs);
    settle(picker->panel());
    QTest::mouseClick(picker->panel()->findChild<QAbstractButton*>(RingPicker::entryName(6)), Qt::LeftButton);
    QTest::mouseClick(picker->panel()->findChild<QAbstractButton*>(RingPicker::confirmName()),
                      Qt::LeftButton);
    QCOMPARE(page->focusRing(), QJsonValue(6));
    page->ringDrawer()->closeDrawer();
    QTRY_VERIFY_WITH_TIMEOUT(!page->ringDrawer()->isVisible(), kWaitMs);

    // 3. A focus phase from the page's button.
    QCOMPARE(page->mainButton()->toolTip(), QStringLiteral("开始"));
    QTest::mouseClick(page->mainButton(), Qt::LeftButton);
    QCOMPARE(page->statusText(), QStringLiteral("专注中"));
    QTRY_VERIFY_WITH_TIMEOUT(page->clockShown() < QStringLiteral("24:00"), kWaitMs);
    if (const QString shots = qEnvironmentVariable("E2E_SHOTS_DIR"); !shots.isEmpty())
        window->grab().save(QDir(shots).filePath(QStringLiteral("pomodoro-focus.png")));

    // Its end: the focus popup rings with the chosen sound, the tomato rolls.
    QList<HostWindow*> popups;
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return !(popups = program.shownWindows(QStringLiteral("pomodoro_"))).isEmpty(); }, 60000),
        "no focus popup");
    QCOMPARE(popups.size(), 1);
    HostWindow* focusPopup = popups.first();
    QCOMPARE(focusPopup->size(), QSize(300, 180));
    QTRY_VERIFY_WITH_TIMEOUT(focusPopup->findChild<PomodoroPopupView*>(), kWaitMs);
    QPointer<PomodoroPopupView> focusView = focusPopup->findChild<PomodoroPopupView*>();
    QCOMPARE(focusView->kind(), QStringLiteral("focus"));
    QCOMPARE(focusView->titleText(), QStringLiteral("专注了25分钟！"));
    QCOMPARE(focusView->ringId().toInt(), 6);
    QVERIFY(focusView->breakButton());
    QCOMPARE(focusView->breakButton()->text(), QStringLiteral("休息5分钟"));
    QTRY_VERIFY_WITH_TIMEOUT(soundPlaying(), kWaitMs);
    QCOMPARE(page->statusText(), QStringLiteral("未开始"));
    QCOMPARE(page->clockShown(), QStringLiteral("25:00"));
    QCOMPARE(page->goodCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!page->goodFxBusy() && page->displayGoodCount() == 1, kWaitMs);
    if (const QString shots = qEnvironmentVariable("E2E_SHOTS_DIR"); !shots.isEmpty()) {
        window->grab().save(QDir(shots).filePath(QStringLiteral("pomodoro-after.png")));
        focusPopup->grab().save(QDir(shots).filePath(QStringLiteral("pomodoro-popup.png")));
    }

    // 4. "休息5分钟": the popup goes and the break runs, then its popup comes.
    const QString focusLabel = focusPopup->label();
    QVERIFY2(focusView, "the focus popup went before it was answered");
    QTest::mouseClick(focusView->breakButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!program.host().shell().findByLabel(focusLabel), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->statusText(), QStringLiteral("休息中"), kWaitMs);
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return !(popups = program.shownWindows(QStringLiteral("pomodoro_"))).isEmpty(); }, 30000),
        "no break popup");
    QTRY_VERIFY_WITH_TIMEOUT(popups.first()->findChild<PomodoroPopupView*>(), kWaitMs);
    QPointer<PomodoroPopupView> breakView = popups.first()->findChild<PomodoroPopupView*>();
    QCOMPARE(breakView->kind(), QStringLiteral("break"));
    QCOMPARE(breakView->titleText(), QStringLiteral("休息了5分钟！"));
    QVERIFY(!breakView->breakButton());
    QCOMPARE(page->statusText(), QStringLiteral("未开始"));
    QCOMPARE(page->goodCount(), 1); // a break earns nothing
    QVERIFY2(breakView, "the break popup went before it was answered");
    QTest::mouseClick(breakView->closeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(program.shownWindows(QStringLiteral("pomodoro_")).isEmpty(), kWaitMs);

    // 5. The account's record on the service holds the good tomato: asked
    //    by a client of its own with the account's token, no cache of the program.
    //    (Without a session bus the program keeps its token in local storage.)
    const QString token = program.composer().storage().value(QStringLiteral("x-user-token"));
    QVERIFY(!token.isEmpty());
    ClientFixture elsewhere(service.url());
    QVERIFY(elsewhere.loadTokens());
    QVERIFY(elsewhere.tokens.setToken(token));
    RecordsClient records(*elsewhere.client);
    std::optional<QJsonArray> rows;
    records.query(QStringLiteral("102"), [&rows](const RecordsAnswer<RecordRows>& a) {
        if (a.ok())
            rows = a.data().rows;
    });
    QTRY_VERIFY_WITH_TIMEOUT(rows.has_value(), kWaitMs);
    QCOMPARE(rows->size(), 1);
    const QJsonObject content =
        QJsonDocument::fromJson(rows->first().toObject().value(QStringLiteral("content")).toString().toUtf8())
            .object();
    QCOMPARE(content.value(QStringLiteral("type")).toString(), QStringLiteral("pomodoro"));
    QCOMPARE(content.value(QStringLiteral("goodCount")).toInt(), 1);
    QCOMPARE(content.value(QStringLiteral("badCount")).toInt(), 0);
    QCOMPARE(content.value(QStringLiteral("focusRing")).toInt(), 6);
    program.stop();
}

int main(int argc, char** argv) {
    // No session bus: the tokens stay in this run's local storage instead of
    // the session's credential store, which other programs of the display share.
    return brimbell::test::runInProcess<TestE2ePomodoro>(argc, argv, __FILE__, [] {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brimbell-no-bus");
    });
}

#include "tst_e2e_pomodoro.moc"
