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

namespace brimbell {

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

// Starts the real brimbell-service on a free port with its own outbox (and
// SQLite folder or PostgreSQL database), and waits until /healthz answers.
class ServiceProcess {
public:
    ServiceProcess(QString dataDir, QString outbox, QString database);
    ~ServiceProcess();

    bool start(const QStringList& extraArguments = {});
    // SIGTERM; returns the exit code (-1 if it did not exit normally).
    int stop();
    void kill();
    // SIGTERM without waiting for the exit.
    void terminate() { process_.terminate(); }
    void pollLog() { readLog(); }
    bool running() const;
    quint16 port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    QString log() const { return log_; }
    QString outbox() const { return outbox_; }

    HttpAnswer call(const QByteArray& method, const QString& path, const QByteArray& body,
                    const QByteArray& token = {}, qint64 clock = 0,
                    const QList<QPair<QByteArray, QByteArray>>& headers = {});
    HttpAnswer post(const QString& endpoint, const QJsonValue& body, const QByteArray& token = {},
                    qint64 clock = 0);

    // Every code mailed to `account`, oldest first.
    QStringList codesFor(const QString& account) const;
    // Mails a code and signs in with it; an empty token on failure.
    QByteArray login(const QString& account, qint64 clock);

private:
    void readLog();

    QString dataDir_;
    QString outbox_;
    QString database_;
    QProcess process_;
    QString log_;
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

} // namespace brimbell
