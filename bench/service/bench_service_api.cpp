// SPDX-License-Identifier: MIT
// The query endpoint in process, without HTTP: what one answer of 20 rows
// costs the service's own code and SQLite, per call on one thread. wrk's
// figures (run-bench.sh) swing with whatever else the machine runs; these
// move only with the code. A category of 20 records, as the desktop program
// keeps it, and one of 10,000 (the most an account holds), first page.
#include "service/alarm_api.h"
#include "service/service_config.h"
#include "service/sql_storage.h"
#include "tests/support/code_catcher.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace brimbell;

namespace {

using brimbell::test::CodeCatcher;

QByteArray json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A signed-in account on a fresh SQLite file, with `records` alarms in
// category "0", set up as the service sets up its storage.
struct Service {
    explicit Service(int records) {
        SqlStorage::Options options;
        options.dialect = SqlDialect::Sqlite;
        options.sqlitePath = dir.filePath(QStringLiteral("bench.sqlite3"));
        options.writeLock = std::make_shared<std::mutex>();
        options.groupCommit = SqlStorage::newGroupCommit();
        storage = std::make_unique<SqlStorage>(options);
        QString error;
        if (!storage->open(&error))
            qFatal("%s", qPrintable(error));
        api = std::make_unique<AlarmApi>(config, *storage, mailer, AlarmApi::Background());
        const QString account = QStringLiteral("bench@example.com");
        call(QStringLiteral("auth/sendCode"), json({{QStringLiteral("account"), account}}));
        token = call(QStringLiteral("user/loginWithCode"),
                     json({{QStringLiteral("account"), account}, {QStringLiteral("code"), mailer.code}}))
                    .token;
        if (token.isEmpty())
            qFatal("no sign-in");
        // One transaction for all of them; adding them one by one would wait
        // for an fsync each.
        QSqlDatabase db;
        for (const QString& name : QSqlDatabase::connectionNames()) {
            if (name.startsWith(QStringLiteral("brimbell-storage-")))
                db = QSqlDatabase::database(name, false);
        }
        QSqlQuery q(db);
        const bool ok =
            q.exec(
                QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                    " INSERT INTO records (account_id, category, on_state, content, display_order, "
                    "created_time)"
                    " SELECT (SELECT id FROM accounts), '0', 1, '{\"type\":\"week\",\"name\":\"闹钟 ' || i ||"
                    " '\",\"time\":[\"07:30\"],\"freq\":[1,2,3,4,5],\"once\":false,\"ring\":3}', i,"
                    " 1800000000000 + i FROM n")
                    .arg(records)) &&
            q.exec(
                QStringLiteral("UPDATE accounts SET record_count = (SELECT COUNT(*) FROM records),"
                               " content_bytes = (SELECT SUM(length(CAST(content AS BLOB))) FROM records)"));
        if (!ok)
            qFatal("%s", qPrintable(q.lastError().text()));
    }

    ApiReply call(const QString& path, const QByteArray& body) {
        ApiRequest r;
        r.method = "POST";
        r.path = QStringLiteral("/api/alarm/") + path;
        r.body = body;
        r.token = token;
        r.client = QStringLiteral("127.0.0.1");
        r.now = ++now;
        return api->handle(r);
    }

    QTemporaryDir dir;
    ServiceConfig config;
    CodeCatcher mailer;
    std::unique_ptr<SqlStorage> storage;
    std::unique_ptr<AlarmApi> api;
    QByteArray token;
    qint64 now = 1'800'000'000'000;
};

// The body the desktop program sends for a group's list.
const QByteArray kQuery =
    json({{QStringLiteral("size"), 20},
          {QStringLiteral("page"), 1},
          {QStringLiteral("__EQS_category"), QStringLiteral("0")},
          {QStringLiteral("order"), QJsonObject{{QStringLiteral("display_order"), QStringLiteral("desc")},
                                                {QStringLiteral("created_time"), QStringLiteral("desc")}}}});

void BM_QueryFirstPage(benchmark::State& state) {
    Service service(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const ApiReply reply = service.call(QStringLiteral("query"), kQuery);
        if (reply.retcode != 0)
            state.SkipWithError("query refused");
        bytes = reply.bodyBefore().size() + reply.rawData.size() + reply.bodyAfter().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_QueryFirstPage)->Arg(20)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
