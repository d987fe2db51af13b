// SPDX-License-Identifier: MIT
#pragma once

// The version check's prompt over a fake request function and a host bridge
// that records the pages it opens: for the prompt's tests and its picture.

#include "host/host_bridge.h"
#include "tests/support/fake_requester.h"
#include "ui/core/host_client.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/dialog.h"
#include "ui/shell/update_prompt.h"

#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QWidget>

namespace brimbell::test {

// Runs the version check without a network or a browser: the fake requester holds the request
// until answer() replies to it, and the bridge's open_external_url command only appends the
// address to opened. After answer() a test can press upgradeButton() and read opened. The members
// stand in dependency order, since host is built from bridge, and prompt from window, requester,
// host and catalogue.
struct PromptFixture {
    MessageCatalogue catalogue;
    FakeRequester requester;
    HostBridge bridge;
    HostClient host{bridge};
    QWidget window;
    UpdatePrompt prompt{&window, requester, host, catalogue};
    QStringList opened;

    PromptFixture() {
        bridge.registerCommand(QStringLiteral("open_external_url"), {{QStringLiteral("url"), ArgType::Text}},
                               [this](const HostCall& call, HostReply reply) {
                                   opened << call.text(QStringLiteral("url"));
                                   reply(HostResult::ok());
                               });
        window.resize(800, 560);
        window.show();
    }
    // Runs the check and answers it with data.
    bool answer(const QJsonValue& data) {
        // The spy is in place before check() runs, so a signal sent at any point of the exchange
        // is counted.
        QSignalSpy checked(&prompt, &UpdatePrompt::checked);
        prompt.check();
        if (requester.count() != 1)
            return false;
        QJsonObject body{{QStringLiteral("retcode"), 0}, {QStringLiteral("msg"), QString()}};
        // An undefined value leaves the data key out altogether, while a null value is sent as
        // null.
        if (!data.isUndefined())
            body.insert(QStringLiteral("data"), data);
        requester.succeed(0, body);
        return checked.size() == 1;
    }
    // Null while the prompt has no dialog.
    QPushButton* upgradeButton() const { return prompt.dialog() ? prompt.dialog()->button(0) : nullptr; }
};

inline QJsonObject info(const QString& lastest, bool force = false,
                        const QString& url = QStringLiteral("https://brimbell.example/download")) {
    return {
        {QStringLiteral("url"), url}, {QStringLiteral("lastest"), lastest}, {QStringLiteral("force"), force}};
}

} // namespace brimbell::test
