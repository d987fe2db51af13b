// SPDX-License-Identifier: MIT
// The whole program in this process, driven through its real widgets against
// the real brimbell-service: sign in with a code from the service's outbox,
// add a day alarm for the next minute through the "　甲　" list's add drawer,
// see it in that list, and see its popup ring at that minute.
#include "tests/support/in_process_program.h"
#include "tests/support/service_process.h"
#include "tests/support/typing.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/views/alarm_list_item.h"
#include "ui/alarms/views/alarm_popup_view.h"
#include "ui/core/local_storage.h"
#include "ui/editing/views/add_drawer.h"
#include "ui/editing/views/alarm_editor.h"
#include "ui/editing/views/digit_input_time.h"
#include "ui/editing/views/digit_input_time_group.h"
#include "ui/editing/views/tab_view.h"
#include "ui/editing/working_copy.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/tab_strip.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/service/views/login_panel.h"
#include "ui/shell/main_view.h"
#include "ui/shell/settings_drawer.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brimbell;
using brimbell::test::ServiceProcess;

namespace {

constexpr int kWaitMs = 15000;

using brimbell::test::InProcessProgram;
using brimbell::test::UserProfile;

// The popup windows of ringing alarms that are on show.
QList<HostWindow*> shownPopups(WindowShell& shell) {
    QList<HostWindow*> out;
    for (HostWindow* w : shell.windows())
        if (w->label().startsWith(QStringLiteral("alarm_")) && w->isVisible())
            out.append(w);
    return out;
}

using brimbell::test::typeInto;

QString text(const QJsonValue& v) {
    return v.isArray() ? QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact))
                       : QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

class TestE2eEditing : public QObject {
    Q_OBJECT
public:
    explicit TestE2eEditing(const UserProfile& profile) : profile_(profile) {}

private Q_SLOTS:
    void signInAddDayAlarmAndItRings();
    void signInAskedFromTheAddDrawerKeepsTheInput();

private:
    const UserProfile& profile_;
};

