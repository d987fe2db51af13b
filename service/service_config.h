// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace brimbell {

class HolidayFile;

// Everything the service is started with: command-line flags first, then the
// optional JSON config file, then the environment for secrets. Secrets never
// come from flags, so they never show up in a process list.
struct ServiceConfig {
    QString listenHost = QStringLiteral("127.0.0.1");
    quint16 listenPort = 8787;
    QString database;         // empty: SQLite in dataDir; else postgresql://...
    QString databasePassword; // BRIMBELL_DATABASE_PASSWORD or config file
    QString dataDir;
    QString mail; // console | outbox:DIR | smtp://... | smtps://...
    QString mailFrom;
    QString smtpUser;
    QString smtpPassword; // BRIMBELL_SMTP_PASSWORD or config file
    bool smtpRequireTls = true;
    int threads = 0;       // 0: chosen from the processor count
    int writeThreads = 64; // SQLite: threads that wait for the group commit
    bool testClock = false;
    qint64 tokenLifetimeMs = 30LL * 24 * 3600 * 1000;
    qint64 codeLifetimeMs = 10LL * 60 * 1000;
    int sendsPerMinute = 1;
    int sendsPerHour = 10;
    int sendsPerClientHour = 60;
    qint64 maxRecords = 10000; // per account
    int connectionsPerClient = 256;
    // Proxies whose X-Forwarded-For names the client the limits count.
    QList<QHostAddress> trustedProxies;
    QJsonObject ads;     // {height, urls, playSpeed}
    QJsonObject updates; // {platform: {url, lastest, force}}
    // The official holiday table the service answers from; by default the
    // one installed with the service (share/brimbell/holidays/cn.json next
    // to its bin folder). Checked at start, read again when it changes.
    QString holidaysFile;
    std::shared_ptr<HolidayFile> holidays;

    // The ads strip's rule, the same as the desktop program's: height a
    // whole number 0..1000, at most 20 pages, each an http(s) address with a
    // host, playSpeed a whole number of at least 0 when given. Returns what
    // breaks it, empty when nothing does.
    static QString checkAds(const QJsonObject& ads);

    // Fills the config from the arguments and the environment. Returns an
    // error text, empty on success. helpText/versionText are set when the
    // caller should print them and exit.
    QString load(const QStringList& arguments, QString* helpText);

private:
    QString readConfigFile(const QString& path, QString* listen);
    QString applyEnvironment();
    QString checkAll();
    QString loadHolidays();
};

} // namespace brimbell
