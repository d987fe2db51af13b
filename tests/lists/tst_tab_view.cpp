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
using lists::json;

namespace {

const QString kQuery = QStringLiteral("/api/alarm/query");
const QString kBatch = QStringLiteral("/api/alarm/updateBatch");

QJsonObject alarm(const QString& id, int order, const QString& name = QString(),
                  const QString& time = QStringLiteral("07:30")) {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("category"), QStringLiteral("0")},
        {QStringLiteral("on_state"), 1},
        {QStringLiteral("display_order"), order},
        {QStringLiteral("content"), QJsonObject{{QStringLiteral("type"), QStringLiteral("day")},
                                                {QStringLiteral("name"), name.isEmpty() ? id : name},
                                                {QStringLiteral("time"), QJsonArray{time}}}}};
}

QJsonArray threeAlarms() {
    return QJsonArray{alarm(QStringLiteral("a"), 3), alarm(QStringLiteral("b"), 2),
                      alarm(QStringLiteral("c"), 1)};
}

// Rows as the service sends them: content as JSON text.
QJsonArray wire(const QJsonArray& records) {
    QJsonArray out;
    for (const QJsonValue& v : records)
        out.append(AlarmRecord::toWire(v.toObject()));
    return out;
}

QJsonObject rowsAnswer(const QJsonArray& rows) {
    return QJsonObject{{QStringLiteral("retcode"), 0},
                       {QStringLiteral("data"),
                        QJsonObject{{QStringLiteral("rows"), rows}, {QStringLiteral("total"), rows.size()}}}};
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
    ListWindow(lists::Harness& h, const QString& category = QStringLiteral("0"),
               QSize size = QSize(480, 360)) {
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
    void dragFromTheTimeText();
    void longListMakesRowsInViewAndKeepsUnchangedOnes();
    void addButtonAndEditOpenTheEditor();
    void everyRowScrollsClearOfTheAddButton_data();
    void everyRowScrollsClearOfTheAddButton();
    void rowsKeepAReadableWidthCentred_data();
    void rowsKeepAReadableWidthCentred();
    void addDrawerFromTheEditorsContext();
    void arrowsAndSpaceReachIdleRows();
};

void TestTabView::showsTheCacheAtCreation() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), QStringLiteral("0"));
    ListWindow w(h);
    QCOMPARE(ids(*w.view), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QVERIFY(h.requester.calls.isEmpty()); // the service is not asked yet
    QCOMPARE(w.view->property("category").toString(), QStringLiteral("0"));
    QCOMPARE(w.view->createdItemCount(), 3);
    QCOMPARE(w.view->existingItem(0)->geometry().top(), 10);
    QCOMPARE(w.view->canvas()->minimumHeight(),
             10 + 3 * AlarmListItem::itemHeight + 2 * TabView::rowGap + 60);
    QVERIFY(w.view->existingItem(1)->geometry().top() > w.view->existingItem(0)->geometry().bottom());
}

void TestTabView::emptyGroupShowsOnlyTheAddButton() {
    lists::Harness h;
    ListWindow w(h, QStringLiteral("3"));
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
    QTest::newRow("no payload") << QString() << QStringLiteral("0,1,2,3");
    QTest::newRow("empty object") << QStringLiteral("{}") << QStringLiteral("0,1,2,3");
    QTest::newRow("empty category") << QStringLiteral(R"({"category":""})") << QStringLiteral("0,1,2,3");
    QTest::newRow("null category") << QStringLiteral(R"({"category":null})") << QStringLiteral("0,1,2,3");
    QTest::newRow("one") << QStringLiteral(R"({"category":"1"})") << QStringLiteral("1");
    QTest::newRow("a list") << QStringLiteral(R"({"category":["2","0"]})") << QStringLiteral("0,2");
    QTest::newRow("a number") << QStringLiteral(R"({"category":3})") << QStringLiteral("3");
    QTest::newRow("another page") << QStringLiteral(R"({"category":"100"})") << QString();
    QTest::newRow("a list of others") << QStringLiteral(R"({"category":["100","101"]})") << QString();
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
        asked.append(call.body.toObject().value(QStringLiteral("__EQS_category")).toString());
    }
    asked.sort();
    QCOMPARE(asked.join(u','), reloaded);
}

