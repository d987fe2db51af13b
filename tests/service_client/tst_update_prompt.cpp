// SPDX-License-Identifier: MIT
// The version check and its prompt: which answers prompt, forced against
// normal prompts, and the download page going to the host's URL opener.
#include "host/host_bridge.h"
#include "tests/service_client/update_prompt_fixture.h"
#include "tests/support/client_fixture.h"
#include "tests/support/fake_requester.h"
#include "tests/support/picture_checks.h"
#include "ui/core/host_client.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/theme.h"
#include "ui/shell/update_prompt.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QtTest>

using namespace brimbell;
using brimbell::test::FakeRequester;

using brimbell::test::info;
using brimbell::test::PromptFixture;

// Drives the update check without a network: the prompt sends its request through a fake
// requester, and the test supplies the answer or the failure itself. An answer naming a newer
// version and a web address creates a dialog; its upgrade button sends the address on to the list
// of opened pages the tests read. Tests that need a prompt build their own fixture, so requests,
// dialogs and opened pages don't carry over from one to the next. What they share is the
// application-wide theme, applied once before the first test. Slots ending in _data supply the
// rows for the slot of the same name.
class TstUpdatePrompt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp); }
    void platformName_data();
    void platformName();
    void sendsTheCheck();
    void versions_data();
    void versions();
    void answersThatShowNothing_data();
    void answersThatShowNothing();
    void normalPromptClosesAfterUpgrade();
    void normalPromptCanBeDismissed();
    void forcedPromptCannotBeClosed();
    void failureWritesTheLogLine();
    void forcedPromptSettlesOpen();
};

void TstUpdatePrompt::platformName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("windows") << QStringLiteral("Win32") << QStringLiteral("win32");
    QTest::newRow("mac") << QStringLiteral("MacIntel") << QStringLiteral("darwin");
    QTest::newRow("linux") << QStringLiteral("Linux x86_64") << QStringLiteral("linux");
    // An unrecognised platform text falls back to linux instead of giving an empty or unknown
    // name.
    QTest::newRow("anything else") << QStringLiteral("FreeBSD amd64") << QStringLiteral("linux");
}

void TstUpdatePrompt::platformName() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(UpdatePrompt::platformName(text), name);
}

// The request is counted right after check() with no event loop turn between, so check() has to
// send synchronously. The version appears both in the query and in programVersion(), so raising it
// means changing both literals here and revisiting the rows of versions_data(), which are chosen
// around 2.2.0.
void TstUpdatePrompt::sendsTheCheck() {
    PromptFixture f;
    f.prompt.check();
    QCOMPARE(f.requester.count(), 1);
    QCOMPARE(f.requester.calls[0].path, QStringLiteral("/api/alarm/update?platform=linux&version=2.2.0"));
    QCOMPARE(f.requester.calls[0].method, QStringLiteral("GET"));
    QCOMPARE(UpdatePrompt::programVersion(), QStringLiteral("2.2.0"));
}

void TstUpdatePrompt::versions_data() {
    QTest::addColumn<QString>("lastest");
    QTest::addColumn<bool>("prompted");
    QTest::newRow("2.10.0: 10 is above 2") << QStringLiteral("2.10.0") << true;
    QTest::newRow("2.2 is the same") << QStringLiteral("2.2") << false;
    QTest::newRow("2.2.0 is the same") << QStringLiteral("2.2.0") << false;
    QTest::newRow("2.2.0.1 is newer") << QStringLiteral("2.2.0.1") << true;
    QTest::newRow("2.2.0.0 is the same") << QStringLiteral("2.2.0.0") << false;
    QTest::newRow("2.1.9 is older") << QStringLiteral("2.1.9") << false;
    QTest::newRow("3 is newer") << QStringLiteral("3") << true;
    QTest::newRow("1.99.99 is older") << QStringLiteral("1.99.99") << false;
    QTest::newRow("2.2.1 is newer") << QStringLiteral("2.2.1") << true;
    QTest::newRow("empty is older") << QString() << false;
    // The x ties with the 2 in the middle, so the last part decides: 1 > 0 prompts. In the next
    // row the missing last part ties with 0, so nothing shows.
    QTest::newRow("a word part equals anything: 2.x.1") << QStringLiteral("2.x.1") << true;
    QTest::newRow("a word part equals anything: 2.x") << QStringLiteral("2.x") << false;
}

