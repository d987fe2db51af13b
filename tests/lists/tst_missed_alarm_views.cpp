// SPDX-License-Identifier: MIT
// The list of alarms that did not ring, with real widgets: in its popup
// (newest first, at most 20 lines, the rest counted, one short chime, the
// close button) and under its own heading in today's drawer until the popup
// is closed.
#include "tests/lists/missed_alarm_scenes.h"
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
using namespace Qt::Literals::StringLiterals;
using lists::at;
using lists::jsonList;

using lists::MissedDrawerScene;
using lists::MissedPopup;
using lists::someRings;

namespace {

// Paints without trouble; the pictures themselves are brimbell-pictures'.
void painted(QWidget* w) {
    QVERIFY(!w->grab().isNull());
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
    QVERIFY(StartParams::fromUrl(QUrl(u"index.html?type=showMissed"_s)).type == u"showMissed"_s);
    QCOMPARE(p.view->heading()->text(), u"错过的闹钟"_s);
    const QStringList texts = p.view->list()->shownTexts();
    QCOMPARE(texts.size(), 20 + 2);
    QCOMPARE(texts.at(0), u"起床 今天 07:00"_s);
    QCOMPARE(texts.at(1), u"吃药 & 休息 昨天 22:30"_s);
    QCOMPARE(texts.at(2), u"一个很长很长很长很长很长很长很长的闹钟名字 12月19日 07:00"_s);
    QCOMPARE(texts.at(3), u"闹钟 3 12月19日 06:59"_s);
    QCOMPARE(texts.at(20), u"还有 5 个"_s);
    QCOMPARE(texts.at(21), u"只列出了最近 7 天"_s);
    p.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.view.get()));
    painted(p.view.get());
}

void TestMissedAlarmViews::popupInTraditionalChinese() {
    MissedPopup p(MissedAlarms::popupData(someRings().mid(0, 4), false));
    p.layer->catalogue().setLanguage(u"zh-TW"_s);
    QCOMPARE(p.view->heading()->text(), u"錯過的鬧鐘"_s);
    QCOMPARE(p.view->list()->shownTexts(),
             (QStringList{u"起床 今天 07:00"_s, u"吃药 & 休息 昨天 22:30"_s,
                          u"一个很长很长很长很长很长很长很长的闹钟名字 12月19日 07:00"_s,
                          u"闹钟 3 12月19日 06:59"_s}));
    p.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.view.get()));
    painted(p.view.get());

    MissedPopup many(MissedAlarms::popupData(someRings(), false));
    many.layer->catalogue().setLanguage(u"zh-TW"_s);
    QCOMPARE(many.view->list()->shownTexts().constLast(), u"還有 5 個"_s);
}

void TestMissedAlarmViews::popupChimesOnceAndCloses() {
    MissedPopup p(MissedAlarms::popupData(someRings().mid(0, 2), false));
    Ring* chime = p.sounds.ring(MissedPopupView::chimeRing);
    QVERIFY(chime);
    QVERIFY(chime->player()); // it was played
    for (Ring* r : p.sounds.getData()) {
        if (r != chime)
            QVERIFY(!r->player());
    }
    p.clock.advance(MissedPopupView::chimeMs);
    QVERIFY(!chime->isActive()); // and stopped: no sound of its own beyond it

    QList<QJsonValue> events;
    p.bridge.listen(u"alarm-close-request"_s, [&](const QJsonValue& v) { events << v; });
    p.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.view.get()));
    QTest::mouseClick(p.view->titleBar()->closeButton(), Qt::LeftButton);
    QTRY_COMPARE(events.size(), 1);
    QCOMPARE(events.at(0).toObject(), (QJsonObject{{u"popup_id"_s, u"m1"_s}}));
}

void TestMissedAlarmViews::popupWithoutData() {
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^parse missed alarms data error:"_s));
    HostBridge bridge;
    QTemporaryDir dir;
    ManualClock clock(0);
    LocalStorage storage(dir.path());
    UiLayer layer(bridge, storage, clock,
                  StartParams::fromUrl(QUrl(u"index.html?type=showMissed&popup_id=x&data=%7B"_s)));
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
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^\\.\\. this\\.comingAlarms\\. "_s));
    drawer->showDrawer();
    QVERIFY(drawer->missedSection()->isVisible());
    QCOMPARE(drawer->missedList()->shownTexts(), (QStringList{u"起床 今天 07:00"_s, u"午饭 昨天 12:00"_s}));
    QCOMPARE(drawer->missedSection()->findChild<QLabel*>(u"missedHeading"_s)->text(), u"错过的闹钟"_s);
    QCOMPARE(drawer->items().size(), 1); // 午饭 still to come today
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    painted(&window);

    h.layer.catalogue().setLanguage(u"zh-TW"_s);
    QCOMPARE(drawer->missedSection()->findChild<QLabel*>(u"missedHeading"_s)->text(), u"錯過的鬧鐘"_s);
    painted(&window);

    // Another popup's end changes nothing; this one's closes the section at once.
    missed.popupClosed(u"other"_s);
    QVERIFY(drawer->missedSection()->isVisible());
    missed.popupClosed(u"m1"_s);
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
