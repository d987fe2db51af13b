// SPDX-License-Identifier: MIT
// The service's endpoints over its SQLite storage in this process, where the
// storage's own connection can be driven into a real "database or disk is
// full": SQLite's page limit stops the file from growing, so a write fails
// exactly as it does on a full disk, transaction and all. Also what opening
// a file of an older schema makes of it.
#include "service/alarm_api.h"
#include "service/refusals.h"
#include "service/service_config.h"
#include "service/sql_storage.h"
#include "tests/support/code_catcher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace brimbell {

namespace {

using brimbell::test::CodeCatcher;

QByteArray json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The one connection the storage under test opened on this thread.
QSqlDatabase storageConnection() {
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name.startsWith(QStringLiteral("brimbell-storage-")))
            return QSqlDatabase::database(name, false);
    }
    return {};
}

// One value of a single-value statement on `db`, or an invalid variant.
QVariant scalar(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}

} // namespace

class TstServiceStorage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void diskFullAnswersTheFirstError_data();
    void diskFullAnswersTheFirstError();
    void oldFileGetsTheIndexInTheProgramsOrder();
};

void TstServiceStorage::diskFullAnswersTheFirstError_data() {
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("groupCommit");
    // What was seen: a full disk under an add in the group commit, whose
    // ROLLBACK then found no transaction and put that in the log instead.
    QTest::newRow("add, group commit") << QStringLiteral("add") << true;
    QTest::newRow("update, group commit") << QStringLiteral("update") << true;
    QTest::newRow("add, own transaction") << QStringLiteral("add") << false;
    QTest::newRow("update, own transaction") << QStringLiteral("update") << false;
}

