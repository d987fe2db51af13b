// SPDX-License-Identifier: MIT
#include "tests/lists/list_scenes.h"
#include "tests/lists/missed_alarm_scenes.h"
#include "tests/pictures/pictures.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/views/alarm_list_item.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/dialog.h"
#include "ui/kit/title_bar.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

using namespace brimbell;

namespace brimbell::pictures {
namespace {

// The group lists and the today drawer inside the real main view, with
// alarms of every kind, in both languages and at four window sizes.
class ListPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each pass builds a fresh App, so no scroll position or language carries over. Two languages
    // by four sizes by two pictures make 16 files, such as list-zh-CN-760x460.png and
    // list-zh-CN-760x460-end.png.
    void groupListEveryKind() {
        for (const QString& lang : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
            for (const QSize size : {QSize(760, 460), QSize(560, 360), QSize(680, 420), QSize(1920, 1080)}) {
                lists::App app;
                // The records are dated from the harness clock's own now, and both they and the
                // language are in place before build() makes the view.
                app.h.cache.saveData(lists::everyKind(app.h.clock.nowMs()), QStringLiteral("0"));
                app.h.layer.catalogue().setLanguage(lang);
                app.build(size);
                QVERIFY(!app.lists.isEmpty());
                app.h.clock.advance(1000); // the countdown's first tick
                const QString name =
                    QStringLiteral("list-%1-%2x%3").arg(lang).arg(size.width()).arg(size.height());
                // A failed check inside save() normally returns from save() alone, so the slot
                // goes on to the next picture while Qt Test still counts the failure.
                save(app.view.get(), name);
                // When all rows fit, the bar's maximum equals its minimum and the "-end" picture
                // shows the same rows as the first; otherwise it shows the last ones.
                QScrollBar* bar = app.lists[0]->scrollArea()->verticalScrollBar();
                bar->setValue(bar->maximum());
                save(app.view.get(), name + QStringLiteral("-end"));
            }
        }
    }

