// SPDX-License-Identifier: MIT
#include "ui/service/views/login_panel.h"

#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/retranslate.h"
#include "ui/service/endpoints.h"
#include "ui/service/notifier.h"
#include "ui/service/requester.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace brimbell {

namespace {
// Signs a user in with an e-mail address and a one-time code, in two requests to the service. The
// first asks for the code and locks the code button through a countdown; the second sends address
// and code together, and its answer decides which address is stored and announced on the bus. A
// flag for each request keeps a second click from sending it twice. Answers may come after the
// panel is gone, so their handlers hold it by a guarded pointer; the destructor cancels a pending
// countdown timer.
const QString loginAccountKey = QStringLiteral("loginAccount");

// Keeps a text box free of leading and trailing blanks while the user types.
void trimAsTyped(QLineEdit* edit) {
    // setText does not emit textEdited, so the correction below does not call this handler again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString trimmed = text.trimmed();
        if (trimmed == text)
            return;
        qsizetype lead = 0;
        while (lead < text.size() && text.at(lead).isSpace())
            ++lead;
        // Read before setText, which moves the cursor to the end. Blanks cut from the front shift
        // it left: a blank typed before "ab" gives " ab" with cursor 1 and lead 1, so it goes to
        // 0. The bound covers blanks cut from the end: "ab " with cursor 3 goes to 2.
        const int cursor = edit->cursorPosition();
        edit->setText(trimmed);
        edit->setCursorPosition(qBound(0, int(cursor - lead), int(trimmed.size())));
    });
}
} // namespace

LoginPanel::LoginPanel(QWidget* host, Requester& requester, LocalStorage& storage, EventBus& bus,
                       MessageCatalogue& catalogue, Clock& clock, Notifier& notifier)
    : Drawer(host, catalogue), requester_(requester), storage_(storage), bus_(bus), catalogue_(catalogue),
      clock_(clock), notifier_(notifier) {
    setObjectName(QStringLiteral("loginPanel"));
    setTitleKey(QStringLiteral("登录"));
    setWidthRatio(0.8);
    setMaskClosable(false);
    // A refusal may call the panel up while a form is open; it must not
    // open underneath that form, which keeps its input below.
    setAboveAll(true);
    setContentMaxWidth(formMaxWidth);

    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // Shown as it is in both languages.
    accountLabel_ = new QLabel(QStringLiteral("E-Mail："), form);
    account_ = new QLineEdit(form);
    account_->setObjectName(QStringLiteral("loginAccount"));
    account_->setPlaceholderText(QStringLiteral("name@example.com"));
    account_->setText(storage_.value(loginAccountKey));
    trimAsTyped(account_);

    codeLabel_ = new QLabel(form);
    code_ = new QLineEdit(form);
    code_->setObjectName(QStringLiteral("loginCode"));
    trimAsTyped(code_);
    codeButton_ = new QPushButton(form);
    codeButton_->setObjectName(QStringLiteral("loginCodeButton"));
    codeButton_->setMinimumWidth(72);
    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(0);
    codeRow->addWidget(code_, 1);
    codeRow->addWidget(codeButton_);

    loginButton_ = new QPushButton(form);
    loginButton_->setObjectName(QStringLiteral("loginButton"));
    loginButton_->setProperty("kitRole", QStringLiteral("primary"));
    loginButton_->setFixedHeight(40);
    loginButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    layout->addWidget(accountLabel_);
    layout->addWidget(account_);
    layout->addSpacing(8);
    layout->addWidget(codeLabel_);
    layout->addLayout(codeRow);
    layout->addSpacing(24);
    layout->addWidget(loginButton_);
    layout->addStretch(1);

    // The code button sits flush against the right end of its text box.
    form->setStyleSheet(QStringLiteral(
        "QLineEdit#loginCode { border-top-right-radius: 0; border-bottom-right-radius: 0; }"
        "QPushButton#loginCodeButton { border-top-left-radius: 0; border-bottom-left-radius: 0;"
        " border-left: none; min-height: 22px; padding: 4px 12px; }"
        // 40 pixels high in all: 38 of content and the border.
        "QPushButton#loginButton { min-height: 38px; max-height: 38px; padding: 0 15px; }"));
    bodyLayout()->addWidget(form);

    connect(codeButton_, &QPushButton::clicked, this, &LoginPanel::requestCode);
    connect(loginButton_, &QPushButton::clicked, this, &LoginPanel::login);
    connect(code_, &QLineEdit::returnPressed, this, &LoginPanel::login);

    // A running countdown must keep its number when the texts are set anew, so the code button
    // goes through updateCodeButton instead of getting its caption here.
    retranslateWith(catalogue_, this, [this] {
        codeLabel_->setText(catalogue_.t(QStringLiteral("验证码：")));
        code_->setPlaceholderText(catalogue_.t(QStringLiteral("请输入验证码")));
        loginButton_->setText(catalogue_.t(QStringLiteral("登录")));
        updateCodeButton();
    });
}

LoginPanel::~LoginPanel() {
    if (tickTimer_)
        clock_.cancel(tickTimer_);
}