void TstUpdatePrompt::versions() {
    QFETCH(QString, lastest);
    QFETCH(bool, prompted);
    PromptFixture f;
    QVERIFY(f.answer(info(lastest)));
    // Must come before the block below: a failed QCOMPARE leaves the function, so a missing dialog
    // is reported here and not dereferenced.
    QCOMPARE(f.prompt.dialog() != nullptr, prompted);
    if (prompted) {
        QVERIFY(f.prompt.dialog()->isOpen());
        QCOMPARE(f.prompt.dialog()->title(), QStringLiteral("升级"));
        QCOMPARE(f.prompt.dialog()->text(), QStringLiteral("【Brimbell】有新的版本") + lastest);
        QCOMPARE(f.upgradeButton()->text(), QStringLiteral("立即升级"));
    }
}

// The rows with version 9.0.0 and an unusable url would prompt on version alone, so they show that
// the address is checked too.
void TstUpdatePrompt::answersThatShowNothing_data() {
    QTest::addColumn<QJsonValue>("data");
    QTest::newRow("no url") << QJsonValue(info(QStringLiteral("9.0.0"), false, QString()));
    QTest::newRow("url not a web page")
        << QJsonValue(info(QStringLiteral("9.0.0"), false, QStringLiteral("file:///bin/sh")));
    QTest::newRow("no data") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("data not an object") << QJsonValue(QStringLiteral("9.0.0"));
    // The url is a good one here, so the type of the version is the only reason for silence: a
    // JSON number is not read as a version.
    QTest::newRow("lastest as a number") << QJsonValue(QJsonObject{
        {QStringLiteral("url"), QStringLiteral("https://x.example/")}, {QStringLiteral("lastest"), 9}});
}

void TstUpdatePrompt::answersThatShowNothing() {
    QFETCH(QJsonValue, data);
    PromptFixture f;
    QVERIFY(f.answer(data));
    QVERIFY(!f.prompt.dialog());
    // Also catches a dialog that was created in the window but is not reported by prompt.dialog().
    QVERIFY(f.window.findChildren<Dialog*>().isEmpty());
}

void TstUpdatePrompt::normalPromptClosesAfterUpgrade() {
    PromptFixture f;
    QVERIFY(f.answer(info(QStringLiteral("2.3.0"))));
    // Closing may delete the dialog. QPointer turns null when that happens, so the check after the
    // click accepts both a deleted and a merely closed dialog.
    QPointer<Dialog> dialog = f.prompt.dialog();
    QVERIFY(dialog && dialog->isClosable());
    QTest::mouseClick(f.upgradeButton(), Qt::LeftButton);
    QVERIFY(!dialog || !dialog->isOpen());
    // Retries while events run, since the page may reach the opener in a later event loop turn
    // than the click.
    QTRY_COMPARE(f.opened, QStringList{QStringLiteral("https://brimbell.example/download")});
}

void TstUpdatePrompt::normalPromptCanBeDismissed() {
    PromptFixture f;
    QVERIFY(f.answer(info(QStringLiteral("2.3.0"))));
    QPointer<Dialog> dialog = f.prompt.dialog();
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog || !dialog->isOpen());
    // Gives an opening that was queued by mistake the chance to arrive; without this turn the
    // empty list would prove little.
    QCoreApplication::processEvents();
    QVERIFY(f.opened.isEmpty());
}

