// SPDX-License-Identifier: MIT
// The records client: the path and body of each operation, how answers and
// failures of the request function become typed answers, and the whole
// round of add, query, update, reorder and delete against the real
// brimbell-service on a free port, signed in with a code from its outbox.
#include "tests/support/client_fixture.h"
#include "tests/support/fake_requester.h"
#include "tests/support/json_text.h"
#include "tests/support/service_process.h"
#include "ui/service/endpoints.h"
#include "ui/service/records_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <memory>
#include <optional>

using namespace brimbell;
using brimbell::test::FakeRequester;
using brimbell::test::ServiceProcess;

namespace {

// Upper bound in milliseconds for one wait on the real service. The QTRY macros poll and go on as
// soon as their condition holds, so a large value costs time only when a test fails.
constexpr int kWaitMs = 10000;

// Text that does not parse, or whose top level is not an object, gives an empty object without any
// error, so a slip in a literal shows up later as missing members.
QJsonObject obj(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

using brimbell::test::compact;

// on_state as the service keeps it (a number or a digit text).
int onState(const QJsonObject& row) {
    const QJsonValue v = row.value(QStringLiteral("on_state"));
    // Both 1 and "1" give 1. A missing member gives -1, which cannot be mistaken for the switch
    // being off (0).
    return v.isString() ? v.toString().toInt() : v.toInt(-1);
}

// The last answer a callback was given.
template <typename T> struct Catch {
    // The slot is on the heap and shared by all copies of a Catch and by the callbacks made from
    // it. A helper can therefore return a Catch by value before the answer is there, and the copy
    // still sees it arrive.
    std::shared_ptr<std::optional<RecordsAnswer<T>>> got =
        std::make_shared<std::optional<RecordsAnswer<T>>>();
    RecordsClient::Done<T> done() const {
        // The callback holds the slot itself, not the Catch, so it may run after the Catch is
        // gone. A second answer replaces the first.
        return [g = got](const RecordsAnswer<T>& a) { g->emplace(a); };
    }
    bool has() const { return got->has_value(); }
    // Neither this operator nor the arrow checks for an answer. Reading an empty slot is undefined
    // behaviour, so has() must be true first.
    const RecordsAnswer<T>& operator*() const { return **got; }
    const RecordsAnswer<T>* operator->() const { return &**got; }
};

} // namespace

// Most tests put a FakeRequester under the client and play the answers by hand, so they need no
// event loop. The last two go through a ClientFixture to the process that initTestCase starts.
// QtTest runs the private slots in the order declared and feeds a test from the slot of the same
// name ending in _data.
class TstRecordsClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    // Paths and bodies.
    void requestsGoWhereTheyBelong_data();
    void requestsGoWhereTheyBelong();
    void unsetFieldsAreNotSent();
    void wholeRecordTravelsWithItsContentAsText();

    // Answers.
    void queryHandsOverTheRowsInServiceOrder();
    void queryAnswerWithoutRowsIsNoData();
    void addedId_data();
    void addedId();
    void failures_data();
    void failures();
    void answerAfterTheClientIsGoneStillArrives();

    // Against the real service.
    void roundTripOnTheService();
    void withoutSignInTheServiceRefuses();

private:
    // Lives as long as the test object and is shared by both service tests. Each of them makes its
    // own ClientFixture, so the sign-in of one is not used by the other.
    std::unique_ptr<ServiceProcess> service_;
};

// QtTest calls this once before the tests. When it fails, the tests are not run at all, those with
// the FakeRequester included.
void TstRecordsClient::initTestCase() {
    service_ = std::make_unique<ServiceProcess>();
    QVERIFY2(service_->start(), qPrintable(service_->error()));
}