    // One App serves three pictures in turn: a row held in mid-drag, the row's menu, and the
    // delete question. The drag has to be released before the other two, or the list would still
    // be dragging.
    void dragAndMenuAndDelete() {
        lists::App app;
        app.h.cache.saveData(lists::everyKind(app.h.clock.nowMs()), QStringLiteral("0"));
        app.build(QSize(560, 360));
        TabView* list = app.lists[0];
        AlarmListItem* item = list->existingItem(2);
        QVERIFY(item);
        // The start is kept in global coordinates because the item moves under the pointer during
        // the drag. The lambda below maps each global point back into the item's position at that
        // moment.
        const QPoint start = item->mapToGlobal(QPoint(220, 30));
        const auto send = [](QWidget* target, QEvent::Type type, const QPoint& global,
                             Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(target->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                          buttons, Qt::NoModifier);
            // sendEvent() delivers at once, so the event can live on the stack and the handlers
            // have run when the call returns.
            QApplication::sendEvent(target, &e);
        };
        send(item, QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Six moves of 12 px take the pointer from 12 to 72 px above the start, like a real drag,
        // instead of one jump. The release further down uses the same 72 px, so it adds no
        // movement.
        for (int i = 1; i <= 6; ++i)
            send(item, QEvent::MouseMove, start - QPoint(0, 12 * i), Qt::LeftButton);
        // Row 2 is dragged up over row 1, so item 1 has to give way into row 2's place. It may
        // take a while to get there, so its position is polled, and the picture is taken before
        // the release ends the drag.
        QTRY_COMPARE(list->existingItem(1)->y(), list->rowRect(2).top());
        save(app.view.get(), QStringLiteral("list-dragging"));
        send(item, QEvent::MouseButtonRelease, start - QPoint(0, 72), Qt::NoButton);

        // The menu is never popped up, so polishing and sizing are done by hand; grabbing it
        // otherwise could catch it without its style or at a default size.
        QMenu* menu = list->existingItem(0)->menu();
        menu->ensurePolished();
        menu->adjustSize();
        save(menu, QStringLiteral("item-menu"));

        list->existingItem(0)->openDeleteConfirm();
        Dialog* dialog = list->existingItem(0)->deleteDialog();
        QVERIFY(dialog);
        // The dialog is polled until it reports itself settled, so that the picture doesn't catch
        // it halfway through opening.
        QTRY_VERIFY(dialog->isSettled());
        save(app.view.get(), QStringLiteral("delete-confirmation"));
    }

    // The popup is built anew for each language, with the language set before it is shown. The
    // drawer scene is built once and switched while open, so its second picture also shows that
    // the visible texts follow a language change.
    void missedAlarms() {
        for (const QString& lang : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
            lists::MissedPopup p(MissedAlarms::popupData(lists::someRings(), false));
            p.layer->catalogue().setLanguage(lang);
            p.view->show();
            QVERIFY(QTest::qWaitForWindowExposed(p.view.get()));
            save(p.view.get(), QStringLiteral("missed-popup-") + lang);
        }
        lists::MissedDrawerScene scene;
        scene.drawer->showDrawer();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        for (const QString& lang : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
            scene.h.layer.catalogue().setLanguage(lang);
            save(&scene.window, QStringLiteral("missed-drawer-") + lang);
        }
    }

    // Four pictures: each language with a filled and an empty day, for example today-zh-TW.png and
    // today-zh-TW-empty.png. The alarms must be in place before build(), which is why fillToday()
    // comes first.
    void todayDrawer() {
        for (const QString& lang : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
            for (const bool empty : {false, true}) {
                lists::App app;
                if (!empty)
                    lists::fillToday(app);
                app.h.layer.catalogue().setLanguage(lang);
                app.build(QSize(560, 360));
                // The title bar's signal is emitted directly in place of a mouse click. It runs
                // directly connected slots before returning, so the drawer can be checked on the
                // next line.
                Q_EMIT app.view->titleBar()->todayClicked();
                QVERIFY(app.today);
                QTRY_VERIFY(app.today->isSettled());
                save(app.view.get(),
                     QStringLiteral("today-%1%2").arg(lang, empty ? QStringLiteral("-empty") : QString()));
            }
        }
    }

    // An item whose next ring is skipped, with its note.
    void skippedItem() {
        for (const QString& lang : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
            lists::Harness h;
            h.layer.catalogue().setLanguage(lang);
            QJsonObject content = lists::json(QStringLiteral(
                R"({"type":"week","name":"上班","freq":[1,2,3,4,5],"time":["07:00"],"workdayRule":"cn-work"})"));
            // The skipped time is a Tuesday at 07:00, the time the record rings at. It goes in as
            // a double, the number type of JSON, which holds whole numbers exactly up to 2^53.
            content.insert(QStringLiteral("skipNext"), double(lists::at(QStringLiteral("2024-05-07 07:00"))));
            const QJsonObject record{{QStringLiteral("id"), QStringLiteral("a1")},
                                     {QStringLiteral("category"), QStringLiteral("0")},
                                     {QStringLiteral("on_state"), 1},
                                     {QStringLiteral("display_order"), 1},
                                     {QStringLiteral("content"), content}};
            QWidget window;
            window.resize(520, 100);
            // The window owns the item. It is declared after the harness and so destroyed first,
            // taking the item with it while the layer, requester and scheduler it was given still
            // exist.
            auto* item = new AlarmListItem(h.layer, h.requester, h.scheduler, record, QStringLiteral("0"), 0,
                                           false, &window);
            // A margin of 10 px on either side: 10 + 500 + 10 is the window's width of 520.
            item->setGeometry(10, 10, 500, AlarmListItem::itemHeight);
            window.show();
            // Without this check, an item that lost its note would still give a plausible picture.
            QVERIFY(!item->skipText().isEmpty());
            save(&window, QStringLiteral("item-skipped-%1").arg(lang));
        }
    }
};

} // namespace

// The caller owns the result; pictures_main.cpp puts it straight into a unique_ptr.
QObject* listPictures() {
    return new ListPictures;
}

} // namespace brimbell::pictures

#include "list_pictures.moc"
