// SPDX-License-Identifier: MIT
// The group list with real widgets over a fake request function: the cache
// at creation, reloads on the bus, rows that did not decode, reordering by
// code and by mouse, long lists made lazily and kept across reloads, and the
// add drawer.
#include "lists_harness.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/views/alarm_list_item.h"
#include "ui/editing/views/add_drawer.h"
#include "ui/editing/views/alarm_editor.h"
#include "ui/editing/views/tab_view.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/switch.h"
#include "ui/kit/theme.h"
#include "ui/kit/toaster.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <memory>
#include <optional>

using namespace brimbell;
using namespace Qt::Literals::StringLiterals;
using lists::json;

namespace {

const QString kQuery = u"/api/alarm/query"_s;
const QString kBatch = u"/api/alarm/updateBatch"_s;

QJsonObject alarm(const QString& id, int order, const QString& name = QString(),
                  const QString& time = u"07:30"_s) {
    return QJsonObject{{u"id"_s, id},
                       {u"category"_s, u"0"_s},
                       {u"on_state"_s, 1},
                       {u"display_order"_s, order},
                       {u"content"_s, QJsonObject{{u"type"_s, u"day"_s},
                                                  {u"name"_s, name.isEmpty() ? id : name},
                                                  {u"time"_s, QJsonArray{time}}}}};
}

QJsonArray threeAlarms() {
    return QJsonArray{alarm(u"a"_s, 3), alarm(u"b"_s, 2), alarm(u"c"_s, 1)};
}

// Rows as the service sends them: content as JSON text.
QJsonArray wire(const QJsonArray& records) {
    QJsonArray out;
    for (const QJsonValue& v : records)
        out.append(AlarmRecord::toWire(v.toObject()));
    return out;
}

QJsonObject rowsAnswer(const QJsonArray& rows) {
    return QJsonObject{{u"retcode"_s, 0},
                       {u"data"_s, QJsonObject{{u"rows"_s, rows}, {u"total"_s, rows.size()}}}};
}

QStringList ids(const TabView& view) {
    QStringList out;
    for (const QJsonObject& r : view.records())
        out.append(AlarmRecord::idText(r));
    return out;
}

struct ListWindow {
    QWidget window;
    std::unique_ptr<TabView> view;
    QList<std::optional<QJsonObject>> opened;
    ListWindow(lists::Harness& h, const QString& category = u"0"_s, QSize size = QSize(480, 360)) {
        window.resize(size);
        view = std::make_unique<TabView>(h.layer, h.requester, h.cache, h.scheduler, category, &window);
        view->setGeometry(window.rect());
        view->setOpenEditor([this](const std::optional<QJsonObject>& r) { opened.append(r); });
        window.show();
        QCoreApplication::processEvents();
    }
    ~ListWindow() { view.reset(); }
};

void send(QWidget* target, QEvent::Type type, const QPoint& globalPos, Qt::MouseButtons buttons) {
    const QPoint local = target->mapFromGlobal(globalPos);
    QMouseEvent e(type, QPointF(local), QPointF(globalPos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// A mouse drag on item from its point grab to canvas height y, in steps.
void drag(TabView& view, AlarmListItem* item, const QPoint& grab, int toCanvasY, bool release = true) {
    const QPoint start = item->mapToGlobal(grab);
    const QPoint end = view.canvas()->mapToGlobal(QPoint(view.canvas()->mapFromGlobal(start).x(), toCanvasY));
    send(item, QEvent::MouseButtonPress, start, Qt::LeftButton);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i)
        send(item, QEvent::MouseMove, start + (end - start) * i / steps, Qt::LeftButton);
    if (release)
        send(item, QEvent::MouseButtonRelease, end, Qt::NoButton);
}

} // namespace

class TestTabView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheCacheAtCreation();
    void emptyGroupShowsOnlyTheAddButton();
    void reloadsOnTheEventForItsCategory_data();
    void reloadsOnTheEventForItsCategory();
    void reloadDecodesShowsLogsAndCaches();
    void failedReloadKeepsListAndCache();
    void olderAnswerDoesNotReplaceANewerOne();
    void reorderSendsOnlyChangedPairs();
    void failedReorderKeepsScreenOrderAndOldNumbers();
    void mouseDragSlidesOthersAndDrops();
    void dragDoesNotStartOnTheSwitch();
    void dragFromTheTimeTextAChildOfTheItem();
    void longListMakesRowsInViewAndKeepsUnchangedOnes();
    void addButtonAndEditOpenTheEditor();
    void everyRowScrollsClearOfTheAddButton_data();
    void everyRowScrollsClearOfTheAddButton();
    void rowsKeepAReadableWidthCentred_data();
    void rowsKeepAReadableWidthCentred();
    void addDrawerFromTheEditorsContext();
};

void TestTabView::showsTheCacheAtCreation() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), u"0"_s);
    ListWindow w(h);
    QCOMPARE(ids(*w.view), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    QVERIFY(h.requester.calls.isEmpty()); // the service is not asked yet
    QCOMPARE(w.view->property("category").toString(), u"0"_s);
    QCOMPARE(w.view->createdItemCount(), 3);
    QCOMPARE(w.view->existingItem(0)->geometry().top(), 10);
    QCOMPARE(w.view->canvas()->minimumHeight(),
             10 + 3 * AlarmListItem::itemHeight + 2 * TabView::rowGap + 60);
    QVERIFY(w.view->existingItem(1)->geometry().top() > w.view->existingItem(0)->geometry().bottom());
}