// The expected bodies are compared as text. QJsonObject keeps its keys sorted, so they must be
// written here in alphabetical order.
void TstRecordsClient::requestsGoWhereTheyBelong_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    // The test passes only the category; order, page and size are added by the client, which asks
    // for everything as one page of 9999 rows.
    QTest::newRow("query")
        << QStringLiteral("query") << Endpoints::recordQuery
        << QStringLiteral(R"({"__EQS_category":"100","order":{"created_time":"desc","display_order":"desc"},)"
                          R"("page":1,"size":9999})");
    // The content travels as a text that itself holds JSON, hence the escaped quotes, while
    // on_state stays a number.
    QTest::newRow("add")
        << QStringLiteral("add") << Endpoints::recordAdd
        << QStringLiteral(R"({"category":"100","content":"{\"date\":\"2024-05-03\",\"type\":\"calendar\"}",)"
                          R"("on_state":1})");
    QTest::newRow("update")
        << QStringLiteral("update") << Endpoints::recordUpdate
        << QStringLiteral(R"({"content":"{\"date\":\"2024-05-03\",\"type\":\"calendar\"}","id":"r7"})");
    // A numeric id must stay a number, just as the text id "r7" above stays a text.
    QTest::newRow("remove") << QStringLiteral("remove") << Endpoints::recordDelete
                            << QStringLiteral(R"({"id":7})");
    // A batch is a bare array, not an object around one, and may mix text and numeric ids.
    QTest::newRow("reorder") << QStringLiteral("reorder") << Endpoints::recordUpdateBatch
                             << QStringLiteral(
                                    R"([{"display_order":3,"id":"a"},{"display_order":1,"id":9}])");
}

void TstRecordsClient::requestsGoWhereTheyBelong() {
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(QString, body);
    FakeRequester requester;
    RecordsClient records(requester);
    // Written with type first, yet the expected text has date first because the keys get sorted.
    const QJsonObject content = obj(R"({"type":"calendar","date":"2024-05-03"})");
    // The operation column picks the call. The final else takes any other name, so a new data row
    // needs its own branch or it will run reorder. The empty callbacks are never called, since
    // this test plays no answer.
    if (operation == QStringLiteral("query"))
        records.query(QStringLiteral("100"), {});
    else if (operation == QStringLiteral("add"))
        records.add({QStringLiteral("100"), content, 1}, {});
    else if (operation == QStringLiteral("update"))
        records.update(QStringLiteral("r7"), {std::nullopt, content, std::nullopt}, {});
    else if (operation == QStringLiteral("remove"))
        records.remove(7, {});
    else
        records.reorder({{QStringLiteral("a"), 3}, {9, 1}}, {});
    // Checked before calls[0] is read, because a failed QCOMPARE leaves the test and so avoids
    // indexing an empty list.
    QCOMPARE(requester.count(), 1);
    QCOMPARE(requester.calls[0].path, path);
    QCOMPARE(requester.calls[0].method, QStringLiteral("POST"));
    QCOMPARE(compact(requester.calls[0].body), body);
}

// The body builders are static and can be checked without a requester. Zero is a value and is
// sent; only std::nullopt leaves a member out.
void TstRecordsClient::unsetFieldsAreNotSent() {
    // A switch change sends only the switch; a move only the category.
    QCOMPARE(compact(RecordsClient::updateBody(5, {std::nullopt, std::nullopt, 0})),
             QStringLiteral(R"({"id":5,"on_state":0})"));
    // The id is the text "5" here and the number 5 above, and each keeps its type in the body. An
    // id sent back with another type might not match the stored one.
    QCOMPARE(compact(RecordsClient::updateBody(QStringLiteral("5"),
                                               {QStringLiteral("2"), std::nullopt, std::nullopt})),
             QStringLiteral(R"({"category":"2","id":"5"})"));
    // A new record without a switch takes the service's default.
    QCOMPARE(compact(RecordsClient::addBody({QStringLiteral("0"), QJsonObject(), std::nullopt})),
             QStringLiteral(R"({"category":"0","content":"{}"})"));
}

