// SPDX-License-Identifier: MIT
// brimbell-service: the Alarm service the desktop program signs in to.
#include "service/listener.h"
#include "service/mailer.h"
#include "service/service_config.h"
#include "service/service_worker.h"
#include "service/sql_storage.h"
#include "service/stop_signals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QHostAddress>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>

using namespace Qt::StringLiterals;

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"brimbell-service"_s);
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

    brimbell::SqlStorage::Options storageOptions;
    QString storageText;
    if (config.database.isEmpty()) {
        storageOptions.dialect = brimbell::SqlDialect::Sqlite;
        storageOptions.sqlitePath = QDir(config.dataDir).absoluteFilePath(u"brimbell-service.sqlite3"_s);
        storageOptions.writeLock = std::make_shared<std::mutex>();
        storageOptions.groupCommit = brimbell::SqlStorage::newGroupCommit();
        storageText = u"SQLite %1"_s.arg(storageOptions.sqlitePath);
    } else {
        storageOptions.dialect = brimbell::SqlDialect::Postgres;
        storageOptions.postgresUrl = QUrl(config.database);
        storageOptions.postgresPassword = config.databasePassword;
        const QUrl& u = storageOptions.postgresUrl;
        storageText = u"PostgreSQL %1:%2%3"_s.arg(u.host()).arg(u.port(5432)).arg(u.path());
    }

    QList<brimbell::ServiceWorker*> workers;
    auto cleanup = [&workers]() {
        for (brimbell::ServiceWorker* w : std::as_const(workers))
            delete w;
        workers.clear();
    };
    for (int i = 0; i < config.threads; ++i) {
        auto* worker = new brimbell::ServiceWorker(
            config, [storageOptions]() { return std::make_unique<brimbell::SqlStorage>(storageOptions); },
            *mailer);
        workers.append(worker);
        if (const QString e = worker->startAndWait(); !e.isEmpty()) {
            std::fprintf(stderr, "brimbell-service: %s\n", qUtf8Printable(e));
            cleanup();
            return 1;
        }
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

    qInfo().noquote() << u"[service] storage: %1"_s.arg(storageText);
    qInfo().noquote() << u"[service] mail: %1"_s.arg(mailer->describe());
    if (config.testClock)
        qWarning().noquote() << u"[service] test clock on: requests may set the time (tests only)"_s;
    const QString shownHost =
        config.listenHost.contains(u':') ? u'[' + config.listenHost + u']' : config.listenHost;
    qInfo().noquote() << u"[service] listening on http://%1:%2 with %3 workers"_s.arg(shownHost)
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
        qInfo().noquote() << u"[service] signal %1: finishing requests in flight"_s.arg(number);
        listener.close();
        for (brimbell::ServiceWorker* worker : std::as_const(workers))
            worker->drain();
        // A client that never reads its answer must not hold the stop up.
        QTimer::singleShot(20000, &app, []() {
            qWarning().noquote() << u"[service] connections still open after 20 s; stopping anyway"_s;
            std::fflush(stderr);
            std::_Exit(0);
        });
    });

    const int status = app.exec();
    for (brimbell::ServiceWorker* worker : std::as_const(workers))
        worker->wait();
    QThreadPool::globalInstance()->waitForDone(30000);
    cleanup();
    curl_global_cleanup();
    qInfo().noquote() << u"[service] stopped"_s;
    return status;
}
