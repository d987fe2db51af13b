// SPDX-License-Identifier: MIT
// Many clients writing to one account at once, through the real service:
// adds and updates arrive together on several connections, so the worker
// threads and the group commit meet each other. Every write that was
// answered must be stored as answered, and orders stay unique per category.
#include "tests/support/service_process.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

namespace brimbell {

using test::HttpAnswer;
using test::PostgresDatabase;
using test::ServiceProcess;

namespace {

// One write sent without waiting for the others, and its answer.
struct Write {
    // std::vector::emplace_back builds a Write in place from these two arguments; both are taken
    // by value and moved on.
    Write(QString e, QJsonObject b) : endpoint(std::move(e)), body(std::move(b)) {}
    QString endpoint; // "add" or "update"
    QJsonObject body;
    // Stays 0 when no HTTP response came at all, because a missing status attribute converts to 0;
    // such a write then fails the check for 200.
    int status = 0;
    QJsonObject answer;
    // Set when the request ends, whether it succeeded or not, so waiting on it also ends for
    // failed requests.
    bool done = false;
};

// Clients of their own: each manager keeps its own few connections, so
// several of them put many requests in flight together.
class Clients {
public:
    // The count must be above 0, since send() takes the client number modulo the number of
    // managers.
    Clients(quint16 port, QByteArray token, int count) : port_(port), token_(std::move(token)) {
        for (int i = 0; i < count; ++i)
            managers_.push_back(std::make_unique<QNetworkAccessManager>());
    }

    // Posts without waiting and keeps a reference to the write, so the Write must stay alive and
    // in place until done is true. The client number wraps round: with 8 managers, client 119 uses
    // manager 7.
    void send(Write& write, int client) {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/api/alarm/%2").arg(port_).arg(write.endpoint)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("x-user-token", token_);
        // A stalled request is aborted after 60 seconds and still ends in finished, so it can show
        // up as a failed write within the 120 seconds the test waits.
        request.setTransferTimeout(60000);
        QNetworkReply* reply = managers_.at(size_t(client) % managers_.size())
                                   ->post(request, QJsonDocument(write.body).toJson(QJsonDocument::Compact));
        // The handler runs in the event loop of the test's own thread, so the fields of the write
        // need no lock.
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &write] {
            write.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A body that is not a JSON object leaves the answer empty, which retcode() then
            // reports as -1.
            write.answer = QJsonDocument::fromJson(reply->readAll()).object();
            write.done = true;
            // The reply is still emitting its signal here, so it may only be deleted once control
            // is back in the event loop.
            reply->deleteLater();
        });
    }

private:
    quint16 port_;
    QByteArray token_;
    // Held by pointer because a QObject can be neither copied nor moved, which a growing vector
    // would need.
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers_;
};

// A missing or non-numeric code gives -1, so it cannot pass for the 0 that means success.
int retcode(const Write& w) {
    return w.answer.value(QStringLiteral("retcode")).toInt(-1);
}

QJsonObject record(const Write& w) {
    return w.answer.value(QStringLiteral("data")).toObject();
}

} // namespace