void TstRecordsClient::wholeRecordTravelsWithItsContentAsText() {
    const QJsonObject record =
        obj(R"({"id":"r1","category":"0","on_state":0,"display_order":4,)"
            R"("content":{"type":"countDown","time":15,"lastAlarmTimestamp":1700000000000}})");
    const QJsonObject body = RecordsClient::recordBody(record);
    // No member is added or lost on the way; only the type of content changes. Both key lists are
    // sorted, so the order in the literal does not matter.
    QCOMPARE(body.keys(), record.keys());
    QVERIFY(body.value(QStringLiteral("content")).isString());
    // Decoding the text must give back the same object, including a millisecond time stamp that
    // does not fit in 32 bits.
    QCOMPARE(QJsonDocument::fromJson(body.value(QStringLiteral("content")).toString().toUtf8()).object(),
             record.value(QStringLiteral("content")).toObject());
    // Content that is still text (it did not decode) goes as it is.
    const QJsonObject text = obj(R"({"id":"r2","content":"{not json"})");
    // Encoding such a text again would wrap it in a second layer of quotes, so the record must
    // come out unchanged.
    QCOMPARE(RecordsClient::recordBody(text), text);

    FakeRequester requester;
    // The temporary client is destroyed at the end of this statement; the call is already recorded
    // in the requester by then.
    RecordsClient(requester).updateRecord(record, {});
    QCOMPARE(requester.calls[0].path, Endpoints::recordUpdate);
    QCOMPARE(requester.calls[0].body.toObject(), body);
}

void TstRecordsClient::queryHandsOverTheRowsInServiceOrder() {
    FakeRequester requester;
    Catch<RecordRows> c;
    RecordsClient(requester).query(QStringLiteral("0"), c.done());
    // The callback must wait for the answer and not run from within query().
    QVERIFY(!c.has());
    // The ids run 2, 1 so that sorting would be noticed, and the second content is not JSON so
    // that decoding or dropping bad rows would be noticed too.
    const QJsonArray rows{obj(R"({"id":2,"content":"{\"name\":\"b\"}"})"), obj(R"({"id":1,"content":"x"})")};
    // The first argument is the index of the recorded call that is being answered.
    requester.succeed(0, {{QStringLiteral("retcode"), 0},
                          {QStringLiteral("data"),
                           QJsonObject{{QStringLiteral("rows"), rows}, {QStringLiteral("total"), 2}}}});
    QVERIFY(c.has());
    QVERIFY(c->ok());
    // Rows come as the service sent them; decoding is the lists' business.
    QCOMPARE(c->data().rows, rows);
}

void TstRecordsClient::queryAnswerWithoutRowsIsNoData() {
    // Three ways to have no usable rows: data is missing, rows is an object instead of an array,
    // and data itself is an array.
    for (const QJsonObject& answer : {obj(R"({"retcode":0})"), obj(R"({"retcode":0,"data":{"rows":{}}})"),
                                      obj(R"({"retcode":0,"data":[]})")}) {
        FakeRequester requester;
        Catch<RecordRows> c;
        RecordsClient(requester).query(QStringLiteral("0"), c.done());
        requester.succeed(0, answer);
        QVERIFY2(c.has() && !c->ok(), qPrintable(compact(answer)));
        // The service said retcode 0, so this failure is the client's own finding. It keeps
        // retcode 0 and byService() false, which lets a caller tell it from a refusal.
        QCOMPARE(c->refusal().retcode, 0);
        QVERIFY(!c->refusal().byService());
    }
}

void TstRecordsClient::addedId_data() {
    QTest::addColumn<QJsonObject>("answer");
    // An undefined value stands for an answer that names no id.
    QTest::addColumn<QJsonValue>("id");
    QTest::newRow("data.id") << obj(R"({"retcode":0,"data":{"id":"r5"}})")
                             << QJsonValue(QStringLiteral("r5"));
    QTest::newRow("numeric data.id") << obj(R"({"retcode":0,"data":{"id":12}})") << QJsonValue(12);
    // With several rows the id of the first one counts, here r6 and not r1.
    QTest::newRow("data.rows[0].id") << obj(R"({"retcode":0,"data":{"rows":[{"id":"r6"},{"id":"r1"}]}})")
                                     << QJsonValue(QStringLiteral("r6"));
    QTest::newRow("data as text") << obj(R"({"retcode":0,"data":"r7"})") << QJsonValue(QStringLiteral("r7"));
    QTest::newRow("nothing") << obj(R"({"retcode":0})") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("empty text") << obj(R"({"retcode":0,"data":""})") << QJsonValue(QJsonValue::Undefined);
    // Only a text or a number is usable as an id in these rows; an object is treated like a
    // missing one.
    QTest::newRow("id of a wrong type")
        << obj(R"({"retcode":0,"data":{"id":{"x":1}}})") << QJsonValue(QJsonValue::Undefined);
}

void TstRecordsClient::addedId() {
    QFETCH(QJsonObject, answer);
    QFETCH(QJsonValue, id);
    FakeRequester requester;
    Catch<AddedRecord> c;
    RecordsClient(requester).add({QStringLiteral("102"), QJsonObject(), 1}, c.done());
    requester.succeed(0, answer);
    QVERIFY(c.has());
    // The record is stored whether or not the answer names its id.
    QVERIFY(c->ok());
    // QJsonValue compares type and value, so the number 12 would not equal the text "12".
    QCOMPARE(c->data().id, id);
}

// A failure reaches the client as one text. If it is JSON with a usable retcode, retcode and msg
// are taken from it; otherwise they stay 0 and empty.
void TstRecordsClient::failures_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("retcode");
    QTest::addColumn<QString>("msg");
    QTest::newRow("not signed in") << QStringLiteral(R"({"data":null,"msg":"登录失效","retcode":401})") << 401
                                   << QStringLiteral("登录失效");
    QTest::newRow("refused") << QStringLiteral(R"({"msg":"内容过长","retcode":400})") << 400
                             << QStringLiteral("内容过长");
    QTest::newRow("refused without msg") << QStringLiteral(R"({"retcode":7})") << 7 << QString();
    QTest::newRow("transport") << QStringLiteral("Connection refused") << 0 << QString();
    // Retcode 0 is no refusal even when it arrives as a failure, so byService() must be false.
    QTest::newRow("answer 204 with retcode 0") << QStringLiteral(R"({"retcode":0})") << 0 << QString();
    // An unusable retcode discards the msg as well: "x" must not appear in the refusal.
    QTest::newRow("fractional retcode") << QStringLiteral(R"({"retcode":1.5,"msg":"x"})") << 0 << QString();
    // 1e300 is a whole number but far outside the range of int, so it must be rejected before any
    // conversion.
    QTest::newRow("huge retcode") << QStringLiteral(R"({"retcode":1e300,"msg":"x"})") << 0 << QString();
}

void TstRecordsClient::failures() {
    QFETCH(QString, failure);
    QFETCH(int, retcode);
    QFETCH(QString, msg);
    FakeRequester requester;
    RecordsClient records(requester);
    Catch<RecordRows> q;
    Catch<AddedRecord> a;
    Catch<RecordsDone> u, r, o;
    records.query(QStringLiteral("1"), q.done());
    records.add({QStringLiteral("1"), QJsonObject(), std::nullopt}, a.done());
    records.update(1, {std::nullopt, std::nullopt, 1}, u.done());
    records.remove(1, r.done());
    records.reorder({{1, 1}}, o.done());
    // Calls are answered in the order they were made, 0 for query up to 4 for reorder, all with
    // the same text.
    for (int i = 0; i < requester.count(); ++i)
        requester.fail(i, failure);
    // The pointers lead into the slots of the five Catch objects and stay valid because those
    // outlive the loop below.
    const QList<const RecordsRefusal*> refusals{&q->refusal(), &a->refusal(), &u->refusal(), &r->refusal(),
                                                &o->refusal()};
    QVERIFY(!q->ok() && !a->ok() && !u->ok() && !r->ok() && !o->ok());
    for (const RecordsRefusal* refusal : refusals) {
        QCOMPARE(refusal->retcode, retcode);
        QCOMPARE(refusal->msg, msg);
        // The original text is kept in full, whether or not a retcode could be read from it.
        QCOMPARE(refusal->detail, failure);
        QCOMPARE(refusal->byService(), retcode != 0);
    }
}

void TstRecordsClient::answerAfterTheClientIsGoneStillArrives() {
    // The client keeps nothing: a caller may make one for one request.
    FakeRequester requester;
    // Declared outside the block so that it outlives the client; the callback must not need
    // anything owned by the client.
    Catch<RecordsDone> c;
    {
        RecordsClient records(requester);
        records.remove(QStringLiteral("r1"), c.done());
    }
    requester.succeed(0, obj(R"({"retcode":0})"));
    QVERIFY(c.has() && c->ok());
}

void TstRecordsClient::roundTripOnTheService() {
    ClientFixture f(service_->url());
    QVERIFY(f.loadTokens());
    const QString account = QStringLiteral("records_round@example.com");
    auto sent = f.send(Endpoints::sendCode, QJsonObject{{QStringLiteral("account"), account}});
    QTRY_VERIFY_WITH_TIMEOUT(sent->done, kWaitMs);
    QVERIFY2(sent->ok, qPrintable(sent->failure));
    QString code;
    // The code can reach the outbox later than the answer to the request, so the outbox is polled.
    // The macro evaluates the assignment on each try, and code ends up with the text that was
    // found.
    QTRY_VERIFY_WITH_TIMEOUT(!(code = service_->codeFor(account)).isEmpty(), kWaitMs);
    auto login = f.send(Endpoints::loginWithCode,
                        QJsonObject{{QStringLiteral("account"), account}, {QStringLiteral("code"), code}});
    QTRY_VERIFY_WITH_TIMEOUT(login->done, kWaitMs);
    QVERIFY2(login->ok, qPrintable(login->failure));

    // The fixture's client is now signed in and serves as the request function, so the calls below
    // carry its token.
    RecordsClient records(*f.client);
    // Returns at once with an empty slot; the caller has to wait for has() before reading it.
    const auto addDay = [&records](const QString& date) {
        Catch<AddedRecord> c;
        records.add({QStringLiteral("100"),
                     QJsonObject{{QStringLiteral("type"), QStringLiteral("calendar")},
                                 {QStringLiteral("date"), date}},
                     1},
                    c.done());
        return c;
    };
    // The first add is finished before the second starts. This fixes which record is older, and
    // the order checks below rely on it.
    const Catch<AddedRecord> first = addDay(QStringLiteral("2024-05-03"));
    QTRY_VERIFY_WITH_TIMEOUT(first.has(), kWaitMs);
    QVERIFY(first->ok());
    QVERIFY(!first->data().id.isUndefined());
    const Catch<AddedRecord> second = addDay(QStringLiteral("2024-05-04"));
    QTRY_VERIFY_WITH_TIMEOUT(second.has(), kWaitMs);
    QVERIFY(second->ok());
    const QJsonValue id1 = first->data().id, id2 = second->data().id;
    QVERIFY(id1 != id2);

    const auto query = [&records](const QString& category) {
        Catch<RecordRows> c;
        records.query(category, c.done());
        return c;
    };
    // Keeps the order of the rows, so one comparison checks both which records are listed and how
    // they are sorted.
    const auto ids = [](const QJsonArray& rows) {
        QJsonArray out;
        for (const QJsonValue& row : rows)
            out.append(row.toObject().value(QStringLiteral("id")));
        return out;
    };
    // Newest first while the orders are equal; content comes as text.
    Catch<RecordRows> listed = query(QStringLiteral("100"));
    QTRY_VERIFY_WITH_TIMEOUT(listed.has(), kWaitMs);
    QVERIFY(listed->ok());
    QCOMPARE(ids(listed->data().rows), (QJsonArray{id2, id1}));
    // Row 1 is the older record, the one dated 2024-05-03.
    const QJsonObject row = listed->data().rows.at(1).toObject();
    QVERIFY(row.value(QStringLiteral("content")).isString());
    QCOMPARE(QJsonDocument::fromJson(row.value(QStringLiteral("content")).toString().toUtf8()).object(),
             (QJsonObject{{QStringLiteral("type"), QStringLiteral("calendar")},
                          {QStringLiteral("date"), QStringLiteral("2024-05-03")}}));
    QCOMPARE(onState(row), 1);
    // Other categories do not see them.
    Catch<RecordRows> other = query(QStringLiteral("0"));
    QTRY_VERIFY_WITH_TIMEOUT(other.has(), kWaitMs);
    QVERIFY(other->ok());
    QCOMPARE(other->data().rows.size(), 0);

    // An update replaces only the members it names.
    Catch<RecordsDone> updated;
    const QJsonObject sub{{QStringLiteral("type"), QStringLiteral("calendar")},
                          {QStringLiteral("date"), QStringLiteral("2024-05-03")},
                          {QStringLiteral("subAlarms"),
                           QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("开会")}}}}};
    // Category and switch are left unset. That they survive is seen further down: the record is
    // still listed under "100" and its on_state is still 1.
    records.update(id1, {std::nullopt, sub, std::nullopt}, updated.done());
    QTRY_VERIFY_WITH_TIMEOUT(updated.has(), kWaitMs);
    QVERIFY(updated->ok());

    // The older record on top.
    Catch<RecordsDone> reordered;
    // Higher display_order comes first, so 2 for id1 and 1 for id2 turn the list from id2, id1
    // into id1, id2.
    records.reorder({{id1, 2}, {id2, 1}}, reordered.done());
    QTRY_VERIFY_WITH_TIMEOUT(reordered.has(), kWaitMs);
    QVERIFY(reordered->ok());
    // The assignment swaps in a new empty slot, so has() is false again and the wait below cannot
    // be satisfied by the earlier listing.
    listed = query(QStringLiteral("100"));
    QTRY_VERIFY_WITH_TIMEOUT(listed.has(), kWaitMs);
    QCOMPARE(ids(listed->data().rows), (QJsonArray{id1, id2}));
    const QJsonObject changed = listed->data().rows.at(0).toObject();
    QCOMPARE(QJsonDocument::fromJson(changed.value(QStringLiteral("content")).toString().toUtf8()).object(),
             sub);
    QCOMPARE(onState(changed), 1);
    QCOMPARE(changed.value(QStringLiteral("display_order")).toInt(), 2);

    Catch<RecordsDone> removed;
    records.remove(id1, removed.done());
    QTRY_VERIFY_WITH_TIMEOUT(removed.has(), kWaitMs);
    QVERIFY(removed->ok());
    listed = query(QStringLiteral("100"));
    QTRY_VERIFY_WITH_TIMEOUT(listed.has(), kWaitMs);
    QCOMPARE(ids(listed->data().rows), QJsonArray{id2});
    // A round without failures must not show the user a single message.
    QVERIFY(f.notifier.toasts.isEmpty());
}

void TstRecordsClient::withoutSignInTheServiceRefuses() {
    // A new fixture that never signs in, so its request goes out without a token.
    ClientFixture f(service_->url());
    QVERIFY(f.loadTokens());
    RecordsClient records(*f.client);
    Catch<RecordRows> c;
    records.query(QStringLiteral("0"), c.done());
    QTRY_VERIFY_WITH_TIMEOUT(c.has(), kWaitMs);
    QVERIFY(!c->ok());
    // A real refusal carries the service's retcode and msg, unlike the client's own failures with
    // retcode 0.
    QCOMPARE(c->refusal().retcode, 401);
    QVERIFY(c->refusal().byService());
    QVERIFY(!c->refusal().msg.isEmpty());
    // The request function told the user; the client adds nothing.
    QCOMPARE(f.notifier.toasts.size(), 1);
}

// Makes the application object and runs the slots. The moc file has to be included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstRecordsClient)
#include "tst_records_client.moc"
