// SPDX-License-Identifier: MIT
#include "service/sql_storage.h"

#include "service/credentials.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrlQuery>
#include <sqlite3.h>
#include <vector>

namespace brimbell {

namespace {

// Keeps accounts, login codes, sessions and records in SQLite or PostgreSQL, over one connection
// per object. Most writes begin with beginWrite(), run cached statements through statement() and
// run(), and end in commit(), rollback() or failed(), which also release the shared write lock.
// add() and update() go through writeTransaction() instead, where groupCommit() may let one thread
// commit the jobs of several. Reads take no transaction: session() answers from a short-lived
// cache when it can, and query() streams rows to a sink. open() comes first, since it alone brings
// the schema up to date.
QAtomicInteger<int> connectionCounter;

// QSqlDatabase's list of named connections is shared by every thread that
// opens one. Adding and removing happen here under a lock of our own, so
// they never meet inside Qt's lock (which ThreadSanitizer cannot follow)
// and the sanitizer sees each connection handed from one thread to the next.
std::mutex& connectionRegistry() {
    // A function-local static is built on first use, under the language's own lock, so the order
    // in which threads arrive does not matter.
    static std::mutex registry;
    return registry;
}

QSqlDatabase addConnection(const QString& type, const QString& name) {
    const std::lock_guard<std::mutex> lock(connectionRegistry());
    return QSqlDatabase::addDatabase(type, name);
}

void removeConnection(const QString& name) {
    const std::lock_guard<std::mutex> lock(connectionRegistry());
    QSqlDatabase::removeDatabase(name);
}

constexpr qint64 dayMs = 24LL * 3600 * 1000;
// How long a cached session may answer before session() reads the database again.
constexpr qint64 sessionCacheMs = 60 * 1000;
// The size at which remember() empties the cache.
constexpr qsizetype sessionCacheEntries = 4096;

// Column names cannot be bound as parameters, so they are picked from fixed texts here and nothing
// from a request reaches the ORDER BY.
QString sortColumn(RecordField field) {
    switch (field) {
    case RecordField::DisplayOrder:
        return QStringLiteral("display_order");
    case RecordField::CreatedTime:
        return QStringLiteral("created_time");
    case RecordField::Id:
        break;
    }
    return QStringLiteral("id");
}

// The order is a contract with readRecord(), which reads by position. update() appends one more
// column and finds it at index 6, so a column added here moves that index too.
constexpr const char* recordColumns = "id, category, on_state, content, display_order, created_time";

void readRecord(const QSqlQuery& q, StoredRecord* r) {
    r->id = q.value(0).toLongLong();
    r->category = q.value(1).toString();
    r->onState = q.value(2).toInt();
    r->content = q.value(3).toString();
    r->displayOrder = q.value(4).toLongLong();
    r->createdTime = q.value(5).toLongLong();
}

} // namespace

// Shared by the storages that were given the same pointer. The mutex guards queue, leading and
// each job's done flag. The leader writes a job's status and error without the lock, which works
// because the owner reads them only after it has seen done set under the lock.
struct SqlStorage::Options::GroupCommit {
    // Lives on the stack of the thread that waits in groupCommit(), as does the work it points to.
    struct Job {
        const SqlStorage::Work* work = nullptr;
        StorageStatus status = StorageStatus::Failed;
        QString error;
        bool done = false;
    };
    std::mutex mutex;
    // One condition serves two purposes: it tells owners that their job is done, and tells the
    // rest that a new leader is needed.
    std::condition_variable finished;
    std::deque<Job*> queue;
    // True while one thread runs a batch. Others only queue and wait meanwhile, so the next batch
    // gathers while this one commits.
    bool leading = false;
};

// GroupCommit is defined only here, so code that merely passes the pointer around gets one through
// this function.
std::shared_ptr<SqlStorage::Options::GroupCommit> SqlStorage::newGroupCommit() {
    return std::make_shared<Options::GroupCommit>();
}

// Qt replaces an existing connection when a second one takes its name, so the counter gives each
// storage a name of its own. Nothing is opened yet.
SqlStorage::SqlStorage(Options options)
    : options_(std::move(options)),
      connectionName_(QStringLiteral("brimbell-storage-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {}

// The order matters: Qt wants no query and no QSqlDatabase copy left when a named connection is
// removed. So the cached queries go first, then the raw SQLite statements, then the connection is
// closed, db_ is emptied, and only then is the name taken out.
SqlStorage::~SqlStorage() {
    if (writeGuard_.owns_lock())
        writeGuard_.unlock();
    statements_.clear();
    finalizeSqliteStatements();
    if (db_.isValid())
        db_.close();
    db_ = QSqlDatabase();
    removeConnection(connectionName_);
}

// Opens the connection from scratch, also when one exists. Everything prepared on the old
// connection is dropped first, so pointers from statement() or sqliteStatement() do not survive
// this call. On failure db_ may stay registered but unusable; the next call or the destructor
// removes it.
bool SqlStorage::connect(QString* error) {
    statements_.clear();
    finalizeSqliteStatements();
    if (db_.isValid()) {
        db_.close();
        db_ = QSqlDatabase();
        removeConnection(connectionName_);
    }
    if (options_.dialect == SqlDialect::Sqlite) {
        db_ = addConnection(QStringLiteral("QSQLITE"), connectionName_);
        db_.setDatabaseName(options_.sqlitePath);
        // In milliseconds: a statement that meets another connection's lock waits up to 10 seconds
        // before it fails as busy.
        db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db_.open()) {
            *error = QStringLiteral("cannot open %1: %2").arg(options_.sqlitePath, db_.lastError().text());
            return false;
        }
        // synchronous, foreign_keys and temp_store hold for this connection only, so they are set
        // again on each connect.
        for (const QString& pragma :
             {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=FULL"),
              QStringLiteral("PRAGMA foreign_keys=ON"),
              // Savepoints of a group commit keep their journals in memory.
              QStringLiteral("PRAGMA temp_store=MEMORY")}) {
            QSqlQuery q(db_);
            if (!q.exec(pragma)) {
                *error = QStringLiteral("%1: %2").arg(pragma, q.lastError().text());
                return false;
            }
        }
        // An answered write must survive a crash: refuse to run otherwise
        // (WAL is impossible on some file systems, for example).
        QSqlQuery check(db_);
        // SQLite answers a refused journal mode with the mode it kept, not with an error, so the
        // exec above proves nothing and the mode is read back.
        if (!check.exec(QStringLiteral("PRAGMA journal_mode")) || !check.next() ||
            check.value(0).toString() != u"wal") {
            *error = QStringLiteral("%1 cannot use WAL journaling").arg(options_.sqlitePath);
            return false;
        }
        // SQLite reports FULL as the number 2.
        if (!check.exec(QStringLiteral("PRAGMA synchronous")) || !check.next() ||
            check.value(0).toInt() != 2) {
            *error = QStringLiteral("%1 does not take synchronous=FULL").arg(options_.sqlitePath);
            return false;
        }
        // The query's read path talks to SQLite directly on this connection.
        const QVariant handle = db_.driver()->handle();
        // The variant holds a pointer of the driver's own type. The type name is compared before
        // the cast, so a driver built differently leads to the error below and not to a wild
        // pointer. finalizeSqliteStatements() has already set sqlite_ to null, so an old handle
        // cannot pass the check.
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            sqlite_ = *static_cast<sqlite3* const*>(handle.constData());
        if (!sqlite_) {
            *error =
                QStringLiteral("%1: Qt's SQLite driver gives no database handle").arg(options_.sqlitePath);
            return false;
        }
        return true;
    }
    const QUrl& url = options_.postgresUrl;
    db_ = addConnection(QStringLiteral("QPSQL"), connectionName_);
    db_.setHostName(url.host());
    db_.setPort(url.port(5432));
    // The path starts with a slash: /brimbell names the database brimbell.
    db_.setDatabaseName(url.path().mid(1));
    db_.setUserName(url.userName());
    if (!options_.postgresPassword.isEmpty())
        db_.setPassword(options_.postgresPassword);
    // Only plain key=value options pass on to libpq, so a URL cannot smuggle
    // in other connection settings.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.\\-/]+$"));
    QStringList connectOptions;
    // The options are joined with semicolons below, so a value that held one would turn into two
    // options. sslmode=require passes the pattern; a value with a semicolon, a space or nothing in
    // it is refused.
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (!plain.match(key).hasMatch() || !plain.match(value).hasMatch()) {
            *error = QStringLiteral("unsupported database option \"%1\"").arg(key);
            return false;
        }
        connectOptions << key + u'=' + value;
    }
    // In seconds, so an unreachable server holds up the thread for a bounded time.
    connectOptions << QStringLiteral("connect_timeout=10");
    db_.setConnectOptions(connectOptions.join(u';'));
    if (!db_.open()) {
        *error = QStringLiteral("cannot connect to PostgreSQL at %1:%2/%3: %4")
                     .arg(url.host())
                     .arg(url.port(5432))
                     .arg(url.path().mid(1), db_.lastError().text());
        return false;
    }
    // libpq prints notices on stderr; the log keeps one line per request.
    QSqlQuery quiet(db_);
    quiet.exec(QStringLiteral("SET client_min_messages TO warning"));
    return true;
}

// Creates the database folder for SQLite, connects, then migrates the schema. The migration runs
// under the shared write lock when there is one, so storages that start together migrate one after
// the other.
bool SqlStorage::open(QString* error) {
    if (options_.dialect == SqlDialect::Sqlite) {
        const QFileInfo info(options_.sqlitePath);
        if (!QDir().mkpath(info.absolutePath())) {
            *error = QStringLiteral("cannot create %1").arg(info.absolutePath());
            return false;
        }
    }
    if (!connect(error))
        return false;
    std::unique_lock<std::mutex> guard;
    if (options_.writeLock)
        guard = std::unique_lock<std::mutex>(*options_.writeLock);
    if (QString e = SchemaMigrations::migrate(db_, options_.dialect); !e.isEmpty()) {
        *error = QStringLiteral("database schema: %1").arg(e);
        return false;
    }
    broken_ = false;
    return true;
}

// Run at the start of each operation. It clears lastError_, so an error found later belongs to
// this operation, and reconnects when a failure marked the connection broken. A reconnect empties
// the statement caches, so fetch statements after this call, not before. The schema is not
// migrated again.
bool SqlStorage::ensureOpen() {
    lastError_.clear();
    if (!broken_ && db_.isOpen())
        return true;
    QString error;
    if (!connect(&error)) {
        lastError_ = error;
        return false;
    }
    broken_ = false;
    return true;
}

// Prepares each SQL text once per connection and hands out the same query object every time. Two
// results of one text therefore cannot be read side by side, and callers finish() a SELECT when
// they have what they need. Returns null with lastError_ set when preparing fails.
QSqlQuery* SqlStorage::statement(const QString& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        QSqlQuery q(db_);
        // Rows are read once from first to last, so the driver need not keep those already passed.
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            lastError_ = q.lastError().text();
            return nullptr;
        }
        it = statements_.insert(sql, q);
    }
    return &it.value();
}

