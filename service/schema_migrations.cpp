// SPDX-License-Identifier: MIT
#include "service/schema_migrations.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace brimbell {

namespace {

// Brings a database to the current schema one numbered step at a time. migrate() loops: each pass
// opens a transaction, takes the lock, reads the recorded version, runs the statements step()
// gives for the next one and records it. The pass that finds this number already recorded ends the
// loop. The number and the cases in step() must grow together, because a version without a case
// yields no statements and would still be recorded as done.
constexpr int newestSchema = 3;

QString exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        return q.lastError().text();
    return {};
}

// Databases that have recorded a step never run it again, so a schema change belongs in a new
// case; editing an old one would reach only databases that have yet to take it.
QStringList step(int version, SqlDialect dialect) {
    const bool pg = dialect == SqlDialect::Postgres;
    const QString key =
        pg ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    switch (version) {
    case 1:
        // The order matters: accounts comes before sessions and records, whose REFERENCES clauses
        // name it, and each index follows its table.
        return {
            QStringLiteral("CREATE TABLE accounts ("
                           " id %1,"
                           " address TEXT NOT NULL UNIQUE,"
                           " created_time BIGINT NOT NULL,"
                           " record_count BIGINT NOT NULL DEFAULT 0,"
                           " content_bytes BIGINT NOT NULL DEFAULT 0)")
                .arg(key),
            QStringLiteral("CREATE TABLE sessions ("
                           " token_hash TEXT PRIMARY KEY,"
                           " account_id BIGINT NOT NULL REFERENCES accounts(id),"
                           " created_time BIGINT NOT NULL,"
                           " last_used BIGINT NOT NULL)"),
            QStringLiteral("CREATE INDEX sessions_by_account ON sessions(account_id)"),
            QStringLiteral("CREATE TABLE login_codes ("
                           " address TEXT PRIMARY KEY,"
                           " salt TEXT NOT NULL,"
                           " code_hash TEXT NOT NULL,"
                           " expires BIGINT NOT NULL,"
                           " tries INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE TABLE code_sends ("
                           " id %1,"
                           " address TEXT NOT NULL,"
                           " client TEXT NOT NULL,"
                           " sent_time BIGINT NOT NULL)")
                .arg(key),
            QStringLiteral("CREATE INDEX code_sends_by_address ON code_sends(address, sent_time)"),
            QStringLiteral("CREATE INDEX code_sends_by_client ON code_sends(client, sent_time)"),
            QStringLiteral("CREATE TABLE records ("
                           " id %1,"
                           " account_id BIGINT NOT NULL REFERENCES accounts(id),"
                           " category TEXT NOT NULL,"
                           " on_state INTEGER NOT NULL,"
                           " content TEXT NOT NULL,"
                           " display_order BIGINT NOT NULL,"
                           " created_time BIGINT NOT NULL)")
                .arg(key),
            QStringLiteral(
                "CREATE INDEX records_by_category ON records(account_id, category, display_order)"),
        };
    case 2:
        // Failed code tries per address and day (UTC), for the daily cap.
        return {
            QStringLiteral("CREATE TABLE login_failures ("
                           " address TEXT NOT NULL,"
                           " day BIGINT NOT NULL,"
                           " failures INTEGER NOT NULL,"
                           " PRIMARY KEY (address, day))"),
        };
    case 3:
        // A category's page in the program's order (display order, then
        // creation, then id, all descending) read straight off the index:
        // no sort of the whole category per page, and the scan stops at the
        // page's end. It also serves every use of the index it replaces.
        return {
            QStringLiteral("CREATE INDEX records_in_order ON records"
                           "(account_id, category, display_order, created_time, id)"),
            QStringLiteral("DROP INDEX records_by_category"),
        };
    default:
        return {};
    }
}

} // namespace

int SchemaMigrations::latestVersion() {
    return newestSchema;
}

QString SchemaMigrations::migrate(QSqlDatabase& db, SqlDialect dialect) {
    const bool pg = dialect == SqlDialect::Postgres;
    // Several nodes may start at once: they queue on one lock (PostgreSQL:
    // an advisory lock; SQLite: the write lock of BEGIN IMMEDIATE).
    for (;;) {
        // IMMEDIATE takes SQLite's write lock before the version is read; a plain BEGIN would let
        // two nodes read the same version and both try the same step. A failure here needs no
        // rollback, as no transaction has begun.
        if (QString e = exec(db, pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
            !e.isEmpty())
            return e;
        // Callers pass the error text in, so it is taken before ROLLBACK runs; the rollback's own
        // result is dropped to keep the first cause.
        auto fail = [&db](const QString& e) {
            exec(db, QStringLiteral("ROLLBACK"));
            return e;
        };
        if (pg) {
            // The lock lasts until the transaction ends, so COMMIT and ROLLBACK both release it
            // without an unlock call. It queues only nodes that use this same number.
            if (QString e = exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(727274001)")); !e.isEmpty())
                return fail(e);
        }
        if (QString e = exec(
                db, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
            !e.isEmpty())
            return fail(e);
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")))
            return fail(q.lastError().text());
        // MAX over an empty table gives one row holding NULL, which toInt() turns into 0, so a new
        // database starts with step 1.
        const int current = q.next() ? q.value(0).toInt() : 0;
        // Ends the SELECT before the schema statements run; SQLite refuses to drop an index while
        // a read is still active on the connection.
        q.finish();
        if (current > newestSchema)
            return fail(
                QStringLiteral("the database has schema version %1, newer than this service knows (%2)")
                    .arg(current)
                    .arg(newestSchema));
        if (current == newestSchema)
            return exec(db, QStringLiteral("COMMIT"));
        const int next = current + 1;
        // Both databases can roll back schema statements, so a failure halfway through a step
        // undoes its earlier statements too, and the next start tries the whole step again.
        for (const QString& sql : step(next, dialect)) {
            if (QString e = exec(db, sql); !e.isEmpty())
                return fail(QStringLiteral("migration %1: %2").arg(next).arg(e));
        }
        // Each step adds a row instead of updating one, which is why the version is read with MAX.
        // It shares the step's transaction, so neither is kept without the other. A database at
        // version 1 takes step 2, then step 3, and stops on the third pass.
        if (QString e =
                exec(db, QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(next));
            !e.isEmpty())
            return fail(e);
        if (QString e = exec(db, QStringLiteral("COMMIT")); !e.isEmpty())
            return fail(e);
    }
}

} // namespace brimbell
