// SPDX-License-Identifier: MIT
// The login panel with real widgets, a recording requester and a manual
// clock: the address check, the code button's countdown, the login itself.
#include "tests/service_client/login_panel_fixture.h"
#include "tests/support/client_fixture.h"
#include "tests/support/fake_requester.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/theme.h"
#include "ui/service/views/login_panel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace brimbell;
using brimbell::test::FakeRequester;

using brimbell::test::PanelFixture;

// Drives the login panel the way a user would and checks what comes out at its edges: recorded
// requests, toasts, stored values, events and button texts. A test that needs a panel builds its
// own PanelFixture, so no typed text, running countdown or stored account carries over to the next
// one. The usual path is to open the panel, type, click, look at the request, and then answer it
// by index with succeed or fail. Nothing is answered until the test does so, which lets it check
// the state in between. Time moves when the test advances the clock, so countdown steps are exact
// to the millisecond.
class TstLoginPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test pairs a slot with the one of the same name ending in _data. That one fills the table
    // first, and the test then runs once per row, fetching its columns by name and type.
    void addressCheck_data();
    void addressCheck();

    void layoutAndTexts();
    void clickBesideDoesNotClose();
    void formKeepsAReadableWidth_data();
    void formKeepsAReadableWidth();
    void showPanelKeepsAddressAndClearsCode();
    void blanksAreDroppedAsTyped();

    void codeButtonRefusesBadAddress();
    void codeButtonCountsDownAfterTheCodeWasSent();
    void codeButtonResetsAtOnceOnRefusal();
    void codeButtonShowsDefaultConfirmation();
    void countdownRunsOnWhilePanelIsClosed();

    void loginChecksTheForm_data();
    void loginChecksTheForm();
    void loginStoresAccountTellsEveryoneAndCloses();
    void loginStoresTheAccountTheServiceAnswered_data();
    void loginStoresTheAccountTheServiceAnswered();
    void refusedLoginLeavesEverythingAsItWas();
};

// The rows sit on both sides of the width limits. At 680 pixels the 80 % share is 544 and the
// fields lose 32 of that. At 1920 the share would be 1536, so the two maximum constants are
// expected instead.
void TstLoginPanel::formKeepsAReadableWidth_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<int>("fieldWidth");
    // At the default size: 80 % of the window, the fields across it.
    QTest::newRow("default") << QSize(680, 420) << 544 << 544 - 32;
    // The fault: maximised, the fields were 1,500 pixels wide.
    QTest::newRow("maximised") << QSize(1920, 1080) << Drawer::defaultMaxPanelWidth
                               << LoginPanel::formMaxWidth;
}

void TstLoginPanel::formKeepsAReadableWidth() {
    QFETCH(QSize, window);
    QFETCH(int, panelWidth);
    QFETCH(int, fieldWidth);
    PanelFixture f;
    // The window gets its size before the panel opens, so the panel is laid out for the row's
    // width from the start.
    f.window.resize(window);
    f.open();
    QCOMPARE(f.panel->panel()->width(), panelWidth);
    // Field widths may settle only once pending layout events have run, so this polls while
    // processing events. The plain comparisons below rely on that wait and must stay after it.
    QTRY_COMPARE(f.panel->accountEdit()->width(), fieldWidth);
    QCOMPARE(f.panel->loginButton()->width(), fieldWidth); // across the form
    QCOMPARE(f.panel->loginButton()->height(), 40);
    const int left = f.panel->accountEdit()->mapTo(f.panel->panel(), QPoint(0, 0)).x();
    // Compares the space left of the field with the space right of it. With a panel of 544 and a
    // field of 512, a left edge at 16 leaves 544 - 16 - 512 = 16 on the right. One pixel of
    // difference is allowed because an odd remainder can't be split evenly.
    QVERIFY(qAbs(left - (panelWidth - left - fieldWidth)) <= 1); // centred
}

// Qt Test calls this once before the first test, so the sizes measured later are those under the
// theme.
void TstLoginPanel::initTestCase() {
    Theme::apply(*qApp);
}