void TestTabView::emptyGroupShowsOnlyTheAddButton() {
    lists::Harness h;
    ListWindow w(h, u"3"_s);
    QCOMPARE(w.view->count(), 0);
    QCOMPARE(w.view->createdItemCount(), 0);
    QVERIFY(w.view->addButton()->isVisible());
    QCOMPARE(w.view->canvas()->minimumHeight(), 70);
    // The "+" floats at the bottom, in the middle.
    const QRect add = w.view->addButton()->geometry();
    QVERIFY(add.bottom() < w.view->height() && add.bottom() > w.view->height() - 60);
    QVERIFY(qAbs(add.center().x() - w.view->width() / 2) <= 1);
}

void TestTabView::reloadsOnTheEventForItsCategory_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("reloaded");
    QTest::newRow("no payload") << QString() << u"0,1,2,3"_s;
    QTest::newRow("empty object") << u"{}"_s << u"0,1,2,3"_s;
    QTest::newRow("empty category") << uR"({"category":""})"_s << u"0,1,2,3"_s;
    QTest::newRow("null category") << uR"({"category":null})"_s << u"0,1,2,3"_s;
    QTest::newRow("one") << uR"({"category":"1"})"_s << u"1"_s;
    QTest::newRow("a list") << uR"({"category":["2","0"]})"_s << u"0,2"_s;
    QTest::newRow("a number") << uR"({"category":3})"_s << u"3"_s;
    QTest::newRow("another page") << uR"({"category":"100"})"_s << QString();
    QTest::newRow("a list of others") << uR"({"category":["100","101"]})"_s << QString();
}

void TestTabView::reloadsOnTheEventForItsCategory() {
    QFETCH(QString, payload);
    QFETCH(QString, reloaded);
    lists::Harness h;
    std::vector<std::unique_ptr<ListWindow>> windows;
    for (const QString& c : AlarmRecord::groupCategories())
        windows.push_back(std::make_unique<ListWindow>(h, c));
    if (payload.isEmpty())
        h.layer.bus().emit(Event_updateAlarmList);
    else
        h.layer.bus().emit(Event_updateAlarmList, json(payload));
    QStringList asked;
    for (const auto& call : std::as_const(h.requester.calls)) {
        QCOMPARE(call.path, kQuery);
        asked.append(call.body.toObject().value(u"__EQS_category"_s).toString());
    }
    asked.sort();
    QCOMPARE(asked.join(u','), reloaded);
}

