// SPDX-License-Identifier: MIT
#include "ui/core/local_storage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace brimbell {

// Stores texts by key in one SQLite file. The constructor makes the directory and file, opens the
// database and checks it; a damaged or foreign file is renamed aside and the same check runs on a
// fresh one. Only when a check passes does open become true, and get(), set() and remove() test it
// first, so a failed start leaves an object that can be called but stores nothing. The connection
// lives in Qt's registry under a name unique to this object, and ~LocalStorage() takes it out.
struct LocalStorage::Impl {
    QString dir;
    QString path;
    QString connection;
    bool open = false;

    // Passing false keeps database() from opening a closed connection by itself.
    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }
};

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// NotADatabase lets the constructor set the file aside; Failed leaves the file where it is and
// turns storage off.
enum class OpenResult { Ok, NotADatabase, Failed };

bool isCorruption(const QSqlError& error) {
    // SQLITE_CORRUPT (11) and SQLITE_NOTADB (26), extended codes included.
    bool ok = false;
    // The low byte of an extended code is the primary one: 267 & 0xFF is 11, so it counts as
    // corruption. Text that is no number clears ok.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xFF;
    return ok && (code == 11 || code == 26);
}

// Opens the database and proves it usable. A file that is not SQLite fails
// with "file is not a database"; a foreign items table fails the last step.
// A locked or unwritable file is a plain failure: it is not set aside.
OpenResult openAndCheck(QSqlDatabase& db, QString* error) {
    // Options take effect only at open(), so they come first. A lock held elsewhere is waited for
    // up to 5000 ms before a statement fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        *error = db.lastError().text();
        return isCorruption(db.lastError()) ? OpenResult::NotADatabase : OpenResult::Failed;
    }
    QSqlQuery query(db);
    const auto run = [&](const char* sql) { return query.exec(QString::fromLatin1(sql)); };
    OpenResult result = OpenResult::Ok;
    // SQLite reads the file lazily, so open() alone can succeed on a file that is no database;
    // reading sqlite_master forces a look at it. The chain stops at the first failure, so
    // lastError() belongs to that statement.
    if (!run("PRAGMA synchronous=FULL") || !run("SELECT count(*) FROM sqlite_master") ||
        !run("CREATE TABLE IF NOT EXISTS items(key TEXT PRIMARY KEY, value TEXT NOT NULL)")) {
        result = isCorruption(query.lastError()) ? OpenResult::NotADatabase : OpenResult::Failed;
    } else if (!run("SELECT key, value FROM items LIMIT 1")) {
        result = OpenResult::NotADatabase; // a database, but not ours
    } else if (!run("PRAGMA quick_check")) {
        result = isCorruption(query.lastError()) ? OpenResult::NotADatabase : OpenResult::Failed;
    } else if (!query.next() || query.value(0).toString() != QLatin1String("ok")) {
        // Damage deeper in the file: found now rather than by a later read.
        *error = query.value(0).toString().simplified().left(300);
        query.finish();
        db.close();
        return OpenResult::NotADatabase;
    }
    if (result != OpenResult::Ok) {
        *error = query.lastError().text();
        query.finish();
        db.close();
        return result;
    }
    query.finish();
    return OpenResult::Ok;
}

// Makes the file before SQLite does, so that it is never readable by others,
// not even for a moment; SQLite's journal files take the same mode.
void ensureFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        // NewOnly fails if the file has appeared since the test, so existing content is never
        // truncated.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            file.close();
    }
    // Also tightens a file that was already there with a wider mode.
    QFile::setPermissions(path, ownerOnly);
}

QString asidePath(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = path + QStringLiteral(".corrupt-") + stamp;
    // A second file set aside within the same second gets the ending -2, the next one -3.
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + QStringLiteral(".corrupt-") + stamp + u'-' + QString::number(n);
    return candidate;
}

} // namespace