// The accepted rows come first, then the refused ones, most of them breaking a single rule so that
// a failing row names it. Underscores pass on both sides of the @, while hyphens are refused on
// both.
void TstLoginPanel::addressCheck_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("ok");
    QTest::newRow("letters, dot before and after @") << QStringLiteral("first.last@mail.example") << true;
    QTest::newRow("shortest") << QStringLiteral("a@b.c") << true;
    QTest::newRow("digits and underscores") << QStringLiteral("user_01@mail_2.example.com") << true;
    QTest::newRow("upper case") << QStringLiteral("Ann.Lee@Example.ORG") << true;
    QTest::newRow("no dot after @") << QStringLiteral("abc@localhost") << false;
    QTest::newRow("hyphen before @") << QStringLiteral("a-b@c.de") << false;
    QTest::newRow("hyphen in domain") << QStringLiteral("ab@my-mail.de") << false;
    QTest::newRow("plus sign") << QStringLiteral("ab+tag@c.de") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("no @") << QStringLiteral("abc.de") << false;
    QTest::newRow("two @") << QStringLiteral("a@b@c.de") << false;
    QTest::newRow("leading dot") << QStringLiteral(".ab@c.de") << false;
    QTest::newRow("dot before @") << QStringLiteral("ab.@c.de") << false;
    QTest::newRow("two dots") << QStringLiteral("a..b@c.de") << false;
    QTest::newRow("dot right after @") << QStringLiteral("ab@.c.de") << false;
    QTest::newRow("trailing dot") << QStringLiteral("ab@c.de.") << false;
    QTest::newRow("space inside") << QStringLiteral("a b@c.de") << false;
    // The check itself does not trim. Blanks typed by the user are dropped by the input field
    // before the address gets this far.
    QTest::newRow("surrounding blanks") << QStringLiteral(" ab@c.de ") << false;
    // Guards the end of the match: in a regular expression a plain $ also matches just before a
    // final newline, which would let this address through.
    QTest::newRow("trailing newline") << QStringLiteral("ab@c.de\n") << false;
    // This row and the next hold characters that Unicode counts as a letter and a digit, so a
    // check built on Unicode classes instead of ASCII ranges would accept them.
    QTest::newRow("non-ASCII letter") << QStringLiteral("jörg@c.de") << false;
    QTest::newRow("full-width digit") << QStringLiteral("１@c.de") << false;
}

void TstLoginPanel::addressCheck() {
    QFETCH(QString, address);
    QFETCH(bool, ok);
    QCOMPARE(LoginPanel::isValidAccount(address), ok);
}

void TstLoginPanel::layoutAndTexts() {
    PanelFixture f(QStringLiteral("kept@mail.example"));
    f.open();
    QVERIFY(f.panel->isOpen());
    QCOMPARE(f.panel->title(), QStringLiteral("登录"));
    QCOMPARE(f.panel->panelWidth(), 720); // 80 % of 900
    QCOMPARE(f.panel->panel()->width(), 720);
    QCOMPARE(f.panel->accountEdit()->text(), QStringLiteral("kept@mail.example"));
    QVERIFY(!f.panel->accountEdit()->placeholderText().isEmpty());
    QCOMPARE(f.panel->codeEdit()->placeholderText(), QStringLiteral("请输入验证码"));
    QCOMPARE(f.codeText(), QStringLiteral("获取"));
    QCOMPARE(f.panel->loginButton()->text(), QStringLiteral("登录"));
    QCOMPARE(f.panel->loginButton()->height(), 40);
    QVERIFY(f.panel->loginButton()->width() >= f.panel->accountEdit()->width());
    QStringList labels;
    for (QLabel* l : f.panel->findChildren<QLabel*>())
        labels << l->text();
    QVERIFY2(labels.contains(QStringLiteral("E-Mail：")), qPrintable(labels.join(u',')));
    QVERIFY(labels.contains(QStringLiteral("验证码：")));
    // The code button sits at the right end of the code box, on its line.
    const QRect box = f.panel->codeEdit()->geometry();
    const QRect button = f.panel->codeButton()->geometry();
    // QRect::right() is the last column inside the box, so one more means the button starts
    // directly beside it, without gap or overlap. Both rectangles are relative to the parent
    // widget.
    QCOMPARE(button.left(), box.right() + 1);
    QVERIFY(qAbs(button.center().y() - box.center().y()) <= 2);

    // Switches the language while the panel is open: title and button texts have to follow without
    // reopening it.
    f.catalogue.setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(f.panel->title(), QStringLiteral("登入"));
    QCOMPARE(f.panel->loginButton()->text(), QStringLiteral("登入"));
    QCOMPARE(f.codeText(), f.catalogue.t(QStringLiteral("获取")));
    QVERIFY(labels.contains(QStringLiteral("E-Mail：")));
}

