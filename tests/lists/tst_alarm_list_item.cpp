// SPDX-License-Identifier: MIT
// The alarm list item with real widgets: the switch that waits for the
// service, the countdown and its fallback to the scheduler, the menu's move
// and delete, read-only mode, records that did not decode, and the idle
// row that paints its controls until something may use them.
#include "lists_harness.h"
#include "tests/support/picture_checks.h"
#include "ui/alarms/views/alarm_list_item.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/carousel.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/switch.h"
#include "ui/kit/theme.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolTip>

using namespace brimbell;
using lists::at;
using lists::json;

namespace {

// The paths a click is expected to send its request to. Tests compare them with the path recorded
// in FakeRequester's calls, so a request sent to the wrong place fails even when its body is
// right.
const QString kUpdate = QStringLiteral("/api/alarm/update");
const QString kDelete = QStringLiteral("/api/alarm/delete");

// Builds a plain daily alarm whose id is a string and whose content is already a decoded object.
// The tests lean on its exact values: "a1" shows up in request bodies, "早起" in the delete
// question, category "0" as its own group in the menu, and the single time means no carousel.
QJsonObject dayAlarm(int on = 1) {
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("a1")},
        {QStringLiteral("category"), QStringLiteral("0")},
        {QStringLiteral("on_state"), on},
        {QStringLiteral("display_order"), 3},
        {QStringLiteral("content"),
         json(QStringLiteral(R"({"type":"day","name":"早起","time":["07:30"],"once":true})"))}};
}

// Builds a repeating countdown whose moment is lastMs plus the minutes. With lastMs ten minutes
// ago and the default 15 minutes, five minutes are left. Unlike dayAlarm the id is a number, so
// the tests cover both kinds of id.
QJsonObject countdown(qint64 lastMs, int on = 1, int minutes = 15) {
    // JSON numbers are doubles, so the millisecond timestamp is cast here and cast back to qint64
    // where a test reads it. Present-day epoch milliseconds are far below 2^53, so nothing is lost
    // on the way.
    QJsonObject content{{QStringLiteral("type"), QStringLiteral("countDown")},
                        {QStringLiteral("name"), QStringLiteral("泡茶")},
                        {QStringLiteral("time"), minutes},
                        {QStringLiteral("repeat"), true},
                        {QStringLiteral("lastAlarmTimestamp"), double(lastMs)}};
    return QJsonObject{{QStringLiteral("id"), 7},
                       {QStringLiteral("category"), QStringLiteral("0")},
                       {QStringLiteral("on_state"), on},
                       {QStringLiteral("content"), content}};
}

// A window holding one item, the way a list holds it.
struct ItemWindow {
    QWidget window;
    // Owned by the window through its parent pointer, so it must not be deleted by hand. The item
    // keeps working with the harness's layer, requester and scheduler, which is why tests declare
    // the Harness before the ItemWindow: it is then destroyed after it.
    AlarmListItem* item;
    ItemWindow(lists::Harness& h, const QJsonObject& record, bool readonly = false,
               const QString& category = QStringLiteral("0")) {
        window.resize(520, 200);
        // The item is made before the window is shown, so it becomes visible together with the
        // window. A child added to a window already on screen would stay hidden until shown
        // itself, and a hidden countdown does not tick.
        item = new AlarmListItem(h.layer, h.requester, h.scheduler, record, category, 0, readonly, &window);
        item->setGeometry(10, 10, 500, AlarmListItem::itemHeight);
        window.show();
    }
};

void clickSwitch(Switch* s) {
    QTest::mouseClick(s, Qt::LeftButton, {}, s->rect().center());
}

// The darkest grey painted in r of w, on white: the dark time text's, or
// a faded one when the row is off.
int darkestIn(QWidget* w, const QRect& r) {
    // Filled with white first, so that a transparent part of the grab counts as white. The result
    // lies between 0 and 255, and 255 means that nothing darker than white was painted.
    QImage shown(r.size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read below.
        QPainter p(&shown);
        p.drawPixmap(0, 0, w->grab(r));
    }
    int darkest = 255;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            darkest = qMin(darkest, qGray(shown.pixel(x, y)));
    return darkest;
}

} // namespace

// Each test builds what it needs on its own stack, and the usual path is: click or advance the
// hand-driven clock, read the request recorded by the fake requester, answer it by index with
// succeed or fail, then check the widget, the cache and the bus events. A slot ending in _data
// runs before its namesake and supplies its rows. What outlives a single test is program-wide
// state, such as the font, the language and the accessibility flag, so a test that changes one
// puts it back.
class TestAlarmListItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void switchWaitsForTheService_data();
    void switchWaitsForTheService();
    void countdownSwitchRestartsFromNow();
    void countdownCountsDownThenFallsBackToTheScheduler();
    void countdownTicksOnlyWhileItCanBeSeen();
    void menuMovesToAnotherGroup_data();
    void menuMovesToAnotherGroup();
    void deleteConfirmation();
    void deleteConfirmationInTraditionalChinese();
    void deleteIsDrawnInTheDangerColour();
    void readonlyItemHasNoControlsAndNoTimer();
    void delayedCountdownShowsNoTimeLeft();
    void undecodedContentShowsRowWithoutSummary();
    void severalTimesLoopInACarousel();
    void editButtonAsksForTheEditor();
    void idleRowGoesLive_data();
    void idleRowGoesLive();
    void pressOnAPaintedControlReachesTheControl_data();
    void pressOnAPaintedControlReachesTheControl();
    void paintedControlsLookLikeTheWidgets_data();
    void paintedControlsLookLikeTheWidgets();
    void tabReachesTheControlsOfIdleRows();
    void measuredFontAnswersAsItsMetrics_data();
    void measuredFontAnswersAsItsMetrics();
    void measuredFontStaysBounded();
    void timeAreaFollowsAFontChange();
    void keptMeasuresPaintAsFreshOnes_data();
    void keptMeasuresPaintAsFreshOnes();
};

void TestAlarmListItem::switchWaitsForTheService_data() {
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << true;
    QTest::newRow("refused") << false;
}

