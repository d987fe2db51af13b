// SPDX-License-Identifier: MIT
#include "ui/core/local_storage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brimbell;

// Tests a key-value store kept in one SQLite file inside a given folder. Before each test function
// and each data row, init supplies a fresh temporary folder, so no test sees the file of another.
// The tests write through LocalStorage and read back through the same object, a second object, a
// raw SQL connection or the plain file. The last test puts a damaged or foreign file in place
// first and expects it to be renamed, with its bytes intact, while a new store opens under the
// usual name.
class TestLocalStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void roundTrip_data();
    void roundTrip();
    void overwriteRemoveAndSignals();
    void writeIsOnDiskAtOnce();
    void persistsAcrossReopen();
    void fileIsOwnerOnly();
    void corruptFileIsSetAside_data();
    void corruptFileIsSetAside();

private:
    QStringList asideFiles() const;
    // Owns the folder of the running test. Assigning a new one in init destroys the previous
    // object and deletes its folder, so no storage may still be open there by then.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestLocalStorage::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// Names of the files that were set aside, found by the prefix they share; what follows the prefix
// differs from run to run.
QStringList TestLocalStorage::asideFiles() const {
    return QDir(dir_->path()).entryList({QStringLiteral("local-storage.sqlite3.corrupt-*")}, QDir::Files);
}

void TestLocalStorage::roundTrip_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("token") << QStringLiteral("x-user-token") << QStringLiteral("eyJhbGciOi.abc.def");
    QTest::newRow("json value") << QStringLiteral("alarms:a@b.c:0")
                                << QStringLiteral(R"([{"id":1,"content":{"name":"起床"}}])");
    // Passes only when key and value are treated as data. If they were pasted into the SQL text,
    // the quotes would end the string and the rest would run as a statement.
    QTest::newRow("sql in key and value")
        << QStringLiteral("k'); DROP TABLE items;--") << QStringLiteral("v' OR '1'='1");
    QTest::newRow("empty value") << QStringLiteral("currNavTab") << QString();
    QTest::newRow("newlines and nul-free unicode")
        << QStringLiteral("courseSections") << QStringLiteral("第一节\n08:00-08:45\t☀");
}

void TestLocalStorage::roundTrip() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    LocalStorage storage(dir_->path());
    QVERIFY(storage.isOpen());
    QCOMPARE(storage.filePath(), QDir(dir_->path()).filePath(QStringLiteral("local-storage.sqlite3")));
    // The folder is new, so a key must have no value before the first set.
    QVERIFY(!storage.get(key).has_value());
    QVERIFY(storage.set(key, value));
    const auto read = storage.get(key);
    QVERIFY(read.has_value());
    QCOMPARE(*read, value);
    // The table survived whatever the key held.
    QVERIFY(storage.set(QStringLiteral("other"), QStringLiteral("1")));
    QCOMPARE(storage.value(QStringLiteral("other")), QStringLiteral("1"));
}

void TestLocalStorage::overwriteRemoveAndSignals() {
    LocalStorage storage(dir_->path());
    // Has to exist before the first write, since a spy records only what is emitted after it is
    // attached.
    QSignalSpy spy(&storage, &LocalStorage::changed);
    QVERIFY(storage.set(QStringLiteral("currMainTab"), QStringLiteral("0")));
    QVERIFY(storage.set(QStringLiteral("currMainTab"), QStringLiteral("3")));
    QCOMPARE(storage.value(QStringLiteral("currMainTab")), QStringLiteral("3"));
    QVERIFY(storage.remove(QStringLiteral("currMainTab")));
    QVERIFY(!storage.get(QStringLiteral("currMainTab")).has_value());
    QCOMPARE(storage.value(QStringLiteral("currMainTab"), QStringLiteral("fallback")),
             QStringLiteral("fallback"));
    QVERIFY(storage.remove(QStringLiteral("never-set"))); // removing a missing key is no error
    // Two sets, one removal and the removal of a key that was never set: four signals. The reads
    // in between add none.
    QCOMPARE(spy.count(), 4);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("currMainTab"));
    QCOMPARE(spy.at(3).at(0).toString(), QStringLiteral("never-set"));
}

