// SPDX-License-Identifier: MIT
#include "ui/service/records_client.h"

#include "ui/service/endpoints.h"
#include "ui/service/requester.h"

#include <QJsonDocument>
#include <climits>
#include <cmath>
#include <memory>

namespace brimbell {

namespace {

// Builds the bodies of the record requests and turns each outcome into a typed answer. Every
// public request goes through one send template, which posts the body and gives the callback
// either what its reader made of the answer or a refusal parsed from the failure text. The body
// builders and the id reader are static and touch no state, so they can be used without a
// requester.
const QLatin1String idKey("id");
const QLatin1String categoryKey("category");
const QLatin1String contentKey("content");
const QLatin1String onStateKey("on_state");
const QLatin1String dataKey("data");
const QLatin1String rowsKey("rows");

// Content is nested as a string, not as an object: {"a":1} goes into the body as the text
// "{\"a\":1}".
QString encodeContent(const QJsonObject& content) {
    return QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact));
}

// An unset field adds no key at all. A category set to an empty text is inserted here, but
// ServiceClient::prepareBody drops empty top-level texts before sending.
void putFields(QJsonObject& body, const RecordFields& fields) {
    if (fields.category)
        body.insert(categoryKey, *fields.category);
    if (fields.content)
        body.insert(contentKey, encodeContent(*fields.content));
    if (fields.onState)
        body.insert(onStateKey, *fields.onState);
}

// The request function's two outcomes as one typed answer; read turns a
// successful body into the data (or a refusal when it lacks what it should
// hold).
template <typename T, typename Read>
void send(Requester& requester, const QString& path, const QJsonValue& body, RecordsClient::Done<T> done,
          Read read) {
    // The success and failure handlers share one callback object, which may be empty and is
    // therefore tested before each call.
    auto shared = std::make_shared<RecordsClient::Done<T>>(std::move(done));
    requester.post(
        path, body,
        [shared, read](const QJsonObject& answer) {
            if (*shared)
                (*shared)(read(answer));
        },
        [shared](const QString& failure) {
            if (*shared)
                (*shared)(RecordsRefusal::fromFailure(failure));
        });
}

// Reader for requests whose success says everything; the answer's content is ignored.
RecordsAnswer<RecordsDone> nothingBack(const QJsonObject&) {
    return RecordsDone{};
}

} // namespace

// Keeps the raw text as detail in every case and fills in retcode and msg only when the text is a
// JSON object with a usable code. {"retcode":401,"msg":"x"} gives 401 and "x", while "HTTP status
// 500" leaves retcode at 0.
RecordsRefusal RecordsRefusal::fromFailure(const QString& failure) {
    RecordsRefusal refusal;
    refusal.detail = failure;
    // A refusal of the service comes as its answer re-encoded; anything else
    // (a transport error, an answer that was not 200) reads as no refusal.
    const QJsonDocument doc = QJsonDocument::fromJson(failure.toUtf8());
    if (!doc.isObject())
        return refusal;
    const QJsonObject answer = doc.object();
    const QJsonValue retcode = answer.value(QLatin1String("retcode"));
    const double code = retcode.toDouble();
    // A code of 0 is possible here: ServiceClient also reports a 201 answer with retcode 0 as a
    // failure, and that must not count as a refusal by the service. The bound keeps the cast
    // within int.
    if (!retcode.isDouble() || code != std::trunc(code) || code == 0 || std::abs(code) > INT_MAX)
        return refusal;
    refusal.retcode = static_cast<int>(code);
    refusal.msg = answer.value(QLatin1String("msg")).toString();
    return refusal;
}

// Page 1 with querySize rows stands for the whole category; no further page is requested.
QJsonObject RecordsClient::queryBody(const QString& category) {
    return {{QStringLiteral("size"), querySize},
            {QStringLiteral("page"), 1},
            {QStringLiteral("__EQS_category"), category},
            {QStringLiteral("order"), QJsonObject{{QStringLiteral("display_order"), QStringLiteral("desc")},
                                                  {QStringLiteral("created_time"), QStringLiteral("desc")}}}};
}