void TestAlarmListItem::switchWaitsForTheService() {
    QFETCH(bool, accepted);
    lists::Harness h;
    // The cache gets the same record as the item, so that the test can also follow whether the
    // stored on_state changes once the service has answered.
    h.cache.saveData(QJsonArray{dayAlarm()}, QStringLiteral("0"));
    ItemWindow w(h, dayAlarm());
    Switch* s = w.item->onSwitch();
    QVERIFY(s);
    QVERIFY(s->isChecked());
    QVERIFY(!w.item->isDimmed());
    // A threshold, not an exact colour: text of an active row has some pixel darker than 60, while
    // further down the lightest acceptable dark pixel of a switched-off row is above 100. The gap
    // leaves room for antialiasing.
    QVERIFY(darkestIn(w.item, w.item->timeRect()) < 60);

    clickSwitch(s);
    QCOMPARE(h.requester.calls.size(), 1);
    QCOMPARE(h.requester.calls[0].path, kUpdate);
    // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared as a
    // string. The body holds the id and the new state only; for an alarm that is no countdown the
    // content is not sent.
    QCOMPARE(lists::compact(h.requester.calls[0].body), QStringLiteral(R"({"id":"a1","on_state":0})"));
    // It waits in its old place while the request is under way.
    QVERIFY(s->isChecked());
    QVERIFY(s->isPending());

    if (accepted)
        h.requester.succeed(0);
    else
        h.requester.fail(0);
    // The switch moves only on acceptance: accepted leaves it unchecked, refused leaves it checked
    // as before the click. Every expectation from here to the patch count is therefore written in
    // terms of accepted.
    QCOMPARE(s->isChecked(), !accepted);
    QCOMPARE(w.item->isDimmed(), accepted);
    // Off, the row and its controls are half seen.
    QCOMPARE(darkestIn(w.item, w.item->timeRect()) > 100, accepted);
    QCOMPARE(s->paintOpacity() < 1.0, accepted);
    QCOMPARE(w.item->editButton()->paintOpacity() < 1.0, accepted);
    const QList<QJsonValue> patches = h.eventsNamed(Event_updateLocalDataByOnChanged);
    // One patch event for an accepted change, none for a refused one. A patch sent on refusal
    // would leave the cache saying off while the service still has the alarm on.
    QCOMPARE(patches.size(), accepted ? 1 : 0);
    if (accepted) {
        QCOMPARE(lists::compact(patches[0]), QStringLiteral(R"({"category":"0","id":"a1","on_state":0})"));
        QCOMPARE(
            h.cache.getData(QStringLiteral("0"))->at(0).toObject().value(QStringLiteral("on_state")).toInt(),
            0);
        // The list is not reloaded.
        QVERIFY(h.eventsNamed(Event_updateAlarmList).isEmpty());
        // And back on.
        clickSwitch(s);
        // The requester keeps answered calls in its list, so the second click's request is at
        // index 1 and has to be answered by that index.
        QCOMPARE(lists::compact(h.requester.calls[1].body), QStringLiteral(R"({"id":"a1","on_state":1})"));
        h.requester.succeed(1);
        QVERIFY(s->isChecked());
        QVERIFY(!w.item->isDimmed());
    } else {
        // After a refusal the cached record must still be on, matching the switch.
        QCOMPARE(
            h.cache.getData(QStringLiteral("0"))->at(0).toObject().value(QStringLiteral("on_state")).toInt(),
            1);
    }
}

void TestAlarmListItem::countdownSwitchRestartsFromNow() {
    lists::Harness h(at(QStringLiteral("2024-05-06 10:00:00")));
    const qint64 t0 = h.clock.nowMs();
    // The countdown last rang at 09:50:00 and runs 15 minutes, so it is due at 10:05:00, five
    // minutes after the harness's start.
    h.cache.saveData(QJsonArray{countdown(t0 - 10 * 60000)}, QStringLiteral("0"));
    ItemWindow w(h, countdown(t0 - 10 * 60000));
    QCOMPARE(w.item->timeTexts(), QStringList{QStringLiteral("15分钟")});
    QVERIFY(w.item->tipTexts().contains(QStringLiteral("重复")));
    QCOMPARE(w.item->countdownText(), QString()); // nothing during the first second
    h.clock.advance(1000);
    // One second in, 299 of the 300 seconds are left, hence 04:59. The two trailing spaces belong
    // to the text the item returns.
    QCOMPARE(w.item->countdownText(), QStringLiteral("04:59  "));
    QVERIFY(w.item->countdownShown());

    // Off: the request restarts the countdown from the moment of the click.
    h.clock.advance(20000);
    // 10:00:21 by now, after the 1 and 20 seconds advanced. The request must carry this moment,
    // not the record's old 09:50:00.
    const qint64 t1 = h.clock.nowMs();
    clickSwitch(w.item->onSwitch());
    QCOMPARE(h.requester.calls.size(), 1);
    QJsonObject body = h.requester.calls[0].body.toObject();
    QCOMPARE(body.value(QStringLiteral("on_state")).toInt(), 0);
    // The content travels as JSON text inside the JSON body, so it has to be parsed a second time
    // before its fields can be read.
    QVERIFY(body.value(QStringLiteral("content")).isString());
    QJsonObject sent = json(body.value(QStringLiteral("content")).toString());
    QCOMPARE(qint64(sent.value(QStringLiteral("lastAlarmTimestamp")).toDouble()), t1);
    // The whole content goes out with the new timestamp, not just the changed field. A body
    // without the name or the time would lose them if the service replaces the content it holds.
    QCOMPARE(sent.value(QStringLiteral("name")).toString(), QStringLiteral("泡茶"));
    QCOMPARE(sent.value(QStringLiteral("time")).toInt(), 15);
    h.requester.succeed(0);
    QVERIFY(!w.item->onSwitch()->isChecked());
    QVERIFY(!w.item->countdownShown());
    // Here the content is read as an object again: the cache holds the decoded form although the
    // request carried a string.
    QJsonObject cached = h.cache.getData(QStringLiteral("0"))->at(0).toObject();
    QCOMPARE(cached.value(QStringLiteral("on_state")).toInt(), 0);
    QCOMPARE(qint64(cached.value(QStringLiteral("content"))
                        .toObject()
                        .value(QStringLiteral("lastAlarmTimestamp"))
                        .toDouble()),
             t1);
    QCOMPARE(cached.value(QStringLiteral("content")).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("泡茶"));

    // On again later: the full time runs from that moment.
    h.clock.advance(7 * 60000);
    // 10:07:21, seven minutes after switching off. Switching on stamps the content once more, so
    // the time spent off does not count against the countdown.
    const qint64 t2 = h.clock.nowMs();
    clickSwitch(w.item->onSwitch());
    body = h.requester.calls[1].body.toObject();
    QCOMPARE(body.value(QStringLiteral("on_state")).toInt(), 1);
    QCOMPARE(qint64(json(body.value(QStringLiteral("content")).toString())
                        .value(QStringLiteral("lastAlarmTimestamp"))
                        .toDouble()),
             t2);
    h.requester.succeed(1);
    QVERIFY(w.item->countdownShown());
    h.clock.advance(1000);
    // One second after the restart 14:59 remains, of the full 15 minutes. Had the item gone on
    // from the timestamp of switching off, 10:00:21, this would read 07:59.
    QCOMPARE(w.item->countdownText(), QStringLiteral("14:59  "));
}

