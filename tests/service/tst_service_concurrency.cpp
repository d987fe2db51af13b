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

using namespace Qt::StringLiterals;

namespace brimbell {

using test::HttpAnswer;
using test::PostgresDatabase;
using test::ServiceProcess;

namespace {

// One write sent without waiting for the others, and its answer.
struct Write {
    Write(QString e, QJsonObject b) : endpoint(std::move(e)), body(std::move(b)) {}
    QString endpoint; // "add" or "update"
    QJsonObject body;
    int status = 0;
    QJsonObject answer;
    bool done = false;
};

// Clients of their own: each manager keeps its own few connections, so
// several of them put many requests in flight together.
class Clients {
public:
    Clients(quint16 port, QByteArray token, int count) : port_(port), token_(std::move(token)) {
        for (int i = 0; i < count; ++i)
            managers_.push_back(std::make_unique<QNetworkAccessManager>());
    }

    void send(Write& write, int client) {
        QNetworkRequest request(QUrl(u"http://127.0.0.1:%1/api/alarm/%2"_s.arg(port_).arg(write.endpoint)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        request.setRawHeader("x-user-token", token_);
        request.setTransferTimeout(60000);
        QNetworkReply* reply = managers_.at(size_t(client) % managers_.size())
                                   ->post(request, QJsonDocument(write.body).toJson(QJsonDocument::Compact));
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &write] {
            write.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            write.answer = QJsonDocument::fromJson(reply->readAll()).object();
            write.done = true;
            reply->deleteLater();
        });
    }

private:
    quint16 port_;
    QByteArray token_;
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers_;
};

int retcode(const Write& w) {
    return w.answer.value(u"retcode"_s).toInt(-1);
}

QJsonObject record(const Write& w) {
    return w.answer.value(u"data"_s).toObject();
}

} // namespace

class ServiceConcurrencyTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    PostgresDatabase postgres_;
    std::unique_ptr<ServiceProcess> service_;

    QJsonArray allRows(const QByteArray& token) {
        const HttpAnswer a = service_->post(
            u"query"_s,
            QJsonObject{{u"size"_s, 9999}, {u"page"_s, 1}, {u"order"_s, QJsonObject{{u"id"_s, u"asc"_s}}}},
            token);
        return a.data().toObject().value(u"rows"_s).toArray();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QString database;
#ifdef BRIMBELL_SERVICE_ON_POSTGRES
        if (qEnvironmentVariableIsEmpty("BRIMBELL_TEST_PG_URL")) {
            if (qEnvironmentVariable("BRIMBELL_ALLOW_NO_PG") == u"1")
                QSKIP("BRIMBELL_TEST_PG_URL is not set (allowed by BRIMBELL_ALLOW_NO_PG=1)");
            QFAIL("BRIMBELL_TEST_PG_URL is not set: the PostgreSQL suite needs the cluster of scripts/test");
        }
        const QString error = postgres_.create();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        database = postgres_.url();
#endif
        service_ =
            std::make_unique<ServiceProcess>(dir_.filePath(u"data"_s), dir_.filePath(u"outbox"_s), database,
                                             QStringList{u"--test-clock"_s, u"--threads"_s, u"3"_s});
        QVERIFY2(service_->start(), qPrintable(service_->log()));
    }

    void cleanupTestCase() {
        if (service_ && service_->running())
            QCOMPARE(service_->stop(), 0);
        service_.reset();
        postgres_.drop();
    }

