// SPDX-License-Identifier: MIT
// The list of alarms that did not ring, with real widgets: in its popup
// (newest first, at most 20 lines, the rest counted, one short chime, the
// close button) and under its own heading in today's drawer until the popup
// is closed. LISTS_SHOTS_DIR=dir keeps the PNGs; the checks run either way.
#include "lists_harness.h"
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

namespace {

QString shotsDir() {
    return qEnvironmentVariable("LISTS_SHOTS_DIR");
}

void keep(QWidget* w, const QString& name) {
    const QPixmap pixmap = w->grab();
    QVERIFY(!pixmap.isNull());
    if (!shotsDir().isEmpty())
        QVERIFY(pixmap.save(QDir(shotsDir()).filePath(name)));
}

// 25 alarms of the last three days, newest first, as the walk gives them.
QList<MissedRing> someRings() {
    QList<MissedRing> rings;
    const QStringList moments{u"2024-12-21 07:00"_s, u"2024-12-20 22:30"_s, u"2024-12-19 07:00"_s};
    const QStringList names{u"起床"_s, u"吃药 & 休息"_s, u"一个很长很长很长很长很长很长很长的闹钟名字"_s};
    for (int i = 0; i < 25; ++i) {
        MissedRing r;
        r.name = i < 3 ? names.at(i) : u"闹钟 %1"_s.arg(i);
        r.at = at(moments.at(std::min(i, 2))) - qint64(std::max(0, i - 2)) * 60000;
        rings.append(r);
    }
    return rings;
}

struct Popup {
    QTemporaryDir dir;
    HostBridge bridge;
    ManualClock clock{at(u"2024-12-21 09:00"_s)};
    std::unique_ptr<LocalStorage> storage;
    std::unique_ptr<UiLayer> layer;
    SoundCatalogue sounds;
    std::unique_ptr<MissedPopupView> view;

    explicit Popup(const QJsonObject& data) {
        storage = std::make_unique<LocalStorage>(dir.path());
        const QString query =
            u"index.html?type=showMissed&popup_id=m1&data="_s +
            percentEncodeComponent(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
        layer = std::make_unique<UiLayer>(bridge, *storage, clock,
                                          StartParams::fromUrl(QUrl::fromEncoded(query.toUtf8())));
        view = std::make_unique<MissedPopupView>(*layer, sounds);
        view->resize(300, 180);
    }
    ~Popup() {
        view.reset();
        layer.reset();
    }
};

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
    Popup p(MissedAlarms::popupData(someRings(), true));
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
    keep(p.view.get(), u"missed-popup-zh-CN.png"_s);
}

void TestMissedAlarmViews::popupInTraditionalChinese() {
    Popup p(MissedAlarms::popupData(someRings().mid(0, 4), false));
    p.layer->catalogue().setLanguage(u"zh-TW"_s);
    QCOMPARE(p.view->heading()->text(), u"錯過的鬧鐘"_s);
    QCOMPARE(p.view->list()->shownTexts(),
             (QStringList{u"起床 今天 07:00"_s, u"吃药 & 休息 昨天 22:30"_s,
                          u"一个很长很长很长很长很长很长很长的闹钟名字 12月19日 07:00"_s,
                          u"闹钟 3 12月19日 06:59"_s}));
    p.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.view.get()));
    keep(p.view.get(), u"missed-popup-zh-TW.png"_s);

    Popup many(MissedAlarms::popupData(someRings(), false));
    many.layer->catalogue().setLanguage(u"zh-TW"_s);
    QCOMPARE(many.view->list()->shownTexts().constLast(), u"還有 5 個"_s);
}

void TestMissedAlarmViews::popupChimesOnceAndCloses() {
    Popup p(MissedAlarms::popupData(someRings().mid(0, 2), false));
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
    lists::Harness h(at(u"2024-05-06 08:00:30"_s));
    h.cache.saveData(jsonList(uR"([
        {"id":"1","category":"0","on_state":1,"content":{"type":"day","name":"起床","time":["07:00"]}},
        {"id":"2","category":"0","on_state":1,"content":{"type":"day","name":"午饭","time":["12:00"]}}])"_s),
                     u"0"_s);
    MissedAlarms missed(h.clock, h.storage, h.cache, h.scheduler, h.layer.bus(), h.requester);
    missed.setPopup([](const QJsonObject&) { return u"m1"_s; }, [](const QString&) {});
    h.storage.set(MissedAlarms::lastPassKey(), QString::number(at(u"2024-05-05 11:00"_s)));
    missed.onPass(h.clock.now());

    QWidget window;
    window.resize(560, 420);
    window.show();
    auto* drawer = new TodayDrawer(&window, h.layer, h.requester, h.cache, h.scheduler);
    drawer->setAnimationDuration(0);
    drawer->setMissedAlarms(&missed);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^\\.\\. this\\.comingAlarms\\. "_s));
    drawer->showDrawer();
    QVERIFY(drawer->missedSection()->isVisible());
    QCOMPARE(drawer->missedList()->shownTexts(), (QStringList{u"起床 今天 07:00"_s, u"午饭 昨天 12:00"_s}));
    QCOMPARE(drawer->missedSection()->findChild<QLabel*>(u"missedHeading"_s)->text(), u"错过的闹钟"_s);
    QCOMPARE(drawer->items().size(), 1); // 午饭 still to come today
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    keep(&window, u"missed-drawer-zh-CN.png"_s);

    h.layer.catalogue().setLanguage(u"zh-TW"_s);
    QCOMPARE(drawer->missedSection()->findChild<QLabel*>(u"missedHeading"_s)->text(), u"錯過的鬧鐘"_s);
    keep(&window, u"missed-drawer-zh-TW.png"_s);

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
