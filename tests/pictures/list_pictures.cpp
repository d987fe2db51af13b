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
using namespace Qt::Literals::StringLiterals;

namespace brimbell::pictures {
namespace {

// The group lists and the today drawer inside the real main view, with
// alarms of every kind, in both languages and at four window sizes.
class ListPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groupListEveryKind() {
        for (const QString& lang : {u"zh-CN"_s, u"zh-TW"_s}) {
            for (const QSize size : {QSize(760, 460), QSize(560, 360), QSize(680, 420), QSize(1920, 1080)}) {
                lists::App app;
                app.h.cache.saveData(lists::everyKind(app.h.clock.nowMs()), u"0"_s);
                app.h.layer.catalogue().setLanguage(lang);
                app.build(size);
                QVERIFY(!app.lists.isEmpty());
                app.h.clock.advance(1000); // the countdown's first tick
                const QString name = u"list-%1-%2x%3"_s.arg(lang).arg(size.width()).arg(size.height());
                save(app.view.get(), name);
                QScrollBar* bar = app.lists[0]->scrollArea()->verticalScrollBar();
                bar->setValue(bar->maximum());
                save(app.view.get(), name + u"-end"_s);
            }
        }
    }

    void dragAndMenuAndDelete() {
        lists::App app;
        app.h.cache.saveData(lists::everyKind(app.h.clock.nowMs()), u"0"_s);
        app.build(QSize(560, 360));
        TabView* list = app.lists[0];
        AlarmListItem* item = list->existingItem(2);
        QVERIFY(item);
        const QPoint start = item->mapToGlobal(QPoint(220, 30));
        const auto send = [](QWidget* target, QEvent::Type type, const QPoint& global,
                             Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(target->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                          buttons, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        };
        send(item, QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int i = 1; i <= 6; ++i)
            send(item, QEvent::MouseMove, start - QPoint(0, 12 * i), Qt::LeftButton);
        QTRY_COMPARE(list->existingItem(1)->y(), list->rowRect(2).top());
        save(app.view.get(), u"list-dragging"_s);
        send(item, QEvent::MouseButtonRelease, start - QPoint(0, 72), Qt::NoButton);

        QMenu* menu = list->existingItem(0)->menu();
        menu->ensurePolished();
        menu->adjustSize();
        save(menu, u"item-menu"_s);

        list->existingItem(0)->openDeleteConfirm();
        Dialog* dialog = list->existingItem(0)->deleteDialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isSettled());
        save(app.view.get(), u"delete-confirmation"_s);
    }

    void missedAlarms() {
        for (const QString& lang : {u"zh-CN"_s, u"zh-TW"_s}) {
            lists::MissedPopup p(MissedAlarms::popupData(lists::someRings(), false));
            p.layer->catalogue().setLanguage(lang);
            p.view->show();
            QVERIFY(QTest::qWaitForWindowExposed(p.view.get()));
            save(p.view.get(), u"missed-popup-"_s + lang);
        }
        lists::MissedDrawerScene scene;
        scene.drawer->showDrawer();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        for (const QString& lang : {u"zh-CN"_s, u"zh-TW"_s}) {
            scene.h.layer.catalogue().setLanguage(lang);
            save(&scene.window, u"missed-drawer-"_s + lang);
        }
    }

    void todayDrawer() {
        for (const QString& lang : {u"zh-CN"_s, u"zh-TW"_s}) {
            for (const bool empty : {false, true}) {
                lists::App app;
                if (!empty)
                    lists::fillToday(app);
                app.h.layer.catalogue().setLanguage(lang);
                app.build(QSize(560, 360));
                Q_EMIT app.view->titleBar()->todayClicked();
                QVERIFY(app.today);
                QTRY_VERIFY(app.today->isSettled());
                save(app.view.get(), u"today-%1%2"_s.arg(lang, empty ? u"-empty"_s : QString()));
            }
        }
    }

    // An item whose next ring is skipped, with its note.
    void skippedItem() {
        for (const QString& lang : {u"zh-CN"_s, u"zh-TW"_s}) {
            lists::Harness h;
            h.layer.catalogue().setLanguage(lang);
            QJsonObject content = lists::json(
                uR"({"type":"week","name":"上班","freq":[1,2,3,4,5],"time":["07:00"],"workdayRule":"cn-work"})"_s);
            content.insert(u"skipNext"_s, double(lists::at(u"2024-05-07 07:00"_s)));
            const QJsonObject record{{u"id"_s, u"a1"_s},
                                     {u"category"_s, u"0"_s},
                                     {u"on_state"_s, 1},
                                     {u"display_order"_s, 1},
                                     {u"content"_s, content}};
            QWidget window;
            window.resize(520, 100);
            auto* item =
                new AlarmListItem(h.layer, h.requester, h.scheduler, record, u"0"_s, 0, false, &window);
            item->setGeometry(10, 10, 500, AlarmListItem::itemHeight);
            window.show();
            QVERIFY(!item->skipText().isEmpty());
            save(&window, u"item-skipped-%1"_s.arg(lang));
        }
    }
};

} // namespace

QObject* listPictures() {
    return new ListPictures;
}

} // namespace brimbell::pictures

#include "list_pictures.moc"
