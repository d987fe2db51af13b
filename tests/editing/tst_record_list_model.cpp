// SPDX-License-Identifier: MIT
// The list model of one category over a fake request function, without
// widgets: the cache at creation, reloads (decoded, logged, cached, and an
// older answer never replacing a newer one), the reload event's payloads,
// the reorder diff with its answer, and the model's lifetime against the
// layer's bus.
#include "host/host_bridge.h"
#include "tests/support/fake_requester.h"
#include "tests/support/json_text.h"
#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_record.h"
#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/local_storage.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/record_list_model.h"
#include "ui/service/endpoints.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brimbell;
using brimbell::test::FakeRequester;

namespace {

// Builds a record as it looks after decoding, with content as an object and the id repeated as its
// name. QJsonValue::Undefined as the order leaves display_order out altogether, which is a
// different case from an order of 0.
QJsonObject alarm(const QString& id, const QJsonValue& order) {
    QJsonObject r{{QStringLiteral("id"), id},
                  {QStringLiteral("category"), QStringLiteral("0")},
                  {QStringLiteral("on_state"), 1},
                  {QStringLiteral("content"), QJsonObject{{QStringLiteral("type"), QStringLiteral("day")},
                                                          {QStringLiteral("name"), id}}}};
    if (!order.isUndefined())
        r.insert(QStringLiteral("display_order"), order);
    return r;
}

// The orders already fit the positions: in a list of n rows, row i counted from 0 holds n - i, so
// here 3, 2, 1. A pair sent later therefore comes from a move and not from the starting data.
QJsonArray threeAlarms() {
    return QJsonArray{alarm(QStringLiteral("a"), 3), alarm(QStringLiteral("b"), 2),
                      alarm(QStringLiteral("c"), 1)};
}

// Wraps records as a successful query answer, with retcode 0 and the rows under data. They pass
// through recordBody first, so a reload has to decode them before they equal the records given
// here.
QJsonObject rowsAnswer(const QJsonArray& records) {
    QJsonArray rows;
    for (const QJsonValue& v : records)
        rows.append(RecordsClient::recordBody(v.toObject()));
    return {{QStringLiteral("retcode"), 0},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("rows"), rows}}}};
}

using brimbell::test::compact;

QStringList ids(const RecordListModel& model) {
    QStringList out;
    for (const QJsonObject& r : model.records())
        out.append(AlarmRecord::idText(r));
    return out;
}

// One UI layer's storage, bus and cache, and a request function the test answers.
struct Env {
    // The order of the members matters. They are built from the top down and destroyed from the
    // bottom up: the storage needs the directory, the layer needs bridge, storage and clock, and
    // the cache is built on the layer's bus.
    QTemporaryDir dir;
    LocalStorage storage{dir.path()};
    HostBridge bridge;
    ManualClock clock{1'700'000'000'000};
    std::unique_ptr<UiLayer> layer = std::make_unique<UiLayer>(bridge, storage, clock, StartParams{});
    LocalAlarmCache cache{storage, layer->bus()};
    // Calls are kept by index until the test answers them with succeed(i) or fail(i), which lets
    // answers arrive late or out of order.
    FakeRequester requester;

    std::unique_ptr<RecordListModel> model(const QString& category = QStringLiteral("0")) {
        auto m = std::make_unique<RecordListModel>(RecordsClient(requester), cache, category);
        return m;
    }
};

} // namespace

// The tests share no state: those that need a layer build their own Env, and the two table tests
// call static functions.
class TestRecordListModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsWithTheCache();
    void loadCachedFollowsTheCache();
    void reloadDecodesLogsAndCaches();
    void failedReloadKeepsRowsAndCache();
    void olderAnswerDoesNotReplaceANewerOne();
    void namesCategory_data();
    void namesCategory();
    void followsTheReloadEventOfItsCategory();
    void followingEndsWithTheModelOrTheLayer();
    void orderChanges_data();
    void orderChanges();
    void moveSendsChangedOrdersAndHoldsThemOnSuccess();
    void refusedMoveKeepsRowsMovedAndOldOrders();
    void moveOutOfRangeOrInPlaceSendsNothing();
    void answerAfterTheModelIsGoneIsDropped();
};

