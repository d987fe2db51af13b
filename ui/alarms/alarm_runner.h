// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

namespace brimbell {

class AlarmPopupOpener;
class Clock;
class HostClient;
class ScriptApprovalPrompt;
class ScriptApprovals;

// Performs the two ring actions of an alarm in the main window: the system
// action step (its command line, a shutdown or a restart, at most once per
// alarm and name within 30 s) and the popup step.
//
// A command line runs only when this computer approved it: it arrives with
// the alarm from the service. An unapproved one is held back and the user is
// asked once per command line at a time; "allow" approves it and runs it.
class AlarmRunner : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 duplicateWindowMs = 30 * 1000;

    AlarmRunner(Clock& clock, HostClient& host, ScriptApprovals& approvals, QObject* parent = nullptr);

    // Filled by the composition root; without an opener the popup step logs
    // its failure, without a prompt an unapproved command is only logged.
    void setPopupOpener(AlarmPopupOpener* opener) { opener_ = opener; }
    void setApprovalPrompt(ScriptApprovalPrompt* prompt) { prompt_ = prompt; }

    void runSystemAction(const QJsonObject& record);
    void showAlarm(const QJsonObject& record);

    // The run key: id, "_" and the content's name.
    static QString runKey(const QJsonObject& record);
    // Whether a prompt for this command line is open.
    bool isAsking(const QString& commandLine) const;

private:
    void startCommand(const QString& commandLine, const QString& alarmId);
    void askApproval(const QString& commandLine, const QString& alarmId);

    Clock& clock_;
    HostClient& host_;
    ScriptApprovals& approvals_;
    AlarmPopupOpener* opener_ = nullptr;
    ScriptApprovalPrompt* prompt_ = nullptr;
    QHash<QString, qint64> lastRun_; // run key -> monotonic moment of the last system action step
    QSet<QString> asking_;           // digests of command lines with an open prompt
};

} // namespace brimbell