void TestTabView::reloadDecodesShowsLogsAndCaches() {
    lists::Harness h;
    h.cache.saveData(QJsonArray{alarm(QStringLiteral("old"), 1)}, QStringLiteral("2"));
    ListWindow w(h, QStringLiteral("2"));
    QCOMPARE(ids(*w.view), QStringList{QStringLiteral("old")});
    QSignalSpy reloaded(w.view.get(), &TabView::reloaded);
    w.view->refresh();
    QCOMPARE(h.requester.calls.size(), 1);
    QCOMPARE(h.requester.calls[0].path, kQuery);
    QCOMPARE(
        lists::compact(h.requester.calls[0].body),
        QStringLiteral(
            R"({"__EQS_category":"2","order":{"created_time":"desc","display_order":"desc"},"page":1,"size":9999})"));

    QJsonArray rows = wire(QJsonArray{alarm(QStringLiteral("x"), 2), alarm(QStringLiteral("y"), 1)});
    QJsonObject broken = rows[1].toObject();
    broken.insert(QStringLiteral("content"), QStringLiteral("{\"type\":"));
    rows.replace(1, broken);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\.\\.parse err")));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\.\\.alarms \\[.*\"x\".*\\]$")));
    h.requester.succeed(0, rowsAnswer(rows));
    QCOMPARE(reloaded.size(), 1);
    QCOMPARE(ids(*w.view), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    QVERIFY(w.view->records()[0].value(QStringLiteral("content")).isObject());
    QVERIFY(w.view->records()[1].value(QStringLiteral("content")).isString());
    // The row that did not decode is shown, without a summary.
    AlarmListItem* bad = w.view->item(1);
    QVERIFY(bad);
    QCOMPARE(bad->summaryText(), QString());
    const QJsonArray cached = *h.cache.getData(QStringLiteral("2"));
    QCOMPARE(cached.size(), 2);
    QCOMPARE(cached[0]
                 .toObject()
                 .value(QStringLiteral("content"))
                 .toObject()
                 .value(QStringLiteral("name"))
                 .toString(),
             QStringLiteral("x"));
    QVERIFY(cached[1].toObject().value(QStringLiteral("content")).isString());
}

void TestTabView::failedReloadKeepsListAndCache() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), QStringLiteral("0"));
    ListWindow w(h);
    w.view->refresh();
    h.requester.fail(0);
    QCOMPARE(ids(*w.view), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(h.cache.getData(QStringLiteral("0"))->size(), 3);
    // An answer without rows changes nothing either.
    w.view->refresh();
    h.requester.succeed(1,
                        QJsonObject{{QStringLiteral("retcode"), 0}, {QStringLiteral("data"), QJsonObject()}});
    QCOMPARE(w.view->count(), 3);
}

void TestTabView::olderAnswerDoesNotReplaceANewerOne() {
    lists::Harness h;
    ListWindow w(h);
    w.view->refresh();
    w.view->refresh();
    h.requester.succeed(1, rowsAnswer(wire(QJsonArray{alarm(QStringLiteral("new"), 1)})));
    h.requester.succeed(0, rowsAnswer(wire(QJsonArray{alarm(QStringLiteral("stale"), 1)})));
    QCOMPARE(ids(*w.view), QStringList{QStringLiteral("new")});
    QCOMPARE(AlarmRecord::idText(h.cache.getData(QStringLiteral("0"))->at(0).toObject()),
             QStringLiteral("new"));
}

