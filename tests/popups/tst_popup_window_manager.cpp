// SPDX-License-Identifier: MIT
// The popup window manager against the real window shell on the test display.
#include "host/host_bridge.h"
#include "host/shell/window_shell.h"
#include "tests/support/log_capture.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/host_client.h"
#include "ui/core/popup_window_manager.h"
#include "ui/core/start_params.h"
#include "ui/core/views/shell_window_ops.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>

using namespace brimbell;
using brimbell::test::LogCapture;

namespace {

// Popup ids begin with this time in base 36: 1767225600000 comes out as "mjuohs00", the prefix
// popupIdsAndDefinition expects. Changing the constant means changing that prefix too.
constexpr qint64 kStartMs = 1767225600000; // 2026-01-01 00:00 UTC

// Builds a record the way the manager takes it: the id sits at the top level, while the name that
// becomes the entry's ringName is nested in content. Tests that need a numeric id, no name or
// content as text build or alter the object themselves.
QJsonObject alarmRecord(const QString& id, const QString& name) {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("category"), QStringLiteral("0")},
        {QStringLiteral("on_state"), 1},
        {QStringLiteral("content"), QJsonObject{{QStringLiteral("type"), QStringLiteral("day")},
                                                {QStringLiteral("name"), name},
                                                {QStringLiteral("time"), QJsonArray{QStringLiteral("07:30")}},
                                                {QStringLiteral("ring"), 3}}},
    };
}

// Everything a manager in the main window's UI layer works with.
struct Fixture {
    // The order of these members matters. The client refers to the bridge, and the manager made
    // below is given the client, the bus, the clock and the shell by reference, so they are
    // declared before it and outlive it.
    HostBridge bridge;
    HostClient client{bridge};
    EventBus bus;
    ManualClock clock{kStartMs};
    WindowShell shell;
    std::unique_ptr<PopupWindowManager> mgr;
    // Payloads of the start-delay events in order of arrival. A test checks the size to see that a
    // delay was started once, or not at all.
    QList<QJsonValue> delays;

    Fixture() {
        mgr =
            std::make_unique<PopupWindowManager>(std::make_unique<ShellWindowOps>(shell), client, bus, clock);
        // The two tests that build their own manager leave this call out, because they send no
        // bridge events and call the manager directly. Tests on this fixture do both.
        mgr->initAlarmWindowManager();
        bus.on(Event_alarmStartDelay, [this](const QJsonValue& payload) { delays << payload; });
    }
    ~Fixture() {
        // The manager goes first, so it is no longer there to react when the remaining windows are
        // destroyed. The loop then walks a separate list taken beforehand, not one that
        // destroyWindow could be changing under it.
        mgr.reset();
        const auto windows = shell.windows();
        for (HostWindow* w : windows)
            shell.destroyWindow(w);
    }

    // Goes from popup id to list index to label to shell window. The result is null as soon as the
    // entry has left the list, even if the shell still has the window, so tests that must prove a
    // window is gone ask the shell by label instead.
    HostWindow* window(const QString& popupId) const {
        const int i = mgr->indexOf(popupId);
        return i < 0 ? nullptr : shell.findByLabel(mgr->entries().at(i).label);
    }
    QRect area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    qreal dpr() const { return QGuiApplication::primaryScreen()->devicePixelRatio(); }
    // The expected place in physical pixels, worked out from the real primary screen. It depends
    // on the index alone and not on the list, so a test can ask for a slot before or after popups
    // move.
    QPoint slot(int i) const { return PopupWindowManager::slotPosition(i, area(), dpr()); }
    static QPoint pos(const HostWindow* w) { return WindowShell::outerPosition(w); }

    // Opens `n` alarm popups and waits until each is shown at its slot.
    QStringList openAlarms(int n, const QString& prefix = QStringLiteral("a")) {
        QStringList ids;
        // The popups are requested in one go, before any waiting, so their indexes follow the
        // order of the calls when the list starts empty.
        for (int i = 0; i < n; ++i)
            ids << mgr->showAlarmWindow(
                alarmRecord(prefix + QString::number(i), QStringLiteral("闹钟 ") + QString::number(i)));
        for (int i = 0; i < n; ++i) {
            const QString id = ids.at(i);
            // The QTRY macros leave the enclosing function with a plain return when they fail,
            // which does not compile in a function that returns a list. The lambda gives them a
            // void scope, and the check after it stops the loop, since the failure ends just the
            // lambda.
            [&] {
                QTRY_VERIFY_WITH_TIMEOUT(window(id) && window(id)->isVisible(), 10000);
                QTRY_COMPARE_WITH_TIMEOUT(pos(window(id)), slot(mgr->indexOf(id)), 5000);
            }();
            if (QTest::currentTestFailed())
                break;
        }
        return ids;
    }

