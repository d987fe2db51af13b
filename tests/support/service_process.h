// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace brimbell::test {

struct HttpAnswer {
    int status = 0;   // HTTP status, 0 when no answer came
    QJsonObject json; // the parsed body when it is an object
    QByteArray raw;
    QByteArray token; // the x-user-token answer header
    QByteArray allow;

    int retcode() const { return json.value(QStringLiteral("retcode")).toInt(-1); }
    QString msg() const { return json.value(QStringLiteral("msg")).toString(); }
    QJsonValue data() const { return json.value(QStringLiteral("data")); }
};

// The real brimbell-service on a free loopback port, with its mail in an
// outbox folder and its records in a SQLite folder or a PostgreSQL database.
// start() returns once the service answers /healthz; error() says why not.
class ServiceProcess {
public:
    // SQLite and the outbox in a temporary folder of its own.
    ServiceProcess();
    // Folders the test chooses (kept across restarts), or `database`, a
    // PostgreSQL address, instead of the SQLite folder; `arguments` go to
    // every start.
    ServiceProcess(QString dataDir, QString outbox, QString database = {}, QStringList arguments = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    bool start(const QStringList& extraArguments = {});
    QString error() const { return error_; }
    // SIGTERM; returns the exit code (-1 if it did not exit normally).
    int stop();
    void kill();
    // SIGTERM without waiting for the exit.
    void terminate() { process_.terminate(); }
    void pollLog() { readLog(); }
    bool running() const;
    quint16 port() const { return port_; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }
    qint64 pid() const { return process_.processId(); }
    QString log() const { return log_; }
    QString outbox() const { return outbox_; }

    HttpAnswer call(const QByteArray& method, const QString& path, const QByteArray& body,
                    const QByteArray& token = {}, qint64 clock = 0,
                    const QList<QPair<QByteArray, QByteArray>>& headers = {});
    HttpAnswer post(const QString& endpoint, const QJsonValue& body, const QByteArray& token = {},
                    qint64 clock = 0);

    // Every code mailed to `account`, oldest first, and the newest of them.
    QStringList codesFor(const QString& account) const;
    QString codeFor(const QString& account) const;
    int mailCount() const;
    // Mails a code and signs in with it; an empty token on failure.
    QByteArray login(const QString& account, qint64 clock);

private:
    void readLog();
    bool waitUntilHealthy();

    std::unique_ptr<QTemporaryDir> ownDir_; // only without folders of the test's
    QString dataDir_;
    QString outbox_;
    QString database_;
    QStringList arguments_;
    QProcess process_;
    QString log_;
    QString error_;
    quint16 port_ = 0;
    QNetworkAccessManager network_;
};

// The PostgreSQL the suite runs on: a fresh database per test process on the
// cluster that BRIMBELL_TEST_PG_URL names.
class PostgresDatabase {
public:
    // Returns an error text, empty on success.
    QString create();
    void drop();
    QString url() const { return url_; }

private:
    QString adminUrl_;
    QString name_;
    QString url_;
};

} // namespace brimbell::test
