// SPDX-License-Identifier: MIT
// The today drawer with real widgets: a snapshot built when it opens,
// read-only items in the coming order, course bells through the course
// feature's hook, and the two-line text when nothing is left.
#include "lists_harness.h"
#include "ui/alarms/views/alarm_list_item.h"
#include "ui/alarms/views/today_drawer.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>

using namespace brimbell;
using lists::at;
using lists::jsonList;

namespace {

// Keeps the drawer's own item order, so one comparison against a list checks both which alarms are
// shown and how they are sorted.
QStringList names(const TodayDrawer& drawer) {
    QStringList out;
    for (AlarmListItem* item : drawer.items())
        out.append(item->name());
    return out;
}

// The drawer works with the harness's layer, requester, cache and scheduler, so the harness has to
// outlive it: each test declares h before w, and C++ destroys w first.
struct DrawerWindow {
    QWidget window;
    TodayDrawer* drawer;
    explicit DrawerWindow(lists::Harness& h) {
        window.resize(560, 360);
        // A Qt child widget counts as visible only when its window is shown; without this the
        // isVisible() checks on the empty label would be false whatever the drawer did.
        window.show();
        drawer = new TodayDrawer(&window, h.layer, h.requester, h.cache, h.scheduler);
        // With no animation the tests can check the drawer's state right after showDrawer(),
        // without waiting in an event loop.
        drawer->setAnimationDuration(0);
    }
};

} // namespace

class TestTodayDrawer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void snapshotWhenOpened();
    void courseBellsThroughTheHook();
    void emptyTextInBothLanguages();
};

// 2024-05-06 is a Monday, so the weekly alarm with freq [1] falls on this day. At 10:00 its 11:00
// and the daily 12:00 are both still to come.
void TestTodayDrawer::snapshotWhenOpened() {
    lists::Harness h(at(QStringLiteral("2024-05-06 10:00:00")));
    h.cache.saveData(jsonList(QStringLiteral(R"([
        {"id":"1","category":"0","on_state":1,"content":{"type":"day","name":"午饭","time":["12:00"]}},
        {"id":"2","category":"0","on_state":1,"content":{"type":"countDown","name":"泡茶","time":15,"lastAlarmTimestamp":0}}])")),
                     QStringLiteral("0"));
    h.cache.saveData(
        jsonList(QStringLiteral(
            R"([{"id":"3","category":"2","on_state":1,"content":{"type":"week","name":"周一会","freq":[1],"time":["11:00"]}}])")),
        QStringLiteral("2"));
    DrawerWindow w(h);
    QCOMPARE(w.drawer->title(), QStringLiteral("今日闹钟"));
    // Has to stand before the call that logs. It covers one message and fails the test if that
    // message never comes, so the second opening below needs its own.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\.\\. this\\.comingAlarms\\. ")));
    w.drawer->showDrawer();
    QVERIFY(w.drawer->isOpen());
    // The countdown's moment 0 + 15 minutes is 08:15 here: it sorts first.
    QCOMPARE(names(*w.drawer),
             (QStringList{QStringLiteral("泡茶"), QStringLiteral("周一会"), QStringLiteral("午饭")}));
    for (AlarmListItem* item : w.drawer->items()) {
        QVERIFY(item->isReadonly());
        QVERIFY(!item->onSwitch());
    }
    QCOMPARE(w.drawer->items()[1]->category(), QStringLiteral("2"));
    QVERIFY(!w.drawer->emptyLabel()->isVisible());
    QCOMPARE(w.drawer->panel()->width(), int(560 * TodayDrawer::widthShare));

    // Nothing changes while it is open ...
    h.cache.saveData(QJsonArray(), QStringLiteral("0"));
    // Moves the clock from 10:00 to 13:00, past the weekly alarm's 11:00. With category 0 emptied
    // as well, a rebuilt list would have nothing left, so the unchanged names show that the open
    // drawer keeps its snapshot.
    h.clock.advance(3 * 3600 * 1000);
    QCOMPARE(names(*w.drawer),
             (QStringList{QStringLiteral("泡茶"), QStringLiteral("周一会"), QStringLiteral("午饭")}));
    // ... and it is built anew when opened again (now 13:00).
    w.drawer->closeDrawer();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\.\\. this\\.comingAlarms\\. ")));
    w.drawer->showDrawer();
    QVERIFY(w.drawer->emptyLabel()->isVisible());
    QVERIFY(w.drawer->items().isEmpty());
}

// The first opening has no hook and gives no item. The second follows without closeDrawer() in
// between and shows the bell once the hook supplies its times.
void TestTodayDrawer::courseBellsThroughTheHook() {
    lists::Harness h(at(QStringLiteral("2024-05-06 10:00:00")));
    h.cache.saveData(jsonList(QStringLiteral(R"([{"id":"k","category":"101","on_state":1,
        "content":{"type":"course","name":"上课铃","sections":["1"],"beforeEnabled":true,"beforeMinutes":10}}])")),
                     QStringLiteral("101"));
    DrawerWindow w(h);
    w.drawer->showDrawer();
    QVERIFY(w.drawer->items().isEmpty());
    // The times are out of order on purpose, and two of them, 07:50 and 09:50, lie before the
    // harness's 10:00. That leaves 10:50 and 13:50 to be sorted.
    w.drawer->setCourseTimes([](const QDateTime&, const QJsonObject&) {
        return QStringList{QStringLiteral("13:50"), QStringLiteral("07:50"), QStringLiteral("09:50"),
                           QStringLiteral("10:50")};
    });
    w.drawer->showDrawer();
    QCOMPARE(names(*w.drawer), QStringList{QStringLiteral("上课铃")});
    // Only the bells still to come, sorted.
    QCOMPARE(w.drawer->items()[0]->timeTexts(),
             (QStringList{QStringLiteral("10:50"), QStringLiteral("13:50")}));
}

void TestTodayDrawer::emptyTextInBothLanguages() {
    lists::Harness h(at(QStringLiteral("2024-05-06 23:59:00")));
    DrawerWindow w(h);
    w.drawer->showDrawer();
    QVERIFY(w.drawer->emptyLabel()->isVisible());
    QCOMPARE(w.drawer->emptyLabel()->text(), QStringLiteral("要么没闹~\n要么闹完了~"));
    // The drawer stays open and is not shown again, so the label has to follow the language change
    // by itself.
    h.layer.catalogue().setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(w.drawer->emptyLabel()->text(), QStringLiteral("要麼沒鬧~\n要麼鬧完了~"));
    QCOMPARE(w.drawer->title(), QStringLiteral("今日鬧鐘"));
}

int main(int argc, char** argv) {
    // Comes before the application and the tests, so that nothing has yet used the user's folders;
    // this order is why main is written out here.
    lists::isolateUserFolders();
    QApplication app(argc, argv);
    Theme::apply(app);
    TestTodayDrawer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_today_drawer.moc"
