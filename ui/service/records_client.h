// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace brimbell {

class Requester;

// Why a records request gave no data. The request function has already
// told the user, so callers only decide what stays as it was.
struct RecordsRefusal {
    // The service's non-zero retcode (401: not signed in); 0 when no answer
    // of the service came (transport) or the answer was not the expected one.
    int retcode = 0;
    // The service's reason, a key of the message catalogue; empty when none.
    QString msg;
    // The failure as the request function reported it.
    QString detail;

    bool byService() const { return retcode != 0; }
    // Reads the request function's failure value.
    static RecordsRefusal fromFailure(const QString& failure);
};

// The typed answer of one records request: the data on success, else the
// refusal.
template <typename T> class RecordsAnswer {
public:
    RecordsAnswer(T data) : value_(std::in_place_index<0>, std::move(data)) {}
    RecordsAnswer(RecordsRefusal refusal) : value_(std::in_place_index<1>, std::move(refusal)) {}

    bool ok() const { return value_.index() == 0; }
    // Only when ok().
    const T& data() const { return std::get<0>(value_); }
    // Only when !ok().
    const RecordsRefusal& refusal() const { return std::get<1>(value_); }

private:
    std::variant<T, RecordsRefusal> value_;
};

// A category's rows as the service ordered them (display_order descending,
// then created_time descending). Each row's content is still the JSON text
// it travels as; the lists decode it.
struct RecordRows {
    QJsonArray rows;
};

// The id the service gave a new record; undefined when its answer named none.
struct AddedRecord {
    QJsonValue id;
};

// Updates, deletes and reorders carry nothing back.
struct RecordsDone {};

// One record's new place: larger orders stand higher.
struct DisplayOrder {
    QJsonValue id;
    int displayOrder = 0;
    bool operator==(const DisplayOrder&) const = default;
};

// The members an add or update sends; members left unset are not sent (an
// update keeps the stored ones).
struct RecordFields {
    std::optional<QString> category;
    // Travels as compact JSON text.
    std::optional<QJsonObject> content;
    std::optional<int> onState;
};

// The records of the signed-in account on the Alarm service: the one place
// that knows the record endpoints and their bodies. It sits on the request
// function, which carries the token and tells the user about every failure,
// and keeps no state of its own: requests are independent, any number may
// be in flight, and each answer is handed to its own callback.
class RecordsClient {
public:
    template <typename T> using Done = std::function<void(const RecordsAnswer<T>& answer)>;

    // The query asks for every row at once.
    static constexpr int querySize = 9999;

    explicit RecordsClient(Requester& requester) : requester_(requester) {}

    // Every record of one category, in the service's order.
    void query(const QString& category, Done<RecordRows> done);
    void add(const RecordFields& fields, Done<AddedRecord> done);
    // Replaces the given members of record id.
    void update(const QJsonValue& id, const RecordFields& fields, Done<RecordsDone> done);
    // Sends a whole record as it stands (its id included), content object
    // encoded; the service applies its content and on_state.
    void updateRecord(const QJsonObject& record, Done<RecordsDone> done);
    void remove(const QJsonValue& id, Done<RecordsDone> done);
    // New display orders for several records in one request.
    void reorder(const QList<DisplayOrder>& orders, Done<RecordsDone> done);

    // The bodies as they are sent.
    static QJsonObject queryBody(const QString& category);
    static QJsonObject addBody(const RecordFields& fields);
    static QJsonObject updateBody(const QJsonValue& id, const RecordFields& fields);
    static QJsonObject recordBody(const QJsonObject& record);
    static QJsonArray reorderBody(const QList<DisplayOrder>& orders);
    // The new record's id in an add's answer: data.id, data.rows[0].id, or
    // data itself when it is a text.
    static QJsonValue addedId(const QJsonObject& answer);

private:
    Requester& requester_;
};

} // namespace brimbell