// Follows one countdown past its end. The record is given to the item alone and never saved to the
// cache, so the popup the test waits for comes from the item handing its record to the scheduler.
void TestAlarmListItem::countdownCountsDownThenFallsBackToTheScheduler() {
    lists::Harness h(at(QStringLiteral("2024-05-06 10:00:00")));
    const qint64 t0 = h.clock.nowMs();
    // Three seconds left.
    const QJsonObject record = countdown(t0 - 15 * 60000 + 3000);
    ItemWindow w(h, record);
    h.clock.advance(1000);
    // The record is due three seconds after the start, so one second later two are left.
    QCOMPARE(w.item->countdownText(), QStringLiteral("00:02  "));
    h.clock.advance(2000);
    QCOMPARE(w.item->countdownText(), QStringLiteral("00:00  "));
    // Past its moment the text stays while the scheduler rings it ...
    h.clock.advance(5000); // five seconds late
    // Eight seconds after the start the countdown is exactly five seconds late. That is still
    // within the wait, so the limit is "more than five", and the text stays at zero instead of
    // going negative.
    QCOMPARE(w.item->countdownText(), QStringLiteral("00:00  "));
    QVERIFY(h.popups.shown.isEmpty());
    // ... and more than five seconds late the item hands the record over.
    h.clock.advance(1000);
    // Six seconds late now. The check spins the event loop because the popup need not open within
    // the clock's advance itself.
    QTRY_COMPARE(h.popups.shown.size(), 1);
    QCOMPARE(h.popups.shown[0].value(QStringLiteral("id")).toInt(), 7);
    // The scheduler's write-back for the countdown went out.
    QVERIFY(!h.requester.indexesOf(kUpdate).isEmpty());
    QCOMPARE(w.item->countdownText(), QStringLiteral("00:00  "));
    // While no reload replaces the item (the service is out of reach), it
    // does not hand the record over again on every tick.
    h.requester.fail(h.requester.indexesOf(kUpdate).last());
    // Ten more seconds would mean ten more hand-overs if the item did not remember that it has
    // already made one.
    h.clock.advance(10000);
    // Lets anything queued by those ticks run before counting. Without this a second popup could
    // still be waiting in the event queue and the check would pass too early.
    QCoreApplication::processEvents();
    QCOMPARE(h.popups.shown.size(), 1);
}

void TestAlarmListItem::countdownTicksOnlyWhileItCanBeSeen() {
    lists::Harness h(at(QStringLiteral("2024-05-06 10:00:00")));
    // Taken before the item exists, so that timers pending for other reasons do not matter: a
    // ticking countdown shows as exactly one more than this number.
    const int idle = h.clock.pendingCount();
    const qint64 t0 = h.clock.nowMs();
    ItemWindow w(h, countdown(t0 - 10 * 60000));
    QCOMPARE(h.clock.pendingCount(), idle + 1);
    h.clock.advance(1000);
    QCOMPARE(w.item->countdownText(), QStringLiteral("04:59  "));
    // Hidden (the window to the tray): no tick at all, the text stands still.
    w.window.hide();
    // Hiding the window hides the item with it, and the item must then give up its timer rather
    // than let it run without effect.
    QCOMPARE(h.clock.pendingCount(), idle);
    h.clock.advance(30000);
    QCOMPARE(w.item->countdownText(), QStringLiteral("04:59  "));
    // Shown again: the time left as it is now, and ticking again.
    w.window.show();
    // 31 seconds have passed since the start, so 5:00 becomes 04:29. The text is worked out from
    // the clock as soon as the item is shown; counting ticks would have continued from 04:59.
    QCOMPARE(w.item->countdownText(), QStringLiteral("04:29  "));
    QCOMPARE(h.clock.pendingCount(), idle + 1);
    h.clock.advance(1000);
    QCOMPARE(w.item->countdownText(), QStringLiteral("04:28  "));

    // A countdown that is off, and a kind that is no countdown, never tick.
    ItemWindow off(h, countdown(t0 - 10 * 60000, 0));
    ItemWindow day(h, dayAlarm());
    // Three windows are alive here, yet only the first item's timer is pending.
    QCOMPARE(h.clock.pendingCount(), idle + 1);
}

void TestAlarmListItem::menuMovesToAnotherGroup_data() {
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << true;
    QTest::newRow("refused") << false;
}

void TestAlarmListItem::menuMovesToAnotherGroup() {
    QFETCH(bool, accepted);
    lists::Harness h;
    ItemWindow w(h, dayAlarm());
    // Asking for the menu is enough to have it built. It is not opened, so the test reads and
    // triggers its actions without a popup on screen.
    QMenu* menu = w.item->menu();
    QVERIFY(menu);
    QStringList texts;
    QList<bool> enabled;
    for (QAction* a : menu->actions()) {
        texts.append(a->isSeparator() ? QStringLiteral("--") : a->text());
        enabled.append(a->isEnabled());
    }
    // The order matters to the checks that follow: the groups start at index 3, after delete, skip
    // and the separator, so index 3 is category "0" and index 4 is category "1".
    QCOMPARE(texts, (QStringList{QStringLiteral("删除闹钟"), QStringLiteral("跳过下次"), QStringLiteral("--"),
                                 QStringLiteral("移动\u3000=>\u3000甲\u3000"),
                                 QStringLiteral("移动\u3000=>\u3000乙\u3000"),
                                 QStringLiteral("移动\u3000=>\u3000丙\u3000"),
                                 QStringLiteral("移动\u3000=>\u3000丁\u3000")}));
    QCOMPARE(enabled[3], false); // its own group
    QCOMPARE(enabled[4], true);
    QVERIFY(!menu->actions()[0]->icon().isNull());

    // The action is found by its object name, which does not depend on the language or on the name
    // of the group.
    menu->findChild<QAction*>(QStringLiteral("moveTo1"))->trigger();
    QCOMPARE(h.requester.calls.size(), 1);
    QCOMPARE(h.requester.calls[0].path, kUpdate);
    // Only the id and the new category are sent, so the move cannot overwrite other fields of the
    // alarm.
    QCOMPARE(lists::compact(h.requester.calls[0].body), QStringLiteral(R"({"category":"1","id":"a1"})"));
    if (accepted)
        h.requester.succeed(0);
    else
        h.requester.fail(0);
    // A move needs a reload, unlike the switch, because the row has to leave one list and appear
    // in another. The event therefore names both groups, the new one first and then the old. After
    // a refusal nothing moved and nothing is reloaded.
    const QList<QJsonValue> reloads = h.eventsNamed(Event_updateAlarmList);
    QCOMPARE(reloads.size(), accepted ? 1 : 0);
    if (accepted)
        QCOMPARE(lists::compact(reloads[0]), QStringLiteral(R"({"category":["1","0"]})"));
}