void TstLoginPanel::clickBesideDoesNotClose() {
    PanelFixture f;
    f.open();
    const QPoint beside(20, 300); // left of the panel, on the mask
    // Makes sure the point really misses the panel. The panel takes 720 of 900 pixels, which
    // leaves a strip of 180 for x = 20. If the layout moved, the click could land inside and the
    // test would prove nothing.
    QVERIFY(!f.panel->panel()->geometry().contains(beside));
    QTest::mouseClick(f.panel.get(), Qt::LeftButton, {}, beside);
    QVERIFY(f.panel->isOpen());
    QTest::mouseClick(f.panel->closeButton(), Qt::LeftButton);
    QVERIFY(!f.panel->isOpen());
}

// Calls showPanel directly so that its log line can be checked too. An expected message has to be
// announced before the call, and the test fails if it does not arrive. The flag in it shows
// whether the panel was already open.
void TstLoginPanel::showPanelKeepsAddressAndClearsCode() {
    PanelFixture f;
    QTest::ignoreMessage(QtInfoMsg, "[login] showPanel called, show was: false");
    f.panel->showPanel();
    f.typeAccount(QStringLiteral("ann@mail.example"));
    f.typeCode(QStringLiteral("123456"));
    f.panel->hidePanel();
    QVERIFY(!f.panel->isOpen());
    QTest::ignoreMessage(QtInfoMsg, "[login] showPanel called, show was: false");
    f.panel->showPanel();
    QCOMPARE(f.panel->account(), QStringLiteral("ann@mail.example"));
    QCOMPARE(f.panel->codeEdit()->text(), QString());
    // Showing a panel that is already open clears the code as well, not just reopening a closed
    // one.
    f.typeCode(QStringLiteral("42"));
    QTest::ignoreMessage(QtInfoMsg, "[login] showPanel called, show was: true");
    f.panel->showPanel();
    QCOMPARE(f.panel->codeEdit()->text(), QString());
    QVERIFY(f.panel->isOpen());
}

// Leading, inner and trailing blanks all go, so " 12 34 " ends up as 1234.
void TstLoginPanel::blanksAreDroppedAsTyped() {
    PanelFixture f;
    f.open();
    f.typeAccount(QStringLiteral("  ann@mail.example "));
    QCOMPARE(f.panel->accountEdit()->text(), QStringLiteral("ann@mail.example"));
    f.typeCode(QStringLiteral(" 12 34 "));
    QCOMPARE(f.panel->codeEdit()->text(),
             QStringLiteral("1234")); // a blank is dropped as it is typed at the end
}

void TstLoginPanel::codeButtonRefusesBadAddress() {
    PanelFixture f;
    f.open();
    // The first click meets an address field nobody has typed in, the second an address without a
    // dot after the @. Both give the same toast, send nothing and leave the button text alone.
    f.clickCode();
    f.typeAccount(QStringLiteral("ann@localhost"));
    f.clickCode();
    QCOMPARE(f.requester.count(), 0);
    QCOMPARE(f.notifier.toasts.size(), 2);
    // std::as_const keeps the loop from detaching, and so copying, a shared Qt container.
    for (const Toast& t : std::as_const(f.notifier.toasts)) {
        QCOMPARE(t.kind, QStringLiteral("error"));
        QCOMPARE(t.text, QStringLiteral("请输入正确的E-Mail"));
        QCOMPARE(t.ms, 1500);
    }
    QCOMPARE(f.codeText(), QStringLiteral("获取"));
}

