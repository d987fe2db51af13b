// SPDX-License-Identifier: MIT
#pragma once

// The login panel in a window over a recording requester and a manual
// clock: for the panel's tests and its pictures.

#include "tests/support/client_fixture.h"
#include "tests/support/fake_requester.h"
#include "ui/core/event_bus.h"
#include "ui/service/views/login_panel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

namespace brimbell::test {

// Puts a LoginPanel between fakes, so a test can type and click as a user would, then read what
// reached requester, notifier and events. Call open() before typing or clicking. The panel is
// declared after the objects it is given, so it is destroyed before them.
struct PanelFixture {
    QTemporaryDir dir;
    LocalStorage storage{dir.path()};
    ManualClock clock{1'700'000'000'000};
    EventBus bus;
    MessageCatalogue catalogue;
    RecordingNotifier notifier;
    FakeRequester requester;
    QWidget window;
    std::unique_ptr<LoginPanel> panel;
    QList<QPair<QString, QJsonValue>> events;

    explicit PanelFixture(const QString& storedAccount = QString()) {
        // Only a null string skips the storing; an empty one that is not null is stored as an
        // empty account.
        if (!storedAccount.isNull())
            storage.set(QStringLiteral("loginAccount"), storedAccount);
        window.resize(900, 600);
        window.show();
        // Subscribed before the panel exists, so events sent during its construction are recorded
        // too.
        for (const QString& name : {Event_updateAccount, Event_updateAlarmList})
            bus.on(name, [this, name](const QJsonValue& payload) { events.append({name, payload}); });
        panel = std::make_unique<LoginPanel>(&window, requester, storage, bus, catalogue, clock, notifier);
        panel->setAnimationDuration(0);
    }
    void open() {
        // QTest fails the test if this message never comes, so open() also checks the log line.
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression(QStringLiteral("^\\[login\\] showPanel called, show was:")));
        panel->showPanel();
    }
    void typeAccount(const QString& text) {
        // Key clicks insert at the cursor, so old text would otherwise stay in the field.
        panel->accountEdit()->clear();
        QTest::keyClicks(panel->accountEdit(), text);
    }
    void typeCode(const QString& text) {
        panel->codeEdit()->clear();
        QTest::keyClicks(panel->codeEdit(), text);
    }
    void clickCode() { QTest::mouseClick(panel->codeButton(), Qt::LeftButton); }
    void clickLogin() { QTest::mouseClick(panel->loginButton(), Qt::LeftButton); }
    QString codeText() const { return panel->codeButton()->text(); }
};

} // namespace brimbell::test
