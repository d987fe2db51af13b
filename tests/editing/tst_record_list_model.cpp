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
using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject alarm(const QString& id, const QJsonValue& order) {
    QJsonObject r{{u"id"_s, id},
                  {u"category"_s, u"0"_s},
                  {u"on_state"_s, 1},
                  {u"content"_s, QJsonObject{{u"type"_s, u"day"_s}, {u"name"_s, id}}}};
    if (!order.isUndefined())
        r.insert(u"display_order"_s, order);
    return r;
}

QJsonArray threeAlarms() {
    return QJsonArray{alarm(u"a"_s, 3), alarm(u"b"_s, 2), alarm(u"c"_s, 1)};
}

QJsonObject rowsAnswer(const QJsonArray& records) {
    QJsonArray rows;
    for (const QJsonValue& v : records)
        rows.append(RecordsClient::recordBody(v.toObject()));
    return {{u"retcode"_s, 0}, {u"data"_s, QJsonObject{{u"rows"_s, rows}}}};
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
    QTemporaryDir dir;
    LocalStorage storage{dir.path()};
    HostBridge bridge;
    ManualClock clock{1'700'000'000'000};
    std::unique_ptr<UiLayer> layer = std::make_unique<UiLayer>(bridge, storage, clock, StartParams{});
    LocalAlarmCache cache{storage, layer->bus()};
    FakeRequester requester;

    std::unique_ptr<RecordListModel> model(const QString& category = u"0"_s) {
        auto m = std::make_unique<RecordListModel>(RecordsClient(requester), cache, category);
        return m;
    }
};

} // namespace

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
    e.cache.saveData(threeAlarms(), u"0"_s);
    auto m = e.model();
    QCOMPARE(ids(*m), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(m->data(m->index(1), Qt::DisplayRole).toString(), u"b"_s);
    QCOMPARE(m->data(m->index(2), RecordListModel::RecordRole).toJsonObject(), threeAlarms()[2].toObject());
    QCOMPARE(m->data(m->index(0), RecordListModel::IdRole).toString(), u"a"_s);
    QCOMPARE(m->rowOf(u"c"_s), 2);
    // Ids compare exactly: the number 7 is not the text "7".
    QCOMPARE(m->rowOf(7), -1);
    // Creation asks the service nothing.
    QCOMPARE(e.requester.count(), 0);
}

void TestRecordListModel::loadCachedFollowsTheCache() {
    Env e;
    auto m = e.model(u"100"_s);
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(m.get(), &QAbstractItemModel::modelReset);
    e.cache.saveData(QJsonArray{alarm(u"d1"_s, 1)}, u"100"_s);
    QCOMPARE(m->count(), 0);
    m->loadCached();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(ids(*m), QStringList{u"d1"_s});
}

void TestRecordListModel::reloadDecodesLogsAndCaches() {
    Env e;
    e.cache.saveData(QJsonArray{alarm(u"old"_s, 1)}, u"2"_s);
    auto m = e.model(u"2"_s);
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reloaded(m.get(), &RecordListModel::reloaded);
    QSignalSpy reset(m.get(), &QAbstractItemModel::modelReset);
    m->reload();
    QCOMPARE(e.requester.count(), 1);
    QCOMPARE(e.requester.calls[0].path, Endpoints::recordQuery);
    QCOMPARE(e.requester.calls[0].body.toObject(), RecordsClient::queryBody(u"2"_s));

    QJsonObject answer = rowsAnswer(QJsonArray{alarm(u"x"_s, 2), alarm(u"y"_s, 1)});
    QJsonObject data = answer.value(u"data"_s).toObject();
    QJsonArray rows = data.value(u"rows"_s).toArray();
    QJsonObject broken = rows[1].toObject();
    broken.insert(u"content"_s, u"{\"type\":"_s);
    rows.replace(1, broken);
    data.insert(u"rows"_s, rows);
    answer.insert(u"data"_s, data);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\.\\.parse err"_s));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^\\.\\.alarms \\[.*\"x\".*\\]$"_s));
    e.requester.succeed(0, answer);
    QCOMPARE(reloaded.size(), 1);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(ids(*m), (QStringList{u"x"_s, u"y"_s}));
    QCOMPARE(m->records()[0], alarm(u"x"_s, 2));
    // A row that does not decode keeps its text.
    QCOMPARE(m->records()[1].value(u"content"_s), QJsonValue(u"{\"type\":"_s));
    const QJsonArray cached = *e.cache.getData(u"2"_s);
    QCOMPARE(cached.size(), 2);
    QCOMPARE(cached[0].toObject(), alarm(u"x"_s, 2));
    QVERIFY(cached[1].toObject().value(u"content"_s).isString());
}