void TestAlarmListItem::deleteConfirmation() {
    lists::Harness h;
    ItemWindow w(h, dayAlarm());
    // Triggering the menu's action opens the question before trigger returns, so the dialog can be
    // fetched on the next line without waiting.
    w.item->menu()->findChild<QAction*>(QStringLiteral("deleteAlarm"))->trigger();
    Dialog* dialog = w.item->deleteDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isOpen());
    QCOMPARE(dialog->title(), QStringLiteral("删除闹钟"));
    QCOMPARE(dialog->text(), QStringLiteral("您确定要删除闹钟【早起】吗？ "));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("brimbellDialogDetail"))->text(),
             QStringLiteral("删除后不可恢复"));
    QCOMPARE(dialog->buttonCount(), 2);
    QCOMPARE(dialog->button(0)->text(), QStringLiteral("取消"));
    QCOMPARE(dialog->button(1)->text(), QStringLiteral("删除"));
    QCOMPARE(dialog->panelWidth(), 320);
    // Deleting cannot be undone, so only the two buttons may close the question.
    QVERIFY(!dialog->isMaskClosable());
    // A click beside it does nothing.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(dialog->isOpen());

    QTest::mouseClick(dialog->button(0), Qt::LeftButton);
    // The item forgets the dialog as soon as it is answered. The local pointer must not be used
    // after this; the second half of the test fetches a new one.
    QVERIFY(!w.item->deleteDialog());
    // Cancelling sends nothing to the service.
    QVERIFY(h.requester.calls.isEmpty());

    w.item->openDeleteConfirm();
    dialog = w.item->deleteDialog();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->button(1), Qt::LeftButton);
    QVERIFY(!w.item->deleteDialog());
    QCOMPARE(h.requester.calls.size(), 1);
    QCOMPARE(h.requester.calls[0].path, kDelete);
    QCOMPARE(lists::compact(h.requester.calls[0].body), QStringLiteral(R"({"id":"a1"})"));
    // The list is not asked to reload before the service has agreed, otherwise it would fetch the
    // alarm that is still there.
    QVERIFY(h.eventsNamed(Event_updateAlarmList).isEmpty());
    h.requester.succeed(0);
    QCOMPARE(h.eventsNamed(Event_updateAlarmList).size(), 1);
    // The category is a single string here, where a move sends an array of two, so whoever
    // receives this event has to accept both forms.
    QCOMPARE(lists::compact(h.eventsNamed(Event_updateAlarmList)[0]), QStringLiteral(R"({"category":"0"})"));
}

void TestAlarmListItem::deleteIsDrawnInTheDangerColour() {
    // The fault: "删除", which destroys the alarm, wore the accent colour.
    lists::Harness h;
    ItemWindow w(h, dayAlarm());
    w.item->openDeleteConfirm();
    Dialog* dialog = w.item->deleteDialog();
    QVERIFY(dialog);
    QPushButton* remove = dialog->button(1);
    QCOMPARE(remove->text(), QStringLiteral("删除"));
    QCOMPARE(remove->property("kitRole").toString(), QStringLiteral("danger"));
    // The button has to be on screen before it is grabbed, and that may take a turn of the event
    // loop.
    QTRY_VERIFY(remove->isVisible());
    const QImage img = remove->grab().toImage();
    // Four pixels in from the left edge at half height is the button's face, clear of its centred
    // label. The image is in device pixels, so the point is multiplied by the ratio to hit the
    // same place on a scaled screen.
    const QColor face = img.pixelColor(QPoint(4, remove->height() / 2) * img.devicePixelRatio());
    // The hue may differ by up to 6 degrees from the theme's, and the saturation has to be above
    // 150 of 255, so that a pale tint of the right hue does not pass for the danger colour.
    QVERIFY2(qAbs(face.hue() - Theme::error.hue()) <= 6 && face.saturation() > 150, qPrintable(face.name()));
    QVERIFY(qAbs(face.hue() - Theme::accent.hue()) > 60);
    // "取消" stays the plain secondary button.
    QCOMPARE(dialog->button(0)->property("kitRole").toString(), QStringLiteral("secondary"));
    // It still deletes.
    QSignalSpy accepted(dialog, &Dialog::accepted);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(h.requester.calls.size(), 1);
}

void TestAlarmListItem::deleteConfirmationInTraditionalChinese() {
    lists::Harness h;
    // The language is set before the item is made, so this part covers texts that are translated
    // when they are built. The alarm's name is the user's own data and stays as it is in the
    // question.
    h.layer.catalogue().setLanguage(QStringLiteral("zh-TW"));
    ItemWindow w(h, dayAlarm());
    w.item->openDeleteConfirm();
    Dialog* dialog = w.item->deleteDialog();
    QCOMPARE(dialog->title(), QStringLiteral("刪除鬧鐘"));
    QCOMPARE(dialog->text(), QStringLiteral("您確定要刪除鬧鐘【早起】嗎？ "));
    QCOMPARE(dialog->button(1)->text(), QStringLiteral("刪除"));
    // The open question follows a language change.
    h.layer.catalogue().setLanguage(QStringLiteral("zh-CN"));
    // Still the same dialog: its texts are replaced in place while it is open. The menu checked
    // below follows the change as well.
    QCOMPARE(dialog->text(), QStringLiteral("您确定要删除闹钟【早起】吗？ "));
    QCOMPARE(w.item->menu()->actions()[0]->text(), QStringLiteral("删除闹钟"));
}