// The button is blocked from the click on, but the seconds start to run with the successful
// answer. From there the text changes at full seconds and the button is free again after 60,000
// ms.
void TstLoginPanel::codeButtonCountsDownAfterTheCodeWasSent() {
    PanelFixture f;
    f.open();
    f.typeAccount(QStringLiteral("ann@mail.example"));
    f.clickCode();
    QCOMPARE(f.requester.count(), 1);
    QCOMPARE(f.requester.calls[0].path, QStringLiteral("/api/alarm/auth/sendCode"));
    QCOMPARE(f.requester.calls[0].method, QStringLiteral("POST"));
    // The extra parentheses around the expected object keep the macro from splitting the braced
    // list at its commas.
    QCOMPARE(f.requester.calls[0].body.toObject(),
             (QJsonObject{{QStringLiteral("account"), QStringLiteral("ann@mail.example")}}));
    // Still unanswered: the button already reads 60S and takes no clicks.
    QCOMPARE(f.codeText(), QStringLiteral("60S"));
    QVERIFY(f.panel->isCodeRunning());
    f.clickCode();
    // Three seconds pass without an answer and the text stays at 60S, so a slow service does not
    // eat into the countdown.
    f.clock.advance(3000);
    QCOMPARE(f.codeText(), QStringLiteral("60S"));
    QCOMPARE(f.requester.count(), 1);

    f.requester.succeed(
        0, QJsonObject{{QStringLiteral("retcode"), 0}, {QStringLiteral("msg"), QStringLiteral("发送成功")}});
    QCOMPARE(f.notifier.toasts.size(), 1);
    QCOMPARE(f.notifier.toasts[0].kind, QStringLiteral("success"));
    QCOMPARE(f.notifier.toasts[0].text, QStringLiteral("发送成功"));
    QCOMPARE(f.notifier.toasts[0].ms, 1500);
    QCOMPARE(f.codeText(), QStringLiteral("60S"));
    // Pins the edge of the first step: 999 ms after the answer still reads 60S, one more gives
    // 59S.
    f.clock.advance(999);
    QCOMPARE(f.codeText(), QStringLiteral("60S"));
    f.clock.advance(1);
    QCOMPARE(f.codeText(), QStringLiteral("59S"));
    f.clickCode(); // during the countdown
    QCOMPARE(f.requester.count(), 1);
    // One second has been used, so 58 more bring 59S down to 1S. The last second then restores the
    // label instead of showing 0S.
    f.clock.advance(58000);
    QCOMPARE(f.codeText(), QStringLiteral("1S"));
    f.clock.advance(1000);
    QCOMPARE(f.codeText(), QStringLiteral("获取"));
    QVERIFY(!f.panel->isCodeRunning());
    f.clickCode();
    QCOMPARE(f.requester.count(), 2);
    QCOMPARE(f.codeText(), QStringLiteral("60S"));
}

void TstLoginPanel::codeButtonResetsAtOnceOnRefusal() {
    PanelFixture f;
    f.open();
    f.typeAccount(QStringLiteral("ann@mail.example"));
    f.clickCode();
    QCOMPARE(f.codeText(), QStringLiteral("60S"));
    f.requester.fail(0);
    QCOMPARE(f.codeText(), QStringLiteral("获取"));
    QVERIFY(!f.panel->isCodeRunning());
    QVERIFY(f.notifier.toasts.isEmpty()); // the client has told the user
    // A tick left over from the blocked state would change the label during these five seconds.
    f.clock.advance(5000);
    QCOMPARE(f.codeText(), QStringLiteral("获取"));
    f.clickCode();
    QCOMPARE(f.requester.count(), 2);
}

// An answer whose msg holds no text still gets a toast, with the panel's own wording.
void TstLoginPanel::codeButtonShowsDefaultConfirmation() {
    PanelFixture f;
    f.open();
    f.typeAccount(QStringLiteral("ann@mail.example"));
    f.clickCode();
    f.requester.succeed(0, QJsonObject{{QStringLiteral("retcode"), 0}, {QStringLiteral("msg"), QString()}});
    QCOMPARE(f.notifier.toasts.size(), 1);
    QCOMPARE(f.notifier.toasts[0].text, QStringLiteral("获取成功"));
}