// Binds the values by position and executes. It takes the null of a failed statement() and returns
// false, leaving that error in place, so callers can nest the two calls and test once.
bool SqlStorage::run(QSqlQuery* q, std::initializer_list<QVariant> values) {
    if (!q)
        return false;
    int i = 0;
    for (const QVariant& v : values)
        q->bindValue(i++, v);
    if (!q->exec()) {
        lastError_ = q->lastError().text();
        return false;
    }
    return true;
}

bool SqlStorage::exec(const QString& sql) {
    // Transaction control runs unprepared on PostgreSQL, which cannot
    // PREPARE it; SQLite keeps it prepared like everything else.
    if (options_.dialect == SqlDialect::Sqlite) {
        QSqlQuery* prepared = statement(sql);
        const bool ok = run(prepared, {});
        if (prepared)
            prepared->finish();
        return ok;
    }
    QSqlQuery q(db_);
    if (!q.exec(sql)) {
        lastError_ = q.lastError().text();
        return false;
    }
    return true;
}

// On success the caller holds the shared write lock, if there is one, and an open transaction;
// both last until commit() or rollback(). On failure the lock is already released.
bool SqlStorage::beginWrite() {
    if (!ensureOpen())
        return false;
    // Taken before BEGIN, so threads of this process queue on the mutex and do not use up SQLite's
    // busy timeout against each other.
    if (options_.writeLock)
        writeGuard_ = std::unique_lock<std::mutex>(*options_.writeLock);
    // IMMEDIATE takes SQLite's write lock at once. A plain BEGIN takes it at the first write, and
    // a transaction that has read by then can be refused because another writer got in between.
    if (!exec(options_.dialect == SqlDialect::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                     : QStringLiteral("BEGIN"))) {
        if (writeGuard_.owns_lock())
            writeGuard_.unlock();
        return false;
    }
    return true;
}

