// SPDX-License-Identifier: MIT
#pragma once

#include "ui/alarms/script_approval_prompt.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QPlainTextEdit;

namespace brimbell {

class Dialog;
class MessageCatalogue;

// Asks in a modal dialog inside the main window whether a command line that
// came with an alarm from the service may run on this computer. The command
// line is shown as plain text, never interpreted as markup. Questions that
// arrive while one is open wait their turn; the same command line asked
// twice is one question with one answer for both.
class ScriptApprovalDialog : public QObject, public ScriptApprovalPrompt {
    Q_OBJECT
public:
    // host: the main window's top widget, which the dialog covers.
    ScriptApprovalDialog(QWidget* host, MessageCatalogue& catalogue, QObject* parent = nullptr);
    // Unanswered questions are answered "refuse", so nobody waits for ever.
    ~ScriptApprovalDialog() override;

    void askApproval(const QString& commandLine, std::function<void(bool allowed)> done) override;

    // Called each time a question is put up: the main window may be hidden
    // in the tray, and a question nobody sees is never answered.
    void setRevealWindow(std::function<void()> reveal) { reveal_ = std::move(reveal); }

    // The open dialog and the command line it asks about (tests, the shell).
    Dialog* currentDialog() const { return dialog_; }
    QString currentCommandLine() const;
    int pendingCount() const { return int(queue_.size()); }

    // Indices of the two buttons in the dialog.
    static constexpr int refuseButton = 0;
    static constexpr int allowButton = 1;

private:
    struct Question {
        QString commandLine;
        QList<std::function<void(bool)>> done;
    };
    void openNext();
    void answer(Dialog* dialog, bool allowed, bool hostMayBeGoing = false);

    QPointer<QWidget> host_;
    MessageCatalogue& catalogue_;
    QList<Question> queue_;    // the first one is on show while dialog_ is set
    Dialog* dialog_ = nullptr; // the open dialog, until it is answered
    std::function<void()> reveal_;
};

} // namespace brimbell
