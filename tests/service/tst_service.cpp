// SPDX-License-Identifier: MIT
// The Alarm service as the desktop program meets it: the real binary on a
// free port, its mails in an outbox, SQLite or PostgreSQL behind it.
#include "tests/support/program_process.h"
#include "tests/support/service_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/resource.h>

namespace brimbell {

using test::HttpAnswer;
using test::PostgresDatabase;
using test::ServiceProcess;

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// The clock the tests set per request, and more than one worker thread.
QStringList suiteArguments() {
    return {QStringLiteral("--test-clock"), QStringLiteral("--threads"), QStringLiteral("3")};
}

QJsonObject obj(std::initializer_list<QPair<QString, QJsonValue>> members) {
    QJsonObject o;
    for (const auto& [k, v] : members)
        o.insert(k, v);
    return o;
}

using Headers = QList<QPair<QByteArray, QByteArray>>;

QJsonObject queryAll(const QString& category = {}) {
    QJsonObject q{
        {QStringLiteral("size"), 9999},
        {QStringLiteral("page"), 1},
        {QStringLiteral("order"), QJsonObject{{QStringLiteral("display_order"), QStringLiteral("desc")},
                                              {QStringLiteral("created_time"), QStringLiteral("desc")}}}};
    if (!category.isEmpty())
        q.insert(QStringLiteral("__EQS_category"), category);
    return q;
}

} // namespace

class ServiceTest : public QObject {
    Q_OBJECT

public:
    ServiceTest() {
        // Each test starts at its own moment, far from the others, so rate
        // limits and lifetimes of one never touch the next.
        clock_ = QDateTime::currentMSecsSinceEpoch() + 400 * kDay;
    }

private:
    std::unique_ptr<ServiceProcess> newService(const QString& name) {
        const QString data = dir_.filePath(name + QStringLiteral("-data"));
        const QString outbox = dir_.filePath(name + QStringLiteral("-outbox"));
        return std::make_unique<ServiceProcess>(data, outbox, database_, suiteArguments());
    }
    QString account(const char* name) {
        return QStringLiteral("%1.%2@example.com").arg(QLatin1String(name)).arg(++accounts_);
    }
    qint64 nextClock() { return clock_ += 30 * kDay; }
    QJsonArray rows(const QByteArray& token, const QString& category = {}, qint64 clock = 0) {
        const HttpAnswer a = service_->post(QStringLiteral("query"), queryAll(category), token, clock);
        return a.data().toObject().value(QStringLiteral("rows")).toArray();
    }
    QString addRecord(const QByteArray& token, const QString& category, const QString& content,
                      qint64 clock = 0) {
        const HttpAnswer a = service_->post(
            QStringLiteral("add"),
            QJsonObject{{QStringLiteral("category"), category}, {QStringLiteral("content"), content}}, token,
            clock);
        return a.data().toObject().value(QStringLiteral("id")).toString();
    }

    // Writes the operator's holiday file with the given modification time, so
    // each version differs from the one before however fast they follow.
    static bool writeHolidays(const QString& path, const QByteArray& json, const QDateTime& modified) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(json) != json.size())
            return false;
        file.flush();
        return file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    static QByteArray holidayFile(const QJsonArray& years) {
        return QJsonDocument(QJsonObject{{QStringLiteral("region"), QStringLiteral("cn")},
                                         {QStringLiteral("years"), years}})
            .toJson();
    }
    HttpAnswer holidays(ServiceProcess& s, const QString& query) {
        return s.call("GET", QStringLiteral("/api/alarm/holidays?") + query, {});
    }

    // Sends raw bytes on a fresh connection and collects what comes back
    // until the service closes it (or `untilClose` is false and an answer
    // has arrived). Keeps reading when the write fails half-way, so an early
    // refusal is still seen.
    QByteArray exchange(const QByteArray& request, bool untilClose = true, bool* closed = nullptr) {
        QTcpSocket raw;
        raw.connectToHost(QStringLiteral("127.0.0.1"), service_->port());
        if (!raw.waitForConnected(5000))
            return {};
        raw.write(request);
        QByteArray got;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            got += raw.readAll();
            if (raw.state() == QAbstractSocket::UnconnectedState)
                break;
            if (!untilClose && got.contains("\r\n\r\n") && got.endsWith('}'))
                break;
            raw.waitForReadyRead(100);
        }
        got += raw.readAll();
        if (closed)
            *closed = raw.state() == QAbstractSocket::UnconnectedState;
        return got;
    }
    // What the account's quota counter holds, read from the database itself.
    qint64 contentBytesOf(const QString& address) {
        const QString name = QStringLiteral("bytes-%1").arg(++accounts_);
        qint64 bytes = -1;
        {
            QSqlDatabase db;
            if (database_.isEmpty()) {
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(dir_.filePath(QStringLiteral("main-data/brimbell-service.sqlite3")));
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            } else {
                const QUrl url(database_);
                db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
                db.setHostName(url.host());
                db.setPort(url.port(5432));
                db.setUserName(url.userName());
                db.setDatabaseName(url.path().mid(1));
            }
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT content_bytes FROM accounts WHERE address = ?"));
                q.addBindValue(address.toLower());
                if (q.exec() && q.next())
                    bytes = q.value(0).toLongLong();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return bytes;
    }

    // A start the service is meant to refuse: run to its end with its own
    // data folder and these arguments.
    brimbell::test::ProgramRun startRefused(const QStringList& arguments) {
        return brimbell::test::runToEnd(
            qEnvironmentVariable("BRIMBELL_BINARY_DIR") + QStringLiteral("/bin/brimbell-service"),
            QStringList{QStringLiteral("--data-dir"), dir_.filePath(QStringLiteral("refused"))} + arguments,
            10000);
    }

    QTemporaryDir dir_;
    QString database_;
    PostgresDatabase postgres_;
    std::unique_ptr<ServiceProcess> service_;
    qint64 clock_ = 0;
    int accounts_ = 0;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("xdg")).toUtf8());
#ifdef BRIMBELL_SERVICE_ON_POSTGRES
        if (qEnvironmentVariableIsEmpty("BRIMBELL_TEST_PG_URL")) {
            if (qEnvironmentVariable("BRIMBELL_ALLOW_NO_PG") == u"1")
                QSKIP("BRIMBELL_TEST_PG_URL is not set (allowed by BRIMBELL_ALLOW_NO_PG=1)");
            QFAIL("BRIMBELL_TEST_PG_URL is not set: the PostgreSQL suite needs the cluster of scripts/test");
        }
        const QString error = postgres_.create();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        database_ = postgres_.url();
