// SPDX-License-Identifier: MIT
// The runner's system action step (duplicate window, order, failures), the
// popup step, and the consent asked before a command line from the service runs.
#include "alarm_harness.h"

#include <QTest>
#include <memory>

using namespace brimbell;
using namespace brimbell::test;

namespace {

// Builds a "day" record that is switched on and rings at 07:30. Its key in the runner's duplicate
// check is id and name together, so tests vary those two to get separate or equal runs.
QJsonObject alarm(const QString& id, const QString& name, const QString& exec,
                  const QString& action = QString()) {
    QJsonObject content{{QStringLiteral("type"), AlarmKind::day},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("time"), QJsonArray{QStringLiteral("07:30")}}};
    // Tests isNull(), not isEmpty(): a default QString() leaves the key out of the content, while
    // an empty but non-null text would still be inserted.
    if (!exec.isNull())
        content.insert(QStringLiteral("exec"), exec);
    if (!action.isNull())
        content.insert(QStringLiteral("systemAction"), action);
    return QJsonObject{
        {QStringLiteral("id"), id}, {QStringLiteral("on_state"), 1}, {QStringLiteral("content"), content}};
}

// The non-ASCII part must survive unchanged from the record to the log line, the consent question
// and the recorded command, since the tests compare all of these against this same text.
const QString kCmd = QStringLiteral("notify-send 喝水");

} // namespace

class TestAlarmRunner : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // The engine is given a reference to this clock, so the clock is declared before it; members
    // are destroyed in reverse order, which lets the engine go first.
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<Engine> e_;

    // Does both steps of a due alarm in sequence, as the tests need them: the action step, which
    // the 30 s window can skip, then the popup step, which has no such window.
    void ring(const QJsonObject& record) {
        e_->runner.runSystemAction(record);
        e_->runner.showAlarm(record);
    }