bool SqlStorage::beginRead() {
    if (!ensureOpen())
        return false;
    // Under PostgreSQL's READ COMMITTED every statement takes its own
    // snapshot anyway, so a read transaction would only cost round trips.
    if (options_.dialect == SqlDialect::Postgres)
        return true;
    return exec(QStringLiteral("BEGIN"));
}

// Ends the transaction and releases the write lock either way. When COMMIT fails the transaction
// is rolled back and lastError_ keeps the error of the COMMIT.
bool SqlStorage::commit() {
    const bool ok = exec(QStringLiteral("COMMIT"));
    if (!ok)
        rollback();
    if (writeGuard_.owns_lock())
        writeGuard_.unlock();
    return ok;
}

// Undoes the transaction and releases the write lock, leaving lastError_ as it was on entry.
void SqlStorage::rollback() {
    // After a failure the transaction may already be gone; ROLLBACK's own
    // complaint about that must not hide the error that caused it.
    const QString first = lastError_;
    if (!exec(QStringLiteral("ROLLBACK")) && !first.isEmpty())
        qWarning().noquote()
            << QStringLiteral("[storage] rollback after \"%1\" failed: %2").arg(first, lastError_);
    lastError_ = first;
    if (writeGuard_.owns_lock())
        writeGuard_.unlock();
}

// The common way out after a database error: rolls back, releases the lock and returns Failed,
// with lastError_ still naming the first error. Outcomes such as NotFound use rollback() directly,
// since the connection is not at fault there.
StorageStatus SqlStorage::failed() {
    rollback();
    // A PostgreSQL connection may have dropped; open a fresh one next time.
    if (options_.dialect == SqlDialect::Postgres)
        broken_ = true;
    return StorageStatus::Failed;
}

// Counts bytes, not characters, to match the UTF-8 sizes that add() and update() charge. SQLite's
// length() of a text counts characters: a content of one é gives 1, its blob gives 2.
QString SqlStorage::storedBytes(const QString& column) const {
    return options_.dialect == SqlDialect::Postgres ? QStringLiteral("octet_length(%1)").arg(column)
                                                    : QStringLiteral("length(CAST(%1 AS BLOB))").arg(column);
}

// SQLite has no FOR UPDATE and needs none here, because BEGIN IMMEDIATE already keeps other
// writers out.
QString SqlStorage::forUpdate() const {
    return options_.dialect == SqlDialect::Postgres ? QStringLiteral(" FOR UPDATE") : QString();
}

// Reads the account's counters and, on PostgreSQL, locks its row until the transaction ends, so
// changes to one account's records run one at a time. Call it inside a write transaction and
// before reading what the change depends on. A missing account counts as an error.
bool SqlStorage::lockAccount(qint64 accountId, qint64* records, qint64* bytes) {
    QSqlQuery* q = statement(QStringLiteral("SELECT record_count, content_bytes FROM accounts WHERE id = ?") +
                             forUpdate());
    if (!run(q, {accountId}))
        return false;
    if (!q->next()) {
        q->finish();
        lastError_ = QStringLiteral("account %1 is missing").arg(accountId);
        return false;
    }
    *records = q->value(0).toLongLong();
    *bytes = q->value(1).toLongLong();
    q->finish();
    return true;
}

// Runs work in a write transaction and commits only when it returns Ok; any other status undoes
// its changes. Work must use the storage it is handed, not the one it was queued from, and must
// not begin or end transactions. With a group commit it may run on another thread's connection,
// and more than once.
StorageStatus SqlStorage::writeTransaction(const Work& work) {
    if (options_.groupCommit)
        return groupCommit(work);
    if (!beginWrite())
        return failed();
    const StorageStatus status = work(*this);
    if (status == StorageStatus::Failed)
        return failed();
    if (status != StorageStatus::Ok) {
        rollback();
        return status;
    }
    return commit() ? StorageStatus::Ok : failed();
}

// Queues the job and returns once it is done. Whoever finds no leader leads: it takes the whole
// queue, runs each job inside one transaction and commits once, so many callers share the cost of
// one sync to disk. The caller's own job may be run by itself or by another leader.
StorageStatus SqlStorage::groupCommit(const Work& work) {
    using Job = Options::GroupCommit::Job;
    Options::GroupCommit& group = *options_.groupCommit;
    Job mine;
    mine.work = &work;
    std::unique_lock<std::mutex> lock(group.mutex);
    group.queue.push_back(&mine);
    // Whenever nobody leads, an unfinished job is in the queue, so a thread that goes on to lead
    // finds at least its own job in the batch.
    while (!mine.done) {
        if (group.leading) {
            group.finished.wait(lock);
            continue;
        }
        // Lead one batch: every job queued so far, on this connection.
        group.leading = true;
        std::deque<Job*> batch;
        batch.swap(group.queue);
        // The database work runs without the lock, so other threads can queue jobs for the next
        // batch meanwhile.
        lock.unlock();

        std::deque<Job*> retry;
        // Marked done only under the lock: a job's owner reads the flag
        // there, and leaves (its job on its stack) once it is set.
        std::vector<Job*> finished;
        // Without a transaction nothing was run, so the whole batch fails with the same error and
        // is not tried again.
        if (!beginWrite()) {
            for (Job* job : batch) {
                job->status = StorageStatus::Failed;
                job->error = lastError_;
                finished.push_back(job);
            }
        } else {
            // Jobs that ran without a database error. Their results are provisional until the
            // shared COMMIT.
            std::deque<Job*> applied;
            for (auto it = batch.begin(); it != batch.end(); ++it) {
                Job* job = *it;
                // Gives each job its own undo point, so one job's refusal leaves the work of those
                // before it in place.
                exec(QStringLiteral("SAVEPOINT job"));
                job->status = (*job->work)(*this);
                if (job->status == StorageStatus::Failed) {
                    // The transaction may be gone; undo all of it and run the
                    // others again in the next batch.
                    job->error = lastError_;
                    finished.push_back(job);
                    // Also releases the write lock. applied is emptied below, so the commit
                    // further down is skipped for this batch.
                    rollback();
                    // Take jobs A, B, C, D where C fails: A and B were undone with it and D never
                    // ran, so A, B and D go round again. C is finished as Failed, so each such
                    // round has at least one job fewer.
                    for (Job* other : applied)
                        retry.push_back(other);
                    for (auto rest = std::next(it); rest != batch.end(); ++rest)
                        retry.push_back(*rest);
                    applied.clear();
                    break;
                }
                // A refusal such as RecordLimit undoes only this job. ROLLBACK TO leaves the
                // savepoint itself standing, so the RELEASE below is needed in both cases.
                if (job->status != StorageStatus::Ok)
                    exec(QStringLiteral("ROLLBACK TO job"));
                exec(QStringLiteral("RELEASE job"));
                applied.push_back(job);
            }
            if (!applied.empty()) {
                // One COMMIT decides for all applied jobs. If it fails none of their changes were
                // kept, so even those that had returned Ok report Failed.
                const bool committed = commit();
                for (Job* job : applied) {
                    if (!committed) {
                        job->status = StorageStatus::Failed;
                        job->error = lastError_;
                    }
                    finished.push_back(job);
                }
            }
        }

        lock.lock();
        for (Job* job : finished)
            job->done = true;
        // Pushed to the front from last to first, which keeps their order: A, B, D end up as A, B,
        // D ahead of jobs queued in the meantime.
        for (auto it = retry.rbegin(); it != retry.rend(); ++it)
            group.queue.push_front(*it);
        group.leading = false;
        // Wakes all waiters, since several jobs may be done and one of the remaining threads has
        // to lead next.
        group.finished.notify_all();
    }
    // The error may have arisen on the leader's connection, so it is copied to this storage, whose
    // caller will ask for it.
    if (mine.status == StorageStatus::Failed)
        lastError_ = mine.error;
    return mine.status;
}