void TestAlarmListItem::readonlyItemHasNoControlsAndNoTimer() {
    lists::Harness h(at(QStringLiteral("2024-05-06 10:00:00")));
    const int before = h.clock.pendingCount();
    // A countdown that is switched on is used on purpose: with controls it would start a timer, so
    // an unchanged pending count shows that read-only alone prevents it.
    ItemWindow w(h, countdown(h.clock.nowMs() - 60000), true);
    QVERIFY(w.item->isReadonly());
    // The accessors return null for a read-only item, so callers have to check before they use the
    // result.
    QVERIFY(!w.item->onSwitch());
    QVERIFY(!w.item->editButton());
    QVERIFY(!w.item->moreButton());
    QVERIFY(!w.item->menu());
    QCOMPARE(w.item->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(h.clock.pendingCount(), before);
    h.clock.advance(3000);
    QCOMPARE(w.item->countdownText(), QString());
    QVERIFY(!w.item->startsDragAt(QPoint(30, 30)));
    // Asking for the question directly must do nothing either; hiding the menu alone would leave
    // this way open.
    w.item->openDeleteConfirm();
    QVERIFY(!w.item->deleteDialog());
}

void TestAlarmListItem::delayedCountdownShowsNoTimeLeft() {
    lists::Harness h(at(QStringLiteral("2024-05-06 10:00:00")));
    QJsonObject record = countdown(h.clock.nowMs());
    // The mark sits on the record itself, not within its content. Without it this countdown would
    // show 14:58 after the two seconds below.
    record.insert(QStringLiteral("isDelayMindAlarm"), true);
    ItemWindow w(h, record);
    h.clock.advance(2000);
    QCOMPARE(w.item->countdownText(), QString());
    QVERIFY(!w.item->countdownShown());
    QCOMPARE(w.item->tipTexts().last(), QStringLiteral("稍后提醒"));
}

void TestAlarmListItem::undecodedContentShowsRowWithoutSummary() {
    lists::Harness h;
    QJsonObject record = dayAlarm();
    // The content is given as text and its closing brace is missing, so decoding it fails. The
    // rest of the record is intact and must still yield a usable row.
    record.insert(QStringLiteral("content"), QStringLiteral("{\"type\":\"day\""));
    ItemWindow w(h, record);
    QCOMPARE(w.item->summaryText(), QString());
    QVERIFY(w.item->tipTexts().isEmpty());
    QVERIFY(w.item->timeTexts().isEmpty());
    QVERIFY(w.item->onSwitch());
    // The row still shows its card and its controls, and an empty place
    // where the times would be: nothing of a time made up.
    QCOMPARE(brimbell::test::widgetsOutside(w.item), QStringList());
    const QImage picture = brimbell::test::pictureOf(w.item);
    brimbell::test::keepPicture(picture, QStringLiteral("undecoded-row"));
    QCOMPARE(darkestIn(w.item, w.item->timeRect().adjusted(2, 2, -2, -2)), 255);
    // The casts give the list one common element type; the three controls are of different
    // classes.
    for (QWidget* control :
         {static_cast<QWidget*>(w.item->onSwitch()), static_cast<QWidget*>(w.item->editButton()),
          static_cast<QWidget*>(w.item->moreButton())}) {
        QVERIFY(control->isVisible());
        const int drawn =
            brimbell::test::pixelsUnlike(picture, brimbell::test::rectIn(w.item, control), Theme::background);
        QVERIFY2(drawn > 5,
                 qPrintable(QStringLiteral("%1: %2").arg(brimbell::test::widgetName(control)).arg(drawn)));
    }
    // The switch works without any content, since its request needs only the id and the new state.
    clickSwitch(w.item->onSwitch());
    QCOMPARE(lists::compact(h.requester.calls[0].body), QStringLiteral(R"({"id":"a1","on_state":0})"));
}

void TestAlarmListItem::severalTimesLoopInACarousel() {
    lists::Harness h;
    QJsonObject record = dayAlarm();
    record.insert(QStringLiteral("content"),
                  json(QStringLiteral(R"({"type":"day","name":"三餐","time":["07:00","12:00","18:00"]})")));
    ItemWindow w(h, record);
    TextCarousel* carousel = w.item->timeCarousel();
    QVERIFY(carousel);
    QCOMPARE(carousel->count(), 3);
    QCOMPARE(carousel->autoplayInterval(), 4000);
    QVERIFY(carousel->dotsShown());
    QCOMPARE(w.item->timeToolTip(), QStringLiteral("07:00\n12:00\n18:00"));
    // The time area's hover title names them all; the rest of the row has none.
    const QRect times = w.item->timeRect();
    // The event is built by hand with the point both in the item's coordinates and on the screen,
    // which saves waiting for the hover delay.
    QHelpEvent onTimes(QEvent::ToolTip, times.center(), w.item->mapToGlobal(times.center()));
    QApplication::sendEvent(w.item, &onTimes);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("07:00\n12:00\n18:00"));
    // Clears the shown tip, so that it cannot linger into what follows.
    QToolTip::hideText();
    QHelpEvent onName(QEvent::ToolTip, QPoint(200, 20), w.item->mapToGlobal(QPoint(200, 20)));
    QApplication::sendEvent(w.item, &onName);
    // Events start out accepted, so this shows that the item turned the request down over its
    // name.
    QVERIFY(!onName.isAccepted());
    QCOMPARE(carousel->currentIndex(), 0);
    QCOMPARE(w.item->shownTimeText(), QStringLiteral("07:00"));
    // The times change by the harness's clock, one step per 4000 ms. Three such steps go from
    // index 0 to 1, to 2 and back to 0.
    h.clock.advance(4000);
    QTRY_COMPARE(carousel->currentIndex(), 1);
    QCOMPARE(w.item->shownTimeText(), QStringLiteral("12:00"));
    h.clock.advance(4000);
    QTRY_COMPARE(carousel->currentIndex(), 2);
    h.clock.advance(4000);
    QTRY_COMPARE(carousel->currentIndex(), 0); // loops
    QCOMPARE(w.item->shownTimeText(), QStringLiteral("07:00"));

    // A click on a dot shows its time; a press there starts no drag.
    const QRect area = w.item->timeRect();
    // The carousel gives a dot's centre relative to the time area, so the area's corner is added
    // to get a point in the item. The same point then serves for the drag check and for the click,
    // which is sent to the item.
    const QPoint third = area.topLeft() + carousel->dotCenter(2, area.size());
    QVERIFY(!w.item->startsDragAt(third));
    QTest::mouseClick(w.item, Qt::LeftButton, {}, third);
    // The index changes at once, while the picture is still fading towards it.
    QCOMPARE(carousel->currentIndex(), 2);
    QCOMPARE(w.item->shownTimeText(), QStringLiteral("18:00"));
    // Shown, the times cross-fade: painted mid-way the time area holds a
    // time (not a blank between two), and not yet the settled picture.
    QVERIFY(carousel->isMoving());
    // Only the part above the dots is compared. The dots change with the index too and would make
    // two pictures differ even if the times did not fade.
    const QRect slide(area.topLeft(), QSize(area.width(), carousel->slideHeight(area.height())));
    const QImage shown = brimbell::test::pictureOf(w.item);
    brimbell::test::keepPicture(shown, QStringLiteral("times-midway"));
    // The slide's rectangle is in logical pixels and the picture in device pixels, so it is
    // converted before it is cut out.
    const QImage midway = shown.copy(brimbell::test::devicePixels(shown, slide));
    QVERIFY(brimbell::test::inkPixels(midway) > 30);
    // The fade ends without the harness's clock being advanced, so the check waits for it in the
    // event loop.
    QTRY_VERIFY(!carousel->isMoving());
    const QImage settled = brimbell::test::pictureOf(w.item);
    QVERIFY(brimbell::test::inkPixels(settled, slide) > 30);
    QVERIFY(midway != settled.copy(brimbell::test::devicePixels(settled, slide)));

    // A single time needs no carousel, while the text and the hover title stay available through
    // the same accessors.
    ItemWindow one(h, dayAlarm());
    QVERIFY(!one.item->timeCarousel());
    QCOMPARE(one.item->shownTimeText(), QStringLiteral("07:30"));
    QCOMPARE(one.item->timeToolTip(), QStringLiteral("07:30"));
}

void TestAlarmListItem::editButtonAsksForTheEditor() {
    lists::Harness h;
    ItemWindow w(h, dayAlarm());
    QSignalSpy edits(w.item, &AlarmListItem::editRequested);
    QTest::mouseClick(w.item->editButton(), Qt::LeftButton);
    QCOMPARE(edits.size(), 1);
    // The item only emits the signal: opening the editor is left to whoever holds the row, and
    // nothing is sent to the service.
    QVERIFY(h.requester.calls.isEmpty());
    // Neither the switch nor the buttons start a drag; the rest of the row does.
    QVERIFY(!w.item->startsDragAt(w.item->onSwitch()->geometry().center()));
    QVERIFY(!w.item->startsDragAt(w.item->editButton()->geometry().center()));
    QVERIFY(!w.item->startsDragAt(w.item->moreButton()->geometry().center()));
    QVERIFY(w.item->startsDragAt(QPoint(200, 20)));
}

