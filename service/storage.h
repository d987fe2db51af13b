// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace brimbell {

// One stored alarm record as the wire shows it (content is the stored text).
struct StoredRecord {
    qint64 id = 0;
    QString category;
    int onState = 0;
    QString content;
    qint64 displayOrder = 0;
    qint64 createdTime = 0;
};

// Sort keys are an enum, never text: the storage turns each into a fixed
// column name, so nothing the client writes reaches the SQL.
enum class RecordField { DisplayOrder, CreatedTime, Id };

struct RecordSort {
    RecordField field = RecordField::DisplayOrder;
    bool descending = true;
};

struct RecordQuery {
    std::optional<QString> category;
    std::optional<int> onState;
    QList<RecordSort> order; // in precedence; id is always the last tie-break
    qint64 offset = 0;
    int limit = 20;
};

// A record as a query hands it over: its texts as UTF-8 bytes, which is
// what an answer is written in. The texts are the database's own buffers,
// valid only while the sink runs.
struct RecordRow {
    qint64 id = 0;
    QByteArrayView category;
    int onState = 0;
    QByteArrayView content;
    qint64 displayOrder = 0;
    qint64 createdTime = 0;
};

// Receives the rows of a query one by one, so an answer is written as the
// rows come and no list of them is held.
using RecordSink = std::function<void(const RecordRow&)>;

struct RecordChange {
    qint64 id = 0;
    std::optional<QString> category;
    std::optional<QString> content;
    std::optional<int> onState;
};

struct AccountLimits {
    qint64 maxRecords = 10000;
    qint64 maxAccountContentBytes = 32LL * 1024 * 1024;
};

struct SendLimits {
    int perMinute = 1;
    int perHour = 10;
    int perClientHour = 60;
    int failuresPerDay = 20; // failed code tries per address and day
};

enum class StorageStatus {
    Ok,
    NotFound,     // no such record for this account (or no valid code/session)
    RecordLimit,  // the account holds the most records it may
    ContentLimit, // the account's stored content would grow too large
    RateLimited,  // a code was asked for too often
    FailureLimit, // too many failed code tries for the address today
    WrongCode,
    Failed // the database failed; see lastError()
};

// The service's store, behind one interface so SQLite and PostgreSQL serve
// the same endpoints. One object per worker thread: implementations hold a
// database connection, which belongs to the thread that opened it.
class Storage {
public:
    virtual ~Storage() = default;

    virtual bool open(QString* error) = 0;
    virtual QString lastError() const = 0;

    // Records a code mailing for `account` from `client` and stores the new
    // code (voiding any older one), unless a limit forbids it; then
    // RateLimited (or FailureLimit, after too many failed tries today) with
    // *retryAfterMs set.
    virtual StorageStatus storeCode(const QString& account, const QString& client, qint64 now,
                                    const SendLimits& limits, const QByteArray& salt,
                                    const QByteArray& codeHash, qint64 expires, qint64* retryAfterMs) = 0;
    virtual void dropCode(const QString& account) = 0;

    // Checks a code; on success voids it, creates the account if needed and
    // stores a session for tokenHash. NotFound: no valid code (none, expired
    // or used up); WrongCode: a miss, *triesLeft tells how many remain, and
    // the address's failures of the day grow by one; FailureLimit: the
    // address has used up its failures of the day, the code is not looked at.
    virtual StorageStatus login(const QString& account, const QString& code, qint64 now, int maxTries,
                                int failuresPerDay, const QByteArray& tokenHash, qint64 sessionLifetime,
                                int* triesLeft) = 0;

    // Finds the account of a token that was used within `lifetime`; renews
    // its last use at most once per `touchInterval`.
    virtual StorageStatus session(const QByteArray& tokenHash, qint64 now, qint64 lifetime,
                                  qint64 touchInterval, qint64* accountId) = 0;

    // The total of matching records, then the page's rows to `sink`, from
    // one snapshot.
    virtual StorageStatus query(qint64 accountId, const RecordQuery& query, qint64* total,
                                const RecordSink& sink) = 0;
    virtual StorageStatus add(qint64 accountId, const QString& category, const QString& content, int onState,
                              qint64 now, const AccountLimits& limits, StoredRecord* added) = 0;
    virtual StorageStatus update(qint64 accountId, const RecordChange& change, const AccountLimits& limits,
                                 StoredRecord* updated) = 0;
    virtual StorageStatus remove(qint64 accountId, qint64 id) = 0;
    // All or nothing: NotFound when any id is not one of the account's.
    virtual StorageStatus reorder(qint64 accountId, const QList<std::pair<qint64, qint64>>& orders) = 0;
};

} // namespace brimbell