void TestTabView::reloadDecodesShowsLogsAndCaches() {
    lists::Harness h;
    h.cache.saveData(QJsonArray{alarm(u"old"_s, 1)}, u"2"_s);
    ListWindow w(h, u"2"_s);
    QCOMPARE(ids(*w.view), QStringList{u"old"_s});
    QSignalSpy reloaded(w.view.get(), &TabView::reloaded);
    w.view->refresh();
    QCOMPARE(h.requester.calls.size(), 1);
    QCOMPARE(h.requester.calls[0].path, kQuery);
    QCOMPARE(
        lists::compact(h.requester.calls[0].body),
        uR"({"__EQS_category":"2","order":{"created_time":"desc","display_order":"desc"},"page":1,"size":9999})"_s);

    QJsonArray rows = wire(QJsonArray{alarm(u"x"_s, 2), alarm(u"y"_s, 1)});
    QJsonObject broken = rows[1].toObject();
    broken.insert(u"content"_s, u"{\"type\":"_s);
    rows.replace(1, broken);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\.\\.parse err"_s));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^\\.\\.alarms \\[.*\"x\".*\\]$"_s));
    h.requester.succeed(0, rowsAnswer(rows));
    QCOMPARE(reloaded.size(), 1);
    QCOMPARE(ids(*w.view), (QStringList{u"x"_s, u"y"_s}));
    QVERIFY(w.view->records()[0].value(u"content"_s).isObject());
    QVERIFY(w.view->records()[1].value(u"content"_s).isString());
    // The row that did not decode is shown, without a summary.
    AlarmListItem* bad = w.view->item(1);
    QVERIFY(bad);
    QCOMPARE(bad->summaryText(), QString());
    const QJsonArray cached = *h.cache.getData(u"2"_s);
    QCOMPARE(cached.size(), 2);
    QCOMPARE(cached[0].toObject().value(u"content"_s).toObject().value(u"name"_s).toString(), u"x"_s);
    QVERIFY(cached[1].toObject().value(u"content"_s).isString());
}

void TestTabView::failedReloadKeepsListAndCache() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), u"0"_s);
    ListWindow w(h);
    w.view->refresh();
    h.requester.fail(0);
    QCOMPARE(ids(*w.view), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    QCOMPARE(h.cache.getData(u"0"_s)->size(), 3);
    // An answer without rows changes nothing either.
    w.view->refresh();
    h.requester.succeed(1, QJsonObject{{u"retcode"_s, 0}, {u"data"_s, QJsonObject()}});
    QCOMPARE(w.view->count(), 3);
}

void TestTabView::olderAnswerDoesNotReplaceANewerOne() {
    lists::Harness h;
    ListWindow w(h);
    w.view->refresh();
    w.view->refresh();
    h.requester.succeed(1, rowsAnswer(wire(QJsonArray{alarm(u"new"_s, 1)})));
    h.requester.succeed(0, rowsAnswer(wire(QJsonArray{alarm(u"stale"_s, 1)})));
    QCOMPARE(ids(*w.view), QStringList{u"new"_s});
    QCOMPARE(AlarmRecord::idText(h.cache.getData(u"0"_s)->at(0).toObject()), u"new"_s);
}

void TestTabView::reorderSendsOnlyChangedPairs() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), u"0"_s);
    ListWindow w(h);
    // The last of three to the top: three pairs.
    w.view->moveItem(2, 0);
    QCOMPARE(ids(*w.view), (QStringList{u"c"_s, u"a"_s, u"b"_s}));
    QCOMPARE(h.requester.calls.size(), 1);
    QCOMPARE(h.requester.calls[0].path, kBatch);
    QCOMPARE(
        lists::compact(h.requester.calls[0].body),
        uR"([{"display_order":3,"id":"c"},{"display_order":2,"id":"a"},{"display_order":1,"id":"b"}])"_s);
    h.requester.succeed(0);
    // The list is not reloaded, and the items hold their new numbers.
    QCOMPARE(h.requester.indexesOf(kQuery).size(), 0);
    QCOMPARE(w.view->records()[0].value(u"display_order"_s).toInt(), 3);

    // A drop on its own place sends nothing.
    w.view->moveItem(1, 1);
    QCOMPARE(h.requester.calls.size(), 1);

    // A second drag is compared with the new order: two pairs.
    w.view->moveItem(1, 2);
    QCOMPARE(ids(*w.view), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
    QCOMPARE(lists::compact(h.requester.calls[1].body),
             uR"([{"display_order":2,"id":"b"},{"display_order":1,"id":"a"}])"_s);
    h.requester.succeed(1);

    // Back to the bottom: three pairs again.
    w.view->moveItem(0, 2);
    QCOMPARE(ids(*w.view), (QStringList{u"b"_s, u"a"_s, u"c"_s}));
    QCOMPARE(
        lists::compact(h.requester.calls[2].body),
        uR"([{"display_order":3,"id":"b"},{"display_order":2,"id":"a"},{"display_order":1,"id":"c"}])"_s);
}

