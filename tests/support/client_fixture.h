// SPDX-License-Identifier: MIT
#pragma once

#include "tests/support/service_process.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"
#include "ui/service/endpoints.h"
#include "ui/service/notifier.h"
#include "ui/service/service_client.h"
#include "ui/service/token_store.h"

#include <QJsonObject>
#include <QList>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <memory>
#include <qt6keychain/keychain.h>

// Joins a real ServiceClient to a temporary folder, a manual clock and a keychain service of its
// own, so that a test can send requests and read back what came of them. Requests go through
// send(), which returns a shared record that the callbacks fill in, while toasts land in the
// notifier's list and login prompts in a counter. signIn() strings these together: tokens loaded
// first, then a code asked for, read from the outbox and used to log in.
struct Toast {
    QString kind; // "error" or "success"
    QString text;
    int ms = 0;
};

class RecordingNotifier final : public brimbell::Notifier {
public:
    void error(const QString& text, int ms) override { toasts.append({QStringLiteral("error"), text, ms}); }
    void success(const QString& text, int ms) override {
        toasts.append({QStringLiteral("success"), text, ms});
    }
    QList<Toast> toasts;
};

// One UI layer's worth of service plumbing on a temporary data folder, with
// a manual clock and a credential store entry of its own.
struct ClientFixture {
    // Declaration order matters down to client: storage takes dir's path, tokens takes storage,
    // clock and service, and client takes most of the rest. Destruction runs backwards, so client
    // goes first and the folder last.
    QTemporaryDir dir;
    brimbell::LocalStorage storage{dir.path()};
    brimbell::ManualClock clock{1'700'000'000'000};
    brimbell::EventBus bus;
    brimbell::MessageCatalogue catalogue;
    RecordingNotifier notifier;
    QString service = QStringLiteral("brimbell-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    brimbell::TokenStore tokens{storage, clock, service};
    std::unique_ptr<brimbell::ServiceClient> client;
    int loginPanelShown = 0;

    explicit ClientFixture(const QUrl& base) {
        client = std::make_unique<brimbell::ServiceClient>(base, tokens, bus, catalogue, clock, notifier);
        // The handler captures this, so the fixture must stay at one address.
        bus.on(brimbell::Event_showLoginPanel, [this](const QJsonValue&) { ++loginPanelShown; });
    }
    ~ClientFixture() {
        // Leave nothing behind in the session's credential store.
        waitWrites();
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setAutoDelete(true);
        job->setKey(QStringLiteral("x-user-token"));
        // Shared, not a plain local: the wait below gives up after 5 seconds, and a job finishing
        // later still sets the flag.
        auto finished = std::make_shared<bool>(false);
        QObject::connect(job, &QKeychain::Job::finished, job, [finished] { *finished = true; });
        job->start();
        (void)QTest::qWaitFor([finished] { return *finished; }, 5000);
    }

    // Loads the token store and waits for the credential store's answer.
    bool loadTokens() {
        if (tokens.isLoaded())
            return true;
        // If load() finishes before it returns, wait() would sit out its 15 seconds for a signal
        // already sent, so isLoaded() is asked first.
        QSignalSpy spy(&tokens, &brimbell::TokenStore::loaded);
        tokens.load();
        return tokens.isLoaded() || spy.wait(15000);
    }
    // False after 15 seconds. The destructor calls this before its delete job, as a write landing
    // later could put the entry back.
    bool waitWrites() {
        return QTest::qWaitFor([this] { return !tokens.isWriting(); }, 15000);
    }

    struct Outcome {
        bool done = false;
        bool ok = false;
        QJsonObject body;
        QString failure;
    };
    std::shared_ptr<Outcome> send(const QString& path, const QJsonValue& body = QJsonObject(),
                                  const QString& method = QStringLiteral("POST")) {
        // Both callbacks share ownership, so an answer arriving after the test dropped its copy
        // still has somewhere to go.
        auto out = std::make_shared<Outcome>();
        client->request(
            path, body, method,
            [out](const QJsonObject& b) {
                out->done = true;
                out->ok = true;
                out->body = b;
            },
            [out](const QString& f) {
                out->done = true;
                out->failure = f;
            });
        return out;
    }
};

// Signs `account` in on the real service through the fixture's client, with
// the code the service mailed to its outbox. Returns what went wrong, or
// nothing.
inline QString signIn(ClientFixture& f, brimbell::test::ServiceProcess& service, const QString& account,
                      int waitMs) {
    if (!f.loadTokens())
        return QStringLiteral("token store did not load");
    // waitMs applies to each of three waits: with 5000 they may take 15 seconds together, besides
    // loading the tokens.
    auto sent = f.send(brimbell::Endpoints::sendCode, QJsonObject{{QStringLiteral("account"), account}});
    if (!QTest::qWaitFor([&] { return sent->done; }, waitMs) || !sent->ok)
        return QStringLiteral("sendCode: ") + sent->failure;
    QString code;
    // An empty code counts as not mailed yet, and the assignment keeps the first one found.
    if (!QTest::qWaitFor([&] { return !(code = service.codeFor(account)).isEmpty(); }, waitMs))
        return QStringLiteral("no code in the outbox");
    auto login = f.send(brimbell::Endpoints::loginWithCode,
                        QJsonObject{{QStringLiteral("account"), account}, {QStringLiteral("code"), code}});
    if (!QTest::qWaitFor([&] { return login->done; }, waitMs) || !login->ok)
        return QStringLiteral("login: ") + login->failure;
    return {};
}