    // Runs every slide to its end and checks each popup sits on its slot.
    bool settle() {
        // Advancing the manual clock fires the slide steps, but the window system may apply a move
        // later. That is why each position below is polled in real time instead of being compared
        // at once.
        clock.advance(PopupWindowManager::moveDurationMs);
        const auto& entries = mgr->entries();
        for (int i = 0; i < entries.size(); ++i) {
            HostWindow* w = shell.findByLabel(entries.at(i).label);
            // A listed popup without a window fails here at once, so settle() does not suit a test
            // that destroys a window behind the manager's back.
            if (!w || !QTest::qWaitFor([&] { return pos(w) == slot(i); }, 5000)) {
                qWarning() << "slot" << i << "of" << entries.at(i).label << "at" << (w ? pos(w) : QPoint())
                           << "expected" << slot(i);
                return false;
            }
        }
        return true;
    }
};

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. The tests share no state: each builds the managers and windows it needs.
class TestPopupWindowManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void slotRule_data();
    void slotRule();
    void popupIdsAndDefinition();
    void startAddressRoundTrip_data();
    void startAddressRoundTrip();
    void threePopupsStackAndSlideDown();
    void laterMindDestroysAndStartsDelay();
    void laterMindForUnlistedPopup();
    void closeRequestDestroys();
    void pomodoroCloseRequest();
    void missedAlarmsPopupTakesTheNextSlot();
    void closedByWindowSystem();
    void tenPopupsRestack();
    void quickRestacksEndOnTargets();
    void restackBeforeCreationReport();
    void hundredPopups();
    void failedPositionReadMovesAtOnce();
    void failedCreationKeepsItsSlot();
    void windowGoneBehindItsBack();
};

void TestPopupWindowManager::slotRule_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QPoint>("expected");

    // The popup is 300 x 180 with a 10 pixel gap, so slot 0 starts 310 left of the area's right
    // edge and 190 above its bottom. In logical pixels that is 1920 - 310 = 1610 and 1040 - 190 =
    // 850; times 1.5 it gives 2415 and 1275.
    QTest::newRow("dpr 1.5 on 1920x1040") << QRect(0, 0, 1920, 1040) << 1.5 << 0 << QPoint(2415, 1275);
    // One slot up is 190 logical pixels: (850 - 190) * 1.5 = 990.
    QTest::newRow("dpr 1.5 slot 1") << QRect(0, 0, 1920, 1040) << 1.5 << 1 << QPoint(2415, 990);
    QTest::newRow("dpr 1 slot 0") << QRect(0, 0, 1920, 1080) << 1.0 << 0 << QPoint(1610, 890);
    QTest::newRow("dpr 1 slot 2") << QRect(0, 0, 1920, 1080) << 1.0 << 2 << QPoint(1610, 510);
    // Slot 5 would be at 890 - 5 * 190 = -60, above the area, so y stops at the top edge. Slots
    // higher than this one share the same position.
    QTest::newRow("above the top is y 0") << QRect(0, 0, 1920, 1080) << 1.0 << 5 << QPoint(1610, 0);
    QTest::newRow("far above the top") << QRect(0, 0, 1920, 1080) << 2.0 << 99 << QPoint(3220, 0);
    // Here x would be 200 - 310 = -110. It is held at the left edge, so a popup wider than the
    // area runs off on the right and not on the left.
    QTest::newRow("narrower than a popup") << QRect(0, 0, 200, 600) << 1.0 << 0 << QPoint(0, 410);
    // 311 - 310 leaves 1 logical pixel, and 1 * 1.5 = 1.5 becomes 2. The row below does the same
    // for y with 191 - 190.
    QTest::newRow("half rounds up in x") << QRect(0, 0, 311, 1000) << 1.5 << 0 << QPoint(2, 1215);
    QTest::newRow("half rounds up in y") << QRect(0, 0, 1000, 191) << 1.5 << 0 << QPoint(1035, 2);
    // A ratio of zero would otherwise put every popup at the origin. The result equals the row for
    // slot 0 at ratio 1.
    QTest::newRow("unknown ratio is 1") << QRect(0, 0, 1920, 1080) << 0.0 << 0 << QPoint(1610, 890);
    // Task bars at the top or left move the area's origin; the stack follows it.
    QTest::newRow("task bar at the top") << QRect(0, 40, 1920, 1040) << 1.0 << 0 << QPoint(1610, 890);
    // The origin is added before the gap is taken off: 48 + 1872 - 310 = 1610, the same x as on a
    // full-width area, because the right edge has not moved.
    QTest::newRow("task bar at the left") << QRect(48, 0, 1872, 1080) << 1.0 << 0 << QPoint(1610, 890);
    // 40 + 1040 - 190 - 6 * 190 = -250, which is held at the area's own top, 40, and not at 0.
    // Otherwise the popup would lie under the task bar.
    QTest::newRow("top bar, slot above the top") << QRect(0, 40, 1920, 1040) << 1.0 << 6 << QPoint(1610, 40);
    // The origin is scaled along with the rest: (1920 + 1280 - 310) * 2 = 5780 and (800 - 190) * 2
    // = 1220.
    QTest::newRow("second screen, dpr 2") << QRect(1920, 0, 1280, 800) << 2.0 << 0 << QPoint(5780, 1220);
}

void TestPopupWindowManager::slotRule() {
    QFETCH(QRect, area);
    QFETCH(qreal, dpr);
    QFETCH(int, slot);
    QFETCH(QPoint, expected);
    QCOMPARE(PopupWindowManager::slotPosition(slot, area, dpr), expected);
}