void TestTabView::failedReorderKeepsScreenOrderAndOldNumbers() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), u"0"_s);
    ListWindow w(h);
    w.view->moveItem(2, 0);
    h.requester.fail(0);
    QCOMPARE(ids(*w.view), (QStringList{u"c"_s, u"a"_s, u"b"_s}));
    QCOMPARE(w.view->records()[0].value(u"display_order"_s).toInt(), 1);
    // The next drop compares with the numbers the service still has:
    // a (3) stays, c (1) and b (2) change.
    w.view->moveItem(1, 0);
    QCOMPARE(lists::compact(h.requester.calls[1].body),
             uR"([{"display_order":2,"id":"c"},{"display_order":1,"id":"b"}])"_s);
}

void TestTabView::mouseDragSlidesOthersAndDrops() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), u"0"_s);
    ListWindow w(h);
    AlarmListItem* a = w.view->existingItem(0);
    AlarmListItem* b = w.view->existingItem(1);
    AlarmListItem* c = w.view->existingItem(2);
    const int row0 = w.view->rowRect(0).top(), row1 = w.view->rowRect(1).top(),
              row2 = w.view->rowRect(2).top();

    drag(*w.view, c, QPoint(200, 20), row0 + 20, false);
    QVERIFY(w.view->isDragging());
    QCOMPARE(w.view->dropTarget(), 0);
    QVERIFY(c->isDragging());
    QCOMPARE(c->geometry().top(), row0);
    // The others slide aside (in half a second) to make room.
    QTRY_COMPARE(a->geometry().top(), row1);
    QTRY_COMPARE(b->geometry().top(), row2);
    QVERIFY(h.requester.calls.isEmpty());

    send(c, QEvent::MouseButtonRelease, c->mapToGlobal(QPoint(200, 20)), Qt::NoButton);
    QVERIFY(!w.view->isDragging());
    QVERIFY(!c->isDragging());
    QCOMPARE(ids(*w.view), (QStringList{u"c"_s, u"a"_s, u"b"_s}));
    QCOMPARE(c->geometry().top(), row0);
    QCOMPARE(h.requester.calls.size(), 1);
    QCOMPARE(
        lists::compact(h.requester.calls[0].body),
        uR"([{"display_order":3,"id":"c"},{"display_order":2,"id":"a"},{"display_order":1,"id":"b"}])"_s);

    // Dragged a little and let go where it was: nothing is sent.
    drag(*w.view, a, QPoint(200, 20), row1 + 25);
    QCOMPARE(ids(*w.view), (QStringList{u"c"_s, u"a"_s, u"b"_s}));
    QCOMPARE(h.requester.calls.size(), 1);
}

void TestTabView::dragDoesNotStartOnTheSwitch() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), u"0"_s);
    ListWindow w(h);
    AlarmListItem* c = w.view->existingItem(2);
    const QPoint onSwitch = c->onSwitch()->geometry().center();
    drag(*w.view, c, onSwitch, w.view->rowRect(0).top() + 20);
    QVERIFY(!w.view->isDragging());
    QCOMPARE(ids(*w.view), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    QVERIFY(h.requester.indexesOf(kBatch).isEmpty());
}