QJsonObject RecordsClient::addBody(const RecordFields& fields) {
    QJsonObject body;
    putFields(body, fields);
    return body;
}

QJsonObject RecordsClient::updateBody(const QJsonValue& id, const RecordFields& fields) {
    QJsonObject body{{idKey, id}};
    putFields(body, fields);
    return body;
}

// Works on a copy and replaces only an object content. Content that is already text, or absent,
// passes unchanged, so it is not encoded twice.
QJsonObject RecordsClient::recordBody(const QJsonObject& record) {
    QJsonObject body = record;
    const QJsonValue content = record.value(contentKey);
    if (content.isObject())
        body.insert(contentKey, encodeContent(content.toObject()));
    return body;
}

QJsonArray RecordsClient::reorderBody(const QList<DisplayOrder>& orders) {
    QJsonArray body;
    for (const DisplayOrder& o : orders)
        body.append(QJsonObject{{idKey, o.id}, {QStringLiteral("display_order"), o.displayOrder}});
    return body;
}

// Tries the known shapes in turn: "a7", {"id":7} and {"rows":[{"id":7}]} as data give "a7", 7 and
// 7. An empty text is no id.
QJsonValue RecordsClient::addedId(const QJsonObject& answer) {
    const QJsonValue data = answer.value(dataKey);
    if (data.isString())
        return data.toString().isEmpty() ? QJsonValue(QJsonValue::Undefined) : data;
    const QJsonObject object = data.toObject();
    const QJsonValue id = object.value(idKey);
    if (id.isString() || id.isDouble())
        return id;
    // Missing or empty rows do no harm: each step yields an undefined or empty value, and the type
    // test below then fails.
    const QJsonValue first = object.value(rowsKey).toArray().at(0).toObject().value(idKey);
    if (first.isString() || first.isDouble())
        return first;
    return QJsonValue(QJsonValue::Undefined);
}

void RecordsClient::query(const QString& category, Done<RecordRows> done) {
    send(requester_, Endpoints::recordQuery, queryBody(category), std::move(done),
         [](const QJsonObject& answer) -> RecordsAnswer<RecordRows> {
             const QJsonValue rows = answer.value(dataKey).toObject().value(rowsKey);
             // An empty array is a good answer with no records. Missing rows become a refusal with
             // retcode 0, so byService() stays false although the request itself succeeded.
             if (!rows.isArray()) {
                 RecordsRefusal refusal;
                 refusal.detail = QStringLiteral("the answer holds no rows");
                 return refusal;
             }
             return RecordRows{rows.toArray()};
         });
}

void RecordsClient::add(const RecordFields& fields, Done<AddedRecord> done) {
    // An answer without an id still counts as success, so callers must check the id for undefined.
    send(
        requester_, Endpoints::recordAdd, addBody(fields), std::move(done),
        [](const QJsonObject& answer) -> RecordsAnswer<AddedRecord> { return AddedRecord{addedId(answer)}; });
}

void RecordsClient::update(const QJsonValue& id, const RecordFields& fields, Done<RecordsDone> done) {
    send(requester_, Endpoints::recordUpdate, updateBody(id, fields), std::move(done), nothingBack);
}

void RecordsClient::updateRecord(const QJsonObject& record, Done<RecordsDone> done) {
    send(requester_, Endpoints::recordUpdate, recordBody(record), std::move(done), nothingBack);
}

void RecordsClient::remove(const QJsonValue& id, Done<RecordsDone> done) {
    send(requester_, Endpoints::recordDelete, QJsonObject{{idKey, id}}, std::move(done), nothingBack);
}

void RecordsClient::reorder(const QList<DisplayOrder>& orders, Done<RecordsDone> done) {
    send(requester_, Endpoints::recordUpdateBatch, reorderBody(orders), std::move(done), nothingBack);
}

} // namespace brimbell