void TestPopupWindowManager::popupIdsAndDefinition() {
    const QRegularExpression shape(QStringLiteral("^mjuohs00[0-9a-z]{8}$"));
    QSet<QString> seen;
    // The time is the same for all fifty ids, so any difference comes from the eight characters
    // after the prefix. The bound of 45 leaves room for a chance repeat without failing the test.
    for (int i = 0; i < 50; ++i) {
        const QString id = PopupWindowManager::makePopupId(kStartMs);
        QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
        seen.insert(id);
    }
    QVERIFY(seen.size() > 45); // random tails, not a counter

    const WindowDefinition def = PopupWindowManager::popupDefinition(QStringLiteral("alarm_x"), QUrl());
    QCOMPARE(def.label, QStringLiteral("alarm_x"));
    QCOMPARE(def.title, QStringLiteral("Brimbell"));
    QCOMPARE(def.innerSize, QSize(300, 180));
    QVERIFY(!def.resizable);
    QVERIFY(!def.decorations);
    QVERIFY(def.alwaysOnTop);
    QVERIFY(def.skipTaskbar);
    // Created hidden, so that a popup is not seen at some default place before the manager has
    // moved it to its slot.
    QVERIFY(!def.visible);

    Fixture f;
    const QString alarm = f.mgr->showAlarmWindow(alarmRecord(QStringLiteral("7"), QStringLiteral("起床")));
    const QString pomodoro =
        f.mgr->showPomodoroWindow(QJsonObject{{QStringLiteral("phase"), QStringLiteral("focus")}});
    QVERIFY(alarm.startsWith(QStringLiteral("mjuohs00")));
    QCOMPARE(f.mgr->entries().size(), 2);
    // Copies, because two more popups are added to the list further down while these values are
    // still in use.
    const PopupEntry a = f.mgr->entries().at(0);
    const PopupEntry p = f.mgr->entries().at(1);
    QCOMPARE(a.label, QStringLiteral("alarm_") + alarm);
    // The id keeps its JSON type: text "7" stays text, and the numeric 12 further down stays a
    // number. Code that compares alarm ids has to allow for both.
    QCOMPARE(a.alarmId, QJsonValue(QStringLiteral("7")));
    QCOMPARE(a.ringName, QStringLiteral("起床"));
    QVERIFY(a.kind.isEmpty());
    QCOMPARE(p.label, QStringLiteral("pomodoro_") + pomodoro);
    // A pomodoro entry holds an empty text as its alarm id, not a null or undefined JSON value.
    QCOMPARE(p.alarmId, QJsonValue(QString()));
    QVERIFY(p.ringName.isEmpty());
    QCOMPARE(p.kind, QStringLiteral("pomodoro"));
    // A record whose content is still JSON text, and one with a numeric id and no name.
    QJsonObject wire = alarmRecord(QStringLiteral("8"), QStringLiteral("wire"));
    // Content may arrive as an object or as JSON text. The name has to come out of both, here as
    // the ring name of the third entry.
    wire.insert(QStringLiteral("content"), QStringLiteral("{\"type\":\"day\",\"name\":\"午饭\"}"));
    f.mgr->showAlarmWindow(wire);
    QCOMPARE(f.mgr->entries().at(2).ringName, QStringLiteral("午饭"));
    f.mgr->showAlarmWindow(
        QJsonObject{{QStringLiteral("id"), 12}, {QStringLiteral("content"), QJsonObject{}}});
    QCOMPARE(f.mgr->entries().at(3).alarmId, QJsonValue(12));
    QVERIFY(f.mgr->entries().at(3).ringName.isEmpty());

    HostWindow* w = f.shell.findByLabel(a.label);
    QVERIFY(w);
    // This holds because the event loop has not run since the popup was requested. A wait placed
    // before this line could let the window appear and break the check.
    QVERIFY(!w->isVisible()); // hidden until it is placed
    QCOMPARE(w->definition().innerSize, QSize(300, 180));
    QVERIFY(w->definition().alwaysOnTop);
    QVERIFY(w->definition().skipTaskbar);
    const StartParams params = StartParams::fromUrl(w->startAddress());
    QCOMPARE(params.type, QStringLiteral("showAlarm"));
    QCOMPARE(params.popupId, alarm);
    const StartParams pp = StartParams::fromUrl(f.shell.findByLabel(p.label)->startAddress());
    QCOMPARE(pp.type, QStringLiteral("showPomodoro"));
    QCOMPARE(QJsonDocument::fromJson(pp.data.toUtf8()).object().value(QStringLiteral("phase")),
             QJsonValue(QStringLiteral("focus")));
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w->size(), QSize(300, 180), 5000);
}

void TestPopupWindowManager::startAddressRoundTrip_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("percent and ampersand") << QStringLiteral("100% & done");
    // If the separators in this name were not escaped, it would add parameters of its own, replace
    // popup_id and cut the address off at the hash.
    QTest::newRow("looks like a query") << QStringLiteral("a=1&data=%7B&popup_id=x#frag");
    // Form-style decoding turns a plus into a space, so this row fails if either side treats the
    // address that way.
    QTest::newRow("plus and spaces") << QStringLiteral("1 + 1 = 2");
    // The emoji lies outside the basic plane and takes two UTF-16 units, so encoding unit by unit
    // would damage it.
    QTest::newRow("chinese and emoji") << QStringLiteral("喝水 \U0001F964 ～");
    // These are the marks that encodeURIComponent leaves unescaped. They must survive the trip
    // whether or not the encoder escapes them.
    QTest::newRow("kept characters") << QStringLiteral("-_.!~*'()");
    // The literal %25 shows up double decoding, which would turn it into a lone percent sign.
    // Quotes and the backslash are escaped once by JSON and must then pass through the address
    // intact.
    QTest::newRow("quotes and backslash") << QStringLiteral("say \"hi\" \\ %25");
}

