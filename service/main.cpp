// SPDX-License-Identifier: MIT
// brimbell-service: the Alarm service the desktop program signs in to.
#include "service/client_address.h"
#include "service/holiday_file.h"
#include "service/listener.h"
#include "service/mailer.h"
#include "service/service_config.h"
#include "service/service_worker.h"
#include "service/sql_storage.h"
#include "service/stop_signals.h"
#include "service/write_pool.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QHostAddress>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

QtMessageHandler defaultHandler = nullptr;

void filterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The workers feed QtHttpServer from servers that do not listen
    // themselves (one socket accepts for all); its warning about that is noise.
    if ((context.category && qstrcmp(context.category, "qt.httpserver") == 0 &&
         message.contains(u"is not listening")) ||
        message.startsWith(u"QTcpServer::nextPendingConnection() called while not listening"))
        return;
    defaultHandler(type, context, message);
}

// Every connection is a descriptor; the soft limit (often 1024) would let a
// thousand idle clients stop the service, while the hard limit is ours to take.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        qWarning().noquote()
            << QStringLiteral("[service] cannot raise the descriptor limit above %1").arg(before);
}

// SQLite's global memory statistics take one process-wide mutex on every
// allocation, which the workers then queue on. The service reads no such
// statistics. This must run before SQLite is first used.
void tuneSqlite() {
    if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK)
        qWarning().noquote() << QStringLiteral("[service] SQLite memory statistics stay on");
}

brimbell::SqlStorage::Options storageOptions(const brimbell::ServiceConfig& config, QString* described) {
    brimbell::SqlStorage::Options options;
    if (config.database.isEmpty()) {
        options.dialect = brimbell::SqlDialect::Sqlite;
        options.sqlitePath =
            QDir(config.dataDir).absoluteFilePath(QStringLiteral("brimbell-service.sqlite3"));
        options.writeLock = std::make_shared<std::mutex>();
        options.groupCommit = brimbell::SqlStorage::newGroupCommit();
        *described = QStringLiteral("SQLite %1").arg(options.sqlitePath);
    } else {
        options.dialect = brimbell::SqlDialect::Postgres;
        options.postgresUrl = QUrl(config.database);
        options.postgresPassword = config.databasePassword;
        const QUrl& u = options.postgresUrl;
        *described = QStringLiteral("PostgreSQL %1:%2%3").arg(u.host()).arg(u.port(5432)).arg(u.path());
    }
    return options;
}

// The workers, each with its storage open; an error text when one fails.
QString startWorkers(const brimbell::ServiceConfig& config, const brimbell::SqlStorage::Options& options,
                     brimbell::Mailer& mailer, brimbell::ConnectionLimiter& limiter,
                     brimbell::WritePool* writes, QList<brimbell::ServiceWorker*>* workers) {
    for (int i = 0; i < config.threads; ++i) {
        auto* worker = new brimbell::ServiceWorker(
            config, [options]() { return std::make_unique<brimbell::SqlStorage>(options); }, mailer, &limiter,
            writes);
        workers->append(worker);
        if (QString e = worker->startAndWait(); !e.isEmpty())
            return e;
    }
    return {};
}

// SIGTERM/SIGINT: stop taking connections and let the requests in flight
// finish; the workers end once their connections are gone.
void stopGracefully(QCoreApplication& app, brimbell::Listener& listener,
                    const QList<brimbell::ServiceWorker*>& workers, int number) {
    qInfo().noquote() << QStringLiteral("[service] signal %1: finishing requests in flight").arg(number);
    listener.close();
    for (brimbell::ServiceWorker* worker : workers)
        worker->drain();
    // A client that never reads its answer must not hold the stop up.
    QTimer::singleShot(20000, &app, []() {
        qWarning().noquote() << QStringLiteral(
            "[service] connections still open after 20 s; stopping anyway");
        std::fflush(stderr);
        std::_Exit(0);
    });
}

} // namespace