// Ten seconds pass while the panel is hidden, so it reopens at 60 - 10 = 50S. Hiding neither
// pauses nor restarts the countdown.
void TstLoginPanel::countdownRunsOnWhilePanelIsClosed() {
    PanelFixture f;
    f.open();
    f.typeAccount(QStringLiteral("ann@mail.example"));
    f.clickCode();
    f.requester.succeed(0, QJsonObject{{QStringLiteral("retcode"), 0}});
    f.panel->hidePanel();
    f.clock.advance(10000);
    f.open();
    QCOMPARE(f.codeText(), QStringLiteral("50S"));
    // A panel that goes away takes its countdown with it.
    f.panel.reset();
    // Runs well past the 50 seconds that were left. Nothing may stay queued on the clock, since a
    // late tick would call into a deleted panel.
    f.clock.advance(60000);
    QCOMPARE(f.clock.pendingCount(), 0);
}

void TstLoginPanel::loginChecksTheForm_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("toast");
    QTest::newRow("no address") << QString() << QStringLiteral("123456")
                                << QStringLiteral("请输入正确的E-Mail");
    QTest::newRow("bad address") << QStringLiteral("ann@mail-box.example") << QStringLiteral("123456")
                                 << QStringLiteral("请输入正确的E-Mail");
    QTest::newRow("no code") << QStringLiteral("ann@mail.example") << QString()
                             << QStringLiteral("请输入验证码");
    // The field drops blanks as they are typed, so three of them count as no code.
    QTest::newRow("blank code") << QStringLiteral("ann@mail.example") << QStringLiteral("   ")
                                << QStringLiteral("请输入验证码");
}

// A form that fails the check gives exactly one toast, sends no request and stays open for
// correction.
void TstLoginPanel::loginChecksTheForm() {
    QFETCH(QString, account);
    QFETCH(QString, code);
    QFETCH(QString, toast);
    PanelFixture f;
    f.open();
    f.typeAccount(account);
    f.typeCode(code);
    f.clickLogin();
    QCOMPARE(f.requester.count(), 0);
    QCOMPARE(f.notifier.toasts.size(), 1);
    QCOMPARE(f.notifier.toasts[0].kind, QStringLiteral("error"));
    QCOMPARE(f.notifier.toasts[0].text, toast);
    QCOMPARE(f.notifier.toasts[0].ms, 1500);
    QVERIFY(f.panel->isOpen());
}

void TstLoginPanel::loginStoresAccountTellsEveryoneAndCloses() {
    PanelFixture f(QStringLiteral("old@mail.example"));
    f.open();
    // Replaces the stored address the panel opened with, so the request below carries the new one.
    f.typeAccount(QStringLiteral("new.user@mail.example"));
    f.typeCode(QStringLiteral("482913"));
    f.clickLogin();
    QCOMPARE(f.requester.count(), 1);
    QCOMPARE(f.requester.calls[0].path, QStringLiteral("/api/alarm/user/loginWithCode"));
    QCOMPARE(f.requester.calls[0].body.toObject(),
             (QJsonObject{{QStringLiteral("account"), QStringLiteral("new.user@mail.example")},
                          {QStringLiteral("code"), QStringLiteral("482913")}}));
    f.clickLogin(); // a second click while the first is under way sends nothing
    QCOMPARE(f.requester.count(), 1);
    // Until the answer arrives nobody is told and the old account stays stored.
    QVERIFY(f.events.isEmpty());
    QCOMPARE(f.storage.value(QStringLiteral("loginAccount")), QStringLiteral("old@mail.example"));

    f.requester.succeed(0,
                        QJsonObject{{QStringLiteral("retcode"), 0}, {QStringLiteral("data"), QJsonObject()}});
    QCOMPARE(f.storage.value(QStringLiteral("loginAccount")), QStringLiteral("new.user@mail.example"));
    QCOMPARE(f.events.size(), 2);
    // The events are checked by position: the account update comes before the alarm list update,
    // and neither carries a payload.
    QCOMPARE(f.events[0].first, Event_updateAccount);
    QVERIFY(f.events[0].second.isUndefined());
    QCOMPARE(f.events[1].first, Event_updateAlarmList);
    QVERIFY(f.events[1].second.isUndefined());
    QVERIFY(!f.panel->isOpen());
    // One short word says it worked, nothing else was shown.
    QCOMPARE(f.notifier.toasts.size(), 1);
    QCOMPARE(f.notifier.toasts[0].kind, QStringLiteral("success"));
    QCOMPARE(f.notifier.toasts[0].text, QStringLiteral("登录成功"));
    QCOMPARE(f.notifier.toasts[0].ms, LoginPanel::formToastMs);
}