void TestRecordListModel::startsWithTheCache() {
    Env e;
    QVERIFY(e.model()->records().isEmpty());
    e.cache.saveData(threeAlarms(), QStringLiteral("0"));
    auto m = e.model();
    QCOMPARE(ids(*m), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(m->data(m->index(1), Qt::DisplayRole).toString(), QStringLiteral("b"));
    QCOMPARE(m->data(m->index(2), RecordListModel::RecordRole).toJsonObject(), threeAlarms()[2].toObject());
    QCOMPARE(m->data(m->index(0), RecordListModel::IdRole).toString(), QStringLiteral("a"));
    QCOMPARE(m->rowOf(QStringLiteral("c")), 2);
    // Ids compare exactly: the number 7 is not the text "7".
    QCOMPARE(m->rowOf(7), -1);
    // Creation asks the service nothing.
    QCOMPARE(e.requester.count(), 0);
}

// Despite the name, the model does not follow the cache by itself: the save leaves it at 0 rows,
// and the new row appears with loadCached(), in a single model reset.
void TestRecordListModel::loadCachedFollowsTheCache() {
    Env e;
    auto m = e.model(QStringLiteral("100"));
    // The tester checks the model's consistency as it signals changes, and this mode turns a
    // breach into a test failure. It is declared after the model so that it goes first.
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(m.get(), &QAbstractItemModel::modelReset);
    e.cache.saveData(QJsonArray{alarm(QStringLiteral("d1"), 1)}, QStringLiteral("100"));
    QCOMPARE(m->count(), 0);
    m->loadCached();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(ids(*m), QStringList{QStringLiteral("d1")});
}

void TestRecordListModel::reloadDecodesLogsAndCaches() {
    Env e;
    e.cache.saveData(QJsonArray{alarm(QStringLiteral("old"), 1)}, QStringLiteral("2"));
    auto m = e.model(QStringLiteral("2"));
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reloaded(m.get(), &RecordListModel::reloaded);
    QSignalSpy reset(m.get(), &QAbstractItemModel::modelReset);
    m->reload();
    QCOMPARE(e.requester.count(), 1);
    QCOMPARE(e.requester.calls[0].path, Endpoints::recordQuery);
    QCOMPARE(e.requester.calls[0].body.toObject(), RecordsClient::queryBody(QStringLiteral("2")));

    // JSON values are taken out as copies, so the broken row has to be put back level by level:
    // the row into rows, rows into data, data into the answer. Its content is cut off after the
    // type key and cannot be parsed.
    QJsonObject answer = rowsAnswer(QJsonArray{alarm(QStringLiteral("x"), 2), alarm(QStringLiteral("y"), 1)});
    QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    QJsonArray rows = data.value(QStringLiteral("rows")).toArray();
    QJsonObject broken = rows[1].toObject();
    broken.insert(QStringLiteral("content"), QStringLiteral("{\"type\":"));
    rows.replace(1, broken);
    data.insert(QStringLiteral("rows"), rows);
    answer.insert(QStringLiteral("data"), data);
    // Both messages have to be announced before the answer arrives. An announced message that
    // never comes fails the test, so these lines check the logging as well as keeping the output
    // quiet.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\.\\.parse err")));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\.\\.alarms \\[.*\"x\".*\\]$")));
    e.requester.succeed(0, answer);
    QCOMPARE(reloaded.size(), 1);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(ids(*m), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    QCOMPARE(m->records()[0], alarm(QStringLiteral("x"), 2));
    // A row that does not decode keeps its text.
    QCOMPARE(m->records()[1].value(QStringLiteral("content")), QJsonValue(QStringLiteral("{\"type\":")));
    // The cache is written after decoding: x is stored with content as an object, while the row
    // that failed is stored with its text.
    const QJsonArray cached = *e.cache.getData(QStringLiteral("2"));
    QCOMPARE(cached.size(), 2);
    QCOMPARE(cached[0].toObject(), alarm(QStringLiteral("x"), 2));
    QVERIFY(cached[1].toObject().value(QStringLiteral("content")).isString());
}

void TestRecordListModel::failedReloadKeepsRowsAndCache() {
    Env e;
    e.cache.saveData(threeAlarms(), QStringLiteral("0"));
    auto m = e.model();
    QSignalSpy reloaded(m.get(), &RecordListModel::reloaded);
    m->reload();
    e.requester.fail(0, QStringLiteral(R"({"retcode":401,"msg":"登录失效"})"));
    m->reload();
    // Retcode 0 with no rows field is not an empty list. Taking it for one would clear the rows of
    // the model and overwrite the cached copy.
    e.requester.succeed(1,
                        QJsonObject{{QStringLiteral("retcode"), 0}, {QStringLiteral("data"), QJsonObject()}});
    QCOMPARE(reloaded.size(), 0);
    QCOMPARE(ids(*m), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(*e.cache.getData(QStringLiteral("0")), threeAlarms());
}

// Three requests are open at once and answered in the order 1, 0, 2. An answer counts when its
// request is newer than the last one applied, not just when it is the newest sent: 1 is taken
// while 2 is still open, 0 is then dropped, and 2 is taken.
void TestRecordListModel::olderAnswerDoesNotReplaceANewerOne() {
    Env e;
    auto m = e.model();
    QSignalSpy reloaded(m.get(), &RecordListModel::reloaded);
    m->reload();
    m->reload();
    m->reload();
    e.requester.succeed(1, rowsAnswer(QJsonArray{alarm(QStringLiteral("middle"), 1)}));
    e.requester.succeed(0, rowsAnswer(QJsonArray{alarm(QStringLiteral("stale"), 1)}));
    QCOMPARE(ids(*m), QStringList{QStringLiteral("middle")});
    // The dropped answer must not reach the cache either, or the stale row would come back with
    // the next model made from it.
    QCOMPARE(AlarmRecord::idText(e.cache.getData(QStringLiteral("0"))->at(0).toObject()),
             QStringLiteral("middle"));
    // The newest answer still counts when it comes last.
    e.requester.succeed(2, rowsAnswer(QJsonArray{alarm(QStringLiteral("new"), 1)}));
    QCOMPARE(ids(*m), QStringList{QStringLiteral("new")});
    QCOMPARE(reloaded.size(), 2);
}

// The payload names the categories an event is for. Naming none, whether by a missing field, null,
// an empty text or an empty list, addresses whatever category asks.
void TestRecordListModel::namesCategory_data() {
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("names");
    const auto parse = [](const char* text) { return QJsonValue(QJsonDocument::fromJson(text).object()); };
    QTest::newRow("no payload") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("0") << true;
    QTest::newRow("empty object") << parse("{}") << QStringLiteral("100") << true;
    QTest::newRow("empty category") << parse(R"({"category":""})") << QStringLiteral("2") << true;
    QTest::newRow("null category") << parse(R"({"category":null})") << QStringLiteral("2") << true;
    QTest::newRow("its own") << parse(R"({"category":"100"})") << QStringLiteral("100") << true;
    QTest::newRow("another") << parse(R"({"category":"1"})") << QStringLiteral("100") << false;
    QTest::newRow("in a list") << parse(R"({"category":["2","100"]})") << QStringLiteral("100") << true;
    QTest::newRow("not in a list") << parse(R"({"category":["2","0"]})") << QStringLiteral("100") << false;
    QTest::newRow("empty list") << parse(R"({"category":[]})") << QStringLiteral("3") << true;
    // Numbers match by their text, so 3 names the category "3". Record ids are stricter: there 7
    // and "7" differ.
    QTest::newRow("a number") << parse(R"({"category":3})") << QStringLiteral("3") << true;
    QTest::newRow("a number in a list") << parse(R"({"category":[101]})") << QStringLiteral("101") << true;
    QTest::newRow("a bare text") << QJsonValue(QStringLiteral("1")) << QStringLiteral("1") << true;
    QTest::newRow("another bare text") << QJsonValue(QStringLiteral("1")) << QStringLiteral("0") << false;
}

void TestRecordListModel::namesCategory() {
    QFETCH(QJsonValue, payload);
    QFETCH(QString, category);
    QFETCH(bool, names);
    QCOMPARE(RecordListModel::namesCategory(payload, category), names);
}

// The request count tells who reacted: 1 after the event for "100", 3 after the event without
// payload, which both models answer, and 4 after the event for "1".
void TestRecordListModel::followsTheReloadEventOfItsCategory() {
    Env e;
    auto calendar = e.model(QStringLiteral("100"));
    auto group = e.model(QStringLiteral("1"));
    calendar->followUpdateEvents(*e.layer);
    group->followUpdateEvents(*e.layer);
    e.layer->bus().emit(Event_updateAlarmList,
                        QJsonObject{{QStringLiteral("category"), QStringLiteral("100")}});
    QCOMPARE(e.requester.count(), 1);
    QCOMPARE(e.requester.calls[0].body.toObject().value(QStringLiteral("__EQS_category")),
             QJsonValue(QStringLiteral("100")));
    e.layer->bus().emit(Event_updateAlarmList);
    QCOMPARE(e.requester.count(), 3);
    // Following twice is still one subscription.
    group->followUpdateEvents(*e.layer);
    e.layer->bus().emit(Event_updateAlarmList,
                        QJsonObject{{QStringLiteral("category"), QStringLiteral("1")}});
    QCOMPARE(e.requester.count(), 4);
}

void TestRecordListModel::followingEndsWithTheModelOrTheLayer() {
    Env e;
    // Taken as a baseline, so handlers that the layer or the cache may have on this event do not
    // disturb the check.
    const int before = e.layer->bus().handlerCount(Event_updateAlarmList);
    {
        auto m = e.model();
        m->followUpdateEvents(*e.layer);
        QCOMPARE(e.layer->bus().handlerCount(Event_updateAlarmList), before + 1);
    }
    QCOMPARE(e.layer->bus().handlerCount(Event_updateAlarmList), before);
    e.layer->bus().emit(Event_updateAlarmList);
    QCOMPARE(e.requester.count(), 0);

    // The layer may go first; the model then leaves the bus alone.
    QTemporaryDir dir;
    LocalStorage storage(dir.path());
    HostBridge bridge;
    ManualClock clock(0);
    auto layer = std::make_unique<UiLayer>(bridge, storage, clock, StartParams{});
    LocalAlarmCache cache(storage, layer->bus());
    auto m = std::make_unique<RecordListModel>(RecordsClient(e.requester), cache, QStringLiteral("0"));
    m->followUpdateEvents(*layer);
    // The bus dies with the layer while the model still follows it. There is nothing to compare
    // afterwards: the check is that the model's destructor runs through without reaching for that
    // bus.
    layer.reset();
    m.reset();
}

// Lists as they stand after a move, with the pairs to send. Row i of n should hold n - i, and a
// pair is made where the stored order differs. For c, a, b holding 1, 3, 2 the wanted orders are
// 3, 2, 1, so all three are sent. Keys come out sorted, display_order before id.
void TestRecordListModel::orderChanges_data() {
    QTest::addColumn<QJsonArray>("records");
    QTest::addColumn<QString>("changes");
    QTest::newRow("in order") << threeAlarms() << QStringLiteral("[]");
    QTest::newRow("last to the top") << QJsonArray{alarm(QStringLiteral("c"), 1),
                                                   alarm(QStringLiteral("a"), 3),
                                                   alarm(QStringLiteral("b"), 2)}
                                     << QStringLiteral(
                                            R"([{"display_order":3,"id":"c"},{"display_order":2,"id":"a"},)"
                                            R"({"display_order":1,"id":"b"}])");
    QTest::newRow("two swapped") << QJsonArray{alarm(QStringLiteral("a"), 3), alarm(QStringLiteral("c"), 1),
                                               alarm(QStringLiteral("b"), 2)}
                                 << QStringLiteral(
                                        R"([{"display_order":2,"id":"c"},{"display_order":1,"id":"b"}])");
    // Orders the service never gave (new records hold 0) and orders as text.
    QTest::newRow("all zero") << QJsonArray{alarm(QStringLiteral("a"), 0), alarm(QStringLiteral("b"), 0)}
                              << QStringLiteral(
                                     R"([{"display_order":2,"id":"a"},{"display_order":1,"id":"b"}])");
    QTest::newRow("missing order") << QJsonArray{alarm(QStringLiteral("a"), 2),
                                                 alarm(QStringLiteral("b"), QJsonValue::Undefined)}
                                   << QStringLiteral(R"([{"display_order":1,"id":"b"}])");
    // A number given as text counts as that number, so a with "2" fits. "x" is no number and is
    // replaced.
    QTest::newRow("order as text") << QJsonArray{alarm(QStringLiteral("a"), QStringLiteral("2")),
                                                 alarm(QStringLiteral("b"), QStringLiteral("x"))}
                                   << QStringLiteral(R"([{"display_order":1,"id":"b"}])");
    QTest::newRow("empty") << QJsonArray() << QStringLiteral("[]");
}

void TestRecordListModel::orderChanges() {
    QFETCH(QJsonArray, records);
    QFETCH(QString, changes);
    QList<QJsonObject> list;
    for (const QJsonValue& v : records)
        list.append(v.toObject());
    QCOMPARE(compact(RecordsClient::reorderBody(RecordListModel::orderChanges(list))), changes);
}

// A move has two stages. The rows change place at once and the request goes out; the new
// display_order values are put into the records when the service accepts them.
void TestRecordListModel::moveSendsChangedOrdersAndHoldsThemOnSuccess() {
    Env e;
    e.cache.saveData(threeAlarms(), QStringLiteral("0"));
    auto m = e.model();
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy moved(m.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(m.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy saved(m.get(), &RecordListModel::orderSaved);

    // Downwards: the row goes before the row after its target.
    QVERIFY(m->moveRecord(0, 2));
    QCOMPARE(ids(*m), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    QCOMPARE(moved.size(), 1);
    // The spy's columns follow rowsMoved: 1 is the first row moved, 4 the destination. Qt counts
    // the destination before the row is taken out, so a move down to row 2 is announced as 3.
    QCOMPARE(moved[0][1].toInt(), 0);
    QCOMPARE(moved[0][4].toInt(), 3);
    QCOMPARE(e.requester.count(), 1);
    QCOMPARE(e.requester.calls[0].path, Endpoints::recordUpdateBatch);
    QCOMPARE(
        compact(e.requester.calls[0].body),
        QStringLiteral(
            R"([{"display_order":3,"id":"b"},{"display_order":2,"id":"c"},{"display_order":1,"id":"a"}])"));
    QCOMPARE(changed.size(), 0);
    e.requester.succeed(0, QJsonObject{{QStringLiteral("retcode"), 0}});
    QCOMPARE(saved.size(), 1);
    QCOMPARE(changed.size(), 3);
    QCOMPARE(m->records()[0].value(QStringLiteral("display_order")), QJsonValue(3));
    QCOMPARE(m->records()[2].value(QStringLiteral("display_order")), QJsonValue(1));
    // The list is not reloaded, and the cache keeps the last query's copy.
    QCOMPARE(e.requester.count(), 1);
    QCOMPARE(*e.cache.getData(QStringLiteral("0")), threeAlarms());

    // Upwards, compared with the orders the service now has: two pairs.
    QVERIFY(m->moveRecord(2, 1));
    QCOMPARE(ids(*m), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    QCOMPARE(moved[1][1].toInt(), 2);
    QCOMPARE(moved[1][4].toInt(), 1);
    // b keeps 3, a goes from 1 to 2 and c from 2 to 1. Against the orders from before the first
    // move, the pairs would have been b and a instead.
    QCOMPARE(compact(e.requester.calls[1].body),
             QStringLiteral(R"([{"display_order":2,"id":"a"},{"display_order":1,"id":"c"}])"));
}

void TestRecordListModel::refusedMoveKeepsRowsMovedAndOldOrders() {
    Env e;
    e.cache.saveData(threeAlarms(), QStringLiteral("0"));
    auto m = e.model();
    QSignalSpy saved(m.get(), &RecordListModel::orderSaved);
    QVERIFY(m->moveRecord(2, 0));
    e.requester.fail(0);
    QCOMPARE(saved.size(), 0);
    // A refusal does not put the rows back; the list stays as the user left it, with c on top
    // still holding its old order of 1.
    QCOMPARE(ids(*m), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(m->records()[0].value(QStringLiteral("display_order")), QJsonValue(1));
    // The next drop compares with the orders the service still has.
    QVERIFY(m->moveRecord(1, 0));
    // The rows are now a, c, b holding 3, 1, 2. a fits the top, so only c and b are sent.
    QCOMPARE(compact(e.requester.calls[1].body),
             QStringLiteral(R"([{"display_order":2,"id":"c"},{"display_order":1,"id":"b"}])"));
}

// The target is the row's final position, so with three rows 0 to 2 are valid and 3 is not, even
// as a place after the last row.
void TestRecordListModel::moveOutOfRangeOrInPlaceSendsNothing() {
    Env e;
    e.cache.saveData(threeAlarms(), QStringLiteral("0"));
    auto m = e.model();
    QSignalSpy moved(m.get(), &QAbstractItemModel::rowsMoved);
    QVERIFY(!m->moveRecord(-1, 0));
    QVERIFY(!m->moveRecord(0, 3));
    // A move onto its own row counts as done, hence true, but it sends no request and signals
    // nothing.
    QVERIFY(m->moveRecord(1, 1));
    QCOMPARE(moved.size(), 0);
    QCOMPARE(e.requester.count(), 0);
    QCOMPARE(ids(*m), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

void TestRecordListModel::answerAfterTheModelIsGoneIsDropped() {
    Env e;
    e.cache.saveData(threeAlarms(), QStringLiteral("0"));
    auto m = e.model();
    // Call 0 is the reload and call 1 the new order. Both are still open when the model is
    // destroyed.
    m->reload();
    QVERIFY(m->moveRecord(2, 0));
    m.reset();
    // Both answers report success, so a callback still acting for the model would use a dead
    // object. The cache outlives the model, so a write from the late reload would show in it.
    e.requester.succeed(1, QJsonObject{{QStringLiteral("retcode"), 0}});
    e.requester.succeed(0, rowsAnswer(QJsonArray{alarm(QStringLiteral("x"), 1)}));
    // Nothing was written for a list that is no longer there.
    QCOMPARE(*e.cache.getData(QStringLiteral("0")), threeAlarms());
}

QTEST_MAIN(TestRecordListModel)
#include "tst_record_list_model.moc"
