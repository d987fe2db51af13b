// SPDX-License-Identifier: MIT
// The group lists and the today drawer inside the real main view, in both
// languages and at the smallest window size, with alarms of every kind.
#include "tests/lists/list_scenes.h"
#include "tests/support/picture_checks.h"
#include "ui/alarms/views/alarm_list_item.h"
#include "ui/alarms/views/today_drawer.h"
#include "ui/core/message_catalogue.h"
#include "ui/editing/views/tab_view.h"
#include "ui/kit/carousel.h"
#include "ui/kit/dialog.h"
#include "ui/kit/switch.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"
#include "ui/shell/main_view.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <memory>

using namespace brimbell;
using lists::App;
using lists::everyKind;
using lists::fillToday;

namespace {

// Shown whole: nothing pushed out of the window, no text cut off, not a
// blank picture. The pictures themselves are brimbell-pictures'
// (scripts/screenshots).
void painted(QWidget* w, const QString& name) {
    // A mismatch makes QCOMPARE return from this helper only, so a faulty picture is not kept,
    // while the calling test runs on and is still marked as failed.
    QCOMPARE(brimbell::test::pictureFaults(w), QStringList());
    brimbell::test::keepPicture(brimbell::test::pictureOf(w), name);
}

// Every item in view shows its whole time text and keeps room for its name.
void checkItemsFit(TabView* list) {
    // Rows without an item at this moment give null and are skipped, so the result covers the rows
    // that have one now. The callers therefore run the check again after scrolling.
    for (int i = 0; i < list->count(); ++i) {
        AlarmListItem* item = list->existingItem(i);
        if (!item)
            continue;
        const QRect time = item->timeRect();
        // Either condition is enough: the box is at least as wide as the text, or the item has a
        // time carousel, in which case a narrower box is accepted.
        QVERIFY2(time.width() >= item->timeTextWidth() || item->timeCarousel(),
                 qPrintable(QStringLiteral("time of row %1 is cut: %2 < %3")
                                .arg(i)
                                .arg(time.width())
                                .arg(item->timeTextWidth())));
        // QRect::right() is left plus width minus one. A time box at 100 that is 80 wide ends at
        // 179, so the switch must start at 240 or further right.
        if (item->onSwitch())
            QVERIFY(item->onSwitch()->geometry().left() > time.right() + 60);
    }
}

} // namespace

class TestListsInMainView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groupListEveryKind_data();
    void groupListEveryKind();
    void dragAndMenuAndDelete();
    void todayDrawer_data();
    void todayDrawer();
};

// The tag of each row also goes into the names of the kept pictures, so a new row needs a tag of
// its own.
void TestListsInMainView::groupListEveryKind_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QSize>("size");
    QTest::newRow("zh-CN 760x460") << QStringLiteral("zh-CN") << QSize(760, 460);
    QTest::newRow("zh-CN 560x360") << QStringLiteral("zh-CN") << QSize(560, 360);
    QTest::newRow("zh-TW 560x360") << QStringLiteral("zh-TW") << QSize(560, 360);
    QTest::newRow("zh-TW 760x460") << QStringLiteral("zh-TW") << QSize(760, 460);
    // The default window size, and maximised.
    QTest::newRow("zh-CN 680x420") << QStringLiteral("zh-CN") << QSize(680, 420);
    QTest::newRow("zh-TW 680x420") << QStringLiteral("zh-TW") << QSize(680, 420);
    QTest::newRow("zh-CN 1920x1080") << QStringLiteral("zh-CN") << QSize(1920, 1080);
    QTest::newRow("zh-TW 1920x1080") << QStringLiteral("zh-TW") << QSize(1920, 1080);
}

void TestListsInMainView::groupListEveryKind() {
    QFETCH(QString, lang);
    QFETCH(QSize, size);
    App app;
    // The records are built from the test clock, not the system time, so the countdown text
    // checked below does not depend on when the test runs. Category "0" is the one read through
    // app.lists[0].
    app.h.cache.saveData(everyKind(app.h.clock.nowMs()), QStringLiteral("0"));
    app.h.layer.catalogue().setLanguage(lang);
    app.build(size);
    QCOMPARE(app.lists.size(), 4);
    TabView* list = app.lists[0];
    QVERIFY(list->isVisible());
    QCOMPARE(list->count(), 9);
    // The clock moves by hand here; without this step the countdown would not have had its first
    // tick when its text is read.
    app.h.clock.advance(1000); // the countdown's first tick
    // Only the start of the text is compared, which leaves whatever follows "12:54" open.
    QVERIFY(list->existingItem(5)->countdownText().startsWith(QStringLiteral("12:54")));
    checkItemsFit(list);
    painted(app.view.get(), QStringLiteral("group ") + QLatin1String(QTest::currentDataTag()));
    // And scrolled to the end: 60 px of room below the last alarm.
    list->scrollArea()->verticalScrollBar()->setValue(list->scrollArea()->verticalScrollBar()->maximum());
    checkItemsFit(list);
    painted(app.view.get(), QStringLiteral("group end ") + QLatin1String(QTest::currentDataTag()));
}

