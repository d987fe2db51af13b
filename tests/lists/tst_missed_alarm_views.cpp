// SPDX-License-Identifier: MIT
// The list of alarms that did not ring, with real widgets: in its popup
// (newest first, at most 20 lines, the rest counted, one short chime, the
// close button) and under its own heading in today's drawer until the popup
// is closed.
#include "tests/lists/missed_alarm_scenes.h"
#include "tests/support/picture_checks.h"
#include "ui/alarms/missed_alarms.h"
#include "ui/alarms/ring.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/views/missed_alarms_list.h"
#include "ui/alarms/views/missed_popup_view.h"
#include "ui/alarms/views/today_drawer.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/start_params.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QRegularExpression>
#include <ui/core/ui_layer.h>

using namespace brimbell;
using lists::at;
using lists::jsonList;

using lists::MissedDrawerScene;
using lists::MissedPopup;
using lists::someRings;

namespace {

// Shown whole: nothing pushed out of the window, no text cut off, not a
// blank picture. The pictures themselves are brimbell-pictures'.
void painted(QWidget* w, const QString& name) {
    QCOMPARE(brimbell::test::pictureFaults(w), QStringList());
    brimbell::test::keepPicture(brimbell::test::pictureOf(w), name);
}

} // namespace

class TestMissedAlarmViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void popupListsNewestFirstAndCountsTheRest();
    void popupInTraditionalChinese();
    void popupChimesOnceAndCloses();
    void popupWithoutData();
    void drawerShowsTheListUntilThePopupCloses();
};

void TestMissedAlarmViews::popupListsNewestFirstAndCountsTheRest() {
    MissedPopup p(MissedAlarms::popupData(someRings(), true));
    QVERIFY(StartParams::fromUrl(QUrl(QStringLiteral("index.html?type=showMissed"))).type ==
            QStringLiteral("showMissed"));
    QCOMPARE(p.view->heading()->text(), QStringLiteral("错过的闹钟"));
    const QStringList texts = p.view->list()->shownTexts();
    QCOMPARE(texts.size(), 20 + 2);
    QCOMPARE(texts.at(0), QStringLiteral("起床 今天 07:00"));
    QCOMPARE(texts.at(1), QStringLiteral("吃药 & 休息 昨天 22:30"));
    QCOMPARE(texts.at(2), QStringLiteral("一个很长很长很长很长很长很长很长的闹钟名字 12月19日 07:00"));
    QCOMPARE(texts.at(3), QStringLiteral("闹钟 3 12月19日 06:59"));
    QCOMPARE(texts.at(20), QStringLiteral("还有 5 个"));
    QCOMPARE(texts.at(21), QStringLiteral("只列出了最近 7 天"));
    p.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.view.get()));
    painted(p.view.get(), QStringLiteral("missed popup"));
    // The lines are drawn over the popup's colour.
    const QImage picture = brimbell::test::pictureOf(p.view.get());
    const QRect lines = brimbell::test::rectIn(p.view.get(), p.view->list()) & p.view->rect();
    QVERIFY(brimbell::test::pixelsUnlike(picture, lines, brimbell::test::commonestColour(picture, lines)) >
            200);
}

void TestMissedAlarmViews::popupInTraditionalChinese() {
    MissedPopup p(MissedAlarms::popupData(someRings().mid(0, 4), false));
    p.layer->catalogue().setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(p.view->heading()->text(), QStringLiteral("錯過的鬧鐘"));
    QCOMPARE(p.view->list()->shownTexts(),
             (QStringList{QStringLiteral("起床 今天 07:00"), QStringLiteral("吃药 & 休息 昨天 22:30"),
                          QStringLiteral("一个很长很长很长很长很长很长很长的闹钟名字 12月19日 07:00"),
                          QStringLiteral("闹钟 3 12月19日 06:59")}));
    p.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.view.get()));
    painted(p.view.get(), QStringLiteral("missed popup zh-TW"));

    MissedPopup many(MissedAlarms::popupData(someRings(), false));
    many.layer->catalogue().setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(many.view->list()->shownTexts().constLast(), QStringLiteral("還有 5 個"));
}

void TestMissedAlarmViews::popupChimesOnceAndCloses() {
    MissedPopup p(MissedAlarms::popupData(someRings().mid(0, 2), false));
    Ring* chime = p.sounds.ring(MissedPopupView::chimeRing);
    QVERIFY(chime);
    QVERIFY(chime->output()); // it was played
    for (Ring* r : p.sounds.getData()) {
        if (r != chime)
            QVERIFY(!r->output());
    }
    p.clock.advance(MissedPopupView::chimeMs);
    QVERIFY(!chime->isActive()); // and stopped: no sound of its own beyond it

    QList<QJsonValue> events;
    p.bridge.listen(QStringLiteral("alarm-close-request"), [&](const QJsonValue& v) { events << v; });
    p.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.view.get()));
    QTest::mouseClick(p.view->titleBar()->closeButton(), Qt::LeftButton);
    QTRY_COMPARE(events.size(), 1);
    QCOMPARE(events.at(0).toObject(), (QJsonObject{{QStringLiteral("popup_id"), QStringLiteral("m1")}}));
}

void TestMissedAlarmViews::popupWithoutData() {
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^parse missed alarms data error:")));
    HostBridge bridge;
    QTemporaryDir dir;
    ManualClock clock(0);
    LocalStorage storage(dir.path());
    UiLayer layer(
        bridge, storage, clock,
        StartParams::fromUrl(QUrl(QStringLiteral("index.html?type=showMissed&popup_id=x&data=%7B"))));
    SoundCatalogue sounds;
    MissedPopupView view(layer, sounds);
    QVERIFY(view.list()->shownTexts().isEmpty());
    QVERIFY(sounds.getData().isEmpty()); // nothing to chime for
}

void TestMissedAlarmViews::drawerShowsTheListUntilThePopupCloses() {
    MissedDrawerScene scene;
    lists::Harness& h = scene.h;
    MissedAlarms& missed = scene.missed;
    QWidget& window = scene.window;
    TodayDrawer* drawer = scene.drawer;
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\.\\. this\\.comingAlarms\\. ")));
    drawer->showDrawer();
    QVERIFY(drawer->missedSection()->isVisible());
    QCOMPARE(drawer->missedList()->shownTexts(),
             (QStringList{QStringLiteral("起床 今天 07:00"), QStringLiteral("午饭 昨天 12:00")}));
    QCOMPARE(drawer->missedSection()->findChild<QLabel*>(QStringLiteral("missedHeading"))->text(),
             QStringLiteral("错过的闹钟"));
    QCOMPARE(drawer->items().size(), 1); // 午饭 still to come today
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    painted(&window, QStringLiteral("missed drawer"));

    h.layer.catalogue().setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(drawer->missedSection()->findChild<QLabel*>(QStringLiteral("missedHeading"))->text(),
             QStringLiteral("錯過的鬧鐘"));
    painted(&window, QStringLiteral("missed drawer zh-TW"));

    // Another popup's end changes nothing; this one's closes the section at once.
    missed.popupClosed(QStringLiteral("other"));
    QVERIFY(drawer->missedSection()->isVisible());
    missed.popupClosed(QStringLiteral("m1"));
    QVERIFY(!drawer->missedSection()->isVisible());
}

int main(int argc, char** argv) {
    lists::isolateUserFolders();
    QApplication app(argc, argv);
    Theme::apply(app);
    TestMissedAlarmViews test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_missed_alarm_views.moc"