void TestE2eEditing::signInAddDayAlarmAndItRings() {
    ServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.error()));
    InProcessProgram program(profile_.appDir(), service.url());
    QVERIFY2(program.startShown(kWaitMs), qPrintable(program.error()));
    MainView* view = program.view();
    HostWindow* window = program.window();
    QCOMPARE(view->currentNav(), QStringLiteral("alarm"));
    QCOMPARE(view->currentGroup(), QStringLiteral("0"));
    QCOMPARE(view->groupTabs()->currentIndex(), 0);
    auto* list = qobject_cast<TabView*>(view->groupPage(QStringLiteral("0")));
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), kWaitMs);
    QCOMPARE(list->count(), 0); // nobody signed in yet, nothing cached

    // 1. Sign in. Without an account the service refuses the list's reload,
    //    and the refusal opens the login panel.
    auto* panel = window->findChild<LoginPanel*>();
    QVERIFY(panel);
    QVERIFY(!panel->isOpen());
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isOpen() && panel->isVisible(), kWaitMs);

    const QString account = QStringLiteral("e2e.editing@mail.example");
    QTest::keyClicks(panel->accountEdit(), account);
    QCOMPARE(panel->account(), account);
    QTest::mouseClick(panel->codeButton(), Qt::LeftButton);
    QVERIFY(panel->isCodeRunning());
    QString code;
    QVERIFY2(QTest::qWaitFor([&] { return !(code = service.codeFor(account)).isEmpty(); }, kWaitMs),
             "no code came to the outbox");
    QTest::keyClicks(panel->codeEdit(), code);
    QCOMPARE(panel->code(), code);
    QTest::mouseClick(panel->loginButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isOpen(), kWaitMs);
    QCOMPARE(program.composer().storage().value(QStringLiteral("loginAccount")), account);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), kWaitMs);

    // 2. Add a day alarm for the next minute, leaving the user ten seconds at
    //    least to fill in the form before that minute starts.
    QVERIFY(QTest::qWaitFor([] { return QTime::currentTime().second() < 50; }, 15000));
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime due = now.addSecs(60 - now.time().second()).addMSecs(-now.time().msec());
    const QString hhmm = due.toString(QStringLiteral("HH:mm"));
    const QString name = QStringLiteral("E2E 起床 & 晨跑 100%");

    QTest::mouseClick(list->addButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(list->addDrawer() && list->addDrawer()->isOpen() && list->addDrawer()->editor(),
                             kWaitMs);
    AddDrawer* drawer = list->addDrawer();
    QCOMPARE(drawer->category(), QStringLiteral("0"));
    QVERIFY(!drawer->alarmInfo());
    QCOMPARE(drawer->currentTab(), 0); // "每天"
    QPointer<AlarmEditor> editor = drawer->editor();
    QCOMPARE(editor->kind(), QStringLiteral("day"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->isVisible(), kWaitMs);

    typeInto(editor->nameEdit(), name);
    QCOMPARE(editor->workingCopy().value(QStringLiteral("name")).toString(), name);

    // The time by hand in the entry's text box, over what it holds; Enter
    // leaves the typing and validates it. (Not a change of focus: other
    // programs on the same display may hold the active window meanwhile.)
    QVERIFY(editor->timeGroup());
    QCOMPARE(editor->timeGroup()->rowCount(), 1);
    DigitInputTime* entry = editor->timeGroup()->entry(0);
    QLineEdit* box = entry->lineEdit();
    QCOMPARE(box->text(), QStringLiteral("00:00"));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, hhmm);
    QCOMPARE(box->text(), hhmm);
    QCOMPARE(entry->value(), QStringLiteral("00:00")); // not taken before it is validated
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!entry->isPopoverOpen());
    QCOMPARE(entry->value(), hhmm);
    QCOMPARE(editor->timeGroup()->times(), QStringList{hhmm});
    QCOMPARE(text(editor->workingCopy().value(QStringLiteral("time"))), text(QJsonArray{hhmm}));
    QVERIFY(drawer->isOpen());

    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!drawer->isOpen(), kWaitMs);
    // Once the drawer has slid out its form goes.
    QTRY_VERIFY_WITH_TIMEOUT(!drawer->isVisible() && !editor && !drawer->editor(), kWaitMs);

    // 3. The list "　甲　" shows it, as the service stored it.
    int row = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int i = 0; i < list->count(); ++i)
                if (AlarmRecord::name(list->records().at(i)) == name)
                    row = i;
            return row >= 0;
        }(),
        kWaitMs);
    QCOMPARE(list->count(), 1);
    const QJsonObject record = list->records().at(row);
    QCOMPARE(record.value(QStringLiteral("category")).toString(), QStringLiteral("0"));
    QCOMPARE(record.value(QStringLiteral("on_state")).toInt(), 1);
    const QJsonObject content = record.value(QStringLiteral("content")).toObject();
    QCOMPARE(content.value(QStringLiteral("type")).toString(), QStringLiteral("day"));
    QCOMPARE(text(content.value(QStringLiteral("time"))), text(QJsonArray{hhmm}));
    QCOMPARE(content.value(QStringLiteral("once")).toBool(true), false);
    QVERIFY(!record.value(QStringLiteral("id")).toVariant().toString().isEmpty());
    AlarmListItem* item = list->item(row);
    QVERIFY(item);
    QTRY_VERIFY_WITH_TIMEOUT(item->isVisible(), kWaitMs);
    QCOMPARE(item->name(), name);
    QCOMPARE(item->timeTexts(), QStringList{hhmm});
    QVERIFY(view->groupTabs()->currentIndex() == 0 && list->isVisible());
    QVERIFY2(QDateTime::currentDateTime() < due, "the add took until the alarm's minute");
    QVERIFY(shownPopups(program.host().shell()).isEmpty());

    // 4. At the minute its popup window comes up, within a second.
    QList<HostWindow*> popups;
    qint64 seenAt = 0;
    const bool seen = QTest::qWaitFor(
        [&] {
            popups = shownPopups(program.host().shell());
            if (popups.isEmpty())
                return false;
            seenAt = QDateTime::currentMSecsSinceEpoch();
            return true;
        },
        int(QDateTime::currentDateTime().msecsTo(due)) + 3000);
    QVERIFY2(seen, "no popup window by two seconds past the minute");
    const QString when = QStringLiteral("due %1, seen %2")
                             .arg(due.toString(Qt::ISODateWithMs),
                                  QDateTime::fromMSecsSinceEpoch(seenAt).toString(Qt::ISODateWithMs));
    qInfo().noquote() << "popup" << when;
    QVERIFY2(seenAt >= due.toMSecsSinceEpoch(), qPrintable(when));
    QVERIFY2(seenAt - due.toMSecsSinceEpoch() <= 1000, qPrintable(when));
    QCOMPARE(popups.size(), 1);
    HostWindow* popup = popups.first();
    QCOMPARE(popup->size(), QSize(300, 180));

    // Its view names the alarm.
    QTRY_VERIFY_WITH_TIMEOUT(popup->findChild<AlarmPopupView*>(), kWaitMs);
    auto* ringing = popup->findChild<AlarmPopupView*>();
    QTRY_VERIFY_WITH_TIMEOUT(ringing->hasAlarm(), kWaitMs);
    QCOMPARE(ringing->title(), name);
    QCOMPARE(ringing->alarmId().toVariant().toString(),
             record.value(QStringLiteral("id")).toVariant().toString());
    QCOMPARE(QStringLiteral("alarm_") + ringing->popupId(), popup->label());
    QTRY_VERIFY_WITH_TIMEOUT(ringing->isVisible(), kWaitMs);

    if (const QString shots = qEnvironmentVariable("E2E_SHOTS_DIR"); !shots.isEmpty()) {
        window->grab().save(QDir(shots).filePath(QStringLiteral("main.png")));
        popup->grab().save(QDir(shots).filePath(QStringLiteral("popup.png")));
    }
    QCOMPARE(program.exitCalls(), 0);
    program.stop();
}