void TstUpdatePrompt::forcedPromptCannotBeClosed() {
    PromptFixture f;
    QVERIFY(f.answer(info(QStringLiteral("3.0.0"), true)));
    Dialog* dialog = f.prompt.dialog();
    QVERIFY(dialog && dialog->isOpen());
    QVERIFY(f.prompt.isForced());
    QVERIFY(!dialog->isClosable());
    for (IconButton* b : dialog->findChildren<IconButton*>())
        QVERIFY(!b->isVisible()); // no close icon
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(dialog->isOpen());
    // The point is in the dialog's own coordinates, so the dialog covers more than the card and
    // receives clicks around it.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5)); // beside the card
    QVERIFY(dialog->isOpen());
    QTest::mouseClick(f.upgradeButton(), Qt::LeftButton);
    QTRY_COMPARE(f.opened.size(), 1);
    QVERIFY(f.prompt.dialog() && f.prompt.dialog()->isOpen());
    // A second click must open the page again: the button of a forced prompt stays usable, for
    // instance when the first download was abandoned.
    QTest::mouseClick(f.upgradeButton(), Qt::LeftButton);
    QTRY_COMPARE(f.opened.size(), 2);
    QVERIFY(f.prompt.dialog()->isOpen());
}

void TstUpdatePrompt::failureWritesTheLogLine() {
    PromptFixture f;
    QSignalSpy checked(&f.prompt, &UpdatePrompt::checked);
    f.prompt.check();
    // Has to be registered before the failure is delivered. Qt Test also fails the test if the
    // expected message never comes, so this line is the check of the log text.
    QTest::ignoreMessage(QtWarningMsg, "update error: HTTP status 500");
    f.requester.fail(0, QStringLiteral("HTTP status 500"));
    // No waiting here: the failure must emit checked within the call, once, and with false, so
    // whoever waits for the end of the check hears of failures too.
    QCOMPARE(checked.size(), 1);
    QCOMPARE(checked[0][0].toBool(), false);
    QVERIFY(!f.prompt.dialog());
}

// A forced prompt's opening slide comes to rest, and the window paints with
// it (its picture: brimbell-pictures).
void TstUpdatePrompt::forcedPromptSettlesOpen() {
    PromptFixture f;
    QVERIFY(f.answer(info(QStringLiteral("2.3.0"), true)));
    QVERIFY(f.prompt.dialog());
    Dialog* dialog = f.prompt.dialog();
    // The geometry and pixels below are only meaningful at rest; measured during the slide, the
    // card could be off its final place.
    QTRY_VERIFY(dialog->isSettled());
    // At rest the card is whole in the window, over the dimmed window, with
    // its text and its one button drawn and no close icon.
    QCOMPARE(brimbell::test::pictureFaults(&f.window), QStringList());
    const QImage picture = brimbell::test::pictureOf(&f.window);
    brimbell::test::keepPicture(picture, QStringLiteral("update-forced"));
    const QRect card = brimbell::test::rectIn(&f.window, dialog->panel());
    QVERIFY(f.window.rect().contains(card));
    QCOMPARE(card.center().x(), f.window.rect().center().x());
    // pixelColor() counts device pixels while the point is in logical ones, hence the scaling: at
    // a ratio of 2, (3, 3) becomes (6, 6). The corner lies outside the card, so it shows the
    // dimmed window.
    const QColor mask = picture.pixelColor(QPoint(3, 3) * picture.devicePixelRatio());
    // The most frequent colour stands for the card's background, as text and button cover less of
    // it.
    const QColor face = brimbell::test::commonestColour(picture, card);
    // Lightness runs from 0 to 255, so with a card at 250 the dimmed corner has to be below 230.
    QVERIFY2(mask.lightness() < face.lightness() - 20, qPrintable(mask.name() + face.name()));
    QVERIFY(brimbell::test::inkPixels(picture, card) > 200);
    const QRect button = brimbell::test::rectIn(&f.window, f.upgradeButton());
    QVERIFY(f.upgradeButton()->isVisible() && card.contains(button));
    // Trimming 6 pixels from each side keeps the button's edge out of the count, so its label has
    // to supply the ink.
    QVERIFY(brimbell::test::inkPixels(picture, button.adjusted(6, 6, -6, -6)) > 20);
    for (IconButton* b : dialog->findChildren<IconButton*>())
        QVERIFY(!b->isVisible());
}

// The application object has to exist before the tests run, as initTestCase() dereferences qApp
// and the tests create widgets.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TstUpdatePrompt t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_update_prompt.moc"