bool LoginPanel::isValidAccount(const QString& account) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9_]+(?:\\.[A-Za-z0-9_]+)*@[A-Za-z0-9_]+(?:\\.[A-Za-z0-9_]+)+")));
    return pattern.match(account).hasMatch();
}

// Trims again because text put in by setText, such as the stored address, does not pass through
// trimAsTyped.
QString LoginPanel::account() const {
    return account_->text().trimmed();
}
QString LoginPanel::code() const {
    return code_->text().trimmed();
}

// A countdown still running is left alone, so closing and reopening the panel does not free the
// code button early. The cursor goes to the first box that still needs input.
void LoginPanel::showPanel() {
    qInfo().noquote() << "[login] showPanel called, show was:" << (isOpen() ? "true" : "false");
    code_->clear();
    openDrawer();
    if (account().isEmpty())
        account_->setFocus();
    else
        code_->setFocus();
}

void LoginPanel::hidePanel() {
    closeDrawer();
}

void LoginPanel::updateCodeButton() {
    codeButton_->setText(codeRunning_ ? QString::number(secondsLeft_) + QLatin1Char('S')
                                      : catalogue_.t(QStringLiteral("获取")));
}

void LoginPanel::resetCodeButton() {
    if (tickTimer_) {
        clock_.cancel(tickTimer_);
        tickTimer_ = 0;
    }
    codeRunning_ = false;
    secondsLeft_ = 0;
    updateCodeButton();
}

void LoginPanel::tick() {
    // The timer that called is spent; its handle is dropped first so that neither resetCodeButton
    // nor the destructor cancels it.
    tickTimer_ = 0;
    if (!codeRunning_)
        return;
    // From 60, the first tick shows "59S" and the sixtieth reaches 0 and frees the button, so "0S"
    // is never shown.
    if (--secondsLeft_ <= 0) {
        resetCodeButton();
        return;
    }
    updateCodeButton();
    tickTimer_ = clock_.schedule(
        1000, [this] { tick(); }, this);
}

void LoginPanel::requestCode() {
    if (codeRunning_)
        return;
    const QString address = account();
    if (!isValidAccount(address)) {
        notifier_.error(catalogue_.t(QStringLiteral("请输入正确的E-Mail")), formToastMs);
        return;
    }
    // Set before the request goes out, so clicks are ignored while it is under way. The button
    // stands at "60S" until the answer comes, as ticking starts only in the success handler; a
    // failure frees it at once.
    codeRunning_ = true;
    secondsLeft_ = countdownSeconds;
    updateCodeButton();
    QPointer<LoginPanel> self(this);
    requester_.post(
        Endpoints::sendCode, QJsonObject{{QStringLiteral("account"), address}},
        [self](const QJsonObject& body) {
            if (!self)
                return;
            const QString msg = body.value(QLatin1String("msg")).toString();
            // The service's own message is looked up in the catalogue, with a fixed text when it
            // sends none.
            self->notifier_.success(self->catalogue_.t(msg.isEmpty() ? QStringLiteral("获取成功") : msg),
                                    formToastMs);
            self->tickTimer_ = self->clock_.schedule(
                1000, [p = self.data()] { p->tick(); }, self.data());
        },
        [self](const QString&) {
            if (self)
                self->resetCodeButton();
        });
}

void LoginPanel::login() {
    if (loginPending_)
        return;
    const QString address = account();
    if (!isValidAccount(address)) {
        notifier_.error(catalogue_.t(QStringLiteral("请输入正确的E-Mail")), formToastMs);
        return;
    }
    const QString oneTimeCode = code();
    if (oneTimeCode.isEmpty()) {
        notifier_.error(catalogue_.t(QStringLiteral("请输入验证码")), formToastMs);
        return;
    }
    // Set only after the checks, whose early returns would leave it on. Both handlers clear it, or
    // every later login would stop at the first test.
    loginPending_ = true;
    QPointer<LoginPanel> self(this);
    requester_.post(
        Endpoints::loginWithCode,
        QJsonObject{{QStringLiteral("account"), address}, {QStringLiteral("code"), oneTimeCode}},
        [self, address](const QJsonObject& answer) {
            if (!self)
                return;
            self->loginPending_ = false;
            // The account as the service keeps it ("A@x.com" signs in as
            // "a@x.com"): the token belongs to that one, and one mailbox gets
            // one local cache. The address as typed only when the answer
            // names none fit to use.
            const QString answered =
                answer.value(QLatin1String("data")).toObject().value(QLatin1String("account")).toString();
            // A missing "data" or "account" reads as an empty string, which fails the check and
            // falls back to the typed address.
            const QString signedIn = isValidAccount(answered) ? answered : address;
            self->account_->setText(signedIn);
            // Stored before the events go out, so a listener that reads the key finds the new
            // address.
            self->storage_.set(loginAccountKey, signedIn);
            self->bus_.emit(Event_updateAccount);
            self->bus_.emit(Event_updateAlarmList);
            self->hidePanel();
            self->notifier_.success(self->catalogue_.t(QStringLiteral("登录成功")), formToastMs);
        },
        [self](const QString&) {
            if (self)
                self->loginPending_ = false;
        });
}

} // namespace brimbell