int main(int argc, char** argv) {
    raiseDescriptorLimit();
    tuneSqlite();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brimbell-service"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRIMBELL_VERSION));
    defaultHandler = qInstallMessageHandler(filterMessages);

    brimbell::ServiceConfig config;
    QString help;
    if (const QString error = config.load(app.arguments(), &help); !error.isEmpty()) {
        std::fprintf(stderr, "brimbell-service: %s\n", qUtf8Printable(error));
        return 2;
    }
    if (!help.isEmpty()) {
        std::fputs(qUtf8Printable(help), stdout);
        return 0;
    }

    curl_global_init(CURL_GLOBAL_DEFAULT);
    QString error;
    std::unique_ptr<brimbell::Mailer> mailer = brimbell::Mailer::create(config, &error);
    if (!mailer) {
        std::fprintf(stderr, "brimbell-service: %s\n", qUtf8Printable(error));
        return 2;
    }

    QString storageText;
    const brimbell::SqlStorage::Options options = storageOptions(config, &storageText);
    brimbell::ConnectionLimiter limiter(config.connectionsPerClient);
    // On SQLite the record writes wait for a shared fsync on threads of
    // their own; PostgreSQL commits each on the worker's connection.
    std::unique_ptr<brimbell::WritePool> writes;
    if (options.dialect == brimbell::SqlDialect::Sqlite) {
        writes = std::make_unique<brimbell::WritePool>(
            config, [options]() { return std::make_unique<brimbell::SqlStorage>(options); }, *mailer);
        if (const QString e = writes->start(config.writeThreads); !e.isEmpty()) {
            std::fprintf(stderr, "brimbell-service: %s\n", qUtf8Printable(e));
            return 1;
        }
    }
    QList<brimbell::ServiceWorker*> workers;
    auto cleanup = [&workers]() {
        for (brimbell::ServiceWorker* w : std::as_const(workers))
            delete w;
        workers.clear();
    };
    if (const QString e = startWorkers(config, options, *mailer, limiter, writes.get(), &workers);
        !e.isEmpty()) {
        std::fprintf(stderr, "brimbell-service: %s\n", qUtf8Printable(e));
        cleanup();
        return 1;
    }

    // Signals are caught before the address is announced, so a stop that
    // follows the announcement always finishes gracefully.
    brimbell::StopSignals stopSignals;
    brimbell::Listener listener(workers);
    if (!listener.listen(QHostAddress(config.listenHost), config.listenPort)) {
        std::fprintf(stderr, "brimbell-service: cannot listen on %s:%u: %s\n",
                     qUtf8Printable(config.listenHost), unsigned(config.listenPort),
                     qUtf8Printable(listener.errorString()));
        cleanup();
        return 1;
    }

    qInfo().noquote() << QStringLiteral("[service] storage: %1").arg(storageText);
    qInfo().noquote() << QStringLiteral("[service] mail: %1").arg(mailer->describe());
    qInfo().noquote() << QStringLiteral("[service] holidays: %1 (%2 years)")
                             .arg(config.holidays->path())
                             .arg(config.holidays->years().size());
    if (config.testClock)
        qWarning().noquote() << QStringLiteral(
            "[service] test clock on: requests may set the time (tests only)");
    const QString shownHost =
        config.listenHost.contains(u':') ? u'[' + config.listenHost + u']' : config.listenHost;
    qInfo().noquote() << QStringLiteral("[service] listening on http://%1:%2 with %3 workers")
                             .arg(shownHost)
                             .arg(listener.serverPort())
                             .arg(workers.size());

    int remaining = int(workers.size());
    for (brimbell::ServiceWorker* worker : std::as_const(workers)) {
        QObject::connect(worker, &QThread::finished, &app, [&remaining]() {
            if (--remaining == 0)
                QCoreApplication::quit();
        });
    }
    bool stopping = false;
    QObject::connect(&stopSignals, &brimbell::StopSignals::stopRequested, &app, [&](int number) {
        if (stopping)
            return;
        stopping = true;
        stopGracefully(app, listener, workers, number);
    });

    const int status = app.exec();
    for (brimbell::ServiceWorker* worker : std::as_const(workers))
        worker->wait();
    QThreadPool::globalInstance()->waitForDone(30000);
    cleanup();
    curl_global_cleanup();
    qInfo().noquote() << QStringLiteral("[service] stopped");
    return status;
}
