// SPDX-License-Identifier: MIT
// The service client and the login panel against the real brimbell-service:
// a first start answered 401, the login panel half a second later, the
// whole sign-in through the panel's widgets with the code from the outbox,
// and every list reloading with the new token afterwards.
#include "host/host_bridge.h"
#include "tests/support/client_fixture.h"
#include "tests/support/service_process.h"
#include "ui/core/host_client.h"
#include "ui/kit/theme.h"
#include "ui/service/views/ads_strip.h"
#include "ui/service/views/login_panel.h"
#include "ui/shell/update_prompt.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace brimbell;
using brimbell::test::ServiceProcess;

namespace {
QJsonObject queryBody(const QString& category) {
    return {{QStringLiteral("size"), 9999},
            {QStringLiteral("page"), 1},
            {QStringLiteral("__EQS_category"), category},
            {QStringLiteral("order"), QJsonObject{{QStringLiteral("display_order"), QStringLiteral("desc")},
                                                  {QStringLiteral("created_time"), QStringLiteral("desc")}}}};
}
} // namespace

class TstServiceE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void firstStartSignInAndReload();
    void wrongCodeKeepsThePanelOpen();
    void adsAndVersionCheckWithoutAnythingToShow();

private:
    std::unique_ptr<ServiceProcess> service_;
};

void TstServiceE2e::initTestCase() {
    Theme::apply(*qApp);
    service_ = std::make_unique<ServiceProcess>();
    QVERIFY2(service_->start(), qPrintable(service_->error()));
}