void TestTabView::reorderSendsOnlyChangedPairs() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), QStringLiteral("0"));
    ListWindow w(h);
    // The last of three to the top: three pairs.
    w.view->moveItem(2, 0);
    QCOMPARE(ids(*w.view), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(h.requester.calls.size(), 1);
    QCOMPARE(h.requester.calls[0].path, kBatch);
    QCOMPARE(
        lists::compact(h.requester.calls[0].body),
        QStringLiteral(
            R"([{"display_order":3,"id":"c"},{"display_order":2,"id":"a"},{"display_order":1,"id":"b"}])"));
    h.requester.succeed(0);
    // The list is not reloaded, and the items hold their new numbers.
    QCOMPARE(h.requester.indexesOf(kQuery).size(), 0);
    QCOMPARE(w.view->records()[0].value(QStringLiteral("display_order")).toInt(), 3);

    // A drop on its own place sends nothing.
    w.view->moveItem(1, 1);
    QCOMPARE(h.requester.calls.size(), 1);

    // A second drag is compared with the new order: two pairs.
    w.view->moveItem(1, 2);
    QCOMPARE(ids(*w.view), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    QCOMPARE(lists::compact(h.requester.calls[1].body),
             QStringLiteral(R"([{"display_order":2,"id":"b"},{"display_order":1,"id":"a"}])"));
    h.requester.succeed(1);

    // Back to the bottom: three pairs again.
    w.view->moveItem(0, 2);
    QCOMPARE(ids(*w.view), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    QCOMPARE(
        lists::compact(h.requester.calls[2].body),
        QStringLiteral(
            R"([{"display_order":3,"id":"b"},{"display_order":2,"id":"a"},{"display_order":1,"id":"c"}])"));
}

void TestTabView::failedReorderKeepsScreenOrderAndOldNumbers() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), QStringLiteral("0"));
    ListWindow w(h);
    w.view->moveItem(2, 0);
    h.requester.fail(0);
    QCOMPARE(ids(*w.view), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(w.view->records()[0].value(QStringLiteral("display_order")).toInt(), 1);
    // The next drop compares with the numbers the service still has:
    // a (3) stays, c (1) and b (2) change.
    w.view->moveItem(1, 0);
    QCOMPARE(lists::compact(h.requester.calls[1].body),
             QStringLiteral(R"([{"display_order":2,"id":"c"},{"display_order":1,"id":"b"}])"));
}

void TestTabView::mouseDragSlidesOthersAndDrops() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), QStringLiteral("0"));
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
    QCOMPARE(ids(*w.view), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(c->geometry().top(), row0);
    QCOMPARE(h.requester.calls.size(), 1);
    QCOMPARE(
        lists::compact(h.requester.calls[0].body),
        QStringLiteral(
            R"([{"display_order":3,"id":"c"},{"display_order":2,"id":"a"},{"display_order":1,"id":"b"}])"));

    // Dragged a little and let go where it was: nothing is sent.
    drag(*w.view, a, QPoint(200, 20), row1 + 25);
    QCOMPARE(ids(*w.view), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(h.requester.calls.size(), 1);
}

void TestTabView::dragDoesNotStartOnTheSwitch() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), QStringLiteral("0"));
    ListWindow w(h);
    AlarmListItem* c = w.view->existingItem(2);
    const QPoint onSwitch = c->onSwitch()->geometry().center();
    drag(*w.view, c, onSwitch, w.view->rowRect(0).top() + 20);
    QVERIFY(!w.view->isDragging());
    QCOMPARE(ids(*w.view), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QVERIFY(h.requester.indexesOf(kBatch).isEmpty());
}

void TestTabView::dragFromTheTimeText() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), QStringLiteral("0"));
    ListWindow w(h);
    AlarmListItem* c = w.view->existingItem(2);
    // Pressed on the time text, which the item paints itself: the item
    // keeps the mouse while the button is down.
    const QPoint start = c->mapToGlobal(c->timeRect().center());
    const QPoint end = start - QPoint(0, 2 * (AlarmListItem::itemHeight + TabView::rowGap));
    QTest::mousePress(c, Qt::LeftButton, {}, c->mapFromGlobal(start));
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(c, c->mapFromGlobal(start + (end - start) * i / 8));
    QVERIFY(w.view->isDragging());
    QCOMPARE(w.view->dropTarget(), 0);
    QTest::mouseRelease(c, Qt::LeftButton, {}, c->mapFromGlobal(end));
    QVERIFY(!w.view->isDragging());
    QCOMPARE(ids(*w.view), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(h.requester.indexesOf(kBatch).size(), 1);
}