#endif
        service_ = newService(QStringLiteral("main"));
        QVERIFY2(service_->start(), qPrintable(service_->log()));
    }

    void cleanupTestCase() {
        if (service_ && service_->running())
            QCOMPARE(service_->stop(), 0);
        service_.reset();
        postgres_.drop();
    }

    void routing() {
        HttpAnswer a = service_->call("GET", QStringLiteral("/healthz"), {});
        QCOMPARE(a.status, 200);
        QCOMPARE(a.retcode(), 0);
        QCOMPARE(service_->call("POST", QStringLiteral("/api/alarm/nothing"), "{}").status, 404);
        QCOMPARE(service_->call("GET", QStringLiteral("/api/alarm"), {}).status, 404);
        a = service_->call("GET", QStringLiteral("/api/alarm/add"), {});
        QCOMPARE(a.status, 405);
        QCOMPARE(a.allow, QByteArray("POST"));
        QCOMPARE(service_->call("PUT", QStringLiteral("/api/alarm/update"), "{}").status, 405);
        QCOMPARE(service_->call("POST", QStringLiteral("/healthz"), "{}").status, 405);
        // A refusal is still HTTP 200 with its reason inside.
        a = service_->post(QStringLiteral("query"), queryAll());
        QCOMPARE(a.status, 200);
        QCOMPARE(a.retcode(), 401);
        QCOMPARE(a.msg(), QStringLiteral("请先登录"));
    }

    void unconfiguredAdsAndVersion() {
        HttpAnswer a = service_->post(QStringLiteral("ad/query"), QJsonObject{});
        QCOMPARE(a.retcode(), 0);
        QCOMPARE(a.data().toObject().value(QStringLiteral("height")).toInt(-1), 0);
        QCOMPARE(a.data().toObject().value(QStringLiteral("urls")).toArray().size(), 0);
        a = service_->call("GET", QStringLiteral("/api/alarm/update?platform=linux&version=2.2.0"), {});
        QCOMPARE(a.retcode(), 0);
        QVERIFY(a.data().isObject());
        QVERIFY(a.data().toObject().isEmpty());
    }

    void configuredService() {
        QFile config(dir_.filePath(QStringLiteral("config.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        const QJsonObject settings{
            {QStringLiteral("ads"),
             QJsonObject{{QStringLiteral("height"), 90},
                         {QStringLiteral("urls"), QJsonArray{QStringLiteral("https://ads.example.com/a"),
                                                             QStringLiteral("https://ads.example.com/b")}},
                         {QStringLiteral("playSpeed"), 5000}}},
            {QStringLiteral("updates"),
             QJsonObject{{QStringLiteral("linux"),
                          QJsonObject{{QStringLiteral("url"), QStringLiteral("https://example.com/dl")},
                                      {QStringLiteral("lastest"), QStringLiteral("2.3.0")},
                                      {QStringLiteral("force"), true}}}}},
            {QStringLiteral("codes_per_client_hour"), 3},
            {QStringLiteral("records_per_account"), 2}};
        config.write(QJsonDocument(settings).toJson());
        config.close();
        std::unique_ptr<ServiceProcess> s = newService(QStringLiteral("configured"));
        QVERIFY2(s->start({QStringLiteral("--config"), config.fileName()}), qPrintable(s->log()));

        HttpAnswer a = s->post(QStringLiteral("ad/query"), QJsonObject{});
        const QJsonObject ads = a.data().toObject();
        QCOMPARE(ads.value(QStringLiteral("height")).toInt(), 90);
        QCOMPARE(ads.value(QStringLiteral("urls")).toArray().size(), 2);
        QCOMPARE(ads.value(QStringLiteral("playSpeed")).toInt(), 5000);
        a = s->call("GET", QStringLiteral("/api/alarm/update?platform=linux&version=2.2.0"), {});
        const QJsonObject update = a.data().toObject();
        QCOMPARE(update.value(QStringLiteral("url")).toString(), QStringLiteral("https://example.com/dl"));
        QCOMPARE(update.value(QStringLiteral("lastest")).toString(), QStringLiteral("2.3.0"));
        QCOMPARE(update.value(QStringLiteral("force")).toBool(), true);
        QVERIFY(s->call("GET", QStringLiteral("/api/alarm/update?platform=win32&version=2.2.0"), {})
                    .data()
                    .toObject()
                    .isEmpty());

        // The cap per client address holds across different addresses.
        const qint64 t = nextClock();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(s->post(QStringLiteral("auth/sendCode"),
                             QJsonObject{{QStringLiteral("account"), account("client")}}, {}, t + i)
                         .retcode(),
                     0);
        a = s->post(QStringLiteral("auth/sendCode"),
                    QJsonObject{{QStringLiteral("account"), account("client")}}, {}, t + 10);
        QCOMPARE(a.retcode(), 429);
        QCOMPARE(a.msg(), QStringLiteral("发送过于频繁，请稍后再试"));
        QVERIFY(a.data().toObject().value(QStringLiteral("retryAfter")).toInt() > 3000);

        // The per-account record limit refuses the third record and stores nothing.
        const QByteArray token = s->login(account("full"), t + 2 * kHour);
        QVERIFY(!token.isEmpty());
        for (int i = 0; i < 2; ++i)
            QCOMPARE(s->post(QStringLiteral("add"),
                             obj({{QStringLiteral("category"), QStringLiteral("0")},
                                  {QStringLiteral("content"), QStringLiteral("{}")}}),
                             token)
                         .retcode(),
                     0);
        a = s->post(QStringLiteral("add"),
                    obj({{QStringLiteral("category"), QStringLiteral("1")},
                         {QStringLiteral("content"), QStringLiteral("{}")}}),
                    token);
        QCOMPARE(a.retcode(), 409);
        QCOMPARE(s->post(QStringLiteral("query"), queryAll(), token)
                     .data()
                     .toObject()
                     .value(QStringLiteral("total"))
                     .toInt(),
                 2);
        QCOMPARE(s->stop(), 0);
    }

    void login() {
        const QString who = account("login");
        const qint64 t = nextClock();
        HttpAnswer a = service_->post(QStringLiteral("auth/sendCode"),
                                      QJsonObject{{QStringLiteral("account"), who}}, {}, t);
        QCOMPARE(a.retcode(), 0);
        QCOMPARE(a.msg(), QStringLiteral("发送成功"));
        const QStringList codes = service_->codesFor(who);
        QCOMPARE(codes.size(), 1);

        const QString wrong =
            codes.first() == u"000000" ? QStringLiteral("000001") : QStringLiteral("000000");
        a = service_->post(QStringLiteral("user/loginWithCode"),
                           obj({{QStringLiteral("account"), who}, {QStringLiteral("code"), wrong}}), {},
                           t + kSecond);
        QCOMPARE(a.retcode(), 400);
        QCOMPARE(a.msg(), QStringLiteral("验证码不正确"));
        QVERIFY(a.token.isEmpty());

        // Capitals do not make another account.
        a = service_->post(
            QStringLiteral("user/loginWithCode"),
            obj({{QStringLiteral("account"), who.toUpper()}, {QStringLiteral("code"), codes.first()}}), {},
            t + 2 * kSecond);
        QCOMPARE(a.retcode(), 0);
        QCOMPARE(a.token.size(), 43);
        const QByteArray token = a.token;
        QCOMPARE(service_->post(QStringLiteral("query"), queryAll(), token, t + 3 * kSecond).retcode(), 0);

        // A code signs in once.
        a = service_->post(QStringLiteral("user/loginWithCode"),
                           obj({{QStringLiteral("account"), who}, {QStringLiteral("code"), codes.first()}}),
                           {}, t + 4 * kSecond);
        QCOMPARE(a.retcode(), 400);

        // Nothing secret reaches the log.
        QVERIFY(!service_->log().contains(QString::fromLatin1(token)));
        QVERIFY(!service_->log().contains(codes.first()));
        QVERIFY(service_->log().contains(QStringLiteral("POST /api/alarm/user/loginWithCode 200 0")));
    }

    void sendCodeRefusals_data() {
        QTest::addColumn<QByteArray>("body");
        // "$" used to match before a final newline: a second account for one
        // mailbox, and a bare LF in the mail's header.
        QTest::newRow("final newline") << QByteArray("{\"account\": \"victim@example.com\\n\"}");
        QTest::newRow("empty") << QByteArray("{\"account\": \"\"}");
        QTest::newRow("no at") << QByteArray("{\"account\": \"someone.example.com\"}");
        QTest::newRow("no dot in domain") << QByteArray("{\"account\": \"someone@localhost\"}");
        QTest::newRow("two ats") << QByteArray("{\"account\": \"a@b@example.com\"}");
        QTest::newRow("header injection")
            << QByteArray("{\"account\": \"a@example.com\\r\\nBcc: x@example.com\"}");
        QTest::newRow("space") << QByteArray("{\"account\": \"a b@example.com\"}");
        QTest::newRow("number") << QByteArray("{\"account\": 12345}");
        QTest::newRow("missing") << QByteArray("{}");
        QTest::newRow("too long") << ("{\"account\": \"" + QByteArray(64, 'a') + '@' + QByteArray(190, 'b') +
                                      ".com\"}");
    }

    void sendCodeRefusals() {
        QFETCH(QByteArray, body);
        const int before = int(QDir(service_->outbox()).entryList({QStringLiteral("*.eml")}).size());
        const HttpAnswer a =
            service_->call("POST", QStringLiteral("/api/alarm/auth/sendCode"), body, {}, nextClock());
        QCOMPARE(a.status, 200);
        QCOMPARE(a.retcode(), 400);
        QVERIFY(a.msg() == QStringLiteral("请输入正确的E-Mail") ||
                a.msg() == QStringLiteral("请求格式不正确"));
        QCOMPARE(int(QDir(service_->outbox()).entryList({QStringLiteral("*.eml")}).size()), before);
    }

    void addressRuleIsTheLoginPanels() {
        // The panel lets underscores through; the service now signs them in.
        const QByteArray token =
            service_->login(QStringLiteral("a_b.%1@my_host.com").arg(++accounts_), nextClock());
        QVERIFY(!token.isEmpty());
        const HttpAnswer a =
            service_->post(QStringLiteral("auth/sendCode"),
                           QJsonObject{{QStringLiteral("account"), QStringLiteral("ab@my-mail.de")}});
        QCOMPARE(a.retcode(), 400);
        QCOMPARE(a.msg(), QStringLiteral("请输入正确的E-Mail"));
    }

    void dailyCapOfFailedCodeTries() {
        const QString who = account("guess");
        // A UTC day's start, so that all the tries below fall on one day.
        const qint64 day = (nextClock() / kDay + 1) * kDay;
        auto send = [&](qint64 at) {
            return service_->post(QStringLiteral("auth/sendCode"),
                                  QJsonObject{{QStringLiteral("account"), who}}, {}, at);
        };
        auto tryCode = [&](const QString& code, qint64 at) {
            return service_->post(QStringLiteral("user/loginWithCode"),
                                  obj({{QStringLiteral("account"), who}, {QStringLiteral("code"), code}}), {},
                                  at);
        };
        qint64 t = day + kHour;
        // Four codes, five wrong tries each: the day's twenty failures.
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(send(t).retcode(), 0);
            const QString code = service_->codesFor(who).last();
            const QString wrong = QString::number((code.toInt() + 1) % 1000000).rightJustified(6, u'0');
            for (int i = 0; i < 5; ++i)
                QCOMPARE(tryCode(wrong, t + i + 1).msg(), QStringLiteral("验证码不正确"));
            t += 2 * kMinute;
        }
        HttpAnswer a = send(t);
        QCOMPARE(a.retcode(), 429);
        QCOMPARE(a.msg(), QStringLiteral("今日验证码错误次数过多，请明天再试"));
        QCOMPARE(a.data().toObject().value(QStringLiteral("retryAfter")).toInteger(),
                 (day + kDay - t + 999) / 1000);
        const int mailed = int(service_->codesFor(who).size());
        QCOMPARE(mailed, 4);
        // Nor is a code taken, right or wrong, until the next day.
        a = tryCode(QStringLiteral("000000"), t + 1);
        QCOMPARE(a.retcode(), 429);
        QCOMPARE(a.msg(), QStringLiteral("今日验证码错误次数过多，请明天再试"));
        QCOMPARE(send(day + kDay + kSecond).retcode(), 0);
        a = tryCode(service_->codesFor(who).last(), day + kDay + 2 * kSecond);
        QCOMPARE(a.retcode(), 0);
    }

    void trustedProxyNamesTheClient() {
        QFile config(dir_.filePath(QStringLiteral("proxy.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QJsonDocument(QJsonObject{{QStringLiteral("trusted_proxies"),
                                                QJsonArray{QStringLiteral("127.0.0.1")}},
                                               {QStringLiteral("codes_per_client_hour"), 2}})
                         .toJson());
        config.close();
        std::unique_ptr<ServiceProcess> s = newService(QStringLiteral("proxy"));
        QVERIFY2(s->start({QStringLiteral("--config"), config.fileName()}), qPrintable(s->log()));
        const qint64 t = nextClock();
        auto sendFrom = [&](const QByteArray& client, qint64 at) {
            const QByteArray body = "{\"account\": \"" + account("proxied").toUtf8() + "\"}";
            return s->call("POST", QStringLiteral("/api/alarm/auth/sendCode"), body, {}, at,
                           {{"X-Forwarded-For", "198.51.100.1, " + client}});
        };
        QCOMPARE(sendFrom("203.0.113.5", t).retcode(), 0);
        QCOMPARE(sendFrom("203.0.113.5", t + 1).retcode(), 0);
        QCOMPARE(sendFrom("203.0.113.5", t + 2).retcode(), 429);
        // Another client behind the same proxy has its own limit; the
        // address before the proxy's own entry proves nothing.
        QCOMPARE(sendFrom("203.0.113.6", t + 3).retcode(), 0);
        // The /64 of an IPv6 client is one client.
        QCOMPARE(sendFrom("2001:db8:1:2::1", t + 4).retcode(), 0);
        QCOMPARE(sendFrom("2001:db8:1:2::2", t + 5).retcode(), 0);
        QCOMPARE(sendFrom("2001:db8:1:2:ffff::9", t + 6).retcode(), 429);
        QCOMPARE(s->stop(), 0);
    }

    void sendLimits() {
        const QString who = account("limits");
        const qint64 t = nextClock();
        auto send = [&](qint64 at) {
            return service_->post(QStringLiteral("auth/sendCode"),
                                  QJsonObject{{QStringLiteral("account"), who}}, {}, at);
        };
        QCOMPARE(send(t).retcode(), 0);
        HttpAnswer a = send(t + 20 * kSecond);
        QCOMPARE(a.retcode(), 429);
        QCOMPARE(a.data().toObject().value(QStringLiteral("retryAfter")).toInt(), 40);
        QCOMPARE(a.msg(),
                 QStringLiteral("发送过于频繁，请稍后再试")); // the seconds are in data, not in the key
        for (int i = 1; i < 10; ++i)
            QCOMPARE(send(t + i * 61 * kSecond).retcode(), 0);
        // Ten in the hour: the eleventh waits for the first to leave it.
        a = send(t + 11 * 61 * kSecond);
        QCOMPARE(a.retcode(), 429);
        QCOMPARE(a.data().toObject().value(QStringLiteral("retryAfter")).toInt(),
                 int((kHour - 11 * 61 * kSecond) / kSecond));
        QCOMPARE(service_->codesFor(who).size(), 10);
        QCOMPARE(send(t + kHour + kSecond).retcode(), 0);

        // The newest code voids the older ones.
        const QStringList codes = service_->codesFor(who);
        const qint64 later = t + kHour + 2 * kSecond;
        if (codes.at(codes.size() - 2) != codes.last()) {
            a = service_->post(
                QStringLiteral("user/loginWithCode"),
                obj({{QStringLiteral("account"), who}, {QStringLiteral("code"), codes.at(codes.size() - 2)}}),
                {}, later);
            QCOMPARE(a.retcode(), 400);
        }
        a = service_->post(QStringLiteral("user/loginWithCode"),
                           obj({{QStringLiteral("account"), who}, {QStringLiteral("code"), codes.last()}}),
                           {}, later);
        QCOMPARE(a.retcode(), 0);
    }

    void codeLifetime() {
        const QString who = account("expiry");
        const qint64 t = nextClock();
        QCOMPARE(
            service_
                ->post(QStringLiteral("auth/sendCode"), QJsonObject{{QStringLiteral("account"), who}}, {}, t)
                .retcode(),
            0);
        const HttpAnswer a = service_->post(
            QStringLiteral("user/loginWithCode"),
            obj({{QStringLiteral("account"), who}, {QStringLiteral("code"), service_->codesFor(who).last()}}),
            {}, t + 10 * kMinute + 1);
        QCOMPARE(a.retcode(), 400);
        QCOMPARE(a.msg(), QStringLiteral("验证码已失效，请重新获取"));
    }

    void fiveWrongCodes() {
        const QString who = account("wrong");
        const qint64 t = nextClock();
        QCOMPARE(
            service_
                ->post(QStringLiteral("auth/sendCode"), QJsonObject{{QStringLiteral("account"), who}}, {}, t)
                .retcode(),
            0);
        const QString code = service_->codesFor(who).last();
        const QString wrong = QString::number((code.toInt() + 1) % 1000000).rightJustified(6, u'0');
        for (int i = 0; i < 5; ++i) {
            const HttpAnswer a = service_->post(
                QStringLiteral("user/loginWithCode"),
                obj({{QStringLiteral("account"), who}, {QStringLiteral("code"), wrong}}), {}, t + i + 1);
            QCOMPARE(a.msg(), QStringLiteral("验证码不正确"));
            QCOMPARE(a.data().toObject().value(QStringLiteral("triesLeft")).toInt(), 4 - i);
        }
        const HttpAnswer a = service_->post(
            QStringLiteral("user/loginWithCode"),
            obj({{QStringLiteral("account"), who}, {QStringLiteral("code"), code}}), {}, t + 10);
        QCOMPARE(a.retcode(), 400);
        QVERIFY(a.token.isEmpty());
    }

    void tokenRenewalAndExpiry() {
        const qint64 t = nextClock();
        const QByteArray kept = service_->login(account("renew"), t);
        const QByteArray left = service_->login(account("lapse"), t);
        QVERIFY(!kept.isEmpty() && !left.isEmpty());
        // Each use starts the 30 days again.
        QCOMPARE(service_->post(QStringLiteral("query"), queryAll(), kept, t + 29 * kDay).retcode(), 0);
        QCOMPARE(service_->post(QStringLiteral("query"), queryAll(), kept, t + 58 * kDay).retcode(), 0);
        QCOMPARE(service_->post(QStringLiteral("query"), queryAll(), kept, t + 87 * kDay).retcode(), 0);
        QCOMPARE(service_->post(QStringLiteral("query"), queryAll(), left, t + 30 * kDay + kSecond).retcode(),
                 401);
        // Lapsed stays lapsed, even back within the window.
        QCOMPARE(service_->post(QStringLiteral("query"), queryAll(), left, t + kDay).retcode(), 401);
        const HttpAnswer a =
            service_->post(QStringLiteral("query"), queryAll(), kept, t + 117 * kDay + kSecond);
        QCOMPARE(a.retcode(), 401);
        QCOMPARE(a.msg(), QStringLiteral("登录失效"));
        clock_ += 120 * kDay;
    }

    void recordsNeedAToken_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QString>("msg");
        const auto token = [](const QByteArray& value) { return Headers{{"x-user-token", value}}; };
        const QStringList endpoints{QStringLiteral("query"), QStringLiteral("add"), QStringLiteral("update"),
                                    QStringLiteral("delete"), QStringLiteral("updateBatch")};
        // A newcomer who never signed in is told to sign in, not that a
        // sign-in lapsed; a token that was sent but is not known has lapsed.
        for (const QString& e : endpoints) {
            QTest::addRow("%s without token", qPrintable(e)) << e << Headers{} << QStringLiteral("请先登录");
            QTest::addRow("%s empty token", qPrintable(e)) << e << token("") << QStringLiteral("请先登录");
            QTest::addRow("%s made-up token", qPrintable(e))
                << e << token(QByteArray(43, 'A')) << QStringLiteral("登录失效");
            QTest::addRow("%s malformed token", qPrintable(e))
                << e << token("' OR 1=1 --") << QStringLiteral("登录失效");
        }
    }

    void recordsNeedAToken() {
        QFETCH(QString, endpoint);
        QFETCH(Headers, headers);
        QFETCH(QString, msg);
        const QByteArray body =
            endpoint == u"updateBatch"
                ? "[]"
                : "{\"id\": \"1\", \"category\": \"0\", \"content\": \"{}\", \"size\": 1, \"page\": 1}";
        const HttpAnswer a =
            service_->call("POST", QStringLiteral("/api/alarm/") + endpoint, body, {}, 0, headers);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.retcode(), 401);
        QCOMPARE(a.msg(), msg);
    }

    void recordLifecycle() {
        const qint64 t = nextClock();
        const QByteArray token = service_->login(account("records"), t);
        QVERIFY(!token.isEmpty());
        HttpAnswer a = service_->post(
            QStringLiteral("add"),
            obj({{QStringLiteral("category"), QStringLiteral("0")},
                 {QStringLiteral("content"), QStringLiteral("{\"type\":\"day\",\"name\":\"起床\"}")}}),
            token, t + 1);
        QCOMPARE(a.retcode(), 0);
        const QJsonObject first = a.data().toObject();
        QVERIFY(first.value(QStringLiteral("id")).isString());
        QCOMPARE(first.value(QStringLiteral("on_state")).toInt(-1), 0); // no on_state: switched off
        QCOMPARE(first.value(QStringLiteral("display_order")).toInteger(), 1);
        QCOMPARE(first.value(QStringLiteral("created_time")).toInteger(), t + 1);
        QCOMPARE(first.value(QStringLiteral("content")).toString(),
                 QStringLiteral("{\"type\":\"day\",\"name\":\"起床\"}"));

        // Text that needs escaping comes back as it went in.
        const QString tricky = QStringLiteral("line\nbreak\r\t\"quoted\" back\\slash 闹钟 \U0001F514");
        a = service_->post(QStringLiteral("add"),
                           obj({{QStringLiteral("category"), QStringLiteral("0")},
                                {QStringLiteral("content"), tricky},
                                {QStringLiteral("on_state"), 1}}),
                           token, t + 2);
        const QJsonObject second = a.data().toObject();
        QCOMPARE(second.value(QStringLiteral("content")).toString(), tricky);
        QCOMPARE(second.value(QStringLiteral("on_state")).toInt(), 1);
        QCOMPARE(second.value(QStringLiteral("display_order")).toInteger(), 2);
        // Another category counts its own orders.
        a = service_->post(QStringLiteral("add"),
                           obj({{QStringLiteral("category"), QStringLiteral("100")},
                                {QStringLiteral("content"), QStringLiteral("{}")}}),
                           token, t + 3);
        QCOMPARE(a.data().toObject().value(QStringLiteral("display_order")).toInteger(), 1);

        QJsonArray list = rows(token, QStringLiteral("0"));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).toObject(), second);
        QCOMPARE(list.at(1).toObject(), first);

        // update: the given members change, the rest stay, others are ignored.
        a = service_->post(QStringLiteral("update"),
                           obj({{QStringLiteral("id"), first.value(QStringLiteral("id"))},
                                {QStringLiteral("on_state"), QStringLiteral("1")},
                                {QStringLiteral("display_order"), 99},
                                {QStringLiteral("isDelayMindAlarm"), true}}),
                           token);
        QCOMPARE(a.retcode(), 0);
        QJsonObject changed = a.data().toObject();
        QCOMPARE(changed.value(QStringLiteral("on_state")).toInt(), 1);
        QCOMPARE(changed.value(QStringLiteral("content")), first.value(QStringLiteral("content")));
        QCOMPARE(changed.value(QStringLiteral("display_order")).toInteger(), 1);
        a = service_->post(QStringLiteral("update"),
                           obj({{QStringLiteral("id"), first.value(QStringLiteral("id"))},
                                {QStringLiteral("category"), QStringLiteral("2")},
                                {QStringLiteral("content"), QStringLiteral("{\"x\":1}")}}),
                           token);
        changed = a.data().toObject();
        QCOMPARE(changed.value(QStringLiteral("category")).toString(), QStringLiteral("2"));
        QCOMPARE(changed.value(QStringLiteral("on_state")).toInt(), 1);
        QCOMPARE(rows(token, QStringLiteral("0")).size(), 1);
        QCOMPARE(rows(token, QStringLiteral("2")).size(), 1);

        // Paging and totals.
        a = service_->post(
            QStringLiteral("query"),
            obj({{QStringLiteral("size"), 1},
                 {QStringLiteral("page"), 2},
                 {QStringLiteral("order"), QJsonObject{{QStringLiteral("id"), QStringLiteral("asc")}}}}),
            token);
        QJsonObject page = a.data().toObject();
        QCOMPARE(page.value(QStringLiteral("total")).toInt(), 3);
        QCOMPARE(page.value(QStringLiteral("page")).toInt(), 2);
        QCOMPARE(page.value(QStringLiteral("size")).toInt(), 1);
        QCOMPARE(page.value(QStringLiteral("rows")).toArray().size(), 1);
        QCOMPARE(page.value(QStringLiteral("rows")).toArray().at(0).toObject().value(QStringLiteral("id")),
                 second.value(QStringLiteral("id")));
        a = service_->post(QStringLiteral("query"),
                           obj({{QStringLiteral("size"), 5}, {QStringLiteral("page"), 9}}), token);
        QCOMPARE(a.data().toObject().value(QStringLiteral("rows")).toArray().size(), 0);
        QCOMPARE(a.data().toObject().value(QStringLiteral("total")).toInt(), 3);

        // Filters.
        a = service_->post(QStringLiteral("query"),
                           obj({{QStringLiteral("size"), 10},
                                {QStringLiteral("page"), 1},
                                {QStringLiteral("__EQS_on_state"), 1}}),
                           token);
        QCOMPARE(a.data().toObject().value(QStringLiteral("total")).toInt(), 2);
        a = service_->post(QStringLiteral("query"),
                           obj({{QStringLiteral("size"), 10},
                                {QStringLiteral("page"), 1},
                                {QStringLiteral("__EQS_on_state"), 0},
                                {QStringLiteral("__EQS_category"), QStringLiteral("100")}}),
                           token);
        QCOMPARE(a.data().toObject().value(QStringLiteral("total")).toInt(), 1);
        a = service_->post(QStringLiteral("query"),
                           obj({{QStringLiteral("size"), 10},
                                {QStringLiteral("page"), 1},
                                {QStringLiteral("order"),
                                 QJsonObject{{QStringLiteral("created_time"), QStringLiteral("asc")}}}}),
                           token);
        QCOMPARE(a.data()
                     .toObject()
                     .value(QStringLiteral("rows"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("id")),
                 first.value(QStringLiteral("id")));

        // updateBatch reorders; the next add stands above the highest.
        const QString id3 = addRecord(token, QStringLiteral("0"), QStringLiteral("{}"));
        a = service_->post(
            QStringLiteral("updateBatch"),
            QJsonArray{obj({{QStringLiteral("id"), second.value(QStringLiteral("id"))},
                            {QStringLiteral("display_order"), 7}}),
                       obj({{QStringLiteral("id"), id3}, {QStringLiteral("display_order"), -3}})},
            token);
        QCOMPARE(a.retcode(), 0);
        list = rows(token, QStringLiteral("0"));
        QCOMPARE(list.at(0).toObject().value(QStringLiteral("id")), second.value(QStringLiteral("id")));
        QCOMPARE(list.at(1).toObject().value(QStringLiteral("display_order")).toInteger(), -3);
        a = service_->post(QStringLiteral("add"),
                           obj({{QStringLiteral("category"), QStringLiteral("0")},
                                {QStringLiteral("content"), QStringLiteral("{}")}}),
                           token);
        QCOMPARE(a.data().toObject().value(QStringLiteral("display_order")).toInteger(), 8);

        // delete.
        a = service_->post(QStringLiteral("delete"),
                           obj({{QStringLiteral("id"), second.value(QStringLiteral("id"))}}), token);
        QCOMPARE(a.retcode(), 0);
        a = service_->post(QStringLiteral("delete"),
                           obj({{QStringLiteral("id"), second.value(QStringLiteral("id"))}}), token);
        QCOMPARE(a.retcode(), 404);
        QCOMPARE(a.msg(), QStringLiteral("记录不存在"));
        QCOMPARE(rows(token, QStringLiteral("0")).size(), 2);
    }

    void accountsAreIsolated() {
        const qint64 t = nextClock();
        const QByteArray alice = service_->login(account("alice"), t);
        const QByteArray bob = service_->login(account("bob"), t);
        QVERIFY(!alice.isEmpty() && !bob.isEmpty());
        const QString a1 = addRecord(alice, QStringLiteral("0"), QStringLiteral("{\"name\":\"a1\"}"));
        const QString a2 = addRecord(alice, QStringLiteral("0"), QStringLiteral("{\"name\":\"a2\"}"));
        const QString b1 = addRecord(bob, QStringLiteral("0"), QStringLiteral("{\"name\":\"b1\"}"));
        const QJsonArray before = rows(alice);
        QCOMPARE(before.size(), 2);

        QCOMPARE(rows(bob).size(), 1);
        QCOMPARE(rows(bob).at(0).toObject().value(QStringLiteral("id")).toString(), b1);
        const QList<QPair<QString, QJsonValue>> attempts{
            {QStringLiteral("update"),
             obj({{QStringLiteral("id"), a1}, {QStringLiteral("content"), QStringLiteral("{}")}})},
            {QStringLiteral("update"),
             obj({{QStringLiteral("id"), a1}, {QStringLiteral("category"), QStringLiteral("1")}})},
            {QStringLiteral("update"), obj({{QStringLiteral("id"), a1}, {QStringLiteral("on_state"), 1}})},
            {QStringLiteral("delete"), obj({{QStringLiteral("id"), a2}})},
            {QStringLiteral("updateBatch"),
             QJsonArray{obj({{QStringLiteral("id"), a1}, {QStringLiteral("display_order"), 50}})}},
            // One foreign id spoils the whole batch: bob's own record keeps its order.
            {QStringLiteral("updateBatch"),
             QJsonArray{obj({{QStringLiteral("id"), b1}, {QStringLiteral("display_order"), 50}}),
                        obj({{QStringLiteral("id"), a2}, {QStringLiteral("display_order"), 51}})}},
        };
        for (const auto& [endpoint, body] : attempts) {
            const HttpAnswer a = service_->post(endpoint, body, bob);
            QCOMPARE(a.retcode(), 404);
            QCOMPARE(a.msg(), QStringLiteral("记录不存在"));
        }
        QCOMPARE(rows(alice), before);
        QCOMPARE(rows(bob).at(0).toObject().value(QStringLiteral("display_order")).toInteger(), 1);
    }

    void badInput_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("retcode");
        const QByteArray q = "\"size\": 10, \"page\": 1";
        QTest::newRow("not json") << QStringLiteral("add") << QByteArray("category=0&content=x") << 400;
        QTest::newRow("truncated json")
            << QStringLiteral("add") << QByteArray("{\"category\": \"0\", \"content\": ") << 400;
        QTest::newRow("array for add")
            << QStringLiteral("add") << QByteArray("[{\"category\": \"0\", \"content\": \"{}\"}]") << 400;
        QTest::newRow("object for updateBatch")
            << QStringLiteral("updateBatch") << QByteArray("{\"id\": \"1\", \"display_order\": 1}") << 400;
        QTest::newRow("invalid utf-8")
            << QStringLiteral("add") << QByteArray("{\"category\": \"0\", \"content\": \"\xff\xfe\xc3\"}")
            << 400;
        QTest::newRow("deep nesting")
            << QStringLiteral("add")
            << ("{\"category\": \"0\", \"content\": \"{}\", \"x\": " + QByteArray(70, '[') +
                QByteArray(70, ']') + "}")
            << 400;
        QTest::newRow("category missing")
            << QStringLiteral("add") << QByteArray("{\"content\": \"{}\"}") << 400;
        QTest::newRow("content missing")
            << QStringLiteral("add") << QByteArray("{\"category\": \"0\"}") << 400;
        QTest::newRow("category number")
            << QStringLiteral("add") << QByteArray("{\"category\": 0, \"content\": \"{}\"}") << 400;
        QTest::newRow("category empty")
            << QStringLiteral("add") << QByteArray("{\"category\": \"\", \"content\": \"{}\"}") << 400;
        QTest::newRow("category too long")
            << QStringLiteral("add")
            << QByteArray("{\"category\": \"01234567890123456\", \"content\": \"{}\"}") << 400;
        QTest::newRow("content object")
            << QStringLiteral("add") << QByteArray("{\"category\": \"0\", \"content\": {\"type\": \"day\"}}")
            << 400;
        QTest::newRow("content too long")
            << QStringLiteral("add")
            << ("{\"category\": \"0\", \"content\": \"" + QByteArray(64 * 1024 + 1, 'x') + "\"}") << 413;
        QTest::newRow("on_state 2") << QStringLiteral("add")
                                    << QByteArray(
                                           "{\"category\": \"0\", \"content\": \"{}\", \"on_state\": 2}")
                                    << 400;
        QTest::newRow("on_state yes")
            << QStringLiteral("add")
            << QByteArray("{\"category\": \"0\", \"content\": \"{}\", \"on_state\": \"yes\"}") << 400;
        QTest::newRow("on_state bool")
            << QStringLiteral("add")
            << QByteArray("{\"category\": \"0\", \"content\": \"{}\", \"on_state\": true}") << 400;
        QTest::newRow("update without id")
            << QStringLiteral("update") << QByteArray("{\"content\": \"{}\"}") << 400;
        QTest::newRow("update id number")
            << QStringLiteral("update") << QByteArray("{\"id\": 1, \"content\": \"{}\"}") << 400;
        QTest::newRow("update content null")
            << QStringLiteral("update") << QByteArray("{\"id\": \"1\", \"content\": null}") << 400;
        QTest::newRow("delete id object")
            << QStringLiteral("delete") << QByteArray("{\"id\": {\"$gt\": 0}}") << 400;
        QTest::newRow("delete id injection")
            << QStringLiteral("delete") << QByteArray("{\"id\": \"1 OR 1=1\"}") << 404;
        QTest::newRow("batch item text") << QStringLiteral("updateBatch") << QByteArray("[\"1\"]") << 400;
        QTest::newRow("batch order text") << QStringLiteral("updateBatch")
                                          << QByteArray("[{\"id\": \"1\", \"display_order\": \"3\"}]") << 400;
        QTest::newRow("batch order fraction")
            << QStringLiteral("updateBatch") << QByteArray("[{\"id\": \"1\", \"display_order\": 1.5}]")
            << 400;
        QTest::newRow("batch without id")
            << QStringLiteral("updateBatch") << QByteArray("[{\"display_order\": 1}]") << 400;
        QTest::newRow("size text") << QStringLiteral("query") << QByteArray("{\"size\": \"10\", \"page\": 1}")
                                   << 400;
        QTest::newRow("size 0") << QStringLiteral("query") << QByteArray("{\"size\": 0, \"page\": 1}") << 400;
        QTest::newRow("size 10000") << QStringLiteral("query") << QByteArray("{\"size\": 10000, \"page\": 1}")
                                    << 400;
        QTest::newRow("page 0") << QStringLiteral("query") << QByteArray("{\"size\": 10, \"page\": 0}")
                                << 400;
        QTest::newRow("page missing") << QStringLiteral("query") << QByteArray("{\"size\": 10}") << 400;
        QTest::newRow("eqs unknown field")
            << QStringLiteral("query") << ("{" + q + ", \"__EQS_content\": \"x\"}") << 400;
        QTest::newRow("eqs injection key")
            << QStringLiteral("query") << ("{" + q + ", \"__EQS_category = '0' OR 1=1 --\": \"0\"}") << 400;
        QTest::newRow("eqs category number")
            << QStringLiteral("query") << ("{" + q + ", \"__EQS_category\": 0}") << 400;
        QTest::newRow("eqs on_state 3")
            << QStringLiteral("query") << ("{" + q + ", \"__EQS_on_state\": 3}") << 400;
        QTest::newRow("order unknown field")
            << QStringLiteral("query") << ("{" + q + ", \"order\": {\"content\": \"asc\"}}") << 400;
        QTest::newRow("order injection key")
            << QStringLiteral("query")
            << ("{" + q + ", \"order\": {\"id; DROP TABLE records; --\": \"asc\"}}") << 400;
        QTest::newRow("order injection direction")
            << QStringLiteral("query") << ("{" + q + ", \"order\": {\"id\": \"asc, (SELECT 1)\"}}") << 400;
        QTest::newRow("order not object")
            << QStringLiteral("query") << ("{" + q + ", \"order\": \"id desc\"}") << 400;
        QTest::newRow("unknown query member")
            << QStringLiteral("query") << ("{" + q + ", \"where\": \"1=1\"}") << 400;
        QTest::newRow("login code number")
            << QStringLiteral("user/loginWithCode")
            << QByteArray("{\"account\": \"a@example.com\", \"code\": 123456}") << 400;
    }

    void badInput() {
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, body);
        QFETCH(int, retcode);
        static QByteArray token;
        static QJsonArray stored;
        if (token.isEmpty()) {
            token = service_->login(account("bad"), nextClock());
            QVERIFY(!token.isEmpty());
            addRecord(token, QStringLiteral("0"), QStringLiteral("{\"name\":\"keep\"}"));
            addRecord(token, QStringLiteral("1"), QStringLiteral("{\"name\":\"keep too\"}"));
            stored = rows(token);
        }
        const HttpAnswer a = service_->call("POST", QStringLiteral("/api/alarm/") + endpoint, body, token);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.retcode(), retcode);
        QVERIFY(!a.msg().isEmpty());
        QCOMPARE(service_->call("GET", QStringLiteral("/healthz"), {}).status, 200);
        QCOMPARE(rows(token), stored);
    }

    void oversizedBodies() {
        const QByteArray token = service_->login(account("big"), nextClock());
        const QString id = addRecord(token, QStringLiteral("0"), QStringLiteral("{}"));
        const QJsonArray before = rows(token);
        // 10 MB: refused from the head, before the body is taken in.
        QByteArray body = "{\"category\": \"0\", \"content\": \"" + QByteArray(10 * 1024 * 1024, 'x') + "\"}";
        // On a raw connection the refusal is read whether or not the service
        // has taken the whole body by then (a busy machine may see either).
        const QByteArray answer =
            exchange("POST /api/alarm/add HTTP/1.1\r\nHost: x\r\nx-user-token: " + token +
                     "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.left(80).constData());
        const QJsonObject refusal =
            QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
        QCOMPARE(refusal.value(QStringLiteral("retcode")).toInt(), 413);
        QCOMPARE(refusal.value(QStringLiteral("msg")).toString(), QStringLiteral("请求内容过大"));
        HttpAnswer a;
        body = "{\"id\": \"" + id.toUtf8() + "\", \"content\": \"" + QByteArray(1024 * 1024, 'x') + "\"}";
        QCOMPARE(service_->call("POST", QStringLiteral("/api/alarm/update"), body, token).status, 413);
        QCOMPARE(service_->call("GET", QStringLiteral("/healthz"), {}).status, 200);
        QCOMPARE(rows(token), before);

        // A body that stops short is not taken for a request.
        QTcpSocket raw;
        raw.connectToHost(QStringLiteral("127.0.0.1"), service_->port());
        QVERIFY(raw.waitForConnected(5000));
        raw.write("POST /api/alarm/add HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\nx-user-token: " + token +
                  "\r\n\r\n{\"category\": \"0\"");
        raw.close();
        QCOMPARE(rows(token), before);

        // Garbage instead of HTTP gets an answer and a closed connection.
        QTcpSocket garbage;
        garbage.connectToHost(QStringLiteral("127.0.0.1"), service_->port());
        QVERIFY(garbage.waitForConnected(5000));
        garbage.write("\x16\x03\x01 hello\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(
            garbage.state() == QAbstractSocket::UnconnectedState || garbage.bytesAvailable() > 0, 10000);
        QVERIFY(garbage.readAll().startsWith("HTTP/1.1 400"));
    }

    void framingRefusals_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("chunked") << QByteArray(
                                        "POST /api/alarm/add HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
                                        "chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
                                 << QByteArray("411");
        QTest::newRow("huge head") << ("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " +
                                       QByteArray(20000, 'a') + "\r\n\r\n")
                                   << QByteArray("431");
        QTest::newRow("bad length") << QByteArray(
                                           "POST /api/alarm/add HTTP/1.1\r\nContent-Length: -5\r\n\r\n")
                                    << QByteArray("400");
        QTest::newRow("not http") << QByteArray("HELLO\r\n\r\n") << QByteArray("400");
    }

    void framingRefusals() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        QTcpSocket raw;
        raw.connectToHost(QStringLiteral("127.0.0.1"), service_->port());
        QVERIFY(raw.waitForConnected(5000));
        raw.write(request);
        // The refusal comes with Connection: close.
        QTRY_VERIFY_WITH_TIMEOUT(raw.state() == QAbstractSocket::UnconnectedState, 10000);
        const QByteArray answer = raw.readAll();
        QVERIFY2(answer.startsWith(QByteArray("HTTP/1.1 " + status)), answer.left(80).constData());
        QCOMPARE(service_->call("GET", QStringLiteral("/healthz"), {}).status, 200);
    }

    void oneParserFramesEachRequest_data() {
        QTest::addColumn<QByteArray>("request");
        // The guard took the last Content-Length and QtHttpServer the first:
        // a short request to one, a 200 MB body to the other.
        QTest::newRow("conflicting lengths")
            << QByteArray("POST /api/alarm/add HTTP/1.1\r\nHost: x\r\nContent-Length: 200000000\r\n"
                          "Content-Length: 0\r\n\r\n");
        QTest::newRow("equal lengths twice") << QByteArray(
            "POST /api/alarm/add HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}");
        QTest::newRow("chunked with length")
            << QByteArray("POST /api/alarm/add HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                          "Content-Length: 5\r\n\r\n0\r\n\r\n");
        QTest::newRow("folded line") << QByteArray(
            "POST /api/alarm/add HTTP/1.1\r\nHost: x\r\nX-A: a\r\n Content-Length: 5\r\n\r\nabcde");
        QTest::newRow("space before colon")
            << QByteArray("POST /api/alarm/add HTTP/1.1\r\nHost: x\r\nContent-Length : 5\r\n\r\nabcde");
        QTest::newRow("stray carriage return")
            << QByteArray("POST /api/alarm/add HTTP/1.1\r\nHost: x\rContent-Length: 5\r\n\r\nabcde");
        QTest::newRow("length with sign")
            << QByteArray("POST /api/alarm/add HTTP/1.1\r\nHost: x\r\nContent-Length: +5\r\n\r\nabcde");
        QTest::newRow("line without colon")
            << QByteArray("POST /api/alarm/add HTTP/1.1\r\nHost: x\r\nContent-Length 5\r\n\r\nabcde");
        QTest::newRow("websocket upgrade")
            << QByteArray("GET /healthz HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    }

    void oneParserFramesEachRequest() {
        QFETCH(QByteArray, request);
        bool closed = false;
        const QByteArray answer = exchange(request, true, &closed);
        QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.left(120).constData());
        QVERIFY(closed);
        QCOMPARE(answer.count("HTTP/1.1 "), 1); // one answer, nothing after it
        QVERIFY(answer.contains("Connection: close"));
        QCOMPARE(QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4))
                     .object()
                     .value(QStringLiteral("msg")),
                 QJsonValue(QStringLiteral("请求格式不正确")));
        QCOMPARE(service_->call("GET", QStringLiteral("/healthz"), {}).status, 200);
    }

    void closingRequestsCloseAfterTheAnswer_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("Connection: close")
            << QByteArray("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QTest::newRow("HTTP/1.0") << QByteArray("GET /healthz HTTP/1.0\r\nHost: x\r\n\r\n");
        QTest::newRow("close among tokens")
            << QByteArray("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: keep-alive, Close\r\n\r\n");
    }

    void closingRequestsCloseAfterTheAnswer() {
        QFETCH(QByteArray, request);
        bool closed = false;
        // A second request in the same bytes gets no answer.
        const QByteArray answer =
            exchange(request + "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", true, &closed);
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QVERIFY(answer.contains("Connection: close\r\n"));
        QVERIFY(closed);
        QCOMPARE(answer.count("HTTP/1.1 "), 1);
    }

    void keepAliveStaysOpen() {
        bool closed = true;
        const QByteArray answer = exchange("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", false, &closed);
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QVERIFY(!answer.contains("Connection: close"));
        QVERIFY(!closed);
    }

    void silentConnectionIsClosed() {
        // A thousand of these once took every descriptor: one that sends
        // nothing is closed after 10 s.
        QTcpSocket raw;
        raw.connectToHost(QStringLiteral("127.0.0.1"), service_->port());
        QVERIFY(raw.waitForConnected(5000));
        QElapsedTimer waited;
        waited.start();
        QTRY_VERIFY_WITH_TIMEOUT(raw.state() == QAbstractSocket::UnconnectedState, 20000);
        QVERIFY2(waited.elapsed() >= 9000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(service_->call("GET", QStringLiteral("/healthz"), {}).status, 200);
    }

    void connectionsPerClientAreCapped() {
        QFile config(dir_.filePath(QStringLiteral("cap.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QJsonDocument(QJsonObject{{QStringLiteral("connections_per_client"), 3}}).toJson());
        config.close();
        std::unique_ptr<ServiceProcess> s = newService(QStringLiteral("cap"));
        QVERIFY2(s->start({QStringLiteral("--config"), config.fileName()}), qPrintable(s->log()));
        // start() made a connection that its network manager keeps open.
        std::vector<std::unique_ptr<QTcpSocket>> open;
        for (int i = 0; i < 3; ++i) {
            open.push_back(std::make_unique<QTcpSocket>());
            open.back()->connectToHost(QStringLiteral("127.0.0.1"), s->port());
            QVERIFY(open.back()->waitForConnected(5000));
        }
        // Over the cap: closed at once, while those inside still answer.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(open.begin(), open.end(),
                        [](const auto& c) { return c->state() == QAbstractSocket::UnconnectedState; }),
            5000);
        int answered = 0;
        for (const auto& c : open) {
            if (c->state() != QAbstractSocket::ConnectedState)
                continue;
            c->write("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
            QTRY_VERIFY_WITH_TIMEOUT(c->bytesAvailable() > 0, 5000);
            QVERIFY(c->readAll().startsWith("HTTP/1.1 200"));
            ++answered;
        }
        QCOMPARE(answered, 2);
        open.clear();
        // Closed connections give their places back.
        QTRY_VERIFY_WITH_TIMEOUT(s->call("GET", QStringLiteral("/healthz"), {}).status == 200, 10000);
        s->pollLog();
        QVERIFY(s->log().contains(QStringLiteral("too many connections from 127.0.0.1")));
        QCOMPARE(s->stop(), 0);
    }

    void textsTheDatabaseCannotHoldAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        // Control characters grew the answers sixfold; a lone surrogate was
        // merged with its neighbour by SQLite; a NUL failed PostgreSQL.
        QTest::newRow("control characters")
            << ("{\"category\": \"0\", \"content\": \"" + QByteArray("\\u0001").repeated(200) + "\"}");
        QTest::newRow("lone surrogate") << QByteArray("{\"category\": \"0\", \"content\": \"x\\ud800y\"}");
        QTest::newRow("lone low surrogate")
            << QByteArray("{\"category\": \"0\", \"content\": \"x\\udc00y\"}");
        QTest::newRow("NUL") << QByteArray("{\"category\": \"0\", \"content\": \"a\\u0000b\"}");
        QTest::newRow("escape") << QByteArray("{\"category\": \"0\", \"content\": \"\\u001b[31m\"}");
        QTest::newRow("control in category")
            << QByteArray("{\"category\": \"0\\u0007\", \"content\": \"{}\"}");
        QTest::newRow("NUL in category") << QByteArray("{\"category\": \"\\u0000\", \"content\": \"{}\"}");
    }

    void textsTheDatabaseCannotHoldAreRefused() {
        QFETCH(QByteArray, body);
        const QByteArray token = service_->login(account("text"), nextClock());
        QVERIFY(!token.isEmpty());
        HttpAnswer a = service_->call("POST", QStringLiteral("/api/alarm/add"), body, token);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.retcode(), 400);
        QCOMPARE(a.msg(), QStringLiteral("内容含有不支持的字符"));
        QVERIFY(a.data().toObject().contains(QStringLiteral("field")));
        // An update is held to the same rule, and nothing was stored.
        const QString id = addRecord(token, QStringLiteral("0"), QStringLiteral("{}"));
        QByteArray change = body;
        change.replace("{", QByteArray("{\"id\": \"" + id.toUtf8() + "\", "));
        a = service_->call("POST", QStringLiteral("/api/alarm/update"), change, token);
        QCOMPARE(a.retcode(), 400);
        QCOMPARE(rows(token).size(), 1);
        QCOMPARE(rows(token).at(0).toObject().value(QStringLiteral("content")).toString(),
                 QStringLiteral("{}"));
        // Tab, CR and LF stay allowed.
        QCOMPARE(service_
                     ->post(QStringLiteral("add"),
                            obj({{QStringLiteral("category"), QStringLiteral("0")},
                                 {QStringLiteral("content"), QStringLiteral("a\tb\r\nc")}}),
                            token)
                     .retcode(),
                 0);
    }

    void clientThatNeverReadsGetsNoMoreAnswers() {
        // Clients that asked and never read once held gigabytes of answers.
        const QByteArray token = service_->login(account("unread"), nextClock());
        QVERIFY(!token.isEmpty());
        for (int i = 0; i < 16; ++i)
            QVERIFY(!addRecord(token, QStringLiteral("0"), QString(60 * 1024, u'x')).isEmpty());
        const QByteArray body = QJsonDocument(queryAll(QStringLiteral("0"))).toJson(QJsonDocument::Compact);
        const QByteArray one = "POST /api/alarm/query HTTP/1.1\r\nHost: x\r\nx-user-token: " + token +
                               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        service_->pollLog();
        const qsizetype mark = service_->log().size();
        QTcpSocket raw;
        raw.setReadBufferSize(1024); // reads (almost) nothing
        raw.connectToHost(QStringLiteral("127.0.0.1"), service_->port());
        QVERIFY(raw.waitForConnected(5000));
        raw.write(one.repeated(40)); // 40 answers of 1 MB each
        QTRY_VERIFY_WITH_TIMEOUT((service_->pollLog(), service_->log().mid(mark).contains(QStringLiteral(
                                                           "a client does not read its answers"))),
                                 20000);
        // Far fewer answers were made than asked for, and others are served.
        QVERIFY(service_->log().mid(mark).count(QStringLiteral("POST /api/alarm/query 200 0")) < 40);
        QCOMPARE(service_->call("GET", QStringLiteral("/healthz"), {}).status, 200);
    }

    void quotaCountsStoredBytes() {
        const QString who = account("quota");
        const QByteArray token = service_->login(who, nextClock());
        QVERIFY(!token.isEmpty());
        QCOMPARE(contentBytesOf(who), 0);
        // The text that drifted the counter, then some that needs several
        // UTF-8 bytes a character; each added and deleted many times.
        QCOMPARE(service_
                     ->call("POST", QStringLiteral("/api/alarm/add"),
                            "{\"category\": \"0\", \"content\": \"x\\ud800y\"}", token)
                     .retcode(),
                 400);
        const QStringList texts{QStringLiteral("闹钟 \U0001F514 起床"),
                                QStringLiteral("{\"name\":\"é\u00e8\u4e2d\"}"),
                                QStringLiteral("ü").repeated(300)};
        for (int cycle = 0; cycle < 20; ++cycle) {
            for (const QString& text : texts) {
                const QString id = addRecord(token, QStringLiteral("0"), text);
                QVERIFY(!id.isEmpty());
                QCOMPARE(contentBytesOf(who), qint64(text.toUtf8().size()));
                QCOMPARE(service_
                             ->post(QStringLiteral("update"),
                                    obj({{QStringLiteral("id"), id},
                                         {QStringLiteral("content"), QString(text + text)}}),
                                    token)
                             .retcode(),
                         0);
                QCOMPARE(contentBytesOf(who), qint64(2 * text.toUtf8().size()));
                QCOMPARE(service_->post(QStringLiteral("delete"), obj({{QStringLiteral("id"), id}}), token)
                             .retcode(),
                         0);
            }
        }
        QCOMPARE(contentBytesOf(who), 0);
    }

    void bareLineFeeds() {
        // Two requests on one connection, lines ended by LF alone.
        QTcpSocket raw;
        raw.connectToHost(QStringLiteral("127.0.0.1"), service_->port());
        QVERIFY(raw.waitForConnected(5000));
        QByteArray got;
        raw.write("GET /healthz HTTP/1.1\nHost: x\n\n");
        QTRY_VERIFY_WITH_TIMEOUT((got += raw.readAll()).contains("retcode"), 10000);
        QVERIFY2(got.startsWith("HTTP/1.1 200"), got.constData());
        got.clear();
        raw.write("GET /nothing HTTP/1.1\nHost: x\n\n");
        QTRY_VERIFY_WITH_TIMEOUT((got += raw.readAll()).contains("retcode"), 10000);
        QVERIFY2(got.startsWith("HTTP/1.1 404"), got.constData());
    }

    void consoleMail() {
        std::unique_ptr<ServiceProcess> s = newService(QStringLiteral("console"));
        QVERIFY2(s->start({QStringLiteral("--mail"), QStringLiteral("console")}), qPrintable(s->log()));
        const QString who = account("console");
        QCOMPARE(s->post(QStringLiteral("auth/sendCode"), QJsonObject{{QStringLiteral("account"), who}}, {},
                         nextClock())
                     .retcode(),
                 0);
        QTRY_VERIFY((s->pollLog(), s->log().contains(QStringLiteral("login code for ") + who)));
        QVERIFY(s->log().contains(QStringLiteral("development only")));
        QCOMPARE(s->codesFor(who).size(), 0);
        QCOMPARE(s->stop(), 0);
    }

    void refusesBadConfiguration_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no mail") << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
        QTest::newRow("password in database url")
            << QStringList{QStringLiteral("--mail"), QStringLiteral("console"), QStringLiteral("--database"),
                           QStringLiteral("postgresql://u:secret@127.0.0.1:1/db")};
        QTest::newRow("password in mail url")
            << QStringList{QStringLiteral("--mail"), QStringLiteral("smtp://u:secret@127.0.0.1:25"),
                           QStringLiteral("--mail-from"), QStringLiteral("a@example.com")};
        QTest::newRow("smtp without sender")
            << QStringList{QStringLiteral("--mail"), QStringLiteral("smtp://127.0.0.1:25")};
        QTest::newRow("test clock off loopback") << QStringList{
            QStringLiteral("--mail"), QStringLiteral("console"), QStringLiteral("--test-clock"),
            QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")};
        QTest::newRow("bad listen") << QStringList{QStringLiteral("--mail"), QStringLiteral("console"),
                                                   QStringLiteral("--listen"), QStringLiteral("nowhere")};
    }

    void refusesBadConfiguration() {
        QFETCH(QStringList, arguments);
        const brimbell::test::ProgramRun p = startRefused(arguments);
        QCOMPARE(p.code, 2);
        const QString error = p.err;
        QVERIFY(error.startsWith(QStringLiteral("brimbell-service: ")));
        QVERIFY(!error.contains(QStringLiteral("secret")));
    }

    void refusesAdsThatBreakTheRule_data() {
        QTest::addColumn<QJsonObject>("ads");
        QTest::addColumn<QString>("named");
        QJsonArray pages;
        for (int i = 0; i < 21; ++i)
            pages.append(QStringLiteral("https://ads.example.com/%1").arg(i));
        // The program used to cut such a list silently at 20.
        QTest::newRow("21 pages") << QJsonObject{{QStringLiteral("height"), 90},
                                                 {QStringLiteral("urls"), pages}}
                                  << QStringLiteral("ads.urls");
        QTest::newRow("height 1001") << QJsonObject{{QStringLiteral("height"), 1001},
                                                    {QStringLiteral("urls"), QJsonArray{}}}
                                     << QStringLiteral("ads.height");
        QTest::newRow("fraction") << QJsonObject{{QStringLiteral("height"), 90.5},
                                                 {QStringLiteral("urls"), QJsonArray{}}}
                                  << QStringLiteral("ads.height");
        QTest::newRow("not a web page")
            << QJsonObject{{QStringLiteral("height"), 90},
                           {QStringLiteral("urls"), QJsonArray{QStringLiteral("file:///etc/passwd")}}}
            << QStringLiteral("ads.urls[0]");
        QTest::newRow("negative playSpeed") << QJsonObject{{QStringLiteral("height"), 90},
                                                           {QStringLiteral("urls"), QJsonArray{}},
                                                           {QStringLiteral("playSpeed"), -5}}
                                            << QStringLiteral("ads.playSpeed");
    }

    void refusesAdsThatBreakTheRule() {
        QFETCH(QJsonObject, ads);
        QFETCH(QString, named);
        QFile config(dir_.filePath(QStringLiteral("ads-%1.json").arg(++accounts_)));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QJsonDocument(QJsonObject{{QStringLiteral("ads"), ads}}).toJson());
        config.close();
        const brimbell::test::ProgramRun p =
            startRefused({QStringLiteral("--mail"), QStringLiteral("console"), QStringLiteral("--config"),
                          config.fileName(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        QCOMPARE(p.code, 2);
        const QString error = p.err;
        QVERIFY2(error.startsWith(QStringLiteral("brimbell-service: config file: ") + named),
                 qPrintable(error));
    }

    void holidaysOfAPublishedYear() {
        // Public data: no token.
        const HttpAnswer a = holidays(*service_, QStringLiteral("region=cn&year=2025"));
        QCOMPARE(a.status, 200);
        QCOMPARE(a.retcode(), 0);
        QCOMPARE(a.msg(), QStringLiteral("success"));
        const QJsonObject data = a.data().toObject();
        QCOMPARE(data.value(QStringLiteral("region")).toString(), QStringLiteral("cn"));
        QCOMPARE(data.value(QStringLiteral("year")).toInt(), 2025);
        QCOMPARE(data.value(QStringLiteral("published")).toBool(false), true);
        const QJsonArray days = data.value(QStringLiteral("days")).toArray();
        QVERIFY(days.contains(QJsonObject{{QStringLiteral("date"), QStringLiteral("2025-01-26")},
                                          {QStringLiteral("kind"), QStringLiteral("work")},
                                          {QStringLiteral("name"), QStringLiteral("春节")}}));
        QVERIFY(days.contains(QJsonObject{{QStringLiteral("date"), QStringLiteral("2025-10-01")},
                                          {QStringLiteral("kind"), QStringLiteral("rest")},
                                          {QStringLiteral("name"), QStringLiteral("中秋节、国庆节")}}));
        // By default the answer is the table installed with the service,
        // which is the one in the repository.
        QFile file(qEnvironmentVariable("BRIMBELL_SOURCE_DIR") + QStringLiteral("/assets/holidays/cn.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonArray shipped;
        for (const QJsonValue& y :
             QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("years")).toArray()) {
            if (y.toObject().value(QStringLiteral("year")).toInt() == 2025)
                shipped = y.toObject().value(QStringLiteral("days")).toArray();
        }
        QCOMPARE(days, shipped);
    }

    void holidaysOfAnUnpublishedYear() {
        for (const int year : {2027, 1900, 2100}) {
            const HttpAnswer a = holidays(*service_, QStringLiteral("region=cn&year=%1").arg(year));
            QCOMPARE(a.retcode(), 0);
            QCOMPARE(a.data().toObject(), (QJsonObject{{QStringLiteral("region"), QStringLiteral("cn")},
                                                       {QStringLiteral("year"), year},
                                                       {QStringLiteral("published"), false},
                                                       {QStringLiteral("days"), QJsonArray{}}}));
        }
    }

    void holidaysRefuseBadQueries_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("field");
        QTest::newRow("no region") << QStringLiteral("year=2025") << QStringLiteral("region");
        QTest::newRow("other region") << QStringLiteral("region=tw&year=2025") << QStringLiteral("region");
        QTest::newRow("region upper case")
            << QStringLiteral("region=CN&year=2025") << QStringLiteral("region");
        QTest::newRow("region twice")
            << QStringLiteral("region=cn&region=tw&year=2025") << QStringLiteral("region");
        QTest::newRow("no year") << QStringLiteral("region=cn") << QStringLiteral("year");
        QTest::newRow("empty year") << QStringLiteral("region=cn&year=") << QStringLiteral("year");
        QTest::newRow("two digits") << QStringLiteral("region=cn&year=25") << QStringLiteral("year");
        QTest::newRow("five digits") << QStringLiteral("region=cn&year=02025") << QStringLiteral("year");
        QTest::newRow("sign") << QStringLiteral("region=cn&year=%2B202") << QStringLiteral("year");
        QTest::newRow("letters") << QStringLiteral("region=cn&year=20x5") << QStringLiteral("year");
        QTest::newRow("fraction") << QStringLiteral("region=cn&year=2025.0") << QStringLiteral("year");
        QTest::newRow("too early") << QStringLiteral("region=cn&year=1899") << QStringLiteral("year");
        QTest::newRow("too late") << QStringLiteral("region=cn&year=2101") << QStringLiteral("year");
        QTest::newRow("year twice") << QStringLiteral("region=cn&year=2025&year=2026")
                                    << QStringLiteral("year");
    }

    void holidaysRefuseBadQueries() {
        QFETCH(QString, query);
        QFETCH(QString, field);
        const HttpAnswer a = holidays(*service_, query);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.retcode(), 400);
        QCOMPARE(a.msg(), QStringLiteral("请求格式不正确"));
        QCOMPARE(a.data().toObject().value(QStringLiteral("field")).toString(), field);
    }

    void holidaysAreAGet() {
        const HttpAnswer a =
            service_->call("POST", QStringLiteral("/api/alarm/holidays?region=cn&year=2025"), "{}");
        QCOMPARE(a.status, 405);
        QCOMPARE(a.allow, QByteArray("GET"));
    }

    void holidayFileIsReadAgainWhenItChanges() {
        const QString path = dir_.filePath(QStringLiteral("holidays-live.json"));
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
        QVERIFY(writeHolidays(path,
                              holidayFile({QJsonObject{{QStringLiteral("year"), 2027},
                                                       {QStringLiteral("published"), false},
                                                       {QStringLiteral("days"), QJsonArray{}}}}),
                              start));
        QFile config(dir_.filePath(QStringLiteral("holidays-config.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QJsonDocument(QJsonObject{{QStringLiteral("holidays_file"), path}}).toJson());
        config.close();
        std::unique_ptr<ServiceProcess> s = newService(QStringLiteral("holidays"));
        QVERIFY2(s->start({QStringLiteral("--config"), config.fileName()}), qPrintable(s->log()));
        QVERIFY(!holidays(*s, QStringLiteral("region=cn&year=2027"))
                     .data()
                     .toObject()
                     .value(QStringLiteral("published"))
                     .toBool(true));
        // The operator's file replaces the built-in years: 2025 is not in it.
        QVERIFY(!holidays(*s, QStringLiteral("region=cn&year=2025"))
                     .data()
                     .toObject()
                     .value(QStringLiteral("published"))
                     .toBool(true));

        // Next year's announcement arrives: answered without a restart.
        const QJsonArray announced{QJsonObject{{QStringLiteral("date"), QStringLiteral("2027-02-08")},
                                               {QStringLiteral("kind"), QStringLiteral("rest")},
                                               {QStringLiteral("name"), QStringLiteral("春节")}}};
        QVERIFY(writeHolidays(path,
                              holidayFile({QJsonObject{{QStringLiteral("year"), 2027},
                                                       {QStringLiteral("published"), true},
                                                       {QStringLiteral("days"), announced}}}),
                              start.addSecs(60)));
        QJsonObject data = holidays(*s, QStringLiteral("region=cn&year=2027")).data().toObject();
        QCOMPARE(data.value(QStringLiteral("published")).toBool(false), true);
        QCOMPARE(data.value(QStringLiteral("days")).toArray(), announced);

        // A broken version keeps the table read before, and says why.
        QVERIFY(writeHolidays(
            path,
            holidayFile(
                {QJsonObject{{QStringLiteral("year"), 2027},
                             {QStringLiteral("published"), true},
                             {QStringLiteral("days"),
                              QJsonArray{QJsonObject{{QStringLiteral("date"), QStringLiteral("2027-02-06")},
                                                     {QStringLiteral("kind"), QStringLiteral("holiday")},
                                                     {QStringLiteral("name"), QStringLiteral("春节")}}}}}}),
            start.addSecs(120)));
        data = holidays(*s, QStringLiteral("region=cn&year=2027")).data().toObject();
        QCOMPARE(data.value(QStringLiteral("days")).toArray(), announced);
        QTRY_VERIFY2((s->pollLog(), s->log().contains(QStringLiteral("days[0].kind"))), qPrintable(s->log()));
        QVERIFY(s->log().contains(QStringLiteral("[holidays] the changed file is not used")));
        QCOMPARE(holidays(*s, QStringLiteral("region=cn&year=2027"))
                     .data()
                     .toObject()
                     .value(QStringLiteral("days"))
                     .toArray(),
                 announced);

        // Once mended, the new version is taken.
        QVERIFY(writeHolidays(path, holidayFile({}), start.addSecs(180)));
        QVERIFY(!holidays(*s, QStringLiteral("region=cn&year=2027"))
                     .data()
                     .toObject()
                     .value(QStringLiteral("published"))
                     .toBool(true));
        QCOMPARE(s->stop(), 0);
    }

    void badHolidayFileStopsTheStart_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("cannot read holidays file ");
        QTest::newRow("not JSON") << QByteArray("{\"region\"") << QStringLiteral("not a JSON object");
        QTest::newRow("work day on a weekday")
            << holidayFile({QJsonObject{
                   {QStringLiteral("year"), 2027},
                   {QStringLiteral("published"), true},
                   {QStringLiteral("days"),
                    QJsonArray{QJsonObject{{QStringLiteral("date"), QStringLiteral("2027-02-08")},
                                           {QStringLiteral("kind"), QStringLiteral("work")},
                                           {QStringLiteral("name"), QStringLiteral("春节")}}}}}})
            << QStringLiteral("years[0]: 2027: days[0]: 2027-02-08 is a weekday");
    }

    void badHolidayFileStopsTheStart() {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        const QString path = dir_.filePath(QStringLiteral("holidays-bad-%1.json").arg(++accounts_));
        if (!file.isEmpty())
            QVERIFY(writeHolidays(path, file, QDateTime::currentDateTime()));
        QFile config(dir_.filePath(QStringLiteral("holidays-bad-config.json")));
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(QJsonDocument(QJsonObject{{QStringLiteral("holidays_file"), path}}).toJson());
        config.close();
        const brimbell::test::ProgramRun p =
            startRefused({QStringLiteral("--mail"), QStringLiteral("console"), QStringLiteral("--config"),
                          config.fileName(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        QCOMPARE(p.code, 2);
        const QString text = p.err;
        QVERIFY2(text.startsWith(QStringLiteral("brimbell-service: ")) && text.contains(path) &&
                     text.contains(error),
                 qPrintable(text));
    }

    void descriptorLimitIsRaisedAtStart() {
        // A soft limit of 1024 let a thousand idle clients stop the service.
        rlimit mine{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &mine), 0);
        if (mine.rlim_max <= 256)
            QSKIP("the hard descriptor limit leaves nothing to raise");
        const rlimit lowered{256, mine.rlim_max};
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0); // the service inherits it
        std::unique_ptr<ServiceProcess> s = newService(QStringLiteral("limits"));
        const bool started = s->start();
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &mine), 0);
        QVERIFY2(started, qPrintable(s->log()));
        QFile limits(QStringLiteral("/proc/%1/limits").arg(s->pid()));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(limits.readAll());
        const QRegularExpression openFiles(QStringLiteral("Max open files\\s+(\\S+)\\s+(\\S+)"));
        const QRegularExpressionMatch m = openFiles.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        QCOMPARE(m.captured(1), m.captured(2));
        QCOMPARE(s->stop(), 0);
    }

    void durableAfterKill() {
        std::unique_ptr<ServiceProcess> s = newService(QStringLiteral("durable"));
        QVERIFY2(s->start(), qPrintable(s->log()));
        const QByteArray token = s->login(account("durable"), nextClock());
        QVERIFY(!token.isEmpty());

        // A stream of adds, several in flight; kill -9 in the middle of it.
        QNetworkAccessManager network;
        QSet<QString> answered;
        int sent = 0;
        bool killed = false;
        std::function<void()> sendOne = [&]() {
            if (killed)
                return;
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/alarm/add").arg(s->port())));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            request.setRawHeader("x-user-token", token);
            QNetworkReply* reply = network.post(request, "{\"category\": \"0\", \"content\": \"{\\\"n\\\":" +
                                                             QByteArray::number(++sent) + "}\"}");
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply]() {
                const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
                if (reply->error() == QNetworkReply::NoError &&
                    answer.value(QStringLiteral("retcode")).toInt(-1) == 0)
                    answered.insert(answer.value(QStringLiteral("data"))
                                        .toObject()
                                        .value(QStringLiteral("id"))
                                        .toString());
                reply->deleteLater();
                if (answered.size() >= 150 && !killed) {
                    killed = true;
                    s->kill();
                }
                sendOne();
            });
        };
        for (int i = 0; i < 6; ++i)
            sendOne();
        QTRY_VERIFY_WITH_TIMEOUT(killed, 60000);
        QVERIFY(!s->running());

        QVERIFY2(s->start(), qPrintable(s->log()));
        const HttpAnswer a = s->post(QStringLiteral("query"), queryAll(QStringLiteral("0")), token);
        QCOMPARE(a.retcode(), 0);
        QSet<QString> present;
        QSet<qint64> orders;
        const QJsonArray stored = a.data().toObject().value(QStringLiteral("rows")).toArray();
        for (const QJsonValue& row : stored) {
            present.insert(row.toObject().value(QStringLiteral("id")).toString());
            orders.insert(row.toObject().value(QStringLiteral("display_order")).toInteger());
        }
        for (const QString& id : std::as_const(answered))
            QVERIFY2(present.contains(id), qPrintable(QStringLiteral("answered add %1 is gone").arg(id)));
        // Adds that ran side by side (and committed together) still each
        // stand one above the last.
        QCOMPARE(orders.size(), stored.size());
        QCOMPARE(a.data().toObject().value(QStringLiteral("total")).toInt(), stored.size());
        QCOMPARE(s->stop(), 0);
    }

    void stopFinishesRequestsInFlight() {
        std::unique_ptr<ServiceProcess> s = newService(QStringLiteral("graceful"));
        QVERIFY2(s->start(), qPrintable(s->log()));
        const QByteArray token = s->login(account("graceful"), nextClock());
        QVERIFY(!token.isEmpty());
        const QByteArray body = "{\"category\": \"0\", \"content\": \"{\\\"name\\\":\\\"in flight\\\"}\"}";
        QTcpSocket raw;
        raw.connectToHost(QStringLiteral("127.0.0.1"), s->port());
        QVERIFY(raw.waitForConnected(5000));
        raw.write(
            "POST /api/alarm/add HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nx-user-token: " +
            token + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body.left(10));
        QVERIFY(raw.waitForBytesWritten(5000));
        s->terminate();
        QTRY_VERIFY_WITH_TIMEOUT(
            (s->pollLog(), s->log().contains(QStringLiteral("finishing requests in flight"))), 10000);
        raw.write(body.mid(10));
        QTRY_VERIFY_WITH_TIMEOUT(raw.bytesAvailable() > 0 || raw.state() == QAbstractSocket::UnconnectedState,
                                 10000);
        if (raw.state() != QAbstractSocket::UnconnectedState)
            QVERIFY(raw.waitForDisconnected(10000));
        const QByteArray answer = raw.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QVERIFY(answer.contains("\"retcode\":0"));
        // A keep-alive client learns that this connection ends here.
        QVERIFY(answer.contains("Connection: close\r\n"));
        QCOMPARE(s->stop(), 0);
        QVERIFY(s->log().contains(QStringLiteral("[service] stopped")));
    }

#ifdef BRIMBELL_SERVICE_ON_POSTGRES
    void droppedConnectionIsReadAgain() {
        const QByteArray token = service_->login(account("dropped"), nextClock());
        QVERIFY(!token.isEmpty());
        addRecord(token, QStringLiteral("0"), QStringLiteral("{}"));
        // The database ends every connection of the service, as a restart
        // or a failover would.
        {
            const QUrl url(database_);
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("terminator"));
            db.setHostName(url.host());
            db.setPort(url.port(5432));
            db.setUserName(url.userName());
            db.setDatabaseName(url.path().mid(1));
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY(
                q.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                                      " WHERE datname = current_database() AND pid <> pg_backend_pid()")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("terminator"));
        // Every worker's first read meets the dropped connection; none of
        // them answers with a failure.
        for (int i = 0; i < 12; ++i) {
            const HttpAnswer a =
                service_->post(QStringLiteral("query"), queryAll(QStringLiteral("0")), token);
            QCOMPARE(a.retcode(), 0);
            QCOMPARE(a.data().toObject().value(QStringLiteral("rows")).toArray().size(), 1);
        }
        QVERIFY(service_->log().contains(QStringLiteral("reconnected to read again")));
    }

    void twoNodesShareALogin() {
        std::unique_ptr<ServiceProcess> other = newService(QStringLiteral("second-node"));
        QVERIFY2(other->start(), qPrintable(other->log()));
        const QString who = account("nodes");
        const qint64 t = nextClock();
        // The code is asked for on one node and used on the other.
        QCOMPARE(
            service_
                ->post(QStringLiteral("auth/sendCode"), QJsonObject{{QStringLiteral("account"), who}}, {}, t)
                .retcode(),
            0);
        QCOMPARE(other
                     ->post(QStringLiteral("auth/sendCode"), QJsonObject{{QStringLiteral("account"), who}},
                            {}, t + kSecond)
                     .retcode(),
                 429);
        const HttpAnswer login = other->post(
            QStringLiteral("user/loginWithCode"),
            obj({{QStringLiteral("account"), who}, {QStringLiteral("code"), service_->codesFor(who).last()}}),
            {}, t + 2 * kSecond);
        QCOMPARE(login.retcode(), 0);
        const QByteArray token = login.token;
        const QString id = other
                               ->post(QStringLiteral("add"),
                                      obj({{QStringLiteral("category"), QStringLiteral("0")},
                                           {QStringLiteral("content"), QStringLiteral("{}")}}),
                                      token, t + 3 * kSecond)
                               .data()
                               .toObject()
                               .value(QStringLiteral("id"))
                               .toString();
        const HttpAnswer q =
            service_->post(QStringLiteral("query"), queryAll(QStringLiteral("0")), token, t + 4 * kSecond);
        QCOMPARE(q.retcode(), 0);
        QCOMPARE(q.data()
                     .toObject()
                     .value(QStringLiteral("rows"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("id"))
                     .toString(),
                 id);
        // A use on one node renews the token for both.
        QCOMPARE(other->post(QStringLiteral("query"), queryAll(), token, t + 25 * kDay).retcode(), 0);
        QCOMPARE(service_->post(QStringLiteral("query"), queryAll(), token, t + 50 * kDay).retcode(), 0);
        QCOMPARE(other->stop(), 0);
        clock_ += 60 * kDay;
    }
#endif
};

} // namespace brimbell

QTEST_GUILESS_MAIN(brimbell::ServiceTest)
#include "tst_service.moc"