// One view serves all three steps in turn. The drag has to be released before the menu and the
// dialog are opened, and it moves row 2 to place 1, so row 0 used afterwards keeps its place.
void TestListsInMainView::dragAndMenuAndDelete() {
    App app;
    app.h.cache.saveData(everyKind(app.h.clock.nowMs()), QStringLiteral("0"));
    app.build(QSize(560, 360));
    TabView* list = app.lists[0];
    AlarmListItem* item = list->existingItem(2);
    // The start is kept in global coordinates because the item may move during the drag. The
    // helper below maps it back to the item's position at the time of each event.
    const QPoint start = item->mapToGlobal(QPoint(220, 30));
    // sendEvent delivers directly and returns when the handler is done, so the state can be
    // checked on the next line. The buttons argument is what is still held after the event: the
    // left button for press and move, none for the release.
    const auto send = [](QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(target->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    send(item, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The pointer goes up in six steps of 12 px, ending 72 px above the press, instead of in one
    // jump.
    for (int i = 1; i <= 6; ++i)
        send(item, QEvent::MouseMove, start - QPoint(0, 12 * i), Qt::LeftButton);
    QVERIFY(list->isDragging());
    QCOMPARE(list->dropTarget(), 1);
    // The row it passed slides down into the gap it left.
    QTRY_COMPARE(list->existingItem(1)->y(), list->rowRect(2).top());
    painted(app.view.get(), QStringLiteral("dragging"));
    // The release is at the point of the last move, 72 px up, so the drop happens where the target
    // was just checked.
    send(item, QEvent::MouseButtonRelease, start - QPoint(0, 72), Qt::NoButton);
    QVERIFY(!list->isDragging());

    QMenu* menu = list->existingItem(0)->menu();
    // The menu is never popped up, so its style and size have to be settled by hand before its
    // picture is taken.
    menu->ensurePolished();
    menu->adjustSize();
    painted(menu, QStringLiteral("menu"));

    list->existingItem(0)->openDeleteConfirm();
    Dialog* dialog = list->existingItem(0)->deleteDialog();
    QVERIFY(dialog);
    // The event loop runs until the dialog has settled; a picture taken straight after opening
    // could show it halfway.
    QTRY_VERIFY(dialog->isSettled());
    painted(app.view.get(), QStringLiteral("delete confirm"));
}

void TestListsInMainView::todayDrawer_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("empty");
    QTest::newRow("zh-CN") << QStringLiteral("zh-CN") << false;
    QTest::newRow("zh-TW") << QStringLiteral("zh-TW") << false;
    QTest::newRow("zh-CN empty") << QStringLiteral("zh-CN") << true;
    QTest::newRow("zh-TW empty") << QStringLiteral("zh-TW") << true;
}

void TestListsInMainView::todayDrawer() {
    QFETCH(QString, lang);
    QFETCH(bool, empty);
    App app;
    // Like the language, the alarms are in place before the view is built. The empty rows skip
    // this and get the drawer's placeholder text.
    if (!empty)
        fillToday(app);
    app.h.layer.catalogue().setLanguage(lang);
    app.build(QSize(560, 360));
    // The signal is emitted in place of a click on the title bar. No events are processed before
    // the next checks, so the drawer must exist and be open by the time the emit returns.
    Q_EMIT app.view->titleBar()->todayClicked();
    QVERIFY(app.today);
    QVERIFY(app.today->isOpen());
    if (empty) {
        QVERIFY(app.today->comingAlarms().isEmpty());
        QVERIFY(app.today->emptyLabel()->isVisible());
        QCOMPARE(app.today->emptyLabel()->text(), lang == QStringLiteral("zh-CN")
                                                      ? QStringLiteral("要么没闹~\n要么闹完了~")
                                                      : QStringLiteral("要麼沒鬧~\n要麼鬧完了~"));
    } else {
        QVERIFY(!app.today->emptyLabel()->isVisible());
        // The names are gathered in the drawer's own order, so first() below is the item at the
        // top.
        QStringList names;
        for (AlarmListItem* item : app.today->items()) {
            QVERIFY(item->isReadonly());
            names.append(item->name());
        }
        // The delay first, then by next ring: 10:30 half hour, 10:12 countdown ...
        QCOMPARE(names.first(), QStringLiteral("午睡"));
        QVERIFY(names.contains(QStringLiteral("取快递")));
        QVERIFY(!names.contains(QStringLiteral("看牙")));
        QVERIFY(!names.contains(QStringLiteral("早起跑步")));
        // The delayed alarm's last tip must say that it is a delay, in the language chosen before
        // the build.
        QCOMPARE(app.today->items().first()->tipTexts().last(),
                 lang == QStringLiteral("zh-CN") ? QStringLiteral("稍后提醒") : QStringLiteral("稍後提醒"));
    }
    QTRY_VERIFY(app.today->isSettled());
    painted(app.view.get(), QStringLiteral("today ") + QLatin1String(QTest::currentDataTag()));
}

int main(int argc, char** argv) {
    // The folders are redirected before the application object exists, so nothing created later
    // can pick up the real ones. This order is why the file has its own main.
    lists::isolateUserFolders();
    QApplication app(argc, argv);
    Theme::apply(app);
    TestListsInMainView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lists_in_main_view.moc"