LocalStorage::LocalStorage(const QString& dir, QObject* parent) : QObject(parent), d_(new Impl) {
    d_->dir = dir;
    d_->path = QDir(dir).filePath(QStringLiteral("local-storage.sqlite3"));
    // Qt's connection names are process-wide; reusing one would replace the connection of another
    // instance.
    d_->connection =
        QStringLiteral("brimbell-local-storage-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    if (!QDir().mkpath(dir)) {
        qWarning().noquote() << "[storage] cannot create the directory" << dir;
        return;
    }
    ensureFile(d_->path);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d_->connection);
    db.setDatabaseName(d_->path);
    QString error;
    const OpenResult first = openAndCheck(db, &error);
    if (first == OpenResult::Ok) {
        d_->open = true;
        return;
    }
    if (first == OpenResult::Failed) {
        qWarning().noquote() << "[storage] cannot open local storage" << d_->path << ":" << error
                             << "- local storage is off";
        return;
    }

    // Not a readable database: keep it for whoever wants to look at it and
    // start afresh. Nothing is deleted.
    const QString aside = asidePath(d_->path);
    if (!QFile::rename(d_->path, aside)) {
        qWarning().noquote() << "[storage] local storage" << d_->path << "is not readable (" << error
                             << ") and cannot be set aside; local storage is off";
        return;
    }
    // A journal left behind would be taken for the fresh database's own and could be replayed into
    // it.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString side = d_->path + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            QFile::rename(side, aside + QLatin1String(suffix));
    }
    qWarning().noquote() << "[storage] local storage" << d_->path << "is not a readable database (" << error
                         << "); set aside as" << aside << "and started afresh";
    ensureFile(d_->path);
    // The same handle is used again: its path now leads to the new file.
    if (openAndCheck(db, &error) == OpenResult::Ok) {
        d_->open = true;
    } else {
        qWarning().noquote() << "[storage] cannot open a fresh local storage:" << error;
    }
}

LocalStorage::~LocalStorage() {
    {
        // The handle must go out of scope before removeDatabase(), which otherwise finds the
        // connection still in use.
        QSqlDatabase db = d_->db();
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(d_->connection);
    delete d_;
}

bool LocalStorage::isOpen() const {
    return d_->open;
}

QString LocalStorage::filePath() const {
    return d_->path;
}

// Closed storage, a failed read and an absent key all give nullopt; a stored empty text gives an
// empty string.
std::optional<QString> LocalStorage::get(const QString& key) const {
    if (!d_->open)
        return std::nullopt;
    QSqlQuery query(d_->db());
    query.prepare(QStringLiteral("SELECT value FROM items WHERE key = ?"));
    query.addBindValue(key);
    if (!query.exec()) {
        qWarning().noquote() << "[storage] read of" << key << "failed:" << query.lastError().text();
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

bool LocalStorage::set(const QString& key, const QString& value) {
    if (!d_->open) {
        qWarning().noquote() << "[storage] write of" << key << "skipped: local storage is not open";
        return false;
    }
    {
        // The block ends the query before changed() is emitted, so a slot can use the store with
        // no statement left open.
        QSqlQuery query(d_->db());
        query.prepare(QStringLiteral("INSERT INTO items(key, value) VALUES(?, ?) "
                                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
        query.addBindValue(key);
        // A null QString would bind as SQL NULL and break NOT NULL.
        query.addBindValue(value.isNull() ? QStringLiteral("") : value);
        if (!query.exec()) {
            qWarning().noquote() << "[storage] write of" << key << "failed:" << query.lastError().text();
            return false;
        }
    }
    Q_EMIT changed(key);
    return true;
}

bool LocalStorage::remove(const QString& key) {
    if (!d_->open) {
        qWarning().noquote() << "[storage] removal of" << key << "skipped: local storage is not open";
        return false;
    }
    {
        QSqlQuery query(d_->db());
        query.prepare(QStringLiteral("DELETE FROM items WHERE key = ?"));
        query.addBindValue(key);
        if (!query.exec()) {
            qWarning().noquote() << "[storage] removal of" << key << "failed:" << query.lastError().text();
            return false;
        }
    }
    // Sent even when no row had this key: DELETE without a match still succeeds.
    Q_EMIT changed(key);
    return true;
}

} // namespace brimbell