void TstServiceE2e::firstStartSignInAndReload() {
    ClientFixture f(service_->url());
    QWidget window;
    window.resize(900, 600);
    window.show();
    LoginPanel panel(&window, *f.client, f.storage, f.bus, f.catalogue, f.clock, f.notifier);
    panel.setAnimationDuration(0);
    // What the main view does with the event.
    f.bus.on(Event_showLoginPanel, [&panel](const QJsonValue&) { panel.showPanel(); });

    // Four group lists and the others reload on the event, each with its own query.
    const QStringList categories{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                 QStringLiteral("3"), QStringLiteral("100")};
    QMap<QString, int> reloaded;
    QMap<QString, bool> reloadOk;
    f.bus.on(Event_updateAlarmList, [&](const QJsonValue& payload) {
        QVERIFY(payload.isUndefined());
        for (const QString& c : categories) {
            f.client->post(
                QStringLiteral("/api/alarm/query"), queryBody(c),
                [&reloaded, &reloadOk, c](const QJsonObject& body) {
                    reloaded[c] += 1;
                    reloadOk[c] =
                        body.value(QLatin1String("data")).toObject().value(QLatin1String("rows")).isArray();
                });
        }
    });
    int accountEvents = 0;
    f.bus.on(Event_updateAccount, [&accountEvents](const QJsonValue&) { ++accountEvents; });

    // A first start: no token, so the calendar's query is refused with 401.
    auto first = f.send(QStringLiteral("/api/alarm/query"), queryBody(QStringLiteral("100")));
    QTRY_VERIFY_WITH_TIMEOUT(first->done, 10000);
    QVERIFY(!first->ok);
    QCOMPARE(
        QJsonDocument::fromJson(first->failure.toUtf8()).object().value(QLatin1String("retcode")).toInt(),
        401);
    QCOMPARE(f.tokens.token(), QString());
    QCOMPARE(f.notifier.toasts.size(), 1);
    QCOMPARE(f.notifier.toasts[0].ms, 3000);
    // Nobody signed in yet, so nothing has lapsed: the words say so.
    QCOMPARE(f.notifier.toasts[0].text, QStringLiteral("请先登录"));
    QVERIFY(!panel.isOpen());
    f.clock.advance(499);
    QVERIFY(!panel.isOpen());
    QTest::ignoreMessage(QtInfoMsg, "[login] showPanel called, show was: false");
    f.clock.advance(1);
    QVERIFY(panel.isOpen());

    // The newcomer types an address and asks for a code.
    const QString account = QStringLiteral("newcomer.one@mail.example");
    QTest::keyClicks(panel.accountEdit(), account);
    QTest::mouseClick(panel.codeButton(), Qt::LeftButton);
    QCOMPARE(panel.codeButton()->text(), QStringLiteral("60S"));
    QTRY_VERIFY_WITH_TIMEOUT(f.notifier.toasts.size() == 2, 10000);
    QCOMPARE(f.notifier.toasts[1].kind, QStringLiteral("success"));
    QTRY_VERIFY_WITH_TIMEOUT(!service_->codeFor(account).isEmpty(), 10000);
    const QString code = service_->codeFor(account);
    f.clock.advance(1000);
    QCOMPARE(panel.codeButton()->text(), QStringLiteral("59S"));

    // ... reads it from the mail and signs in.
    QTest::keyClicks(panel.codeEdit(), code);
    QTest::mouseClick(panel.loginButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(accountEvents == 1, 10000);
    QVERIFY(!panel.isOpen());
    QCOMPARE(f.storage.value(QStringLiteral("loginAccount")), account);
    QVERIFY(!f.tokens.token().isEmpty());
    // Nothing refused; the sign-in says it worked.
    QCOMPARE(f.notifier.toasts.size(), 3);
    QCOMPARE(f.notifier.toasts[2].kind, QStringLiteral("success"));
    QCOMPARE(f.notifier.toasts[2].text, QStringLiteral("登录成功"));

    // Every list reloaded, and with the token the service now answers.
    QTRY_VERIFY_WITH_TIMEOUT(reloaded.size() == categories.size(), 10000);
    for (const QString& c : categories) {
        QCOMPARE(reloaded.value(c), 1);
        QVERIFY(reloadOk.value(c));
    }
    QCOMPARE(f.notifier.toasts.size(), 3);

    // The token sticks: a record added now is there in the next query.
    auto added =
        f.send(QStringLiteral("/api/alarm/add"),
               QJsonObject{{QStringLiteral("category"), QStringLiteral("0")},
                           {QStringLiteral("content"), QStringLiteral(R"({"name":"早起","time":"07:00"})")},
                           {QStringLiteral("on_state"), QString()}});
    QTRY_VERIFY_WITH_TIMEOUT(added->done, 10000);
    QVERIFY2(added->ok, qPrintable(added->failure));
    auto rows = f.send(QStringLiteral("/api/alarm/query"), queryBody(QStringLiteral("0")));
    QTRY_VERIFY_WITH_TIMEOUT(rows->done, 10000);
    QVERIFY(rows->ok);
    QCOMPARE(rows->body.value(QLatin1String("data")).toObject().value(QLatin1String("rows")).toArray().size(),
             1);

    // A second start reads the token from the credential store and is signed in.
    QVERIFY(f.waitWrites());
    TokenStore tokens(f.storage, f.clock, f.service);
    ServiceClient again(service_->url(), tokens, f.bus, f.catalogue, f.clock, f.notifier);
    bool ok = false;
    again.post(QStringLiteral("/api/alarm/query"), queryBody(QStringLiteral("0")),
               [&ok](const QJsonObject&) { ok = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ok, 10000);
    f.clock.advance(1000);
    QCOMPARE(f.loginPanelShown, 1);
}

void TstServiceE2e::wrongCodeKeepsThePanelOpen() {
    ClientFixture f(service_->url());
    QWidget window;
    window.resize(900, 600);
    window.show();
    LoginPanel panel(&window, *f.client, f.storage, f.bus, f.catalogue, f.clock, f.notifier);
    panel.setAnimationDuration(0);
    int reloads = 0;
    f.bus.on(Event_updateAlarmList, [&reloads](const QJsonValue&) { ++reloads; });
    QTest::ignoreMessage(QtInfoMsg, "[login] showPanel called, show was: false");
    panel.showPanel();
    const QString account = QStringLiteral("second_user@mail.example");
    QTest::keyClicks(panel.accountEdit(), account);
    QTest::mouseClick(panel.codeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!service_->codeFor(account).isEmpty(), 10000);
    const QString code = service_->codeFor(account);
    const QString wrong =
        code == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
    QTest::keyClicks(panel.codeEdit(), wrong);
    QTest::mouseClick(panel.loginButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.notifier.toasts.size() == 2, 10000);
    QCOMPARE(f.notifier.toasts[1].kind, QStringLiteral("error"));
    QCOMPARE(f.notifier.toasts[1].text, QStringLiteral("验证码不正确"));
    QVERIFY(panel.isOpen());
    QCOMPARE(panel.code(), wrong);
    QCOMPARE(reloads, 0);
    QVERIFY(!f.storage.get(QStringLiteral("loginAccount")).has_value());
    QCOMPARE(f.tokens.token(), QString());
}

void TstServiceE2e::adsAndVersionCheckWithoutAnythingToShow() {
    // A service without ads and without a newer version: nothing shows, nothing is refused.
    ClientFixture f(service_->url());
    HostBridge bridge;
    HostClient host(bridge);
    QWidget window;
    window.resize(900, 600);
    window.show();
    auto* strip = new AdsStrip(*f.client, host, f.clock, &window);
    QSignalSpy applied(strip, &AdsStrip::settingsApplied);
    UpdatePrompt prompt(&window, *f.client, host, f.catalogue);
    QSignalSpy checked(&prompt, &UpdatePrompt::checked);
    prompt.check();
    QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 1, 10000);
    QCOMPARE(checked[0][0].toBool(), false);
    QVERIFY(!prompt.dialog());
    QCOMPARE(strip->height(), 0);
    QVERIFY(!strip->profile());
    QVERIFY(f.notifier.toasts.isEmpty());
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TstServiceE2e t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_service_e2e.moc"