void TstServiceStorage::diskFullAnswersTheFirstError() {
    QFETCH(QString, endpoint);
    QFETCH(bool, groupCommit);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SqlStorage::Options options;
    options.dialect = SqlDialect::Sqlite;
    options.sqlitePath = dir.filePath(QStringLiteral("service.sqlite3"));
    options.writeLock = std::make_shared<std::mutex>();
    if (groupCommit)
        options.groupCommit = SqlStorage::newGroupCommit();
    SqlStorage storage(options);
    QString error;
    QVERIFY2(storage.open(&error), qPrintable(error));
    ServiceConfig config;
    CodeCatcher mailer;
    AlarmApi api(config, storage, mailer, {});

    qint64 now = 1'800'000'000'000;
    const auto call = [&](const QString& path, const QByteArray& body, const QByteArray& token) {
        ApiRequest r;
        r.method = "POST";
        r.path = QStringLiteral("/api/alarm/") + path;
        r.body = body;
        r.token = token;
        r.client = QStringLiteral("127.0.0.1");
        r.now = ++now;
        return api.handle(r);
    };
    const QString account = QStringLiteral("disk.full@example.com");
    QCOMPARE(call(QStringLiteral("auth/sendCode"), json({{QStringLiteral("account"), account}}), {}).retcode,
             0);
    const ApiReply login =
        call(QStringLiteral("user/loginWithCode"),
             json({{QStringLiteral("account"), account}, {QStringLiteral("code"), mailer.code}}), {});
    QCOMPARE(login.retcode, 0);
    const QByteArray token = login.token;
    QVERIFY(!token.isEmpty());

    // Three records the failure must leave as they are.
    QList<QJsonValue> ids;
    for (int i = 0; i < 3; ++i) {
        const ApiReply a =
            call(QStringLiteral("add"),
                 json({{QStringLiteral("category"), QStringLiteral("0")},
                       {QStringLiteral("on_state"), 1},
                       {QStringLiteral("content"), QStringLiteral("{\"name\":\"闹钟 %1\"}").arg(i)}}),
                 token);
        QCOMPARE(a.retcode, 0);
        ids << a.data.toObject().value(QStringLiteral("id"));
    }
    const QByteArray queryBody = json({{QStringLiteral("size"), 20},
                                       {QStringLiteral("page"), 1},
                                       {QStringLiteral("__EQS_category"), QStringLiteral("0")},
                                       {QStringLiteral("order"), QJsonObject()}});
    const QByteArray before = call(QStringLiteral("query"), queryBody, token).body();
    QSqlDatabase db = storageConnection();
    QVERIFY(db.isOpen());
    const QString counters = QStringLiteral("SELECT record_count || '/' || content_bytes FROM accounts");
    const QString countersBefore = scalar(db, counters).toString();
    QCOMPARE(countersBefore.section(u'/', 0, 0), QStringLiteral("3"));

    // The file may not grow by a single page: 60 KiB of content cannot fit.
    const QVariant pages = scalar(db, QStringLiteral("PRAGMA page_count"));
    QVERIFY(pages.isValid());
    QCOMPARE(scalar(db, QStringLiteral("PRAGMA max_page_count = %1").arg(pages.toLongLong())).toLongLong(),
             pages.toLongLong());
    const QString big = QStringLiteral("{\"name\":\"%1\"}").arg(QString(60 * 1024, u'x'));
    const QByteArray body =
        endpoint == u"add" ? json({{QStringLiteral("category"), QStringLiteral("0")},
                                   {QStringLiteral("on_state"), 1},
                                   {QStringLiteral("content"), big}})
                           : json({{QStringLiteral("id"), ids.first()}, {QStringLiteral("content"), big}});
    // SQLite undid the whole transaction itself, so the ROLLBACK after it
    // has none; the log names the full disk as the cause all the same.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^\\[storage\\] rollback after \"database or disk is full[^\"]*\""
                                           " failed: cannot rollback - no transaction is active")));
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(
            QStringLiteral("^\\[storage\\] %1 failed: database or disk is full").arg(endpoint)));
    const ApiReply failed = call(endpoint, body, token);
    QCOMPARE(failed.retcode, 500);
    QCOMPARE(failed.msg, Refusal::unavailable);
    QVERIFY(failed.data.isNull() || failed.data.isUndefined());
    QVERIFY2(storage.lastError().contains(QStringLiteral("database or disk is full")),
             qPrintable(storage.lastError()));
    QVERIFY(!storage.lastError().contains(QStringLiteral("rollback")));

    // Nothing stored was lost or changed, the counters included.
    QCOMPARE(call(QStringLiteral("query"), queryBody, token).body(), before);
    QCOMPARE(scalar(db, counters).toString(), countersBefore);
    QCOMPARE(scalar(db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

    // With room again the same write goes through.
    scalar(db, QStringLiteral("PRAGMA max_page_count = 1073741823"));
    QCOMPARE(call(endpoint, body, token).retcode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(call(QStringLiteral("query"), queryBody, token).body())
                                .object()
                                .value(QStringLiteral("data"))
                                .toObject()
                                .value(QStringLiteral("rows"))
                                .toArray();
    QCOMPARE(rows.size(), endpoint == u"add" ? 4 : 3);
}

void TstServiceStorage::oldFileGetsTheIndexInTheProgramsOrder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SqlStorage::Options options;
    options.dialect = SqlDialect::Sqlite;
    options.sqlitePath = dir.filePath(QStringLiteral("service.sqlite3"));
    // How SQLite would read the program's first page of a category.
    const auto firstPagePlan = [](QSqlDatabase db) {
        QSqlQuery plan(db);
        QStringList steps;
        if (!plan.exec(QStringLiteral(
                "EXPLAIN QUERY PLAN SELECT id FROM records WHERE account_id = 1 AND category = '0'"
                " ORDER BY display_order DESC, created_time DESC, id DESC LIMIT 20")))
            return plan.lastError().text();
        while (plan.next())
            steps << plan.value(3).toString();
        return steps.join(u'|');
    };
    {
        // A file as schema version 2 left it, holding records.
        SqlStorage storage(options);
        QString error;
        QVERIFY2(storage.open(&error), qPrintable(error));
        QSqlDatabase db = storageConnection();
        QSqlQuery q(db);
        for (const QString& sql :
             {QStringLiteral("DROP INDEX records_in_order"),
              QStringLiteral(
                  "CREATE INDEX records_by_category ON records(account_id, category, display_order)"),
              QStringLiteral("DELETE FROM schema_version WHERE version = 3"),
              QStringLiteral("INSERT INTO accounts (address, created_time, record_count) VALUES "
                             "('a@example.com', 1, 2)"),
              QStringLiteral(
                  "INSERT INTO records (account_id, category, on_state, content, display_order, created_time)"
                  " VALUES (1, '0', 1, '{}', 1, 10), (1, '0', 0, '{\"n\":2}', 2, 20)")})
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        // The old index left the page to a sort of the whole category.
        QVERIFY2(firstPagePlan(db).contains(QStringLiteral("TEMP B-TREE")), qPrintable(firstPagePlan(db)));
    }
    SqlStorage storage(options);
    QString error;
    QVERIFY2(storage.open(&error), qPrintable(error));
    QSqlDatabase db = storageConnection();
    QCOMPARE(scalar(db, QStringLiteral("SELECT MAX(version) FROM schema_version")).toInt(), 3);
    QCOMPARE(
        scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'records_by_category'"))
            .toInt(),
        0);
    // The program's first page comes straight off the new index, unsorted.
    const QString plan = firstPagePlan(db);
    QVERIFY2(plan.contains(QStringLiteral("records_in_order")), qPrintable(plan));
    QVERIFY2(!plan.contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan));
    // The records are all there, in that order.
    qint64 total = 0;
    QList<qint64> ids;
    RecordQuery query;
    query.category = QStringLiteral("0");
    query.order = {{RecordField::DisplayOrder, true}, {RecordField::CreatedTime, true}};
    QCOMPARE(storage.query(1, query, &total, [&ids](const RecordRow& r) { ids << r.id; }), StorageStatus::Ok);
    QCOMPARE(total, 2);
    QCOMPARE(ids, (QList<qint64>{2, 1}));
}

} // namespace brimbell

QTEST_GUILESS_MAIN(brimbell::TstServiceStorage)
#include "tst_service_storage.moc"