void TestAlarmListItem::idleRowGoesLive_data() {
    QTest::addColumn<QString>("trigger");
    // Each trigger serves both as the row's name and as its value, so the name in the test's
    // output is the branch that was taken.
    for (const char* t : {"pointer enters", "keyboard focus", "onSwitch()", "editButton()", "moreButton()",
                          "menu()", "openMenu()", "screen reader at creation", "screen reader later"})
        QTest::newRow(t) << QString::fromLatin1(t);
}

// A row starts as one painted widget and makes its real controls when something may need them.
// Each data row uses one trigger on a fresh item and then expects the same end state. Reaching a
// control through an accessor is itself a trigger, so isLive is checked before any of them is
// called.
void TestAlarmListItem::idleRowGoesLive() {
    QFETCH(QString, trigger);
    lists::Harness h;
    const bool atCreation = trigger == QLatin1String("screen reader at creation");
    if (atCreation) {
        // The rows hear of a screen reader from the first one made on.
        { ItemWindow first(h, dayAlarm()); }
        QAccessible::setActive(true);
    }
    ItemWindow w(h, dayAlarm());
    AlarmListItem* item = w.item;
    QCOMPARE(item->isLive(), atCreation);
    if (!atCreation) {
        // Idle: one painted widget, yet a drag does not start on its controls.
        QVERIFY(item->findChildren<QAbstractButton*>().isEmpty());
        QVERIFY(!item->startsDragAt(item->switchRect().center()));
        QVERIFY(!item->startsDragAt(item->editRect().center()));
        QVERIFY(!item->startsDragAt(item->moreRect().center()));
        QVERIFY(item->startsDragAt(QPoint(200, 20)));
        // None of the questions above made the row live. The painted places are plain rectangles,
        // so checking for a drag does not cost the row its idle state.
        QVERIFY(!item->isLive());
    }

    if (trigger == QLatin1String("pointer enters")) {
        // The item sits at (10, 10) in its window, so its own point (200, 20) is (210, 30) there.
        QEnterEvent enter(QPointF(200, 20), QPointF(210, 30), QPointF(210, 30));
        QCoreApplication::sendEvent(item, &enter);
    } else if (trigger == QLatin1String("keyboard focus")) {
        // Keyboard focus only arrives in an active window, so the test activates it and waits
        // before setting the focus.
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        item->setFocus(Qt::TabFocusReason);
        // The controls now exist, but the focus stays on the row itself; moving straight on to the
        // switch would take the row out of the Tab order.
        QCOMPARE(QApplication::focusWidget(), item);
    } else if (trigger == QLatin1String("onSwitch()")) {
        QVERIFY(item->onSwitch());
    } else if (trigger == QLatin1String("editButton()")) {
        QVERIFY(item->editButton());
    } else if (trigger == QLatin1String("moreButton()")) {
        QVERIFY(item->moreButton());
    } else if (trigger == QLatin1String("menu()")) {
        QVERIFY(item->menu());
    } else if (trigger == QLatin1String("openMenu()")) {
        item->openMenu();
        QTRY_VERIFY(item->menu()->isVisible());
        // An open menu would keep catching input, so it is closed before the remaining checks.
        item->menu()->close();
    } else if (trigger == QLatin1String("screen reader later")) {
        // The row already exists here and has to react to the change itself, unlike the other
        // screen reader case, where it is made live from the start.
        QAccessible::setActive(true);
    }
    // The flag is program-wide, so it is cleared for the tests that follow, which expect idle
    // rows. The row must also stay live after this.
    QAccessible::setActive(false);

    QVERIFY(item->isLive());
    // The widgets stand where they were painted, shown and named.
    QCOMPARE(item->onSwitch()->geometry(), item->switchRect());
    QCOMPARE(item->editButton()->geometry(), item->editRect());
    QCOMPARE(item->moreButton()->geometry(), item->moreRect());
    QVERIFY(item->onSwitch()->isVisible());
    QVERIFY(item->editButton()->isVisible());
    QVERIFY(item->moreButton()->isVisible());
    QVERIFY(item->onSwitch()->isChecked());
    QCOMPARE(item->onSwitch()->accessibleName(), QStringLiteral("开启闹钟"));
    QCOMPARE(item->editButton()->accessibleName(), QStringLiteral("修改闹钟"));
    QCOMPARE(item->moreButton()->accessibleName(), QStringLiteral("更多操作"));
    // It stays live after the pointer has gone.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(item, &leave);
    // Going live is one-way: controls that disappeared again could take an open menu or a waiting
    // switch with them.
    QVERIFY(item->isLive());
}

void TestAlarmListItem::pressOnAPaintedControlReachesTheControl_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("switch") << QStringLiteral("switch");
    QTest::newRow("edit") << QStringLiteral("edit");
    QTest::newRow("more") << QStringLiteral("more");
}

void TestAlarmListItem::pressOnAPaintedControlReachesTheControl() {
    // A click with no enter event before it, as a test or a touch sends.
    QFETCH(QString, control);
    lists::Harness h;
    h.cache.saveData(QJsonArray{dayAlarm()}, QStringLiteral("0"));
    ItemWindow w(h, dayAlarm());
    AlarmListItem* item = w.item;
    QVERIFY(!item->isLive());
    QSignalSpy edits(item, &AlarmListItem::editRequested);
    // This name hides the time helper of the same name within this function.
    const QRect at = control == QLatin1String("switch") ? item->switchRect()
                     : control == QLatin1String("edit") ? item->editRect()
                                                        : item->moreRect();
    // The click is aimed at the item, since no control exists yet. The press has to make the
    // controls and be passed on to the one under it, and the release has to reach that same
    // control, or no click would come of it.
    QTest::mouseClick(item, Qt::LeftButton, {}, at.center());
    QVERIFY(item->isLive());
    if (control == QLatin1String("switch")) {
        QCOMPARE(h.requester.calls.size(), 1);
        QCOMPARE(h.requester.calls[0].path, kUpdate);
        QCOMPARE(lists::compact(h.requester.calls[0].body), QStringLiteral(R"({"id":"a1","on_state":0})"));
        QVERIFY(item->onSwitch()->isPending());
        h.requester.succeed(0);
        QVERIFY(!item->onSwitch()->isChecked());
        QVERIFY(item->isDimmed());
        QCOMPARE(h.eventsNamed(Event_updateLocalDataByOnChanged).size(), 1);
    } else {
        // Pressing edit or more must not touch the switch, which is made in the same step: no
        // request goes out and it is not left pressed.
        QVERIFY(h.requester.calls.isEmpty());
        QVERIFY(!item->onSwitch()->isDown());
    }
    // Exactly one signal for the edit button. Two would mean that both the row and the control had
    // acted on the same click.
    QCOMPARE(edits.size(), control == QLatin1String("edit") ? 1 : 0);
    if (control == QLatin1String("more")) {
        QTRY_VERIFY(item->menu()->isVisible());
        item->menu()->close();
    } else {
        QVERIFY(!item->menu()->isVisible());
    }
    // The control let go of the press: the next click acts again.
    QVERIFY(!item->editButton()->isDown());
    QVERIFY(!item->moreButton()->isDown());
}

