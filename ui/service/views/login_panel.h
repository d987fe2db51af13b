// SPDX-License-Identifier: MIT
#pragma once

#include "ui/kit/drawer.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace brimbell {

class Clock;
class EventBus;
class LocalStorage;
class MessageCatalogue;
class Notifier;
class Requester;

// The sign-in drawer: an e-mail address and a one-time code mailed to it.
// It is opened by whoever listens for Event_showLoginPanel (the main view)
// through showPanel(); a click beside it does not close it. A login stores
// the address under "loginAccount", tells the account and every list to
// reload, and closes the panel; the access token itself is kept by the
// service client.
class LoginPanel : public Drawer {
    Q_OBJECT
public:
    static constexpr int countdownSeconds = 60;
    static constexpr int formToastMs = 1500;
    // The form's width at most: the full drawer at the default window size,
    // a readable column when the window is maximised.
    static constexpr int formMaxWidth = 520;

    LoginPanel(QWidget* host, Requester& requester, LocalStorage& storage, EventBus& bus,
               MessageCatalogue& catalogue, Clock& clock, Notifier& notifier);
    ~LoginPanel() override;

    // One or more of A-Z a-z 0-9 _, then any number of "." groups of them,
    // "@", one or more of them and at least one "." group; nothing else.
    static bool isValidAccount(const QString& account);

    // Opens the panel; keeps the address, empties the code.
    void showPanel();
    void hidePanel();

    QString account() const;
    QString code() const;
    bool isCodeRunning() const { return codeRunning_; }
    int codeSecondsLeft() const { return secondsLeft_; }

    QLineEdit* accountEdit() const { return account_; }
    QLineEdit* codeEdit() const { return code_; }
    QPushButton* codeButton() const { return codeButton_; }
    QPushButton* loginButton() const { return loginButton_; }

private:
    void requestCode();
    void login();
    void tick();
    void resetCodeButton();
    void updateCodeButton();

    Requester& requester_;
    LocalStorage& storage_;
    EventBus& bus_;
    MessageCatalogue& catalogue_;
    Clock& clock_;
    Notifier& notifier_;

    QLabel* accountLabel_;
    QLineEdit* account_;
    QLabel* codeLabel_;
    QLineEdit* code_;
    QPushButton* codeButton_;
    QPushButton* loginButton_;

    bool codeRunning_ = false;
    bool loginPending_ = false;
    int secondsLeft_ = 0;
    int tickTimer_ = 0;
};

} // namespace brimbell