void TestTabView::longListMakesRowsInViewAndKeepsUnchangedOnes() {
    lists::Harness h;
    QJsonArray many;
    for (int i = 0; i < 500; ++i)
        many.append(alarm(QString::number(i), 500 - i, QStringLiteral("闹钟 %1").arg(i)));
    h.cache.saveData(many, QStringLiteral("0"));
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
    QJsonObject changed = AlarmRecord::toWire(alarm(QStringLiteral("495"), 5, QStringLiteral("改过")));
    rows.replace(495, changed);
    w.view->refresh();
    h.requester.succeed(0, rowsAnswer(rows));
    for (int i = 490; i < 500; ++i) {
        if (i == 495)
            QVERIFY(w.view->existingItem(i) != before[i - 490]);
        else
            QCOMPARE(w.view->existingItem(i), before[i - 490]);
    }
    QCOMPARE(w.view->existingItem(495)->name(), QStringLiteral("改过"));

    // A reorder at the far end sends the two rows whose number changed.
    w.view->moveItem(499, 498);
    QCOMPARE(lists::compact(h.requester.calls[1].body),
             QStringLiteral(R"([{"display_order":2,"id":"499"},{"display_order":1,"id":"498"}])"));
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
    h.cache.saveData(records, QStringLiteral("0"));
    ListWindow w(h, QStringLiteral("0"), size);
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
                 qPrintable(
                     QStringLiteral("row %1 stays under the button at scroll %2").arg(i).arg(bar->value())));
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
    h.cache.saveData(threeAlarms(), QStringLiteral("0"));
    ListWindow w(h, QStringLiteral("0"), QSize(listWidth, 400));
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
    h.cache.saveData(threeAlarms(), QStringLiteral("0"));
    ListWindow w(h);
    QTest::mouseClick(w.view->addButton(), Qt::LeftButton);
    QCOMPARE(w.opened.size(), 1);
    QVERIFY(!w.opened[0].has_value());
    QTest::mouseClick(w.view->existingItem(1)->editButton(), Qt::LeftButton);
    QCOMPARE(w.opened.size(), 2);
    QVERIFY(w.opened[1].has_value());
    QCOMPARE(AlarmRecord::idText(*w.opened[1]), QStringLiteral("b"));
}

void TestTabView::addDrawerFromTheEditorsContext() {
    lists::Harness h;
    h.cache.saveData(threeAlarms(), QStringLiteral("1"));
    QWidget window;
    window.resize(560, 360);
    SoundCatalogue sounds;
    Toaster toaster(&window, h.clock);
    TabView view(h.layer, h.requester, h.cache, h.scheduler, QStringLiteral("1"), &window);
    view.setGeometry(window.rect());
    view.setEditorContext(EditorContext{h.layer, h.requester, sounds, h.approvals, toaster});
    window.show();
    QVERIFY(!view.addDrawer());
    QTest::mouseClick(view.addButton(), Qt::LeftButton);
    QVERIFY(view.addDrawer());
    QVERIFY(view.addDrawer()->isOpen());
    QCOMPARE(view.addDrawer()->category(), QStringLiteral("1"));
    QVERIFY(!view.addDrawer()->alarmInfo().has_value());
    view.addDrawer()->closeDrawer();
    QTest::mouseClick(view.item(0)->editButton(), Qt::LeftButton);
    QVERIFY(view.addDrawer()->isOpen());
    QVERIFY(view.addDrawer()->alarmInfo().has_value());
    QCOMPARE(AlarmRecord::idText(*view.addDrawer()->alarmInfo()), QStringLiteral("a"));
}

void TestTabView::arrowsAndSpaceReachIdleRows() {
    // Rows paint their controls until they are used; the keyboard makes
    // the row it reaches live, and Space switches it as before.
    lists::Harness h;
    h.cache.saveData(threeAlarms(), QStringLiteral("0"));
    ListWindow w(h);
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    AlarmListItem* first = w.view->existingItem(0);
    AlarmListItem* second = w.view->existingItem(1);
    QVERIFY(!first->isLive());
    QVERIFY(!second->isLive());
    first->setFocus(Qt::TabFocusReason);
    QVERIFY(first->isLive());
    QTest::keyClick(first, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), second);
    QVERIFY(second->isLive());
    QVERIFY(!w.view->existingItem(2)->isLive());
    QTest::keyClick(second, Qt::Key_Space);
    QCOMPARE(h.requester.calls.size(), 1);
    QCOMPARE(h.requester.calls[0].path, QStringLiteral("/api/alarm/update"));
    QCOMPARE(lists::compact(h.requester.calls[0].body), QStringLiteral(R"({"id":"b","on_state":0})"));
    QVERIFY(second->onSwitch()->isPending());
}

int main(int argc, char** argv) {
    lists::isolateUserFolders();
    QApplication app(argc, argv);
    Theme::apply(app);
    TestTabView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tab_view.moc"