void TestAlarmListItem::paintedControlsLookLikeTheWidgets_data() {
    QTest::addColumn<int>("on");
    QTest::newRow("on") << 1;
    QTest::newRow("off, dimmed") << 0;
}

void TestAlarmListItem::paintedControlsLookLikeTheWidgets() {
    QFETCH(int, on);
    lists::Harness h;
    ItemWindow w(h, dayAlarm(on));
    QVERIFY(!w.item->isLive());
    const QImage painted = w.item->grab().toImage();
    // The row goes live without any pointer or focus, so no hover or focus ring can account for a
    // difference between the two pictures.
    w.item->goLive();
    const QImage widgets = w.item->grab().toImage();
    // With this variable set, both pictures are saved for viewing; without it the test writes
    // nothing.
    const QString out = qEnvironmentVariable("BRIMBELL_SHOT_DIR");
    if (!out.isEmpty()) {
        painted.save(out + QStringLiteral("/row-%1-painted.png").arg(on));
        widgets.save(out + QStringLiteral("/row-%1-widgets.png").arg(on));
    }
    // Something is drawn where the switch is, and not the card's own colour.
    QVERIFY(painted.pixelColor(w.item->switchRect().center()) != painted.pixelColor(QPoint(200, 5)));
    // Equal to the pixel, so that nothing flickers when a row goes live under the pointer. The
    // dimmed case also covers the controls' reduced opacity.
    QCOMPARE(painted, widgets);
}

void TestAlarmListItem::tabReachesTheControlsOfIdleRows() {
    lists::Harness h;
    QWidget window;
    window.resize(520, 240);
    // The widgets are made in the order before, first, second, after. Tab order follows creation,
    // and the expected steps below rely on that.
    auto* before = new QLineEdit(&window);
    before->setGeometry(10, 0, 100, 20);
    auto* first = new AlarmListItem(h.layer, h.requester, h.scheduler, dayAlarm(), QStringLiteral("0"), 0,
                                    false, &window);
    first->setGeometry(10, 30, 500, AlarmListItem::itemHeight);
    auto* second = new AlarmListItem(h.layer, h.requester, h.scheduler, dayAlarm(), QStringLiteral("0"), 1,
                                     false, &window);
    second->setGeometry(10, 110, 500, AlarmListItem::itemHeight);
    auto* after = new QLineEdit(&window);
    after->setGeometry(10, 200, 100, 20);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(!first->isLive());
    QVERIFY(!second->isLive());

    // Backwards into an idle row lands on its last control, as it would
    // had the controls been there all along.
    after->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(second->isLive());
    // The row became live while the focus was arriving, and the focus went on to the last of the
    // new controls instead of staying on the row.
    QCOMPARE(QApplication::focusWidget(), second->moreButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), second->editButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), second->onSwitch());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), second);
    // The focus has come back as far as the second row itself, so the first one has had no reason
    // to go live yet.
    QVERIFY(!first->isLive());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(first->isLive());
    QCOMPARE(QApplication::focusWidget(), first->moreButton());

    // Forwards: the row, then its switch and buttons, then the next row.
    before->setFocus(Qt::OtherFocusReason);
    // Both rows are live by now, so these accessors create nothing. Called on an idle row they
    // would make it live and hide what the backward pass has tested.
    const QList<QWidget*> order{first,  first->onSwitch(), first->editButton(), first->moreButton(),
                                second, second->onSwitch()};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

// The widths cover text that fits, text that has to be cut, an empty text and no room at all,
// since the shortened text must match Qt's in each of these cases.
void TestAlarmListItem::measuredFontAnswersAsItsMetrics_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("time") << QStringLiteral("07:30") << 60;
    QTest::newRow("time, cut") << QStringLiteral("12:05") << 20;
    QTest::newRow("empty") << QString() << 40;
    QTest::newRow("summary, uncut") << QStringLiteral("每周一、三、五") << 400;
    QTest::newRow("summary, cut") << QStringLiteral("每周一、三、五") << 50;
    QTest::newRow("no room") << QStringLiteral("响铃后删除") << 0;
    QTest::newRow("mixed") << QStringLiteral("已跳过 05月06日 07:30") << 90;
}

void TestAlarmListItem::measuredFontAnswersAsItsMetrics() {
    QFETCH(QString, text);
    QFETCH(int, width);
    // Resolving fills what the sized font leaves open from the program's font, so that both
    // measuring objects start from the same complete font.
    const QFont font = Theme::sizedFont(20, QFont::Bold).resolve(QApplication::font());
    const QFontMetrics fresh(font);
    const MeasuredFont measured(font);
    // Asked twice: measured the first time, looked up the second.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(measured.horizontalAdvance(text), fresh.horizontalAdvance(text));
        QCOMPARE(measured.elidedText(text, width), fresh.elidedText(text, Qt::ElideRight, width));
        // Still one entry each after the second round, so that round was answered from the store.
        // Cutting a text adds nothing to the kept widths, and the empty text takes an entry like
        // any other.
        QCOMPARE(measured.cachedWidths(), 1);
        QCOMPARE(measured.cachedElisions(), 1);
    }
    // Another width is another answer, not the first one's.
    QCOMPARE(measured.elidedText(text, width + 30), fresh.elidedText(text, Qt::ElideRight, width + 30));
    // Shortened texts are kept by text and width together. Keyed by the text alone, a resized row
    // would go on showing the text cut for its old width.
    QCOMPARE(measured.cachedElisions(), 2);
}

void TestAlarmListItem::measuredFontStaysBounded() {
    const QFont font = Theme::sizedFont(12).resolve(QApplication::font());
    const QFontMetrics fresh(font);
    const MeasuredFont measured(font);
    // One name more than capacity plus ten, all different, so the limit is passed by eleven. The
    // size is checked after each step, because a bound that holds only at the end would not do.
    for (int i = 0; i <= MeasuredFont::capacity + 10; ++i) {
        const QString name = QStringLiteral("闹钟 %1").arg(i);
        QCOMPARE(measured.horizontalAdvance(name), fresh.horizontalAdvance(name));
        QCOMPARE(measured.elidedText(name, 40), fresh.elidedText(name, Qt::ElideRight, 40));
        QVERIFY(measured.cachedWidths() <= MeasuredFont::capacity);
        QVERIFY(measured.cachedElisions() <= MeasuredFont::capacity);
    }
    // What was let go is measured again, still right.
    const QString firstName = QStringLiteral("闹钟 0");
    QCOMPARE(measured.horizontalAdvance(firstName), fresh.horizontalAdvance(firstName));
    QCOMPARE(measured.elidedText(firstName, 40), fresh.elidedText(firstName, Qt::ElideRight, 40));
}