void TestPopupWindowManager::startAddressRoundTrip() {
    QFETCH(QString, name);
    Fixture f;
    const QJsonObject record = alarmRecord(QStringLiteral("r1"), name);
    // Builds just the address and opens no window, so the encoding is tested without the window
    // system.
    const QUrl address = f.mgr->startAddress(QStringLiteral("showAlarm"), QStringLiteral("pid"), record);
    const QString encoded = QString::fromUtf8(address.toEncoded());
    QVERIFY2(encoded.startsWith(QStringLiteral("index.html?type=showAlarm&popup_id=pid&data=")),
             qPrintable(encoded));
    // Only the two separators: nothing of the data can start a parameter of its own.
    QCOMPARE(encoded.count(u'&'), 2);
    // A raw hash would start the fragment, and the rest of the data would no longer belong to the
    // query.
    QVERIFY(!encoded.contains(u'#'));

    const StartParams params = StartParams::fromUrl(address);
    QVERIFY(params.hasData && params.hasPopupId);
    QCOMPARE(params.popupId, QStringLiteral("pid"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(params.data.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Comparing whole objects covers numbers and nested arrays as well as the name. Key order
    // plays no part in it.
    QCOMPARE(doc.object(), record);
    QCOMPARE(
        doc.object().value(QStringLiteral("content")).toObject().value(QStringLiteral("name")).toString(),
        name);
}

void TestPopupWindowManager::threePopupsStackAndSlideDown() {
    Fixture f;
    const QStringList ids = f.openAlarms(3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(f.mgr->entries().at(i).popupId, ids.at(i)); // first opened at the bottom
        QCOMPARE(f.pos(f.window(ids.at(i))), f.slot(i));
    }
    // The distance is 180 of popup plus 10 of gap. The check needs two unclamped slots, and the
    // slide below needs three, so the display must offer at least 3 * 190 = 570 logical pixels of
    // height.
    QCOMPARE(f.slot(0).y() - f.slot(1).y(), qRound(190 * f.dpr()));

    LogCapture log;
    HostWindow* bottom = f.window(ids.at(0));
    QPointer<HostWindow> bottomGuard(bottom);
    f.bridge.emitEvent(QStringLiteral("alarm-close-request"),
                       QJsonObject{{QStringLiteral("popup_id"), ids.at(0)}});
    // Waits for the request to pass from the bridge to the manager. The shrinking list and the
    // vanished window are checked separately, since one does not prove the other.
    QTRY_COMPARE(f.mgr->entries().size(), 2);
    QTRY_VERIFY(!f.shell.findByLabel(QStringLiteral("alarm_") + ids.at(0)));
    QVERIFY(log.contains(QStringLiteral("[windowMgr] received alarm-close-request, popupId: ") + ids.at(0)));
    QVERIFY(log.contains(QStringLiteral("[windowMgr] calling win.destroy() for label: alarm_") + ids.at(0)));
    QVERIFY(log.contains(QStringLiteral("[windowMgr] destroy() resolved for popupId: ") + ids.at(0)));

    // The slide: nine steps 50 ms apart, cubic ease-out, 190 logical pixels down.
    const QList<int> offsets{0, 63, 110, 144, 166, 180, 187, 190, 190};
    const int startY1 = f.slot(1).y();
    const int startY2 = f.slot(2).y();
    HostWindow* w1 = f.window(ids.at(1));
    HostWindow* w2 = f.window(ids.at(2));
    QCOMPARE(f.pos(w1).y(), startY1); // nothing moves before the clock runs
    for (int d = 0; d <= 8; ++d) {
        // The first step is due at once, so advancing by 0 fires it with offset 0. The ninth falls
        // at 8 * 50 = 400 ms.
        f.clock.advance(d == 0 ? 0 : 50);
        const int offset = qRound(offsets.at(d) * f.dpr());
        // Polling cannot miss a step, because the manual clock stands still until the next
        // advance. The window rests at this offset until then.
        QTRY_COMPARE_WITH_TIMEOUT(f.pos(w1), QPoint(f.slot(0).x(), startY1 + offset), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(f.pos(w2), QPoint(f.slot(1).x(), startY2 + offset), 5000);
    }
    QCOMPARE(f.pos(w1), f.slot(0));
    QCOMPARE(f.pos(w2), f.slot(1));
    QCOMPARE(f.clock.pendingCount(), 0);
}

void TestPopupWindowManager::laterMindDestroysAndStartsDelay() {
    Fixture f;
    const QStringList ids = f.openAlarms(2);
    LogCapture log;
    f.bridge.emitEvent(QStringLiteral("alarm-later-mind"),
                       QJsonObject{{QStringLiteral("popup_id"), ids.at(0)},
                                   {QStringLiteral("alarm_id"), QStringLiteral("a0")}});
    QTRY_COMPARE(f.delays.size(), 1);
    // The event carries the alarm id but no name, so the ring name has to come from the popup's
    // entry. It must be read before the entry is removed, or it would arrive empty as in the
    // unlisted case.
    QCOMPARE(f.delays.at(0).toObject(),
             (QJsonObject{{QStringLiteral("alarmId"), QStringLiteral("a0")},
                          {QStringLiteral("ringName"), QStringLiteral("闹钟 0")}}));
    QTRY_VERIFY(!f.shell.findByLabel(QStringLiteral("alarm_") + ids.at(0)));
    QCOMPARE(f.mgr->entries().size(), 1);
    QCOMPARE(f.mgr->entries().at(0).popupId, ids.at(1));
    QVERIFY(log.contains(QStringLiteral("[windowMgr] received alarm-later-mind, popupId: ") + ids.at(0) +
                         QStringLiteral(" alarmId: a0")));
    QVERIFY(log.contains(QStringLiteral("[windowMgr] destroying window for popupId: ") + ids.at(0)));
    QVERIFY(f.settle());
}

void TestPopupWindowManager::laterMindForUnlistedPopup() {
    Fixture f;
    const QStringList ids = f.openAlarms(1);
    LogCapture log;
    f.bridge.emitEvent(QStringLiteral("alarm-later-mind"),
                       QJsonObject{{QStringLiteral("popup_id"), QStringLiteral("gone123")},
                                   {QStringLiteral("alarm_id"), QStringLiteral("a9")}});
    QTRY_COMPARE(f.delays.size(), 1);
    // The delay still starts when the popup is not in the list, so the user's choice is not lost.
    // There is no entry to take a name from, which leaves the ring name empty.
    QCOMPARE(f.delays.at(0).toObject(), (QJsonObject{{QStringLiteral("alarmId"), QStringLiteral("a9")},
                                                     {QStringLiteral("ringName"), QString()}}));
    QVERIFY(log.contains(
        QStringLiteral("[windowMgr] removeAndReposition: popupId not found: gone123 current windows: [\"") +
        ids.at(0) + QStringLiteral("\"]")));
    QCOMPARE(f.mgr->entries().size(), 1); // the other popup is untouched
    QVERIFY(f.window(ids.at(0)));

    // An alarm id that is not a text or a number counts as the empty text.
    f.bridge.emitEvent(QStringLiteral("alarm-later-mind"),
                       QJsonObject{{QStringLiteral("popup_id"), QStringLiteral("x")},
                                   {QStringLiteral("alarm_id"), QJsonArray{1}}});
    // The size is checked before the second payload is read, since at(1) is out of range until the
    // event has come through.
    QTRY_COMPARE(f.delays.size(), 2);
    QCOMPARE(f.delays.at(1).toObject().value(QStringLiteral("alarmId")), QJsonValue(QString()));
}

void TestPopupWindowManager::closeRequestDestroys() {
    Fixture f;
    f.openAlarms(1);
    LogCapture log;
    // A popup whose window is already gone: the not-found lines, the list corrected.
    f.bridge.emitEvent(QStringLiteral("alarm-close-request"),
                       QJsonObject{{QStringLiteral("popup_id"), QStringLiteral("nope")}});
    // The label is built from the requested id alone, so the lookup in the shell is tried and
    // logged even though no entry has that id.
    QTRY_VERIFY(log.contains(
        QStringLiteral("[windowMgr] getByLabel returned null, label: alarm_nope popupId: nope")));
    // Exactly one line: a single request must not run the removal twice.
    QTRY_VERIFY(log.lines().filter(QStringLiteral("removeAndReposition: popupId not found: nope")).size() ==
                1);
    QCOMPARE(f.mgr->entries().size(), 1);
    QVERIFY(f.delays.isEmpty()); // closing never starts a delay
}

void TestPopupWindowManager::missedAlarmsPopupTakesTheNextSlot() {
    Fixture f;
    const QStringList alarms = f.openAlarms(1);
    QStringList removed;
    QObject::connect(f.mgr.get(), &PopupWindowManager::popupRemoved, f.mgr.get(),
                     [&removed](const QString& id) { removed << id; });
    const QJsonObject data{{QStringLiteral("items"), QJsonArray{}}, {QStringLiteral("total"), 0}};
    const QString missed = f.mgr->showMissedWindow(data);
    QCOMPARE(f.mgr->entries().at(1).label, QStringLiteral("missed_") + missed);
    QCOMPARE(f.mgr->entries().at(1).kind, QStringLiteral("missed"));
    QTRY_VERIFY_WITH_TIMEOUT(f.window(missed) && f.window(missed)->isVisible(), 10000);
    // Kinds share one stack. This popup takes slot 1 because the alarm popup holds slot 0, not
    // because of what it shows.
    QTRY_COMPARE(f.pos(f.window(missed)), f.slot(1));
    const StartParams params = StartParams::fromUrl(f.window(missed)->startAddress());
    QCOMPARE(params.type, QStringLiteral("showMissed"));
    QCOMPARE(params.popupId, missed);
    QVERIFY(!params.isMain());

    // Its close button speaks the alarm popups' close request; the alarm below
    // going slides it down, and its own end is told.
    f.bridge.emitEvent(QStringLiteral("alarm-close-request"),
                       QJsonObject{{QStringLiteral("popup_id"), alarms.at(0)}});
    // Comparing the full list checks the order and also that the signal came once for this popup.
    QTRY_COMPARE(removed, QStringList{alarms.at(0)});
    QVERIFY(f.settle());
    f.bridge.emitEvent(QStringLiteral("alarm-close-request"),
                       QJsonObject{{QStringLiteral("popup_id"), missed}});
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro's arguments at the comma.
    QTRY_COMPARE(removed, (QStringList{alarms.at(0), missed}));
    QTRY_VERIFY(!f.shell.findByLabel(QStringLiteral("missed_") + missed));
    QVERIFY(f.mgr->entries().isEmpty());
    QVERIFY(f.delays.isEmpty());
}

void TestPopupWindowManager::pomodoroCloseRequest() {
    Fixture f;
    const QStringList alarms = f.openAlarms(1);
    const QString pomodoro =
        f.mgr->showPomodoroWindow(QJsonObject{{QStringLiteral("phase"), QStringLiteral("break")}});
    QTRY_VERIFY_WITH_TIMEOUT(f.window(pomodoro) && f.window(pomodoro)->isVisible(), 10000);
    QTRY_COMPARE(f.pos(f.window(pomodoro)), f.slot(1));

    LogCapture log;
    // A request without a payload counts as one for the empty id. It must match no entry and leave
    // both popups alone.
    f.bridge.emitEvent(QStringLiteral("pomodoro-close-request"), QJsonValue());
    // The two spaces after "not found:" are what remains around the empty id. The list that
    // follows is compact JSON in slot order.
    const QString notFound =
        QStringLiteral("[windowMgr] removeAndReposition: popupId not found:  current windows: [\"") +
        alarms.at(0) + QStringLiteral("\",\"") + pomodoro + QStringLiteral("\"]");
    QTRY_VERIFY(log.contains(notFound));
    QVERIFY(log.contains(QStringLiteral("[windowMgr] received pomodoro-close-request, popupId: ")));
    QCOMPARE(f.mgr->entries().size(), 2);

    f.bridge.emitEvent(QStringLiteral("pomodoro-close-request"),
                       QJsonObject{{QStringLiteral("popup_id"), pomodoro}});
    QTRY_COMPARE(f.mgr->entries().size(), 1);
    QTRY_VERIFY(!f.shell.findByLabel(QStringLiteral("pomodoro_") + pomodoro));
    QVERIFY(f.window(alarms.at(0)));
}

void TestPopupWindowManager::closedByWindowSystem() {
    Fixture f;
    const QStringList ids = f.openAlarms(3);
    const QString pomodoro = f.mgr->showPomodoroWindow(QJsonObject{});
    QTRY_VERIFY_WITH_TIMEOUT(f.window(pomodoro) && f.window(pomodoro)->isVisible(), 10000);
    LogCapture log;
    // The system's close gesture arrives as a close event on the window.
    QVERIFY(f.window(ids.at(1))->close());
    QTRY_VERIFY(!f.shell.findByLabel(QStringLiteral("alarm_") + ids.at(1)));
    QCOMPARE(f.mgr->entries().size(), 3);
    QVERIFY(log.contains(QStringLiteral("[windowMgr] onCloseRequested popupId: ") + ids.at(1)));
    QVERIFY(f.settle());
    // With slot 1 vacated, the third alarm moves from slot 2 to 1 and the pomodoro popup from 3 to
    // 2. The popup below the gap stays where it was.
    QCOMPARE(f.pos(f.window(ids.at(2))), f.slot(1));
    QCOMPARE(f.pos(f.window(pomodoro)), f.slot(2));

    // A pomodoro popup closed this way leaves the list too, without a line.
    log.clear();
    // The same gesture on the other kind. The list still shrinks, so the missing log line does not
    // mean that the close went unnoticed.
    QVERIFY(f.window(pomodoro)->close());
    QTRY_COMPARE(f.mgr->entries().size(), 2);
    QVERIFY(log.lines().filter(QStringLiteral("onCloseRequested")).isEmpty());
    QVERIFY(f.delays.isEmpty());
}

void TestPopupWindowManager::tenPopupsRestack() {
    Fixture f;
    QStringList ids = f.openAlarms(10);
    // Out of the middle, the bottom and the top, by each of the three ways.
    f.mgr->destroyPopupWindow(ids.at(4));
    // Each restack is brought to rest before the next removal, so a failure points at one way of
    // closing. Overlapping slides have their own test.
    QVERIFY(f.settle());
    f.bridge.emitEvent(QStringLiteral("alarm-close-request"),
                       QJsonObject{{QStringLiteral("popup_id"), ids.at(0)}});
    QTRY_COMPARE(f.mgr->entries().size(), 8);
    QVERIFY(f.settle());
    f.bridge.emitEvent(QStringLiteral("alarm-later-mind"),
                       QJsonObject{{QStringLiteral("popup_id"), ids.at(9)},
                                   {QStringLiteral("alarm_id"), QStringLiteral("a9")}});
    QTRY_COMPARE(f.mgr->entries().size(), 7);
    QVERIFY(f.settle());
    // The ids are compared as well as the positions, because on a low screen the upper slots share
    // the top edge and positions alone would not show a wrong order.
    const QStringList left{ids.at(1), ids.at(2), ids.at(3), ids.at(5), ids.at(6), ids.at(7), ids.at(8)};
    for (int i = 0; i < left.size(); ++i)
        QCOMPARE(f.mgr->entries().at(i).popupId, left.at(i));
    // A new popup goes on top of what is left.
    const QString fresh = f.mgr->showAlarmWindow(alarmRecord(QStringLiteral("n"), QStringLiteral("new")));
    QTRY_VERIFY_WITH_TIMEOUT(f.window(fresh) && f.window(fresh)->isVisible(), 10000);
    // Seven popups are left in slots 0 to 6, so the new one gets 7, even though ten had been
    // opened before it.
    QTRY_COMPARE(f.pos(f.window(fresh)), f.slot(7));
}

void TestPopupWindowManager::restackBeforeCreationReport() {
    Fixture f;
    QStringList ids;
    // Nothing in this loop or before the removal below runs the event loop, so no creation can
    // have been reported yet. A wait in between would turn this into an ordinary slide.
    for (int i = 0; i < 3; ++i)
        ids << f.mgr->showAlarmWindow(
            alarmRecord(QStringLiteral("q") + QString::number(i), QStringLiteral("q")));
    // Gone before any window reported its creation: the others restack while still hidden.
    f.mgr->destroyPopupWindow(ids.at(0));
    HostWindow* a = f.window(ids.at(1));
    HostWindow* b = f.window(ids.at(2));
    QVERIFY(a && b);
    QTRY_VERIFY_WITH_TIMEOUT(a->isVisible() && b->isVisible(), 10000);
    // They appear at their new slots and stay there: no slide from where they were made.
    QCOMPARE(f.clock.pendingCount(), 0);
    QTRY_COMPARE(f.pos(a), f.slot(0));
    QTRY_COMPARE(f.pos(b), f.slot(1));
    // A slide would take 400 ms, so this would play one out if it had been scheduled after the
    // windows appeared.
    f.clock.advance(400);
    QCOMPARE(f.pos(a), f.slot(0));
    QCOMPARE(f.pos(b), f.slot(1));
}

void TestPopupWindowManager::quickRestacksEndOnTargets() {
    Fixture f;
    const QStringList ids = f.openAlarms(4);
    HostWindow* top = f.window(ids.at(3));
    f.mgr->destroyPopupWindow(ids.at(0));
    // Fires the steps due at 0, 50 and 100 ms. The third of them has an offset of 190 * 0.578,
    // which is 110, and the remaining six stay pending.
    f.clock.advance(100); // halfway down when the next one goes
    // Counting on 110 pixels assumes that slot 3 is not clamped, so the display needs at least 4 *
    // 190 = 760 logical pixels of height.
    const int midway = f.slot(3).y() + qRound(110 * f.dpr());
    QTRY_COMPARE(f.pos(top).y(), midway);
    f.mgr->destroyPopupWindow(ids.at(1));
    // The rest of the first slide is dropped: only the two new slides are pending.
    QCOMPARE(f.clock.pendingCount(), 2 * 9);
    // The second slide starts from where the first one had got to.
    const int delta = f.slot(1).y() - midway;
    for (int d = 0; d <= 8; ++d) {
        f.clock.advance(d == 0 ? 0 : 50);
        const double e = 1.0 - std::pow(1.0 - d / 8.0, 3);
        QTRY_COMPARE_WITH_TIMEOUT(f.pos(top).y(), midway + int(std::floor(delta * e + 0.5)), 5000);
    }
    QVERIFY(f.settle());
    QCOMPARE(f.pos(top), f.slot(1));
    QCOMPARE(f.clock.pendingCount(), 0);
}

void TestPopupWindowManager::hundredPopups() {
    Fixture f;
    const QStringList ids = f.openAlarms(100);
    QCOMPARE(f.mgr->entries().size(), 100);
    // Far above the top: at the top edge of the available area.
    QCOMPARE(f.slot(99).y(), qRound(f.area().y() * f.dpr()));
    QCOMPARE(f.pos(f.window(ids.at(99))), f.slot(99));
    f.mgr->destroyPopupWindow(ids.at(0));
    QCOMPARE(f.mgr->entries().size(), 99);
    QVERIFY(f.settle());
    // Close them all from the top down; every restack finds its windows.
    LogCapture log;
    // The clock is not advanced between removals, so this also covers closing popups while earlier
    // work may still be pending. Index 0 is left out because that popup is already gone.
    for (int i = 99; i >= 1; --i)
        f.mgr->destroyPopupWindow(ids.at(i));
    QVERIFY(f.mgr->entries().isEmpty());
    QVERIFY(log.lines().filter(QStringLiteral("not found")).isEmpty());
    QVERIFY(log.lines().filter(QStringLiteral("returned null")).isEmpty());
    f.clock.advance(400);
    QCOMPARE(f.clock.pendingCount(), 0);
}

// Window operations over the real shell's windows that fail where a test says.
class FailingOps final : public ShellWindowOps {
public:
    using ShellWindowOps::ShellWindowOps;
    // Read on each createWindow call, so a test can let one popup fail and the next succeed on the
    // same manager.
    bool failCreate = false;
    void createWindow(const WindowDefinition& def, std::function<void(bool)> onCreated,
                      std::function<void()> onCloseRequested) override {
        if (failCreate) {
            // The failure is reported from the event loop, after createWindow has returned, so the
            // popup's id is already known to the caller by then. With the shell as context, the
            // call is dropped if the shell is destroyed first.
            QTimer::singleShot(0, &shell(), [onCreated] { onCreated(false); });
            return;
        }
        ShellWindowOps::createWindow(def, std::move(onCreated), std::move(onCloseRequested));
    }
    // Every position read fails, whatever the label. The error pointer is written without a check,
    // so callers must pass a valid one.
    std::optional<QPoint> outerPosition(const QString&, QString* error) const override {
        *error = QStringLiteral("no position today");
        return std::nullopt;
    }
    // A fixed area makes the expected positions independent of the display: slot 0 is at (1000 -
    // 310, 800 - 190) = (690, 610) and slot 1, 190 higher, at (690, 420).
    std::optional<ScreenArea> mainScreenArea() const override {
        return ScreenArea{QRect(0, 0, 1000, 800), 1.0};
    }
};

void TestPopupWindowManager::failedCreationKeepsItsSlot() {
    HostBridge bridge;
    HostClient client(bridge);
    EventBus bus;
    ManualClock clock(kStartMs);
    WindowShell shell;
    auto ops = std::make_unique<FailingOps>(shell);
    // The manager takes ownership of the operations just below. This reference keeps the switch
    // within reach and is valid for as long as the manager lives.
    FailingOps& fail = *ops;
    PopupWindowManager mgr(std::move(ops), client, bus, clock);
    LogCapture log;
    fail.failCreate = true;
    const QString lost = mgr.showAlarmWindow(alarmRecord(QStringLiteral("1"), QStringLiteral("one")));
    // Polled because the failure is posted to the event loop. The switch may be turned off after
    // this, since the failing call has already read it.
    QTRY_VERIFY(
        log.contains(QStringLiteral("[windowMgr] setPosition/show error: the window was not created")));
    fail.failCreate = false;
    const QString shown = mgr.showAlarmWindow(alarmRecord(QStringLiteral("2"), QStringLiteral("two")));
    HostWindow* w = shell.findByLabel(QStringLiteral("alarm_") + shown);
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 10000);
    // The entry of the window that never came still holds slot 0.
    QCOMPARE(mgr.entries().size(), 2);
    // This is slot 1 of the fixed area, not slot 0 at y 610.
    QTRY_COMPARE(WindowShell::outerPosition(w), QPoint(690, 420));
    log.clear();
    mgr.destroyPopupWindow(lost); // what finally removes the id
    QVERIFY(log.matching(QStringLiteral("not found")).isEmpty());
    QCOMPARE(mgr.entries().size(), 1);
    mgr.destroyPopupWindow(shown);

    // A pomodoro popup says so in its line.
    fail.failCreate = true;
    // The log was cleared earlier and the message has its own wording, so the line waited for
    // below cannot be the one left by the alarm popup.
    mgr.showPomodoroWindow(QJsonObject{});
    QTRY_VERIFY(log.contains(
        QStringLiteral("[windowMgr] pomodoro setPosition/show error: the window was not created")));
}

void TestPopupWindowManager::windowGoneBehindItsBack() {
    Fixture f;
    const QStringList ids = f.openAlarms(3);
    // Destroyed without the manager knowing: its entry stays, the restack says so.
    f.shell.destroyWindow(f.window(ids.at(1)));
    LogCapture log;
    f.mgr->destroyPopupWindow(ids.at(0));
    QVERIFY(log.contains(
        QStringLiteral("[windowMgr] repositionAll: getByLabel returned null, label: alarm_") + ids.at(1)));
    QCOMPARE(f.mgr->entries().size(), 2);
    f.clock.advance(400);
    // The stale entry moves down to slot 0 and still counts, so the third popup goes to slot 1 and
    // not to the bottom.
    QTRY_COMPARE(f.pos(f.window(ids.at(2))), f.slot(1)); // the others still move
}

void TestPopupWindowManager::failedPositionReadMovesAtOnce() {
    HostBridge bridge;
    HostClient client(bridge);
    EventBus bus;
    ManualClock clock(kStartMs);
    WindowShell shell;
    PopupWindowManager mgr(std::make_unique<FailingOps>(shell), client, bus, clock);
    const QString a = mgr.showAlarmWindow(alarmRecord(QStringLiteral("1"), QStringLiteral("one")));
    const QString b = mgr.showAlarmWindow(alarmRecord(QStringLiteral("2"), QStringLiteral("two")));
    HostWindow* wb = shell.findByLabel(QStringLiteral("alarm_") + b);
    QTRY_VERIFY_WITH_TIMEOUT(wb->isVisible(), 10000);
    // Slot 1 of the fixed area. Placing a new popup does not depend on reading a position, so it
    // works although each read fails.
    QTRY_COMPARE(WindowShell::outerPosition(wb), QPoint(690, 420));
    LogCapture log;
    mgr.destroyPopupWindow(a);
    // A slide needs the current position as its start. Without one the manager logs the reason the
    // operations gave and uses the target directly.
    QVERIFY(
        log.contains(QStringLiteral("[windowMgr] smoothSetPosition fallback to instant: no position today")));
    QCOMPARE(clock.pendingCount(), 0); // no slide: straight to the target
    // Slot 0 is reached without the clock being advanced, which shows that the move did not go
    // through timers.
    QTRY_COMPARE(WindowShell::outerPosition(wb), QPoint(690, 610));
    mgr.destroyPopupWindow(b);
}

// Creates the application object before any test runs. The windows and the primary screen used
// above are not available without it.
QTEST_MAIN(TestPopupWindowManager)
#include "tst_popup_window_manager.moc"