// Checks the day's failures and the send limits, then records the send and stores the code's hash,
// all in one transaction, so a refused request leaves nothing behind. retryAfterMs is set only
// with FailureLimit and RateLimited.
StorageStatus SqlStorage::storeCode(const QString& account, const QString& client, qint64 now,
                                    const SendLimits& limits, const QByteArray& salt,
                                    const QByteArray& codeHash, qint64 expires, qint64* retryAfterMs) {
    constexpr qint64 minute = 60 * 1000;
    constexpr qint64 hour = 60 * minute;
    if (!beginWrite())
        return failed();
    if (options_.dialect == SqlDialect::Postgres) {
        // Nodes asking for the same address queue here, so the limits hold.
        QSqlQuery* lock = statement(QStringLiteral("SELECT pg_advisory_xact_lock(727274002, hashtext(?))"));
        if (!run(lock, {account}))
            return failed();
        lock->finish();
    }
    // An hour is the longest window counted below, so older sends no longer matter. The <= here is
    // the exact complement of the > in the counts.
    if (!run(statement(QStringLiteral("DELETE FROM code_sends WHERE address = ? AND sent_time <= ?")),
             {account, now - hour}) ||
        !run(statement(QStringLiteral("DELETE FROM code_sends WHERE client = ? AND sent_time <= ?")),
             {client, now - hour}))
        return failed();

    // After the day's failed tries no code goes out until the next day.
    const qint64 today = now / dayMs;
    QSqlQuery* failures =
        statement(QStringLiteral("SELECT failures FROM login_failures WHERE address = ? AND day = ?"));
    if (!run(failures, {account, today}))
        return failed();
    const int failedToday = failures->next() ? failures->value(0).toInt() : 0;
    failures->finish();
    // The wait runs to the start of the next day. With now at 86,300,000 today is 0, and 1 *
    // 86,400,000 - 86,300,000 leaves 100,000 ms.
    if (failedToday >= limits.failuresPerDay) {
        rollback();
        *retryAfterMs = (today + 1) * dayMs - now;
        return StorageStatus::FailureLimit;
    }

    qint64 retry = 0;
    // Counts the sends in one window and, when the limit is reached, raises retry to the moment
    // the oldest of them leaves it. With a limit of 1 per minute, a send at 100,000 and now at
    // 130,000, the wait is 100,000 + 60,000 - 130,000 = 30,000 ms. The longest wait of all windows
    // wins. Returns false only on a database error.
    auto check = [&](const QString& sql, const QString& key, qint64 window, int limit) {
        QSqlQuery* q = statement(sql);
        if (!run(q, {key, now - window}))
            return false;
        if (q->next()) {
            const qint64 count = q->value(0).toLongLong();
            const qint64 oldest = q->value(1).toLongLong();
            if (count >= limit)
                retry = qMax(retry, oldest + window - now);
        }
        q->finish();
        return true;
    };
    const QString byAddress =
        QStringLiteral("SELECT COUNT(*), MIN(sent_time) FROM code_sends WHERE address = ? AND sent_time > ?");
    const QString byClient =
        QStringLiteral("SELECT COUNT(*), MIN(sent_time) FROM code_sends WHERE client = ? AND sent_time > ?");
    if (!check(byAddress, account, minute, limits.perMinute) ||
        !check(byAddress, account, hour, limits.perHour) ||
        !check(byClient, client, hour, limits.perClientHour))
        return failed();
    if (retry > 0) {
        rollback();
        *retryAfterMs = retry;
        return StorageStatus::RateLimited;
    }
    // An address has one code at a time: a new one replaces the old and starts again at zero
    // tries. The count of failures per day is kept in its own table, so asking for a new code does
    // not reset it.
    if (!run(
            statement(QStringLiteral("INSERT INTO code_sends (address, client, sent_time) VALUES (?, ?, ?)")),
            {account, client, now}) ||
        !run(statement(QStringLiteral(
                 "INSERT INTO login_codes (address, salt, code_hash, expires, tries) VALUES (?, ?, ?, ?, 0)"
                 " ON CONFLICT (address) DO UPDATE SET salt = excluded.salt,"
                 " code_hash = excluded.code_hash, expires = excluded.expires, tries = 0")),
             {account, QString::fromLatin1(salt), QString::fromLatin1(codeHash), expires}))
        return failed();
    return commit() ? StorageStatus::Ok : failed();
}

// Removes the code but leaves its row in code_sends, so the send still counts toward the limits.
// Errors are not returned; they only stay in lastError_.
void SqlStorage::dropCode(const QString& account) {
    if (!beginWrite()) {
        failed();
        return;
    }
    if (!run(statement(QStringLiteral("DELETE FROM login_codes WHERE address = ?")), {account})) {
        failed();
        return;
    }
    commit();
}