void TestLocalStorage::writeIsOnDiskAtOnce() {
    LocalStorage storage(dir_->path());
    QVERIFY(storage.set(QStringLiteral("loginAccount"), QStringLiteral("a@b.c")));
    // A separate connection, while the first is still open, sees the write.
    {
        // The connection has a name of its own, so it does not touch the storage's connection. The
        // handle and the query live in this block because both must be gone before removeDatabase
        // is called; otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw-reader"));
        db.setDatabaseName(storage.filePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT key, value FROM items")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("loginAccount"));
        QCOMPARE(query.value(1).toString(), QStringLiteral("a@b.c"));
        // Exactly one row: the write added nothing besides its own key.
        QVERIFY(!query.next());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw-reader"));
}

void TestLocalStorage::persistsAcrossReopen() {
    {
        // Both objects of this block are destroyed at its end, so the values read afterwards can
        // come only from the file.
        LocalStorage storage(dir_->path());
        QVERIFY(storage.set(QStringLiteral("currNavTab"), QStringLiteral("course")));
        QVERIFY(storage.set(QStringLiteral("gone"), QStringLiteral("x")));
        QVERIFY(storage.remove(QStringLiteral("gone")));
        // A second object on the same file (another window) coexists.
        LocalStorage second(dir_->path());
        QVERIFY(second.isOpen());
        QCOMPARE(second.value(QStringLiteral("currNavTab")), QStringLiteral("course"));
    }
    LocalStorage reopened(dir_->path());
    QVERIFY(reopened.isOpen());
    QCOMPARE(reopened.value(QStringLiteral("currNavTab")), QStringLiteral("course"));
    QVERIFY(!reopened.get(QStringLiteral("gone")).has_value());
    // Opening a healthy file twice, and then again later, must not be mistaken for damage.
    QVERIFY(asideFiles().isEmpty());
}

void TestLocalStorage::fileIsOwnerOnly() {
    LocalStorage storage(dir_->path());
    QVERIFY(storage.set(QStringLiteral("k"), QStringLiteral("v")));
    const auto perms = QFile::permissions(storage.filePath());
    // The mask picks out read and write for group and others, and execute for the owner. Comparing
    // with empty permissions demands that all five are off; the owner's read and write are checked
    // separately below.
    QCOMPARE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                      QFileDevice::WriteOther | QFileDevice::ExeOwner),
             QFileDevice::Permissions());
    QVERIFY(perms & QFileDevice::ReadOwner);
    QVERIFY(perms & QFileDevice::WriteOwner);
}

void TestLocalStorage::corruptFileIsSetAside_data() {
    // Selects how the test builds the bad file: 0 writes plain text, 1 makes a valid database with
    // other columns, 2 fills a real store and then overwrites part of it.
    QTest::addColumn<int>("kind");
    QTest::newRow("garbage bytes") << 0;
    QTest::newRow("a database with another items table") << 1;
    QTest::newRow("our database, damaged inside") << 2;
}

void TestLocalStorage::corruptFileIsSetAside() {
    QFETCH(int, kind);
    const QString path = QDir(dir_->path()).filePath(QStringLiteral("local-storage.sqlite3"));
    QByteArray original;
    if (kind == 2) {
        {
            LocalStorage healthy(dir_->path());
            // 400 values of 200 characters make at least 80000 bytes, far more than the 20480
            // checked below, so the overwritten range lies well inside the file.
            for (int i = 0; i < 400; ++i)
                QVERIFY(healthy.set(QStringLiteral("key-%1").arg(i), QString(200, u'x')));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 5 * 4096);
        // Offset 8192 leaves the start of the file, with SQLite's header, untouched. The file
        // still looks like a database, and the damage shows only when its content is examined.
        file.seek(2 * 4096); // a b-tree page of the table
        file.write(QByteArray(4096, '\xA5'));
        file.close();
        // Read back after the damage: these bytes, not the healthy ones, are what the renamed file
        // must hold.
        QVERIFY(file.open(QIODevice::ReadOnly));
        original = file.readAll();
    } else if (kind == 1) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // SQLite opens this file without complaint. Only the columns of items differ from the
            // key and value the store uses, so the table's layout has to be checked too.
            QVERIFY(query.exec(QStringLiteral("CREATE TABLE items(a INTEGER, b BLOB)")));
            QVERIFY(query.exec(QStringLiteral("INSERT INTO items VALUES(1, 'keep me')")));
        }
        // Closes the connection before the file is read, so that the bytes compared later are the
        // final ones.
        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        original = file.readAll();
    } else {
        original = QByteArray("this is not a database at all, just 64 bytes of text ......\n").repeated(40);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(original);
    }

    // Must be set before the storage is constructed, because the constructor does the check and
    // logs the warning. Qt Test also fails the test if the expected message does not appear. The
    // new name ends in eight digits, a hyphen and six digits.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^\\[storage\\] local storage .* is not a readable database .*set aside as .*"
                             "local-storage\\.sqlite3\\.corrupt-\\d{8}-\\d{6}")));
    LocalStorage storage(dir_->path());
    QVERIFY(storage.isOpen());
    // The store in use is a new and empty one, and the next lines show that it takes writes.
    QVERIFY(!storage.get(QStringLiteral("anything")).has_value());
    QVERIFY(storage.set(QStringLiteral("fresh"), QStringLiteral("yes")));
    QCOMPARE(storage.value(QStringLiteral("fresh")), QStringLiteral("yes"));

    const QStringList aside = asideFiles();
    // One file only: the bad file was moved once, and the new store was not set aside after it.
    QCOMPARE(aside.size(), 1);
    QFile kept(QDir(dir_->path()).filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), original); // nothing of the old file is lost
}

QTEST_GUILESS_MAIN(TestLocalStorage)
#include "tst_local_storage.moc"
