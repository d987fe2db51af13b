// SPDX-License-Identifier: MIT
#include "ui/alarms/alarm_runner.h"

#include "ui/alarms/alarm_popup_opener.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/script_approval_prompt.h"
#include "ui/alarms/script_approvals.h"
#include "ui/core/clock.h"
#include "ui/core/host_client.h"

#include <QDebug>
#include <QPointer>

namespace brimbell {

// Carries out the two halves of a ring. The command half passes a duplicate gate (lastRun_), then
// an approval gate (approvals_ and, for a new command, prompt_), and ends in a host call; an
// approval answered later joins the same path at startCommand. The popup half goes straight to the
// opener and knows nothing of either gate, so a caller wanting both calls runSystemAction and
// showAlarm. Failures are logged and not reported back.
AlarmRunner::AlarmRunner(Clock& clock, HostClient& host, ScriptApprovals& approvals, QObject* parent)
    : QObject(parent), clock_(clock), host_(host), approvals_(approvals) {}

// Id 7 named Tea gives "7_Tea", whether the id came as a number or as a text. Calendar entries of
// one alarm share its id, so the name is what keeps their keys apart.
QString AlarmRunner::runKey(const QJsonObject& record) {
    return AlarmRecord::idText(record) % QLatin1Char('_') % AlarmRecord::name(record);
}

bool AlarmRunner::isAsking(const QString& commandLine) const {
    return asking_.contains(ScriptApprovals::digest(commandLine));
}

void AlarmRunner::runSystemAction(const QJsonObject& record) {
    const QJsonValue contentValue = record.value(QLatin1String("content"));
    if (contentValue.isUndefined() || contentValue.isNull())
        return;
    const QJsonObject content = contentValue.toObject();
    const QString id = AlarmRecord::idText(record);
    const QString key = runKey(record);
    // Elapsed time, not wall-clock moments: a clock set back or forward
    // neither repeats a command within the window nor swallows a ring
    // that comes long after it.
    const qint64 now = clock_.monotonicMs();

    const auto last = lastRun_.constFind(key);
    if (last != lastRun_.constEnd() && now - last.value() < duplicateWindowMs) {
        qInfo().noquote() << "[runner] skip duplicated system action, alarmId:" << id;
        return;
    }
    // Stamped before the work starts, so a command held for approval uses up the window too; a
    // skipped call returns earlier and does not extend it. A stamp at 100000 blocks a call at
    // 129999 and lets one at 130000 through.
    lastRun_.insert(key, now);

    const QJsonValue exec = content.value(QLatin1String("exec"));
    if (exec.isString() && !exec.toString().isEmpty()) {
        const QString commandLine = exec.toString();
        if (approvals_.isApproved(commandLine)) {
            startCommand(commandLine, id);
        } else {
            qWarning().noquote() << "[runner] script not approved on this computer, alarmId:" << id;
            askApproval(commandLine, id);
        }
    }

    // Independent of the command line above, so one ring may request both. Any text other than the
    // two below, such as "none", does nothing.
    const QJsonValue action = content.value(QLatin1String("systemAction"));
    const QString actionText = action.isString() ? action.toString() : QString();
    if (actionText == QLatin1String("shutdown") || actionText == QLatin1String("restart")) {
        qInfo().noquote() << "[runner] system action:" << actionText << "alarmId:" << id;
        const QString command = actionText == QLatin1String("shutdown") ? QStringLiteral("shutdown_system")
                                                                        : QStringLiteral("restart_system");
        host_.invoke(command, {}, {}, [actionText](const QString& error) {
            qWarning().noquote() << "[runner] 执行系统操作失败:" << actionText << error;
        });
    }
}

void AlarmRunner::startCommand(const QString& commandLine, const QString& alarmId) {
    qInfo().noquote() << "[runner] exec script:" << commandLine << "alarmId:" << alarmId;
    host_.invoke(QStringLiteral("exec_command"), QJsonObject{{QStringLiteral("cmd"), commandLine}}, {},
                 [commandLine](const QString& error) {
                     qWarning().noquote() << "[runner] 执行脚本失败:" << commandLine << error;
                 });
}

void AlarmRunner::askApproval(const QString& commandLine, const QString& alarmId) {
    if (!prompt_)
        return;
    const QString digest = ScriptApprovals::digest(commandLine);
    // One open question per command line: a second ring while it is open
    // does not stack another dialog.
    if (asking_.contains(digest))
        return;
    // Marked before the prompt is called, because an answer given during that call must find the
    // digest in order to remove it.
    asking_.insert(digest);
    // The answer may arrive after this runner is gone; the guarded pointer then reads as null and
    // the callback does nothing.
    QPointer<AlarmRunner> self(this);
    prompt_->askApproval(commandLine, [self, digest, commandLine, alarmId](bool allowed) {
        if (!self)
            return;
        // Freed on a refusal too, so a later ring can ask again.
        self->asking_.remove(digest);
        if (!allowed)
            return;
        // A failed store is only logged: the user has allowed this run, so it goes ahead.
        if (!self->approvals_.approve(commandLine))
            qWarning().noquote() << "[runner] could not store the approval, alarmId:" << alarmId;
        self->startCommand(commandLine, alarmId);
    });
}

void AlarmRunner::showAlarm(const QJsonObject& record) {
    qInfo().noquote() << "[runner] showAlarm ->" << AlarmRecord::name(record)
                      << "id:" << AlarmRecord::idText(record)
                      << "at:" << clock_.now().time().toString(QStringLiteral("HH:mm:ss"));
    if (!opener_) {
        qWarning().noquote() << "显示闹钟失败:"
                             << "no popup window manager";
        return;
    }
    const AlarmPopupOpener::Result result = opener_->showAlarmWindow(record);
    if (!result.ok())
        qWarning().noquote() << "显示闹钟失败:" << result.error;
}

} // namespace brimbell