void TestTabView::dragFromTheTimeTextAChildOfTheItem() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), u"0"_s);
    ListWindow w(h);
    AlarmListItem* c = w.view->existingItem(2);
    // Pressed on the time text, a child of the item: the events reach the
    // child (which keeps the mouse while the button is down) and go up to
    // the item from there, as the application delivers them.
    QWidget* time = c->timeWidget();
    const QPoint start = time->mapToGlobal(time->rect().center());
    const QPoint end = start - QPoint(0, 2 * (AlarmListItem::itemHeight + TabView::rowGap));
    QTest::mousePress(time, Qt::LeftButton, {}, time->mapFromGlobal(start));
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(time, time->mapFromGlobal(start + (end - start) * i / 8));
    QVERIFY(w.view->isDragging());
    QCOMPARE(w.view->dropTarget(), 0);
    QTest::mouseRelease(time, Qt::LeftButton, {}, time->mapFromGlobal(end));
    QVERIFY(!w.view->isDragging());
    QCOMPARE(ids(*w.view), (QStringList{u"c"_s, u"a"_s, u"b"_s}));
    QCOMPARE(h.requester.indexesOf(kBatch).size(), 1);
}

void TestTabView::longListMakesRowsInViewAndKeepsUnchangedOnes() {
    lists::Harness h;
    QJsonArray many;
    for (int i = 0; i < 500; ++i)
        many.append(alarm(QString::number(i), 500 - i, u"闹钟 %1"_s.arg(i)));
    h.cache.saveData(many, u"0"_s);
    ListWindow w(h);
    QCOMPARE(w.view->count(), 500);
    QVERIFY(w.view->createdItemCount() < 20);
    QVERIFY(w.view->existingItem(0));
    QVERIFY(!w.view->existingItem(499));

    QScrollBar* bar = w.view->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QVERIFY(w.view->existingItem(499));
    QVERIFY(w.view->existingItem(499)->geometry().bottom() + 60 <= w.view->canvas()->height());
    const int made = w.view->createdItemCount();
    QVERIFY(made < 40);

    // A reload with one record changed rebuilds that row only.
    QList<AlarmListItem*> before;
    for (int i = 490; i < 500; ++i)
        before.append(w.view->existingItem(i));
    QJsonArray rows = wire(many);
    QJsonObject changed = AlarmRecord::toWire(alarm(u"495"_s, 5, u"改过"_s));
    rows.replace(495, changed);
    w.view->refresh();
    h.requester.succeed(0, rowsAnswer(rows));
    for (int i = 490; i < 500; ++i) {
        if (i == 495)
            QVERIFY(w.view->existingItem(i) != before[i - 490]);
        else
            QCOMPARE(w.view->existingItem(i), before[i - 490]);
    }
    QCOMPARE(w.view->existingItem(495)->name(), u"改过"_s);

    // A reorder at the far end sends the two rows whose number changed.
    w.view->moveItem(499, 498);
    QCOMPARE(lists::compact(h.requester.calls[1].body),
             uR"([{"display_order":2,"id":"499"},{"display_order":1,"id":"498"}])"_s);
}

void TestTabView::everyRowScrollsClearOfTheAddButton_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    // The list's area in the default 680 x 420 window, and maximised.
    // The fault: at the default size the "+" covered the fourth row's tip.
    QTest::newRow("default, 4 rows") << QSize(624, 262) << 4;
    QTest::newRow("default, 3 rows") << QSize(624, 262) << 3;
    QTest::newRow("default, 9 rows") << QSize(624, 262) << 9;
    QTest::newRow("maximised, 12 rows") << QSize(1864, 922) << 12;
    QTest::newRow("maximised, 14 rows") << QSize(1864, 922) << 14;
}

