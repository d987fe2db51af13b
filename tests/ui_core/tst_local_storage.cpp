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
using namespace Qt::StringLiterals;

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
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestLocalStorage::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

QStringList TestLocalStorage::asideFiles() const {
    return QDir(dir_->path()).entryList({u"local-storage.sqlite3.corrupt-*"_s}, QDir::Files);
}

void TestLocalStorage::roundTrip_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("token") << u"x-user-token"_s << u"eyJhbGciOi.abc.def"_s;
    QTest::newRow("json value") << u"alarms:a@b.c:0"_s << uR"([{"id":1,"content":{"name":"起床"}}])"_s;
    QTest::newRow("sql in key and value") << u"k'); DROP TABLE items;--"_s << u"v' OR '1'='1"_s;
    QTest::newRow("empty value") << u"currNavTab"_s << QString();
    QTest::newRow("newlines and nul-free unicode") << u"courseSections"_s << u"第一节\n08:00-08:45\t☀"_s;
}

void TestLocalStorage::roundTrip() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    LocalStorage storage(dir_->path());
    QVERIFY(storage.isOpen());
    QCOMPARE(storage.filePath(), QDir(dir_->path()).filePath(u"local-storage.sqlite3"_s));
    QVERIFY(!storage.get(key).has_value());
    QVERIFY(storage.set(key, value));
    const auto read = storage.get(key);
    QVERIFY(read.has_value());
    QCOMPARE(*read, value);
    // The table survived whatever the key held.
    QVERIFY(storage.set(u"other"_s, u"1"_s));
    QCOMPARE(storage.value(u"other"_s), u"1"_s);
}

void TestLocalStorage::overwriteRemoveAndSignals() {
    LocalStorage storage(dir_->path());
    QSignalSpy spy(&storage, &LocalStorage::changed);
    QVERIFY(storage.set(u"currMainTab"_s, u"0"_s));
    QVERIFY(storage.set(u"currMainTab"_s, u"3"_s));
    QCOMPARE(storage.value(u"currMainTab"_s), u"3"_s);
    QVERIFY(storage.remove(u"currMainTab"_s));
    QVERIFY(!storage.get(u"currMainTab"_s).has_value());
    QCOMPARE(storage.value(u"currMainTab"_s, u"fallback"_s), u"fallback"_s);
    QVERIFY(storage.remove(u"never-set"_s)); // removing a missing key is no error
    QCOMPARE(spy.count(), 4);
    QCOMPARE(spy.at(0).at(0).toString(), u"currMainTab"_s);
    QCOMPARE(spy.at(3).at(0).toString(), u"never-set"_s);
}

void TestLocalStorage::writeIsOnDiskAtOnce() {
    LocalStorage storage(dir_->path());
    QVERIFY(storage.set(u"loginAccount"_s, u"a@b.c"_s));
    // A separate connection, while the first is still open, sees the write.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"raw-reader"_s);
        db.setDatabaseName(storage.filePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(u"SELECT key, value FROM items"_s));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), u"loginAccount"_s);
        QCOMPARE(query.value(1).toString(), u"a@b.c"_s);
        QVERIFY(!query.next());
    }
    QSqlDatabase::removeDatabase(u"raw-reader"_s);
}

void TestLocalStorage::persistsAcrossReopen() {
    {
        LocalStorage storage(dir_->path());
        QVERIFY(storage.set(u"currNavTab"_s, u"course"_s));
        QVERIFY(storage.set(u"gone"_s, u"x"_s));
        QVERIFY(storage.remove(u"gone"_s));
        // A second object on the same file (another window) coexists.
        LocalStorage second(dir_->path());
        QVERIFY(second.isOpen());
        QCOMPARE(second.value(u"currNavTab"_s), u"course"_s);
    }
    LocalStorage reopened(dir_->path());
    QVERIFY(reopened.isOpen());
    QCOMPARE(reopened.value(u"currNavTab"_s), u"course"_s);
    QVERIFY(!reopened.get(u"gone"_s).has_value());
    QVERIFY(asideFiles().isEmpty());
}

void TestLocalStorage::fileIsOwnerOnly() {
    LocalStorage storage(dir_->path());
    QVERIFY(storage.set(u"k"_s, u"v"_s));
    const auto perms = QFile::permissions(storage.filePath());
    QCOMPARE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                      QFileDevice::WriteOther | QFileDevice::ExeOwner),
             QFileDevice::Permissions());
    QVERIFY(perms & QFileDevice::ReadOwner);
    QVERIFY(perms & QFileDevice::WriteOwner);
}

void TestLocalStorage::corruptFileIsSetAside_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("garbage bytes") << 0;
    QTest::newRow("a database with another items table") << 1;
    QTest::newRow("our database, damaged inside") << 2;
}

void TestLocalStorage::corruptFileIsSetAside() {
    QFETCH(int, kind);
    const QString path = QDir(dir_->path()).filePath(u"local-storage.sqlite3"_s);
    QByteArray original;
    if (kind == 2) {
        {
            LocalStorage healthy(dir_->path());
            for (int i = 0; i < 400; ++i)
                QVERIFY(healthy.set(u"key-%1"_s.arg(i), QString(200, u'x')));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 5 * 4096);
        file.seek(2 * 4096); // a b-tree page of the table
        file.write(QByteArray(4096, '\xA5'));
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        original = file.readAll();
    } else if (kind == 1) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"foreign"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(u"CREATE TABLE items(a INTEGER, b BLOB)"_s));
            QVERIFY(query.exec(u"INSERT INTO items VALUES(1, 'keep me')"_s));
        }
        QSqlDatabase::removeDatabase(u"foreign"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        original = file.readAll();
    } else {
        original = QByteArray("this is not a database at all, just 64 bytes of text ......\n").repeated(40);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(original);
    }

    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(u"^\\[storage\\] local storage .* is not a readable database .*set aside as .*"
                           "local-storage\\.sqlite3\\.corrupt-\\d{8}-\\d{6}"_s));
    LocalStorage storage(dir_->path());
    QVERIFY(storage.isOpen());
    QVERIFY(!storage.get(u"anything"_s).has_value());
    QVERIFY(storage.set(u"fresh"_s, u"yes"_s));
    QCOMPARE(storage.value(u"fresh"_s), u"yes"_s);

    const QStringList aside = asideFiles();
    QCOMPARE(aside.size(), 1);
    QFile kept(QDir(dir_->path()).filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), original); // nothing of the old file is lost
}

QTEST_GUILESS_MAIN(TestLocalStorage)
#include "tst_local_storage.moc"