// Trades a valid code for a session, creating the account on first login. A code works once, since
// it is deleted in the same transaction that stores the session. triesLeft has a meaning only with
// WrongCode.
StorageStatus SqlStorage::login(const QString& account, const QString& code, qint64 now, int maxTries,
                                int failuresPerDay, const QByteArray& tokenHash, qint64 sessionLifetime,
                                int* triesLeft) {
    if (!beginWrite())
        return failed();
    const qint64 today = now / dayMs;
    QSqlQuery* failures = statement(
        QStringLiteral("SELECT failures FROM login_failures WHERE address = ? AND day = ?") + forUpdate());
    if (!run(failures, {account, today}))
        return failed();
    const int failedToday = failures->next() ? failures->value(0).toInt() : 0;
    failures->finish();
    if (failedToday >= failuresPerDay) {
        rollback();
        return StorageStatus::FailureLimit;
    }
    QSqlQuery* q = statement(
        QStringLiteral("SELECT salt, code_hash, expires, tries FROM login_codes WHERE address = ?") +
        forUpdate());
    if (!run(q, {account}))
        return failed();
    if (!q->next()) {
        q->finish();
        rollback();
        return StorageStatus::NotFound;
    }
    const QByteArray salt = q->value(0).toString().toLatin1();
    const QByteArray stored = q->value(1).toString().toLatin1();
    const qint64 expires = q->value(2).toLongLong();
    const int tries = q->value(3).toInt();
    q->finish();

    QSqlQuery* drop = statement(QStringLiteral("DELETE FROM login_codes WHERE address = ?"));
    // A code is dead from the very millisecond it expires. It is deleted here, and the caller gets
    // the same NotFound as for an address without a code.
    if (expires <= now || tries >= maxTries) {
        if (!run(drop, {account}))
            return failed();
        return commit() ? StorageStatus::NotFound : failed();
    }
    // The stored hash is made from the salt, the address and the code together, so it must be
    // computed from the same three.
    if (!Credentials::sameDigest(stored, Credentials::codeHash(salt, account, code))) {
        // With maxTries 5 and 4 tries stored, used becomes 5, triesLeft 0 and the code is dropped;
        // with 1 stored, used is 2 and triesLeft 3.
        const int used = tries + 1;
        *triesLeft = maxTries - used;
        // The last allowed miss voids the code.
        const bool ok =
            used >= maxTries
                ? run(drop, {account})
                : run(statement(QStringLiteral("UPDATE login_codes SET tries = ? WHERE address = ?")),
                      {used, account});
        // Counts the miss for today and clears the counts of earlier days.
        if (!ok ||
            !run(statement(QStringLiteral(
                     "INSERT INTO login_failures (address, day, failures) VALUES (?, ?, 1)"
                     " ON CONFLICT (address, day) DO UPDATE SET failures = login_failures.failures + 1")),
                 {account, today}) ||
            !run(statement(QStringLiteral("DELETE FROM login_failures WHERE address = ? AND day < ?")),
                 {account, today}))
            return failed();
        // Must commit although the login failed: a rollback would forget the miss, and the tries
        // would never run out.
        return commit() ? StorageStatus::WrongCode : failed();
    }
    if (!run(drop, {account}) ||
        !run(statement(QStringLiteral("INSERT INTO accounts (address, created_time) VALUES (?, ?) ON "
                                      "CONFLICT (address) DO NOTHING")),
             {account, now}))
        return failed();
    // Read back in a separate query, because the INSERT does nothing for an existing account and
    // so yields no id.
    QSqlQuery* find = statement(QStringLiteral("SELECT id FROM accounts WHERE address = ?"));
    if (!run(find, {account}) || !find->next())
        return failed();
    const qint64 accountId = find->value(0).toLongLong();
    find->finish();
    // Clears out only this account's lapsed sessions; those on its other devices that are still in
    // use stay.
    if (!run(statement(QStringLiteral("DELETE FROM sessions WHERE account_id = ? AND last_used < ?")),
             {accountId, now - sessionLifetime}) ||
        !run(statement(QStringLiteral("INSERT INTO sessions (token_hash, account_id, created_time, "
                                      "last_used) VALUES (?, ?, ?, ?)")),
             {QString::fromLatin1(tokenHash), accountId, now, now}))
        return failed();
    return commit() ? StorageStatus::Ok : failed();
}

// Finds the account behind a token and renews the session when due. With a touch interval of an
// hour and a lifetime of 30 days, 20 minutes idle only reads, 2 hours idle also writes last_used,
// and 31 days idle deletes the row and gives NotFound. accountId is meaningful only with Ok.
StorageStatus SqlStorage::session(const QByteArray& tokenHash, qint64 now, qint64 lifetime,
                                  qint64 touchInterval, qint64* accountId) {
    // A token seen a moment ago needs no database read: sessions go only by
    // lapsing, and one used within the touch interval has not lapsed.
    const auto cached = sessionCache_.constFind(tokenHash);
    if (cached != sessionCache_.constEnd() && now - cached->lastUsed <= touchInterval &&
        cached->seen.elapsed() < sessionCacheMs) {
        *accountId = cached->accountId;
        return StorageStatus::Ok;
    }
    // Dropped before the read, so a token that turns out lapsed or missing leaves no entry behind.
    sessionCache_.remove(tokenHash);
    const QString hash = QString::fromLatin1(tokenHash);
    QSqlQuery* q = nullptr;
    for (int attempt = 0;; ++attempt) {
        if (!ensureOpen())
            return StorageStatus::Failed;
        // Fetched anew on each attempt, because a reconnect in retryRead() empties the statement
        // cache.
        q = statement(QStringLiteral("SELECT account_id, last_used FROM sessions WHERE token_hash = ?"));
        if (run(q, {hash}))
            break;
        if (attempt == 0 && retryRead())
            continue;
        broken_ = options_.dialect == SqlDialect::Postgres;
        return StorageStatus::Failed;
    }
    if (!q->next()) {
        q->finish();
        return StorageStatus::NotFound;
    }
    *accountId = q->value(0).toLongLong();
    const qint64 lastUsed = q->value(1).toLongLong();
    q->finish();
    const qint64 idle = now - lastUsed;
    if (idle <= touchInterval) {
        remember(tokenHash, *accountId, lastUsed);
        return StorageStatus::Ok;
    }
    // Renewals and removals are single statements; they need no transaction.
    std::unique_lock<std::mutex> guard;
    if (options_.writeLock)
        guard = std::unique_lock<std::mutex>(*options_.writeLock);
    if (idle > lifetime) {
        run(statement(QStringLiteral("DELETE FROM sessions WHERE token_hash = ?")), {hash});
        return StorageStatus::NotFound;
    }
    // Only move forward: a concurrent renewal may already have gone further.
    if (!run(statement(
                 QStringLiteral("UPDATE sessions SET last_used = ? WHERE token_hash = ? AND last_used < ?")),
             {now, hash, now})) {
        broken_ = options_.dialect == SqlDialect::Postgres;
        return StorageStatus::Failed;
    }
    remember(tokenHash, *accountId, now);
    return StorageStatus::Ok;
}