void TestTabView::everyRowScrollsClearOfTheAddButton() {
    QFETCH(QSize, size);
    QFETCH(int, rows);
    lists::Harness h;
    QJsonArray records;
    for (int i = 0; i < rows; ++i)
        records.append(alarm(QString::number(i), rows - i));
    h.cache.saveData(records, u"0"_s);
    ListWindow w(h, u"0"_s, size);
    QCOMPARE(w.view->count(), rows);
    QScrollBar* bar = w.view->scrollArea()->verticalScrollBar();
    const QRect add = w.view->addButton()->geometry();
    for (int i = 0; i < rows; ++i) {
        // Scroll as far as it goes, or until the row is above the button.
        AlarmListItem* item = w.view->item(i);
        QVERIFY(item);
        const auto rowInView = [&] { return QRect(item->mapTo(w.view.get(), QPoint(0, 0)), item->size()); };
        bar->setValue(bar->minimum());
        while (rowInView().intersects(add) && bar->value() < bar->maximum())
            bar->setValue(bar->value() + 1);
        QVERIFY2(!rowInView().intersects(add),
                 qPrintable(u"row %1 stays under the button at scroll %2"_s.arg(i).arg(bar->value())));
        QVERIFY(rowInView().top() >= 0);
    }
}

void TestTabView::rowsKeepAReadableWidthCentred_data() {
    QTest::addColumn<int>("listWidth");
    QTest::addColumn<int>("rowWidth");
    QTest::newRow("default") << 624 << 624 - 2 * TabView::sideMargin;
    QTest::newRow("just past the limit") << 800 << TabView::maxRowWidth;
    // The fault: maximised rows were 1,880 pixels, the switch far from the name.
    QTest::newRow("maximised") << 1864 << TabView::maxRowWidth;
}

void TestTabView::rowsKeepAReadableWidthCentred() {
    QFETCH(int, listWidth);
    QFETCH(int, rowWidth);
    lists::Harness h;
    h.cache.saveData(threeAlarms(), u"0"_s);
    ListWindow w(h, u"0"_s, QSize(listWidth, 400));
    for (int i = 0; i < 3; ++i) {
        const QRect row = w.view->existingItem(i)->geometry();
        QCOMPARE(row.width(), rowWidth);
        QVERIFY(qAbs(row.left() - (w.view->canvas()->width() - row.right() - 1)) <= 1);
    }
    // The "+" stays in the middle under them.
    QVERIFY(qAbs(w.view->addButton()->geometry().center().x() - listWidth / 2) <= 1);
}

void TestTabView::addButtonAndEditOpenTheEditor() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), u"0"_s);
    ListWindow w(h);
    QTest::mouseClick(w.view->addButton(), Qt::LeftButton);
    QCOMPARE(w.opened.size(), 1);
    QVERIFY(!w.opened[0].has_value());
    QTest::mouseClick(w.view->existingItem(1)->editButton(), Qt::LeftButton);
    QCOMPARE(w.opened.size(), 2);
    QVERIFY(w.opened[1].has_value());
    QCOMPARE(AlarmRecord::idText(*w.opened[1]), u"b"_s);
}

void TestTabView::addDrawerFromTheEditorsContext() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), u"1"_s);
    QWidget window;
    window.resize(560, 360);
    SoundCatalogue sounds;
    Toaster toaster(&window, h.clock);
    TabView view(h.layer, h.requester, h.cache, h.scheduler, u"1"_s, &window);
    view.setGeometry(window.rect());
    view.setEditorContext(EditorContext{h.layer, h.requester, sounds, h.approvals, toaster});
    window.show();
    QVERIFY(!view.addDrawer());
    QTest::mouseClick(view.addButton(), Qt::LeftButton);
    QVERIFY(view.addDrawer());
    QVERIFY(view.addDrawer()->isOpen());
    QCOMPARE(view.addDrawer()->category(), u"1"_s);
    QVERIFY(!view.addDrawer()->alarmInfo().has_value());
    view.addDrawer()->closeDrawer();
    QTest::mouseClick(view.item(0)->editButton(), Qt::LeftButton);
    QVERIFY(view.addDrawer()->isOpen());
    QVERIFY(view.addDrawer()->alarmInfo().has_value());
    QCOMPARE(AlarmRecord::idText(*view.addDrawer()->alarmInfo()), u"a"_s);
}

int main(int argc, char** argv) {
    lists::isolateUserFolders();
    QApplication app(argc, argv);
    Theme::apply(app);
    TestTabView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tab_view.moc"