void TestAlarmListItem::timeAreaFollowsAFontChange() {
    lists::Harness h;
    QJsonObject meals = dayAlarm();
    meals.insert(QStringLiteral("content"),
                 json(QStringLiteral(R"({"type":"day","name":"三餐","time":["07:00","12:05","18:00"]})")));
    ItemWindow one(h, dayAlarm());
    ItemWindow several(h, meals);
    // Works out the expected width without any kept value: the widest of the item's times in the
    // current time font, plus the 2 pixels the item adds.
    const auto freshWidth = [](AlarmListItem* item) {
        const QFontMetrics fm(AlarmListItem::timeFont().font());
        int widest = 0;
        for (const QString& t : item->timeTexts())
            widest = qMax(widest, fm.horizontalAdvance(t));
        return widest + 2;
    };
    QCOMPARE(one.item->timeTextWidth(), freshWidth(one.item));
    QCOMPARE(several.item->timeTextWidth(), freshWidth(several.item));
    const int before = one.item->timeTextWidth();

    // A language switch changes the program's face; rows made before it
    // measure in the new one.
    const auto restoreLanguage = qScopeGuard([] { Theme::setLanguage(*qApp, QStringLiteral("zh-CN")); });
    // Only the program's face changes here, not the message catalogue. The guard made above puts
    // the language back even when a check below leaves the function early.
    Theme::setLanguage(*qApp, QStringLiteral("zh-TW"));
    // QFontInfo names the font actually found, so this fails where the face is not installed,
    // rather than comparing widths in some substitute.
    QCOMPARE(QFontInfo(AlarmListItem::timeFont().font()).family(), QStringLiteral("Noto Sans CJK TC"));
    QCOMPARE(one.item->timeTextWidth(), freshWidth(one.item));
    QCOMPARE(several.item->timeTextWidth(), freshWidth(several.item));

    // A face whose figures are wider, told to every widget the way the
    // program spreads a font change under its style sheet: a stale width
    // would show.
    const QFont programFont = QApplication::font();
    // Sets the font and then sends the change to every widget directly, so all rows have heard of
    // it by the time this returns.
    const auto spread = [](const QFont& font) {
        QApplication::setFont(font);
        QEvent change(QEvent::ApplicationFontChange);
        for (QWidget* w : QApplication::allWidgets())
            QApplication::sendEvent(w, &change);
    };
    // Guards run in reverse order. This one goes first and restores the face in use under zh-TW;
    // the language guard then follows with zh-CN. The other way round, the zh-TW face would be
    // left for later tests.
    const auto restoreFont = qScopeGuard([&] { spread(programFont); });
    QFont serif = programFont;
    serif.setFamilies({QStringLiteral("DejaVu Serif")});
    spread(serif);
    QCOMPARE(QFontInfo(AlarmListItem::timeFont().font()).family(), QStringLiteral("DejaVu Serif"));
    // Makes sure that the two faces differ in width. If they did not, a width left over from the
    // old face would pass the checks below.
    QVERIFY(freshWidth(one.item) != before);
    for (AlarmListItem* item : {one.item, several.item}) {
        QCOMPARE(item->timeTextWidth(), freshWidth(item));
        // The area a row paints and tests for clicks has to follow the new width too, not just the
        // number it reports.
        QCOMPARE(item->timeRect().width(), item->timeTextWidth());
    }
    // A row made now measures in the new face too.
    ItemWindow later(h, dayAlarm());
    QCOMPARE(later.item->timeTextWidth(), one.item->timeTextWidth());

    // Moved to another screen (whose resolution the metrics follow), a row
    // measures again in the fonts as they are then.
    QFont mono = programFont;
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono")});
    QApplication::setFont(mono);
    QEvent moved(QEvent::ScreenChangeInternal);
    // The screen change is sent to one row only, and only that row is checked afterwards.
    QApplication::sendEvent(one.item, &moved);
    QCOMPARE(QFontInfo(AlarmListItem::timeFont().font()).family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(one.item->timeTextWidth(), freshWidth(one.item));
}

void TestAlarmListItem::keptMeasuresPaintAsFreshOnes_data() {
    QTest::addColumn<QJsonObject>("record");
    // Puts other content into the daily alarm and keeps its id and category. The second argument
    // switches the alarm off for the dimmed case.
    const auto with = [](const QString& content, int on = 1) {
        QJsonObject record = dayAlarm(on);
        record.insert(QStringLiteral("content"), json(content));
        return record;
    };
    // Names of their own, so the first round measures them afresh.
    QTest::newRow("one time, long name") << with(QStringLiteral(
        R"({"type":"day","name":"每天早上七点半起床跑步然后吃早饭再出门上班","time":["07:30"],"once":true})"));
    QTest::newRow("several times") << with(QStringLiteral(
        R"({"type":"week","name":"一三五的三餐时间提醒","freq":[1,3,5],"time":["08:00","12:05","20:00"]})"));
    QTest::newRow("summary and tips") << with(QStringLiteral(
        R"({"type":"month","name":"每月一号和十五号交房租","freq":[1,15],"cc":true,"time":["09:00"]})"));
    QTest::newRow("off, dimmed") << with(
        QStringLiteral(R"({"type":"year","name":"年度体检预约","freqMonth":[1,6],"freqDate":[1],)"
                       R"("time":["10:00"],"exec":"echo hi"})"),
        0);
    QTest::newRow("countdown") << countdown(at(QStringLiteral("2024-05-06 09:58:30")));
}

// Paints the same record in new items over and over. Nothing advances the clock, so a difference
// between the rounds can only come from the measuring.
void TestAlarmListItem::keptMeasuresPaintAsFreshOnes() {
    QFETCH(QJsonObject, record);
    lists::Harness h(at(QStringLiteral("2024-05-06 10:00:00")));
    const QString out = qEnvironmentVariable("BRIMBELL_SHOT_DIR");
    // Two widths (names and summaries cut at each), twice: the second round
    // paints from what the first measured and must not differ by a pixel.
    const QList<int> widths{500, 330};
    QList<QImage> first;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < widths.size(); ++i) {
            // A new window and item each time: what the second round finds already measured has
            // outlived the item that measured it.
            ItemWindow w(h, record);
            w.item->resize(widths[i], AlarmListItem::itemHeight);
            const QImage shot = w.item->grab().toImage();
            if (round == 0) {
                first.append(shot);
                if (!out.isEmpty())
                    shot.save(out + QStringLiteral("/kept-%1-%2.png")
                                        .arg(QString::fromLatin1(QTest::currentDataTag()))
                                        .arg(widths[i]));
            } else {
                // The first round appended its pictures in the order of the widths, so the same
                // index means the same width.
                QCOMPARE(shot, first[i]);
            }
        }
    }
}

int main(int argc, char** argv) {
    // Comes before the application object, so that whatever looks up the user's folders from here
    // on already finds the temporary ones.
    lists::isolateUserFolders();
    QApplication app(argc, argv);
    // Applied before the first widget is made, since the tests compare colours and text widths
    // that come from the theme and the program's font.
    Theme::apply(app);
    TestAlarmListItem test;
    // The number of failed tests becomes the exit code, so zero means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alarm_list_item.moc"
