// SPDX-License-Identifier: MIT
#pragma once

#include "service/schema_migrations.h"
#include "service/storage.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <condition_variable>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace brimbell {

// Storage on QtSql: SQLite (one file, WAL, synchronous=FULL, so an answered
// write survives a crash) or PostgreSQL (any number of service nodes on one
// database). The SQL is the same but for locking; statements are prepared
// once per connection and reused.
class SqlStorage final : public Storage {
public:
    struct Options {
        SqlDialect dialect = SqlDialect::Sqlite;
        QString sqlitePath;
        QUrl postgresUrl;
        QString postgresPassword;
        // SQLite takes one writer at a time; the workers of one process queue
        // here instead of sleeping in SQLite's busy handler.
        std::shared_ptr<std::mutex> writeLock;
        // SQLite only: record writes of all workers that arrive together
        // share one transaction, so one fsync answers several adds.
        struct GroupCommit;
        std::shared_ptr<GroupCommit> groupCommit;
    };
    static std::shared_ptr<Options::GroupCommit> newGroupCommit();

    explicit SqlStorage(Options options);
    ~SqlStorage() override;

    bool open(QString* error) override;
    QString lastError() const override { return lastError_; }

    StorageStatus storeCode(const QString& account, const QString& client, qint64 now,
                            const SendLimits& limits, const QByteArray& salt, const QByteArray& codeHash,
                            qint64 expires, qint64* retryAfterMs) override;
    void dropCode(const QString& account) override;
    StorageStatus login(const QString& account, const QString& code, qint64 now, int maxTries,
                        int failuresPerDay, const QByteArray& tokenHash, qint64 sessionLifetime,
                        int* triesLeft) override;
    StorageStatus session(const QByteArray& tokenHash, qint64 now, qint64 lifetime, qint64 touchInterval,
                          qint64* accountId) override;
    StorageStatus query(qint64 accountId, const RecordQuery& query, qint64* total,
                        const RecordSink& sink) override;
    StorageStatus add(qint64 accountId, const QString& category, const QString& content, int onState,
                      qint64 now, const AccountLimits& limits, StoredRecord* added) override;
    StorageStatus update(qint64 accountId, const RecordChange& change, const AccountLimits& limits,
                         StoredRecord* updated) override;
    StorageStatus remove(qint64 accountId, qint64 id) override;
    StorageStatus reorder(qint64 accountId, const QList<std::pair<qint64, qint64>>& orders) override;

private:
    bool connect(QString* error);
    bool ensureOpen();
    QSqlQuery* statement(const QString& sql);
    bool run(QSqlQuery* q, std::initializer_list<QVariant> values);
    bool exec(const QString& sql);
    bool beginWrite();
    bool beginRead();
    // After a failed read on PostgreSQL: a fresh connection, once.
    bool retryRead();
    // The stored size of a text in bytes, as the database counts it.
    QString storedBytes(const QString& column) const;
    void remember(const QByteArray& tokenHash, qint64 accountId, qint64 lastUsed);
    bool commit();
    void rollback();
    StorageStatus failed();
    bool lockAccount(qint64 accountId, qint64* records, qint64* bytes);
    // SQLite: a query's page through SQLite's own interface, on the same
    // connection. Qt's driver would copy every value of every row into a
    // QVariant first, which cost more than running the statement.
    StorageStatus querySqlite(const QString& rowsSql, const QString& countSql, qint64 accountId,
                              const RecordQuery& query, qint64* total, const RecordSink& sink);
    sqlite3_stmt* sqliteStatement(const QString& sql);
    void finalizeSqliteStatements();
    using Work = std::function<StorageStatus(SqlStorage&)>;
    // Runs `work` (statements only, no transaction control) in a write
    // transaction: its own on PostgreSQL, a shared one on SQLite.
    StorageStatus writeTransaction(const Work& work);
    StorageStatus groupCommit(const Work& work);
    QString forUpdate() const;

    Options options_;
    QString connectionName_;
    QSqlDatabase db_;
    QHash<QString, QSqlQuery> statements_;
    sqlite3* sqlite_ = nullptr; // the handle of db_ on SQLite
    QHash<QString, sqlite3_stmt*> sqliteStatements_;
    struct CachedSession {
        qint64 accountId = 0;
        qint64 lastUsed = 0;
        QElapsedTimer seen;
    };
    QHash<QByteArray, CachedSession> sessionCache_;
    std::unique_lock<std::mutex> writeGuard_;
    QString lastError_;
    bool broken_ = false;
};

} // namespace brimbell