// Bounds the cache by emptying it whole when full. Tokens still in use then cost one database read
// each and come back.
void SqlStorage::remember(const QByteArray& tokenHash, qint64 accountId, qint64 lastUsed) {
    if (sessionCache_.size() >= sessionCacheEntries)
        sessionCache_.clear();
    CachedSession& c = sessionCache_[tokenHash];
    c.accountId = accountId;
    c.lastUsed = lastUsed;
    c.seen.start();
}

// Builds the SQL from the filters that are present and passes one page of rows to the sink. Values
// go in as placeholders, so the same combination of filters and order gives the same text and
// reuses its prepared statement.
StorageStatus SqlStorage::query(qint64 accountId, const RecordQuery& query, qint64* total,
                                const RecordSink& sink) {
    QString where = QStringLiteral(" FROM records WHERE account_id = ?");
    QVariantList values{accountId};
    if (query.category) {
        where += QStringLiteral(" AND category = ?");
        values << *query.category;
    }
    if (query.onState) {
        where += QStringLiteral(" AND on_state = ?");
        values << *query.onState;
    }
    QStringList order;
    bool hasId = false;
    for (const RecordSort& s : query.order) {
        order << sortColumn(s.field) + (s.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        hasId = hasId || s.field == RecordField::Id;
    }
    // Rows with equal sort values could otherwise change places between two calls, and a record
    // could show up on two pages or on none. The id is unique and settles the order.
    if (!hasId)
        order << QStringLiteral("id DESC");
    const QString countSql = QStringLiteral("SELECT COUNT(*)") + where;
    // SQLite hands the texts over as their stored UTF-8 bytes when asked for
    // blobs, sparing a conversion to UTF-16 and back for every row.
    const QString columns =
        options_.dialect == SqlDialect::Sqlite
            ? QStringLiteral("id, CAST(category AS BLOB), on_state, CAST(content AS BLOB),"
                             " display_order, created_time")
            : QString::fromLatin1(recordColumns);
    // The total rides along with every row, so the page and its total come
    // from one statement and one snapshot, without a transaction around them.
    // A scalar subquery, counted once on the index; a window over the rows
    // would first copy every matching row, content and all, to a temporary
    // table.
    const QString rowsSql = QStringLiteral("SELECT ") + columns + QStringLiteral(", (") + countSql +
                            QStringLiteral(")") + where + QStringLiteral(" ORDER BY ") +
                            order.join(QStringLiteral(", ")) + QStringLiteral(" LIMIT ? OFFSET ?");

    if (options_.dialect == SqlDialect::Sqlite)
        return querySqlite(rowsSql, countSql, accountId, query, total, sink);

    // A dropped PostgreSQL connection costs a reconnect, not an answer: the
    // statement runs again on a fresh one before any row was handed over.
    QSqlQuery* rows = nullptr;
    for (int attempt = 0;; ++attempt) {
        if (!ensureOpen())
            return StorageStatus::Failed;
        rows = statement(rowsSql);
        bool ok = rows != nullptr;
        if (ok) {
            // The subquery's placeholders come first, then the page's.
            int i = 0;
            // The filter appears in the counting subquery and again in the page. With a category
            // given, values holds 2 entries, so they fill places 0 to 3, the limit goes to 4 and
            // the offset to 5.
            for (int pass = 0; pass < 2; ++pass) {
                for (const QVariant& v : std::as_const(values))
                    rows->bindValue(i++, v);
            }
            rows->bindValue(i++, query.limit);
            rows->bindValue(i, query.offset);
            ok = rows->exec();
            if (!ok)
                lastError_ = rows->lastError().text();
        }
        if (ok)
            break;
        if (attempt == 0 && retryRead())
            continue;
        broken_ = options_.dialect == SqlDialect::Postgres;
        return StorageStatus::Failed;
    }
    RecordRow r;
    const auto utf8 = [](const QVariant& v) {
        return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    };
    bool any = false;
    *total = 0;
    while (rows->next()) {
        // Column 6 is the total, the same in every row, so the first row is enough.
        if (!any)
            *total = rows->value(6).toLongLong();
        any = true;
        r.id = rows->value(0).toLongLong();
        // Kept in a local so that the bytes outlive the sink call, whatever r.category does with
        // them.
        const QByteArray category = utf8(rows->value(1));
        r.category = category;
        r.onState = rows->value(2).toInt();
        const QByteArray content = utf8(rows->value(3));
        r.content = content;
        r.displayOrder = rows->value(4).toLongLong();
        r.createdTime = rows->value(5).toLongLong();
        sink(r);
    }
    // next() returns false both at the end and on an error; only lastError() tells them apart.
    // There is no second attempt here, as the sink already has rows and would get them twice.
    if (rows->lastError().isValid()) {
        lastError_ = rows->lastError().text();
        rows->finish();
        broken_ = options_.dialect == SqlDialect::Postgres;
        return StorageStatus::Failed;
    }
    rows->finish();
    // No row at offset 0 means nothing matched, given a limit above 0, so the total of 0 stands.
    if (any || query.offset == 0)
        return StorageStatus::Ok;
    // A page past the last row still tells how many there are.
    QSqlQuery* count = statement(countSql);
    if (!count)
        return StorageStatus::Failed;
    for (int i = 0; i < values.size(); ++i)
        count->bindValue(i, values.at(i));
    if (!count->exec()) {
        lastError_ = count->lastError().text();
        broken_ = options_.dialect == SqlDialect::Postgres;
        return StorageStatus::Failed;
    }
    *total = count->next() ? count->value(0).toLongLong() : 0;
    count->finish();
    return StorageStatus::Ok;
}

// The counterpart of statement() for SQLite's own interface, with a cache of its own. A failed
// prepare is not cached, so the next call tries again.
sqlite3_stmt* SqlStorage::sqliteStatement(const QString& sql) {
    if (sqlite3_stmt* cached = sqliteStatements_.value(sql))
        return cached;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    // PERSISTENT tells SQLite that the statement will be kept for long, so it takes its memory
    // from the general heap.
    if (sqlite3_prepare_v3(sqlite_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK) {
        lastError_ = QString::fromUtf8(sqlite3_errmsg(sqlite_));
        sqlite3_finalize(statement);
        return nullptr;
    }
    sqliteStatements_.insert(sql, statement);
    return statement;
}

void SqlStorage::finalizeSqliteStatements() {
    // Before the connection closes: SQLite keeps a database with live
    // statements open.
    for (sqlite3_stmt* statement : std::as_const(sqliteStatements_))
        sqlite3_finalize(statement);
    sqliteStatements_.clear();
    sqlite_ = nullptr;
}

// The same result as the other path in query(), read straight from SQLite without a QVariant per
// value. ensureOpen() runs first because a reconnect replaces sqlite_ and drops the cached
// statements.
StorageStatus SqlStorage::querySqlite(const QString& rowsSql, const QString& countSql, qint64 accountId,
                                      const RecordQuery& query, qint64* total, const RecordSink& sink) {
    if (!ensureOpen())
        return StorageStatus::Failed;
    const QByteArray category = query.category ? query.category->toUtf8() : QByteArray();
    // Binds the filters from `index` on, in the order the WHERE names them.
    const auto bindFilters = [&](sqlite3_stmt* statement, int index) {
        sqlite3_bind_int64(statement, index++, accountId);
        if (query.category)
            sqlite3_bind_text(statement, index++, category.constData(), int(category.size()),
                              SQLITE_TRANSIENT);
        if (query.onState)
            sqlite3_bind_int(statement, index++, *query.onState);
        return index;
    };
    // Runs a bound statement to its end, each row to `row`; false (and the
    // error kept) when SQLite fails.
    const auto run = [this](sqlite3_stmt* statement, const auto& row) {
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            row(statement);
        const bool ok = rc == SQLITE_DONE;
        if (!ok)
            lastError_ = QString::fromUtf8(sqlite3_errmsg(sqlite_));
        // Reset after the error text is read. It ends the read and leaves the cached statement
        // ready to be bound again.
        sqlite3_reset(statement);
        return ok;
    };
    // Returns a view into SQLite's own memory, which is gone at the next step or reset, so the row
    // must be used up inside the sink call. An empty text comes as a null pointer with length 0.
    const auto text = [](sqlite3_stmt* statement, int column) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return QByteArrayView(bytes, sqlite3_column_bytes(statement, column));
    };

    sqlite3_stmt* rows = sqliteStatement(rowsSql);
    if (!rows)
        return StorageStatus::Failed;
    // The subquery's placeholders come first, then the page's.
    int index = bindFilters(rows, bindFilters(rows, 1));
    sqlite3_bind_int(rows, index++, query.limit);
    sqlite3_bind_int64(rows, index, query.offset);
    bool any = false;
    *total = 0;
    RecordRow r;
    const bool ok = run(rows, [&](sqlite3_stmt* s) {
        if (!any)
            *total = sqlite3_column_int64(s, 6);
        any = true;
        r.id = sqlite3_column_int64(s, 0);
        r.category = text(s, 1);
        r.onState = sqlite3_column_int(s, 2);
        r.content = text(s, 3);
        r.displayOrder = sqlite3_column_int64(s, 4);
        r.createdTime = sqlite3_column_int64(s, 5);
        sink(r);
    });
    if (!ok)
        return StorageStatus::Failed;
    // With 45 matching records and an offset of 60 the page is empty, so the count below supplies
    // the 45.
    if (any || query.offset == 0)
        return StorageStatus::Ok;
    // A page past the last row still tells how many there are.
    sqlite3_stmt* count = sqliteStatement(countSql);
    if (!count)
        return StorageStatus::Failed;
    bindFilters(count, 1);
    return run(count, [total](sqlite3_stmt* s) { *total = sqlite3_column_int64(s, 0); })
               ? StorageStatus::Ok
               : StorageStatus::Failed;
}

// Decides whether a failed read may run once more. Only PostgreSQL qualifies, and only when a new
// connection opens; the caller must then fetch its statement again.
bool SqlStorage::retryRead() {
    if (options_.dialect != SqlDialect::Postgres)
        return false;
    // Saved first, because ensureOpen() clears lastError_.
    const QString error = lastError_;
    broken_ = true;
    if (!ensureOpen()) {
        lastError_ = error + QStringLiteral("; reconnecting: ") + lastError_;
        return false;
    }
    qWarning().noquote()
        << QStringLiteral("[storage] a read failed (%1); reconnected to read again").arg(error);
    return true;
}

// Charges the account and inserts the record in one transaction, placing it after the last of its
// category: orders 1, 2 and 5 give 6, and an empty category gives 1. added may be filled by a run
// that is later undone, so it counts only with Ok.
StorageStatus SqlStorage::add(qint64 accountId, const QString& category, const QString& content, int onState,
                              qint64 now, const AccountLimits& limits, StoredRecord* added) {
    const qint64 size = content.toUtf8().size();
    const bool sqlite = options_.dialect == SqlDialect::Sqlite;
    return writeTransaction([&](SqlStorage& s) {
        // The count update takes the account's row lock and checks both
        // limits in one statement; the insert then finds the category's top
        // order. Few statements while the lock is held keep adds quick.
        // SQLite builds a temporary table for every RETURNING, so there the
        // affected rows and the last row id say the same for less.
        QSqlQuery* count = s.statement(
            QStringLiteral(
                "UPDATE accounts SET record_count = record_count + 1, content_bytes = content_bytes + ?"
                " WHERE id = ? AND record_count < ? AND content_bytes + ? <= ?") +
            (sqlite ? QString() : QStringLiteral(" RETURNING record_count")));
        if (!s.run(count, {size, accountId, limits.maxRecords, size, limits.maxAccountContentBytes}))
            return StorageStatus::Failed;
        const bool counted = sqlite ? count->numRowsAffected() == 1 : count->next();
        count->finish();
        // No row changed, so a limit was hit or the account is missing. Reading the counters tells
        // which, and the record limit is reported first when both apply.
        if (!counted) {
            qint64 records = 0, bytes = 0;
            if (!s.lockAccount(accountId, &records, &bytes))
                return StorageStatus::Failed;
            return records >= limits.maxRecords ? StorageStatus::RecordLimit : StorageStatus::ContentLimit;
        }
        if (sqlite) {
            // The transaction already holds the write lock, so no other add can take the same
            // order between this SELECT and the INSERT.
            QSqlQuery* top = s.statement(QStringLiteral("SELECT COALESCE(MAX(display_order), 0) + 1 FROM "
                                                        "records WHERE account_id = ? AND category = ?"));
            if (!s.run(top, {accountId, category}) || !top->next())
                return StorageStatus::Failed;
            added->displayOrder = top->value(0).toLongLong();
            top->finish();
            QSqlQuery* insert = s.statement(QStringLiteral(
                "INSERT INTO records (account_id, category, on_state, content, display_order, created_time)"
                " VALUES (?, ?, ?, ?, ?, ?)"));
            if (!s.run(insert, {accountId, category, onState, content, added->displayOrder, now}))
                return StorageStatus::Failed;
            added->id = insert->lastInsertId().toLongLong();
            insert->finish();
        } else {
            // MAX without GROUP BY yields one row even when the category is empty, so the INSERT
            // always has a row to insert.
            QSqlQuery* insert = s.statement(QStringLiteral(
                "INSERT INTO records (account_id, category, on_state, content, display_order, created_time)"
                " SELECT ?, ?, ?, ?, COALESCE(MAX(display_order), 0) + 1, ? FROM records"
                " WHERE account_id = ? AND category = ? RETURNING id, display_order"));
            if (!s.run(insert, {accountId, category, onState, content, now, accountId, category}) ||
                !insert->next())
                return StorageStatus::Failed;
            added->id = insert->value(0).toLongLong();
            added->displayOrder = insert->value(1).toLongLong();
            insert->finish();
        }
        added->category = category;
        added->content = content;
        added->onState = onState;
        added->createdTime = now;
        return StorageStatus::Ok;
    });
}

// Changes only the fields that are given and keeps the account's byte count in step. The account
// is locked before the record is read, so the old size cannot change before the difference is
// booked.
StorageStatus SqlStorage::update(qint64 accountId, const RecordChange& change, const AccountLimits& limits,
                                 StoredRecord* updated) {
    return writeTransaction([&](SqlStorage& s) {
        qint64 records = 0, bytes = 0;
        if (!s.lockAccount(accountId, &records, &bytes))
            return StorageStatus::Failed;
        QSqlQuery* q = s.statement(QStringLiteral("SELECT ") + QLatin1String(recordColumns) +
                                   QStringLiteral(", ") + s.storedBytes(QStringLiteral("content")) +
                                   QStringLiteral(" FROM records WHERE id = ? AND account_id = ?"));
        if (!s.run(q, {change.id, accountId}))
            return StorageStatus::Failed;
        if (!q->next()) {
            q->finish();
            return StorageStatus::NotFound;
        }
        StoredRecord r;
        readRecord(*q, &r);
        const qint64 oldSize = q->value(6).toLongLong();
        q->finish();
        if (change.category)
            r.category = *change.category;
        if (change.content)
            r.content = *change.content;
        if (change.onState)
            r.onState = *change.onState;
        const qint64 delta = r.content.toUtf8().size() - oldSize;
        // Only growth is checked, so an account already over the limit can still shrink its
        // content. With 990 bytes used and a limit of 1000, going from 50 to 70 bytes would give
        // 1010 and is refused; going from 50 to 30 passes.
        if (delta > 0 && bytes + delta > limits.maxAccountContentBytes)
            return StorageStatus::ContentLimit;
        // Writes all three columns, with the values just read for those not being changed.
        if (!s.run(s.statement(QStringLiteral("UPDATE records SET category = ?, on_state = ?, content = ?"
                                              " WHERE id = ? AND account_id = ?")),
                   {r.category, r.onState, r.content, r.id, accountId}) ||
            !s.run(s.statement(
                       QStringLiteral("UPDATE accounts SET content_bytes = content_bytes + ? WHERE id = ?")),
                   {delta, accountId}))
            return StorageStatus::Failed;
        *updated = r;
        return StorageStatus::Ok;
    });
}

// Deletes the record and takes its count and bytes off the account in one transaction. The id is
// matched together with the account, so a record of another account gives NotFound, the same as
// one that does not exist.
StorageStatus SqlStorage::remove(qint64 accountId, qint64 id) {
    if (!beginWrite())
        return failed();
    qint64 records = 0, bytes = 0;
    if (!lockAccount(accountId, &records, &bytes))
        return failed();
    // The quota gives back what the database holds, byte for byte.
    QSqlQuery* q = statement(QStringLiteral("SELECT ") + storedBytes(QStringLiteral("content")) +
                             QStringLiteral(" FROM records WHERE id = ? AND account_id = ?"));
    if (!run(q, {id, accountId}))
        return failed();
    if (!q->next()) {
        q->finish();
        rollback();
        return StorageStatus::NotFound;
    }
    const qint64 size = q->value(0).toLongLong();
    q->finish();
    if (!run(statement(QStringLiteral("DELETE FROM records WHERE id = ? AND account_id = ?")),
             {id, accountId}) ||
        !run(statement(QStringLiteral("UPDATE accounts SET record_count = record_count - 1, content_bytes = "
                                      "content_bytes - ? WHERE id = ?")),
             {size, accountId}))
        return failed();
    return commit() ? StorageStatus::Ok : failed();
}

// Sets the given (id, order) pairs, all or none: an id that is not the account's undoes the pairs
// before it and gives NotFound. An empty list succeeds, and when an id appears twice the later
// pair wins.
StorageStatus SqlStorage::reorder(qint64 accountId, const QList<std::pair<qint64, qint64>>& orders) {
    if (!beginWrite())
        return failed();
    qint64 records = 0, bytes = 0;
    if (!lockAccount(accountId, &records, &bytes))
        return failed();
    QSqlQuery* q =
        statement(QStringLiteral("UPDATE records SET display_order = ? WHERE id = ? AND account_id = ?"));
    for (const auto& [id, order] : orders) {
        if (!run(q, {order, id, accountId}))
            return failed();
        // Both databases count a matched row even when its order stays the same, so anything but 1
        // means there is no such record.
        if (q->numRowsAffected() != 1) {
            rollback();
            return StorageStatus::NotFound;
        }
    }
    return commit() ? StorageStatus::Ok : failed();
}

} // namespace brimbell