private Q_SLOTS:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // Set before the engine is built, so that a data path Qt resolves from the environment
        // falls into this test's own directory and no approval or record carries over to the next
        // test.
        qputenv("XDG_DATA_HOME", dir_->path().toUtf8());
        clock_ = std::make_unique<ManualClock>(at(QStringLiteral("2024-05-06 07:30:00.005")));
        e_ = std::make_unique<Engine>(*clock_, dir_->path());
    }
    void cleanup() {
        // Reset by hand in this order because the engine works with the clock and the directory;
        // either one going first would leave it with a dangling reference or a missing path.
        e_.reset();
        clock_.reset();
        dir_.reset();
    }

    void commandFirstThenSystemAction() {
        e_->approvals.approve(kCmd);
        // QTest fails a test whose expected message never arrives, so ignoreMessage() is also a
        // check here: both log lines must appear with this exact text.
        QTest::ignoreMessage(QtInfoMsg, "[runner] exec script: notify-send 喝水 alarmId: 1");
        QTest::ignoreMessage(QtInfoMsg, "[runner] system action: shutdown alarmId: 1");
        ring(alarm(QStringLiteral("1"), QStringLiteral("a"), kCmd, QStringLiteral("shutdown")));
        // The list keeps the order of the calls, so this comparison also proves that the command
        // line goes out before the shutdown that would end the session.
        QCOMPARE(e_->commands(),
                 QStringList({QStringLiteral("exec_command:") + kCmd, QStringLiteral("shutdown_system")}));
        QCOMPARE(e_->popups.shown.size(), 1);
    }

    void systemActions_data() {
        QTest::addColumn<QJsonValue>("action");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("restart") << QJsonValue(QStringLiteral("restart"))
                                 << QStringList{QStringLiteral("restart_system")};
        QTest::newRow("none") << QJsonValue(QStringLiteral("none")) << QStringList();
        // A system action other than the known words is dropped, not passed on: "reboot" sends
        // nothing, although "restart" in the row above sends restart_system.
        QTest::newRow("unknown") << QJsonValue(QStringLiteral("reboot")) << QStringList();
        QTest::newRow("not a text") << QJsonValue(1) << QStringList();
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QStringList();
    }
    void systemActions() {
        QFETCH(QJsonValue, action);
        QFETCH(QStringList, commands);
        QJsonObject record = alarm(QStringLiteral("1"), QStringLiteral("a"), QString());
        QJsonObject content = AlarmRecord::content(record);
        // Inserting an Undefined value would remove the key in Qt anyway; the guard makes it plain
        // that the "absent" row tests content without a systemAction.
        if (!action.isUndefined())
            content.insert(QStringLiteral("systemAction"), action);
        content.insert(QStringLiteral("exec"), 42); // not a text: no command
        record.insert(QStringLiteral("content"), content);
        ring(record);
        QCOMPARE(e_->commands(), commands);
    }

    void duplicateWindow_data() {
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<int>("runs");
        QTest::newRow("10 s") << qint64(10000) << 1;
        // The two middle rows pin the boundary: a gap of 29999 ms is still a duplicate, while
        // exactly 30000 ms counts as a new run.
        QTest::newRow("29.999 s") << qint64(29999) << 1;
        QTest::newRow("30 s") << qint64(30000) << 2;
        QTest::newRow("31 s") << qint64(31000) << 2;
    }
    void duplicateWindow() {
        QFETCH(qint64, gap);
        QFETCH(int, runs);
        e_->approvals.approve(kCmd);
        const QJsonObject record =
            alarm(QStringLiteral("1"), QStringLiteral("a"), kCmd, QStringLiteral("shutdown"));
        ring(record);
        clock_->advance(gap);
        // Registered just for the rows that expect a skip, because an expected message that does
        // not come would fail the 30 s and 31 s rows.
        if (runs == 1)
            QTest::ignoreMessage(QtInfoMsg, "[runner] skip duplicated system action, alarmId: 1");
        ring(record);
        // The popup is shown for both rings, whatever the gap: the window holds back the command
        // and the system action, not the alarm itself.
        QCOMPARE(e_->popups.shown.size(), 2);
        const QStringList commands = e_->commands();
        QCOMPARE(commands.count(QStringLiteral("exec_command:") + kCmd), runs);
        QCOMPARE(commands.count(QStringLiteral("shutdown_system")), runs);
    }

    // Four rings at one moment must all run. Alarms 1 and 2 share a name but differ in id; the two
    // calendar rings share id 3 but differ in sub-alarm name, so neither part alone would do as
    // the key.
    void runKeysTellAlarmsAndSubAlarmsApart() {
        e_->approvals.approve(kCmd);
        ring(alarm(QStringLiteral("1"), QStringLiteral("same"), kCmd));
        ring(alarm(QStringLiteral("2"), QStringLiteral("same"), kCmd));
        const QJsonObject calendar = QJsonObject{
            {QStringLiteral("id"), QStringLiteral("3")},
            {QStringLiteral("content"), QJsonObject{{QStringLiteral("type"), AlarmKind::calendar}}}};
        ring(AlarmScheduler::buildCalendarRingAlarm(
            calendar,
            QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("exec"), kCmd}}));
        ring(AlarmScheduler::buildCalendarRingAlarm(
            calendar,
            QJsonObject{{QStringLiteral("name"), QStringLiteral("y")}, {QStringLiteral("exec"), kCmd}}));
        QCOMPARE(e_->commands().size(), 4);
        QCOMPARE(AlarmRunner::runKey(alarm(QStringLiteral("1"), QStringLiteral("same"), kCmd)),
                 QStringLiteral("1_same"));
        // A numeric id is turned into text, and a missing name leaves the part after the
        // underscore empty, giving "7_".
        QCOMPARE(AlarmRunner::runKey(
                     QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("content"), QJsonObject()}}),
                 QStringLiteral("7_"));
    }

    void noContentNoAction() {
        ring(QJsonObject{{QStringLiteral("id"), QStringLiteral("1")}});
        QVERIFY(e_->commands().isEmpty());
        // Nothing was recorded for it either: the same id with content runs.
        e_->approvals.approve(kCmd);
        // The clock has not moved and the name is empty, so a run recorded for the record without
        // content would make this ring a duplicate and leave the command list empty.
        ring(alarm(QStringLiteral("1"), QString(), kCmd));
        QCOMPARE(e_->commands().size(), 1);
    }

    void aFailedCommandIsLoggedAndStillCountsAsRun() {
        // Registering these two names again puts failing handlers in place of the ones the engine
        // came with, so that the runner gets an error reply to both steps.
        e_->bridge.registerCommand(QStringLiteral("exec_command"),
                                   {ArgumentDescriptor{QStringLiteral("cmd"), ArgType::Text}},
                                   [](const HostCall&, HostReply reply) {
                                       reply(HostResult::fail(QStringLiteral("spawn failed")));
                                   });
        e_->bridge.registerCommand(
            QStringLiteral("shutdown_system"), {},
            [](const HostCall&, HostReply reply) { reply(HostResult::fail(QStringLiteral("denied"))); });
        e_->approvals.approve(kCmd);
        QTest::ignoreMessage(QtWarningMsg, "[runner] 执行脚本失败: notify-send 喝水 spawn failed");
        QTest::ignoreMessage(QtWarningMsg, "[runner] 执行系统操作失败: shutdown denied");
        const QJsonObject record =
            alarm(QStringLiteral("1"), QStringLiteral("a"), kCmd, QStringLiteral("shutdown"));
        ring(record);
        e_->drain();
        // Five seconds on, the first run still blocks the second even though both of its steps
        // failed: a run counts from when it was started, not from its success, so a failure is not
        // retried within the window.
        clock_->advance(5000);
        QTest::ignoreMessage(QtInfoMsg, "[runner] skip duplicated system action, alarmId: 1");
        ring(record);
        e_->drain();
    }

    void aWallClockChangeMovesNoWindow() {
        // The window runs on elapsed time: setting the wall clock back or
        // forward neither ends it early nor stretches it.
        e_->approvals.approve(kCmd);
        const QJsonObject record = alarm(QStringLiteral("1"), QStringLiteral("a"), kCmd);
        ring(record);
        // The wall clock goes back an hour with no elapsed time. A window measured on wall time
        // would see a negative gap here; the runner sees 0 ms and skips.
        clock_->setNow(clock_->nowMs() - 3600 * 1000);
        QTest::ignoreMessage(QtInfoMsg, "[runner] skip duplicated system action, alarmId: 1");
        ring(record);
        clock_->setNow(clock_->nowMs() + 86400 * 1000);
        // The day added above does not count as elapsed, so the window stands at 29999 ms and
        // still skips. The single millisecond that follows brings it to 30000 and the command runs
        // for the second time.
        clock_->advance(29999);
        QTest::ignoreMessage(QtInfoMsg, "[runner] skip duplicated system action, alarmId: 1");
        ring(record);
        clock_->advance(1);
        ring(record);
        QCOMPARE(e_->commands().size(), 2);
    }

    void popupStep() {
        const QJsonObject record = alarm(QStringLiteral("9"), QStringLiteral("起床"), QString());
        QTest::ignoreMessage(QtInfoMsg, "[runner] showAlarm -> 起床 id: 9 at: 07:30:00");
        e_->runner.showAlarm(record);
        QCOMPARE(e_->popups.shown, QList<QJsonObject>{record});

        // Without an opener the popup step must log a warning and return, not call through the
        // empty function.
        e_->runner.setPopupOpener(nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^显示闹钟失败: ")));
        e_->runner.showAlarm(record);
    }

    // ---- consent for command lines ----

    void anUnapprovedCommandDoesNotRunAndIsAskedOnce() {
        const QJsonObject record =
            alarm(QStringLiteral("1"), QStringLiteral("a"), kCmd, QStringLiteral("restart"));
        QTest::ignoreMessage(QtWarningMsg, "[runner] script not approved on this computer, alarmId: 1");
        // Consent is asked for the command line alone; the restart comes from the fixed set of
        // system actions and needs no approval.
        ring(record);
        // The system action and the popup go on as usual.
        QCOMPARE(e_->commands(), QStringList{QStringLiteral("restart_system")});
        QCOMPARE(e_->popups.shown.size(), 1);
        QCOMPARE(e_->prompt.asked, QStringList{kCmd});
        QVERIFY(e_->runner.isAsking(kCmd));

        // Rung again (and by another alarm with the same line) while the
        // question is open: no second dialog.
        clock_->advance(31000);
        QTest::ignoreMessage(QtWarningMsg, "[runner] script not approved on this computer, alarmId: 1");
        ring(record);
        QTest::ignoreMessage(QtWarningMsg, "[runner] script not approved on this computer, alarmId: 2");
        // Alarm 2 has its own run key, so the duplicate window does not stop it. What keeps the
        // dialog count at one is that an open question is tracked by the command text.
        ring(alarm(QStringLiteral("2"), QStringLiteral("b"), kCmd));
        QCOMPARE(e_->prompt.asked.size(), 1);
        QVERIFY(!e_->commands().contains(QStringLiteral("exec_command:") + kCmd));
    }

    void allowApprovesAndRunsNow() {
        ring(alarm(QStringLiteral("1"), QStringLiteral("a"), kCmd));
        QVERIFY(e_->commands().isEmpty());
        QTest::ignoreMessage(QtInfoMsg, "[runner] exec script: notify-send 喝水 alarmId: 1");
        // The answer itself runs the command, without waiting for another ring, and stores the
        // approval as a digest of the line.
        e_->prompt.answer(0, true);
        QCOMPARE(e_->commands(), QStringList{QStringLiteral("exec_command:") + kCmd});
        QVERIFY(e_->approvals.isApproved(kCmd));
        QVERIFY(e_->storage.value(QStringLiteral("approvedScripts")).contains(ScriptApprovals::digest(kCmd)));
        QVERIFY(!e_->runner.isAsking(kCmd));

        // From now on it runs without a question.
        clock_->advance(31000);
        // The 31 s step before this ring takes it out of the duplicate window; otherwise the
        // missing second command could be mistaken for a missing approval.
        ring(alarm(QStringLiteral("1"), QStringLiteral("a"), kCmd));
        QCOMPARE(e_->commands().size(), 2);
        QCOMPARE(e_->prompt.asked.size(), 1);
    }

    void refuseRunsNothingAndAsksAgainNextRing() {
        ring(alarm(QStringLiteral("1"), QStringLiteral("a"), kCmd));
        e_->prompt.answer(0, false);
        QVERIFY(e_->commands().isEmpty());
        QVERIFY(!e_->approvals.isApproved(kCmd));
        clock_->advance(31000);
        ring(alarm(QStringLiteral("1"), QStringLiteral("a"), kCmd));
        // A refusal is not stored: the question is closed, so the next ring outside the window
        // asks again, and still nothing runs.
        QCOMPARE(e_->prompt.asked.size(), 2);
        QVERIFY(e_->commands().isEmpty());
    }

    void differentLinesAreAskedSeparately() {
        ring(alarm(QStringLiteral("1"), QStringLiteral("a"), kCmd));
        // One trailing space makes this a different command line. Approval goes by the exact text,
        // so allowing this one must leave the line without the space unapproved.
        ring(alarm(QStringLiteral("2"), QStringLiteral("b"), kCmd % u' '));
        QCOMPARE(e_->prompt.asked, (QStringList{kCmd, kCmd % u' '}));
        e_->prompt.answer(1, true);
        QCOMPARE(e_->commands(), QStringList{QStringLiteral("exec_command:") + kCmd % u' '});
        QVERIFY(!e_->approvals.isApproved(kCmd));
    }

    void withoutAPromptItIsOnlyLogged() {
        e_->runner.setApprovalPrompt(nullptr);
        QTest::ignoreMessage(QtWarningMsg, "[runner] script not approved on this computer, alarmId: 1");
        ring(alarm(QStringLiteral("1"), QStringLiteral("a"), kCmd));
        QVERIFY(e_->commands().isEmpty());
    }

    void anAnswerAfterTheRunnerWentIsHarmless() {
        ring(alarm(QStringLiteral("1"), QStringLiteral("a"), kCmd));
        // The question is open when the runner goes ...
        QCOMPARE(e_->prompt.asked, QStringList{kCmd});
        QCOMPARE(e_->prompt.pending.size(), 1);
        QVERIFY(e_->commands().isEmpty());
        // The callback is copied out first, because the prompt that holds it is destroyed together
        // with the engine in the next step.
        auto pending = e_->prompt.pending.first();
        e_.reset();
        // ... and its late answer touches nothing that went with it (the
        // sanitizer run of the logic suite sees any use after free).
        pending(true);
        QVERIFY(!e_);
    }
};

int main(int argc, char** argv) {
    // The zone is fixed before any date is converted, since the test moments are written as local
    // times. QTEST_MAIN offers no place for this, hence the hand-written main.
    fixTimeZone();
    QCoreApplication app(argc, argv);
    TestAlarmRunner test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alarm_runner.moc"