    // Adds in two categories and updates of earlier records, all at once on
    // one account.
    void concurrentAddsAndUpdatesOnOneAccount() {
        const QByteArray token = service_->login(u"crowd@example.com"_s, 0);
        QVERIFY(!token.isEmpty());

        // The records the updates go to, made one after the other.
        constexpr int kSeeds = 24;
        QStringList seedIds;
        for (int i = 0; i < kSeeds; ++i) {
            const HttpAnswer a = service_->post(
                u"add"_s, QJsonObject{{u"category"_s, u"7"_s}, {u"content"_s, u"{\"seed\":%1}"_s.arg(i)}},
                token);
            QCOMPARE(a.retcode(), 0);
            seedIds << a.data().toObject().value(u"id"_s).toString();
        }

        // Each seed gets one update; adds go to two categories in turn.
        constexpr int kAdds = 96;
        std::vector<Write> writes;
        writes.reserve(kAdds + kSeeds);
        for (int i = 0; i < kAdds; ++i) {
            const QString category = i % 2 ? u"0"_s : u"100"_s;
            writes.emplace_back(u"add"_s, QJsonObject{{u"category"_s, category},
                                                      {u"content"_s, u"{\"add\":%1}"_s.arg(i)},
                                                      {u"on_state"_s, i % 3 == 0 ? 1 : 0}});
            if (i % 4 == 0) {
                const int seed = i / 4;
                writes.emplace_back(u"update"_s, QJsonObject{{u"id"_s, seedIds.at(seed)},
                                                             {u"content"_s, u"{\"updated\":%1}"_s.arg(seed)},
                                                             {u"on_state"_s, 1}});
            }
        }
        QCOMPARE(int(writes.size()), kAdds + kSeeds);

        Clients clients(service_->port(), token, 8);
        for (size_t i = 0; i < writes.size(); ++i)
            clients.send(writes[i], int(i));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(writes.cbegin(), writes.cend(), [](const Write& w) { return w.done; }), 120000);

        // Every write was answered, and answered as done.
        for (const Write& w : writes) {
            QVERIFY2(w.status == 200 && retcode(w) == 0,
                     qPrintable(u"%1 %2 answered %3 %4"_s.arg(
                         w.endpoint, QString::fromUtf8(QJsonDocument(w.body).toJson(QJsonDocument::Compact)),
                         QString::number(w.status),
                         QString::fromUtf8(QJsonDocument(w.answer).toJson(QJsonDocument::Compact)))));
        }

        // What is stored is what the answers said.
        QHash<QString, QJsonObject> stored;
        for (const QJsonValue& row : allRows(token))
            stored.insert(row.toObject().value(u"id"_s).toString(), row.toObject());
        QCOMPARE(stored.size(), kSeeds + kAdds);
        QHash<QString, QSet<qint64>> orders;
        for (const Write& w : writes) {
            const QJsonObject answered = record(w);
            const QString id = answered.value(u"id"_s).toString();
            QVERIFY2(stored.contains(id), qPrintable(id));
            const QJsonObject row = stored.value(id);
            QCOMPARE(row, answered);
            QCOMPARE(row.value(u"content"_s), w.body.value(u"content"_s));
            QCOMPARE(row.value(u"on_state"_s).toInt(-1), w.body.value(u"on_state"_s).toInt());
            if (w.endpoint == u"add"_s)
                QCOMPARE(row.value(u"category"_s), w.body.value(u"category"_s));
        }
        // Orders are unique within each category, the seeds' included.
        for (const QJsonObject& row : std::as_const(stored)) {
            const QString category = row.value(u"category"_s).toString();
            const qint64 order = row.value(u"display_order"_s).toInteger();
            QVERIFY2(!orders[category].contains(order),
                     qPrintable(u"order %1 twice in category %2"_s.arg(order).arg(category)));
            orders[category].insert(order);
        }
        QCOMPARE(orders.value(u"0"_s).size(), kAdds / 2);
        QCOMPARE(orders.value(u"100"_s).size(), kAdds / 2);
        QCOMPARE(orders.value(u"7"_s).size(), kSeeds);
        // The adds of one category hold 1..n between them: none lost, none doubled.
        for (const QString& category : {u"0"_s, u"100"_s}) {
            const QSet<qint64>& got = orders.value(category);
            for (qint64 n = 1; n <= kAdds / 2; ++n)
                QVERIFY2(got.contains(n),
                         qPrintable(u"order %1 missing in category %2"_s.arg(n).arg(category)));
        }
    }
};

} // namespace brimbell

QTEST_GUILESS_MAIN(brimbell::ServiceConcurrencyTest)
#include "tst_service_concurrency.moc"