void TestE2eEditing::signInAskedFromTheAddDrawerKeepsTheInput() {
    // The fault: saving before signing in opened the login panel under the
    // add drawer; the user had to close the drawer and type the alarm again.
    ServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.error()));
    InProcessProgram program(profile_.appDir(QStringLiteral("data-first-save")), service.url());
    QVERIFY2(program.startShown(kWaitMs), qPrintable(program.error()));
    MainView* view = program.view();
    HostWindow* window = program.window();
    auto* list = qobject_cast<TabView*>(view->groupPage(QStringLiteral("0")));
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), kWaitMs);
    auto* panel = window->findChild<LoginPanel*>();
    QVERIFY(panel);
    QVERIFY(!panel->isOpen()); // nothing asked for an account yet

    // 1. A new user fills in the add drawer and saves, not signed in.
    QTest::mouseClick(list->addButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(list->addDrawer() && list->addDrawer()->isOpen() && list->addDrawer()->editor(),
                             kWaitMs);
    AddDrawer* drawer = list->addDrawer();
    QPointer<AlarmEditor> editor = drawer->editor();
    QTRY_VERIFY_WITH_TIMEOUT(editor->isVisible(), kWaitMs);
    const QString name = QStringLiteral("第一次保存");
    typeInto(editor->nameEdit(), name);
    QLineEdit* box = editor->timeGroup()->entry(0)->lineEdit();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral("07:45"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(editor->timeGroup()->times(), QStringList{QStringLiteral("07:45")});
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);

    // 2. The refusal opens the login panel above the drawer: what lies under
    //    its fields, and under the drawer's field beside it, is the panel's.
    QTRY_VERIFY_WITH_TIMEOUT(panel->isOpen() && panel->isVisible(), kWaitMs);
    QVERIFY(drawer->isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(panel->isSettled(), kWaitMs);
    const auto onTop = [window, panel](QWidget* w) {
        QWidget* hit = window->childAt(w->mapTo(window, w->rect().center()));
        return hit && (hit == panel || panel->isAncestorOf(hit));
    };
    QVERIFY(onTop(panel->accountEdit()));
    QVERIFY(onTop(panel->loginButton()));
    QVERIFY(onTop(editor->nameEdit())); // under the panel's mask

    // 3. Sign in there.
    const QString account = QStringLiteral("first.save@mail.example");
    QTest::keyClicks(panel->accountEdit(), account);
    QTest::mouseClick(panel->codeButton(), Qt::LeftButton);
    QString code;
    QVERIFY2(QTest::qWaitFor([&] { return !(code = service.codeFor(account)).isEmpty(); }, kWaitMs),
             "no code came to the outbox");
    QTest::keyClicks(panel->codeEdit(), code);
    QTest::mouseClick(panel->loginButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isOpen(), kWaitMs);
    // A short word says it worked.
    QTRY_VERIFY_WITH_TIMEOUT(
        [window] {
            for (Toast* t : window->findChildren<Toast*>())
                if (t->isVisible() && t->kind() == Toast::Kind::Success &&
                    t->text() == QStringLiteral("登录成功"))
                    return true;
            return false;
        }(),
        kWaitMs);

    // 4. Back in the drawer with the input as it was; one more save saves.
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), kWaitMs);
    QVERIFY(drawer->isOpen() && drawer->isVisible());
    QCOMPARE(drawer->editor(), editor.data());
    QCOMPARE(editor->nameEdit()->text(), name);
    QCOMPARE(editor->timeGroup()->times(), QStringList{QStringLiteral("07:45")});
    QPushButton* save = editor->saveButton();
    QCOMPARE(window->childAt(save->mapTo(window, save->rect().center())), save);
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!drawer->isOpen(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(list->count() == 1, kWaitMs);
    QCOMPARE(AlarmRecord::name(list->records().at(0)), name);
    QCOMPARE(
        text(list->records().at(0).value(QStringLiteral("content")).toObject().value(QStringLiteral("time"))),
        text(QJsonArray{QStringLiteral("07:45")}));

    // 5. Switched to zh-TW, the program draws with the traditional face, so
    //    "，" and "？" sit where Taiwan's typography puts them.
    QCOMPARE(QFontInfo(list->item(0)->font()).family(), QStringLiteral("Noto Sans CJK SC"));
    view->settingsDrawer()->traditionalButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(QFontInfo(list->item(0)->font()).family(), QStringLiteral("Noto Sans CJK TC"),
                              kWaitMs);
    QCOMPARE(QFontInfo(view->refreshButton()->font()).family(), QStringLiteral("Noto Sans CJK TC"));
    view->settingsDrawer()->simplifiedButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(QFontInfo(list->item(0)->font()).family(), QStringLiteral("Noto Sans CJK SC"),
                              kWaitMs);
    program.stop();
}

int main(int argc, char** argv) {
    return brimbell::test::runInProcess<TestE2eEditing>(argc, argv, __FILE__);
}

#include "tst_e2e_editing.moc"