// An account in the answer wins over the typed one if it is a string that passes the address
// check. Otherwise the typed address is stored.
void TstLoginPanel::loginStoresTheAccountTheServiceAnswered_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QString>("stored");
    const QString typed = QStringLiteral("A@x.com");
    QTest::newRow("typed with capitals, answered in lower case")
        << typed << QJsonValue(QJsonObject{{QStringLiteral("account"), QStringLiteral("a@x.com")}})
        << QStringLiteral("a@x.com");
    QTest::newRow("no account in the answer") << typed << QJsonValue(QJsonObject()) << typed;
    // Undefined marks an answer without a data key, unlike the row above, where data is there but
    // empty.
    QTest::newRow("no data at all") << typed << QJsonValue(QJsonValue::Undefined) << typed;
    QTest::newRow("account not a text")
        << typed << QJsonValue(QJsonObject{{QStringLiteral("account"), 7}}) << typed;
    // The answered account wins even when it is a different address, not just another spelling of
    // the typed one.
    QTest::newRow("the service names the account the token is for")
        << typed << QJsonValue(QJsonObject{{QStringLiteral("account"), QStringLiteral("b@x.com")}})
        << QStringLiteral("b@x.com");
    QTest::newRow("not an address") << typed
                                    << QJsonValue(
                                           QJsonObject{{QStringLiteral("account"), QStringLiteral("a@x")}})
                                    << typed;
}

void TstLoginPanel::loginStoresTheAccountTheServiceAnswered() {
    QFETCH(QString, typed);
    QFETCH(QJsonValue, data);
    QFETCH(QString, stored);
    PanelFixture f;
    f.open();
    f.typeAccount(typed);
    f.typeCode(QStringLiteral("482913"));
    f.clickLogin();
    QCOMPARE(f.requester.count(), 1);
    QJsonObject answer{{QStringLiteral("retcode"), 0}};
    if (!data.isUndefined())
        answer.insert(QStringLiteral("data"), data);
    f.requester.succeed(0, answer);
    QCOMPARE(f.storage.value(QStringLiteral("loginAccount")), stored);
    QCOMPARE(f.panel->account(), stored);
    QVERIFY(!f.panel->isOpen());
}

// The address is never typed here; it comes from storage when the panel opens. After the refusal
// both fields keep their text, so a retry needs no typing.
void TstLoginPanel::refusedLoginLeavesEverythingAsItWas() {
    PanelFixture f(QStringLiteral("old@mail.example"));
    f.open();
    f.typeCode(QStringLiteral("000000"));
    f.clickLogin();
    f.requester.fail(0);
    QVERIFY(f.panel->isOpen());
    QCOMPARE(f.panel->account(), QStringLiteral("old@mail.example"));
    QCOMPARE(f.panel->code(), QStringLiteral("000000"));
    QCOMPARE(f.storage.value(QStringLiteral("loginAccount")), QStringLiteral("old@mail.example"));
    QVERIFY(f.events.isEmpty());
    // The refusal has to lift the block on a second click that holds while a login is under way.
    f.clickLogin(); // and it can be tried again
    QCOMPARE(f.requester.count(), 2);
}

int main(int argc, char** argv) {
    // Widgets need a QApplication, so it is created before any test runs.
    QApplication app(argc, argv);
    TstLoginPanel t;
    // qExec returns non-zero when tests fail, and that becomes the exit code of the program.
    return QTest::qExec(&t, argc, argv);
}
#include "tst_login_panel.moc"
