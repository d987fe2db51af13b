// SPDX-License-Identifier: MIT
#include "ui/alarms/views/script_approval_dialog.h"

#include "ui/core/message_catalogue.h"
#include "ui/kit/dialog.h"
#include "ui/kit/theme.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace brimbell {

namespace {

// Puts command lines to the user one at a time and reports each answer through callbacks.
// askApproval queues a question, openNext shows the first one, and answer removes it, moves on to
// the next and then calls the callbacks. The question on show stays at the front of queue_ until
// it is answered, so a repeated request for it can still join. When no answer can come, because
// the host, the dialog or this object goes away, the callbacks get false.
const QString titleKey = QStringLiteral("允许运行此脚本吗？");
const QString textKey = QStringLiteral("此闹钟来自服务端，要在这台电脑上运行以下命令：");
const QString allowKey = QStringLiteral("允许");
const QString refuseKey = QStringLiteral("拒绝");

// The command line exactly as it would run: plain text, selectable, never markup.
QPlainTextEdit* commandView(const QString& commandLine) {
    auto* view = new QPlainTextEdit;
    view->setObjectName(QStringLiteral("scriptApprovalCommand"));
    view->setReadOnly(true);
    view->setPlainText(commandLine);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks even inside a word, so a long path without spaces wraps instead of running out of
    // sight to the side.
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(Theme::fontPixelSize);
    view->setFont(mono);
    // The height stays the same for any command; a longer one scrolls inside the view.
    view->setFixedHeight(112);
    view->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: %3px; }")
            .arg(Theme::backgroundSoft.name(), Theme::border.name())
            .arg(Theme::radius));
    return view;
}

} // namespace

ScriptApprovalDialog::ScriptApprovalDialog(QWidget* host, MessageCatalogue& catalogue, QObject* parent)
    : QObject(parent), host_(host), catalogue_(catalogue) {}

ScriptApprovalDialog::~ScriptApprovalDialog() {
    if (dialog_) {
        Dialog* open = dialog_;
        // The dialog's destroyed signal leads to answer, which would go on to the next question in
        // the middle of this destructor. Clearing dialog_ and disconnecting before the delete
        // prevents that.
        dialog_ = nullptr;
        open->disconnect(this);
        delete open;
    }
    // The questions are moved to a local list first, so a callback that reaches back into this
    // object cannot change the list being walked.
    const QList<Question> unanswered = std::move(queue_);
    queue_.clear();
    for (const Question& q : unanswered)
        for (const auto& done : q.done)
            if (done)
                done(false);
}

QString ScriptApprovalDialog::currentCommandLine() const {
    return dialog_ && !queue_.isEmpty() ? queue_.constFirst().commandLine : QString();
}

// Commands are matched by their exact text. Two requests for the same line give one queue entry
// with two callbacks and a pendingCount of 1. Answers are not remembered: once the question has
// been answered, the same line is asked again.
void ScriptApprovalDialog::askApproval(const QString& commandLine, std::function<void(bool allowed)> done) {
    for (Question& q : queue_) {
        if (q.commandLine == commandLine) {
            q.done << std::move(done);
            return;
        }
    }
    queue_.append(Question{commandLine, {std::move(done)}});
    if (!dialog_)
        openNext();
}

// Expects that no dialog is open; callers check dialog_ or have just cleared it.
void ScriptApprovalDialog::openNext() {
    if (queue_.isEmpty())
        return;
    if (!host_) {
        // No window left to ask in: nothing runs.
        const Question q = queue_.takeFirst();
        for (const auto& done : q.done)
            if (done)
                done(false);
        // Goes on until the queue is empty, so without a host every waiting question is refused
        // and none is left hanging.
        openNext();
        return;
    }
    auto* dialog = new Dialog(host_, catalogue_);
    dialog->setObjectName(QStringLiteral("scriptApprovalDialog"));
    dialog->setIconName(QStringLiteral("warning"), Theme::warning);
    dialog->setTitleKey(titleKey);
    dialog->setTextKey(textKey);
    dialog->setContent(commandView(queue_.constFirst().commandLine));
    // The order of these two calls gives the buttons their indices and must agree with
    // refuseButton = 0 and allowButton = 1.
    dialog->addButton(refuseKey, Dialog::ButtonRole::Secondary);
    dialog->addButton(allowKey, Dialog::ButtonRole::Primary);
    // A stray click beside the card must not answer; Esc and the close icon refuse.
    dialog->setMaskClosable(false);
    dialog->setPanelWidth(440);
    dialog->setDeleteOnClose(true);
    // Set before the dialog opens, because answer ignores any dialog that is not the current one.
    dialog_ = dialog;
    connect(dialog, &Dialog::accepted, this, [this, dialog] { answer(dialog, true); });
    connect(dialog, &Dialog::rejected, this, [this, dialog] { answer(dialog, false); });
    // The window going away with the question open counts as a refusal.
    connect(dialog, &QObject::destroyed, this,
            [this, dialog] { answer(dialog, false, /*hostMayBeGoing=*/true); });
    if (reveal_)
        reveal_();
    dialog->openDialog();
    // Refuse has the focus, so a stray Enter never runs anything.
    if (QWidget* refuse = dialog->button(refuseButton))
        refuse->setFocus(Qt::OtherFocusReason);
}

void ScriptApprovalDialog::answer(Dialog* dialog, bool allowed, bool hostMayBeGoing) {
    // One dialog can report twice: it is deleted on close, so destroyed follows accepted or
    // rejected. By then dialog_ is null or points to the next dialog, and the late signal is
    // dropped instead of refusing the next question.
    if (dialog != dialog_ || queue_.isEmpty())
        return;
    dialog_ = nullptr;
    const Question q = queue_.takeFirst();
    if (hostMayBeGoing) {
        // The host may be half destroyed right now (its children go first):
        // ask the next question once that is settled.
        QTimer::singleShot(0, this, [this] {
            // A callback may have asked something new in the meantime and opened a dialog already,
            // so this is checked again when the timer fires.
            if (!dialog_)
                openNext();
        });
    } else {
        openNext();
    }
    // The question was taken off the queue and the next one possibly opened before this point, so
    // a callback may call askApproval without disturbing this loop; the new question simply queues
    // up.
    for (const auto& done : q.done)
        if (done)
            done(allowed);
}

} // namespace brimbell