// One service process serves the whole class: initTestCase() starts it, the test logs in and talks
// to it over HTTP, and cleanupTestCase() stops it. Qt Test runs cleanupTestCase() even after a
// failed or skipped start.
class ServiceConcurrencyTest : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last: the service object is gone before the directory with
    // its data is removed.
    QTemporaryDir dir_;
    PostgresDatabase postgres_;
    std::unique_ptr<ServiceProcess> service_;

    // Fetches everything as one page of 9999, far more than the 120 records the test makes. A
    // failed query gives an empty array, which the caller's count check catches.
    QJsonArray allRows(const QByteArray& token) {
        const HttpAnswer a =
            service_->post(QStringLiteral("query"),
                           QJsonObject{{QStringLiteral("size"), 9999},
                                       {QStringLiteral("page"), 1},
                                       {QStringLiteral("order"),
                                        QJsonObject{{QStringLiteral("id"), QStringLiteral("asc")}}}},
                           token);
        return a.data().toObject().value(QStringLiteral("rows")).toArray();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QString database;
#ifdef BRIMBELL_SERVICE_ON_POSTGRES
        if (qEnvironmentVariableIsEmpty("BRIMBELL_TEST_PG_URL")) {
            // Only the exact value 1 turns a missing cluster into a skip; otherwise the suite
            // fails, so it cannot go unrun unnoticed.
            if (qEnvironmentVariable("BRIMBELL_ALLOW_NO_PG") == u"1")
                QSKIP("BRIMBELL_TEST_PG_URL is not set (allowed by BRIMBELL_ALLOW_NO_PG=1)");
            QFAIL("BRIMBELL_TEST_PG_URL is not set: the PostgreSQL suite needs the cluster of scripts/test");
        }
        const QString error = postgres_.create();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        database = postgres_.url();
#endif
        service_ = std::make_unique<ServiceProcess>(
            dir_.filePath(QStringLiteral("data")), dir_.filePath(QStringLiteral("outbox")), database,
            QStringList{QStringLiteral("--test-clock"), QStringLiteral("--threads"), QStringLiteral("3")});
        QVERIFY2(service_->start(), qPrintable(service_->log()));
    }

    void cleanupTestCase() {
        // The pointer is still null when initTestCase() ended before the service was created.
        if (service_ && service_->running())
            QCOMPARE(service_->stop(), 0);
        // The service goes before the database, as PostgreSQL by default refuses to drop a
        // database that still has connections.
        service_.reset();
        postgres_.drop();
    }

    // Adds in two categories and updates of earlier records, all at once on
    // one account.
    void concurrentAddsAndUpdatesOnOneAccount() {
        const QByteArray token = service_->login(QStringLiteral("crowd@example.com"), 0);
        QVERIFY(!token.isEmpty());

        // The records the updates go to, made one after the other.
        constexpr int kSeeds = 24;
        QStringList seedIds;
        for (int i = 0; i < kSeeds; ++i) {
            const HttpAnswer a = service_->post(
                QStringLiteral("add"),
                QJsonObject{{QStringLiteral("category"), QStringLiteral("7")},
                            {QStringLiteral("content"), QStringLiteral("{\"seed\":%1}").arg(i)}},
                token);
            QCOMPARE(a.retcode(), 0);
            seedIds << a.data().toObject().value(QStringLiteral("id")).toString();
        }

        // Each seed gets one update; adds go to two categories in turn.
        constexpr int kAdds = 96;
        // send() keeps references into this vector, so it is filled completely before the first
        // request goes out; growing it later could move the elements.
        std::vector<Write> writes;
        writes.reserve(kAdds + kSeeds);
        for (int i = 0; i < kAdds; ++i) {
            const QString category = i % 2 ? QStringLiteral("0") : QStringLiteral("100");
            writes.emplace_back(
                QStringLiteral("add"),
                QJsonObject{{QStringLiteral("category"), category},
                            {QStringLiteral("content"), QStringLiteral("{\"add\":%1}").arg(i)},
                            {QStringLiteral("on_state"), i % 3 == 0 ? 1 : 0}});
            // i = 0 updates seed 0 and i = 92 updates seed 23, so each seed is updated exactly
            // once. With two updates to one seed, the earlier answer would no longer match the
            // stored row.
            if (i % 4 == 0) {
                const int seed = i / 4;
                writes.emplace_back(
                    QStringLiteral("update"),
                    QJsonObject{{QStringLiteral("id"), seedIds.at(seed)},
                                {QStringLiteral("content"), QStringLiteral("{\"updated\":%1}").arg(seed)},
                                {QStringLiteral("on_state"), 1}});
            }
        }
        QCOMPARE(int(writes.size()), kAdds + kSeeds);

        // The 120 writes are dealt out in turn, 15 to each of the 8 managers. Declared after
        // writes, the clients are destroyed first, so an early return leaves no reply that could
        // write into a dead Write.
        Clients clients(service_->port(), token, 8);
        for (size_t i = 0; i < writes.size(); ++i)
            clients.send(writes[i], int(i));
        // The answers are handled while this macro runs the event loop; the loop above only queues
        // requests.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(writes.cbegin(), writes.cend(), [](const Write& w) { return w.done; }), 120000);

        // Every write was answered, and answered as done.
        for (const Write& w : writes) {
            QVERIFY2(
                w.status == 200 && retcode(w) == 0,
                qPrintable(
                    QStringLiteral("%1 %2 answered %3 %4")
                        .arg(w.endpoint,
                             QString::fromUtf8(QJsonDocument(w.body).toJson(QJsonDocument::Compact)),
                             QString::number(w.status),
                             QString::fromUtf8(QJsonDocument(w.answer).toJson(QJsonDocument::Compact)))));
        }

        // What is stored is what the answers said.
        QHash<QString, QJsonObject> stored;
        for (const QJsonValue& row : allRows(token))
            stored.insert(row.toObject().value(QStringLiteral("id")).toString(), row.toObject());
        // Updates add no rows, so 24 + 96 = 120 remain. Two rows with the same id would fall
        // together in the hash and make the count short.
        QCOMPARE(stored.size(), kSeeds + kAdds);
        QHash<QString, QSet<qint64>> orders;
        for (const Write& w : writes) {
            const QJsonObject answered = record(w);
            const QString id = answered.value(QStringLiteral("id")).toString();
            QVERIFY2(stored.contains(id), qPrintable(id));
            const QJsonObject row = stored.value(id);
            // The whole record is compared, which works because no write touches a record after
            // its answer in this list was given.
            QCOMPARE(row, answered);
            QCOMPARE(row.value(QStringLiteral("content")), w.body.value(QStringLiteral("content")));
            // A stored row without on_state reads as -1, so it cannot pass for the 0 that two out
            // of three adds send.
            QCOMPARE(row.value(QStringLiteral("on_state")).toInt(-1),
                     w.body.value(QStringLiteral("on_state")).toInt());
            // Updates send no category, so there is nothing to compare for them.
            if (w.endpoint == QStringLiteral("add"))
                QCOMPARE(row.value(QStringLiteral("category")), w.body.value(QStringLiteral("category")));
        }
        // Orders are unique within each category, the seeds' included.
        for (const QJsonObject& row : std::as_const(stored)) {
            const QString category = row.value(QStringLiteral("category")).toString();
            const qint64 order = row.value(QStringLiteral("display_order")).toInteger();
            QVERIFY2(!orders[category].contains(order),
                     qPrintable(QStringLiteral("order %1 twice in category %2").arg(order).arg(category)));
            orders[category].insert(order);
        }
        QCOMPARE(orders.value(QStringLiteral("0")).size(), kAdds / 2);
        QCOMPARE(orders.value(QStringLiteral("100")).size(), kAdds / 2);
        QCOMPARE(orders.value(QStringLiteral("7")).size(), kSeeds);
        // The adds of one category hold 1..n between them: none lost, none doubled.
        for (const QString& category : {QStringLiteral("0"), QStringLiteral("100")}) {
            const QSet<qint64>& got = orders.value(category);
            // With 48 distinct orders counted above, finding each of 1 to 48 leaves room for no
            // other value.
            for (qint64 n = 1; n <= kAdds / 2; ++n)
                QVERIFY2(got.contains(n),
                         qPrintable(QStringLiteral("order %1 missing in category %2").arg(n).arg(category)));
        }
    }
};

} // namespace brimbell

// A QCoreApplication is enough: the test needs an event loop for its network replies but no window
// system.
QTEST_GUILESS_MAIN(brimbell::ServiceConcurrencyTest)
#include "tst_service_concurrency.moc"