void TestRecordListModel::failedReloadKeepsRowsAndCache() {
    Env e;
    e.cache.saveData(threeAlarms(), u"0"_s);
    auto m = e.model();
    QSignalSpy reloaded(m.get(), &RecordListModel::reloaded);
    m->reload();
    e.requester.fail(0, uR"({"retcode":401,"msg":"登录失效"})"_s);
    m->reload();
    e.requester.succeed(1, QJsonObject{{u"retcode"_s, 0}, {u"data"_s, QJsonObject()}});
    QCOMPARE(reloaded.size(), 0);
    QCOMPARE(ids(*m), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    QCOMPARE(*e.cache.getData(u"0"_s), threeAlarms());
}

void TestRecordListModel::olderAnswerDoesNotReplaceANewerOne() {
    Env e;
    auto m = e.model();
    QSignalSpy reloaded(m.get(), &RecordListModel::reloaded);
    m->reload();
    m->reload();
    m->reload();
    e.requester.succeed(1, rowsAnswer(QJsonArray{alarm(u"middle"_s, 1)}));
    e.requester.succeed(0, rowsAnswer(QJsonArray{alarm(u"stale"_s, 1)}));
    QCOMPARE(ids(*m), QStringList{u"middle"_s});
    QCOMPARE(AlarmRecord::idText(e.cache.getData(u"0"_s)->at(0).toObject()), u"middle"_s);
    // The newest answer still counts when it comes last.
    e.requester.succeed(2, rowsAnswer(QJsonArray{alarm(u"new"_s, 1)}));
    QCOMPARE(ids(*m), QStringList{u"new"_s});
    QCOMPARE(reloaded.size(), 2);
}

void TestRecordListModel::namesCategory_data() {
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("names");
    const auto parse = [](const char* text) { return QJsonValue(QJsonDocument::fromJson(text).object()); };
    QTest::newRow("no payload") << QJsonValue(QJsonValue::Undefined) << u"0"_s << true;
    QTest::newRow("empty object") << parse("{}") << u"100"_s << true;
    QTest::newRow("empty category") << parse(R"({"category":""})") << u"2"_s << true;
    QTest::newRow("null category") << parse(R"({"category":null})") << u"2"_s << true;
    QTest::newRow("its own") << parse(R"({"category":"100"})") << u"100"_s << true;
    QTest::newRow("another") << parse(R"({"category":"1"})") << u"100"_s << false;
    QTest::newRow("in a list") << parse(R"({"category":["2","100"]})") << u"100"_s << true;
    QTest::newRow("not in a list") << parse(R"({"category":["2","0"]})") << u"100"_s << false;
    QTest::newRow("empty list") << parse(R"({"category":[]})") << u"3"_s << true;
    QTest::newRow("a number") << parse(R"({"category":3})") << u"3"_s << true;
    QTest::newRow("a number in a list") << parse(R"({"category":[101]})") << u"101"_s << true;
    QTest::newRow("a bare text") << QJsonValue(u"1"_s) << u"1"_s << true;
    QTest::newRow("another bare text") << QJsonValue(u"1"_s) << u"0"_s << false;
}

void TestRecordListModel::namesCategory() {
    QFETCH(QJsonValue, payload);
    QFETCH(QString, category);
    QFETCH(bool, names);
    QCOMPARE(RecordListModel::namesCategory(payload, category), names);
}

void TestRecordListModel::followsTheReloadEventOfItsCategory() {
    Env e;
    auto calendar = e.model(u"100"_s);
    auto group = e.model(u"1"_s);
    calendar->followUpdateEvents(*e.layer);
    group->followUpdateEvents(*e.layer);
    e.layer->bus().emit(Event_updateAlarmList, QJsonObject{{u"category"_s, u"100"_s}});
    QCOMPARE(e.requester.count(), 1);
    QCOMPARE(e.requester.calls[0].body.toObject().value(u"__EQS_category"_s), QJsonValue(u"100"_s));
    e.layer->bus().emit(Event_updateAlarmList);
    QCOMPARE(e.requester.count(), 3);
    // Following twice is still one subscription.
    group->followUpdateEvents(*e.layer);
    e.layer->bus().emit(Event_updateAlarmList, QJsonObject{{u"category"_s, u"1"_s}});
    QCOMPARE(e.requester.count(), 4);
}

void TestRecordListModel::followingEndsWithTheModelOrTheLayer() {
    Env e;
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
    auto m = std::make_unique<RecordListModel>(RecordsClient(e.requester), cache, u"0"_s);
    m->followUpdateEvents(*layer);
    layer.reset();
    m.reset();
}

void TestRecordListModel::orderChanges_data() {
    QTest::addColumn<QJsonArray>("records");
    QTest::addColumn<QString>("changes");
    QTest::newRow("in order") << threeAlarms() << u"[]"_s;
    QTest::newRow("last to the top") << QJsonArray{alarm(u"c"_s, 1), alarm(u"a"_s, 3), alarm(u"b"_s, 2)}
                                     << uR"([{"display_order":3,"id":"c"},{"display_order":2,"id":"a"},)"
                                        uR"({"display_order":1,"id":"b"}])"_s;
    QTest::newRow("two swapped") << QJsonArray{alarm(u"a"_s, 3), alarm(u"c"_s, 1), alarm(u"b"_s, 2)}
                                 << uR"([{"display_order":2,"id":"c"},{"display_order":1,"id":"b"}])"_s;
    // Orders the service never gave (new records hold 0) and orders as text.
    QTest::newRow("all zero") << QJsonArray{alarm(u"a"_s, 0), alarm(u"b"_s, 0)}
                              << uR"([{"display_order":2,"id":"a"},{"display_order":1,"id":"b"}])"_s;
    QTest::newRow("missing order") << QJsonArray{alarm(u"a"_s, 2), alarm(u"b"_s, QJsonValue::Undefined)}
                                   << uR"([{"display_order":1,"id":"b"}])"_s;
    QTest::newRow("order as text") << QJsonArray{alarm(u"a"_s, u"2"_s), alarm(u"b"_s, u"x"_s)}
                                   << uR"([{"display_order":1,"id":"b"}])"_s;
    QTest::newRow("empty") << QJsonArray() << u"[]"_s;
}

void TestRecordListModel::orderChanges() {
    QFETCH(QJsonArray, records);
    QFETCH(QString, changes);
    QList<QJsonObject> list;
    for (const QJsonValue& v : records)
        list.append(v.toObject());
    QCOMPARE(compact(RecordsClient::reorderBody(RecordListModel::orderChanges(list))), changes);
}

void TestRecordListModel::moveSendsChangedOrdersAndHoldsThemOnSuccess() {
    Env e;
    e.cache.saveData(threeAlarms(), u"0"_s);
    auto m = e.model();
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy moved(m.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(m.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy saved(m.get(), &RecordListModel::orderSaved);

    // Downwards: the row goes before the row after its target.
    QVERIFY(m->moveRecord(0, 2));
    QCOMPARE(ids(*m), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved[0][1].toInt(), 0);
    QCOMPARE(moved[0][4].toInt(), 3);
    QCOMPARE(e.requester.count(), 1);
    QCOMPARE(e.requester.calls[0].path, Endpoints::recordUpdateBatch);
    QCOMPARE(
        compact(e.requester.calls[0].body),
        uR"([{"display_order":3,"id":"b"},{"display_order":2,"id":"c"},{"display_order":1,"id":"a"}])"_s);
    QCOMPARE(changed.size(), 0);
    e.requester.succeed(0, QJsonObject{{u"retcode"_s, 0}});
    QCOMPARE(saved.size(), 1);
    QCOMPARE(changed.size(), 3);
    QCOMPARE(m->records()[0].value(u"display_order"_s), QJsonValue(3));
    QCOMPARE(m->records()[2].value(u"display_order"_s), QJsonValue(1));
    // The list is not reloaded, and the cache keeps the last query's copy.
    QCOMPARE(e.requester.count(), 1);
    QCOMPARE(*e.cache.getData(u"0"_s), threeAlarms());

    // Upwards, compared with the orders the service now has: two pairs.
    QVERIFY(m->moveRecord(2, 1));
    QCOMPARE(ids(*m), (QStringList{u"b"_s, u"a"_s, u"c"_s}));
    QCOMPARE(moved[1][1].toInt(), 2);
    QCOMPARE(moved[1][4].toInt(), 1);
    QCOMPARE(compact(e.requester.calls[1].body),
             uR"([{"display_order":2,"id":"a"},{"display_order":1,"id":"c"}])"_s);
}

void TestRecordListModel::refusedMoveKeepsRowsMovedAndOldOrders() {
    Env e;
    e.cache.saveData(threeAlarms(), u"0"_s);
    auto m = e.model();
    QSignalSpy saved(m.get(), &RecordListModel::orderSaved);
    QVERIFY(m->moveRecord(2, 0));
    e.requester.fail(0);
    QCOMPARE(saved.size(), 0);
    QCOMPARE(ids(*m), (QStringList{u"c"_s, u"a"_s, u"b"_s}));
    QCOMPARE(m->records()[0].value(u"display_order"_s), QJsonValue(1));
    // The next drop compares with the orders the service still has.
    QVERIFY(m->moveRecord(1, 0));
    QCOMPARE(compact(e.requester.calls[1].body),
             uR"([{"display_order":2,"id":"c"},{"display_order":1,"id":"b"}])"_s);
}

void TestRecordListModel::moveOutOfRangeOrInPlaceSendsNothing() {
    Env e;
    e.cache.saveData(threeAlarms(), u"0"_s);
    auto m = e.model();
    QSignalSpy moved(m.get(), &QAbstractItemModel::rowsMoved);
    QVERIFY(!m->moveRecord(-1, 0));
    QVERIFY(!m->moveRecord(0, 3));
    QVERIFY(m->moveRecord(1, 1));
    QCOMPARE(moved.size(), 0);
    QCOMPARE(e.requester.count(), 0);
    QCOMPARE(ids(*m), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
}

void TestRecordListModel::answerAfterTheModelIsGoneIsDropped() {
    Env e;
    e.cache.saveData(threeAlarms(), u"0"_s);
    auto m = e.model();
    m->reload();
    QVERIFY(m->moveRecord(2, 0));
    m.reset();
    e.requester.succeed(1, QJsonObject{{u"retcode"_s, 0}});
    e.requester.succeed(0, rowsAnswer(QJsonArray{alarm(u"x"_s, 1)}));
    // Nothing was written for a list that is no longer there.
    QCOMPARE(*e.cache.getData(u"0"_s), threeAlarms());
}

QTEST_MAIN(TestRecordListModel)
#include "tst_record_list_model.moc"
