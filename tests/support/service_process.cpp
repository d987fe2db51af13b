// SPDX-License-Identifier: MIT
#include "tests/support/service_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUrl>

namespace brimbell::test {

// Starts the service as a child process, talks to it over HTTP and reads the codes it mails from
// the outbox folder, and also makes and drops the PostgreSQL database a suite may use. A start
// picks the port out of the service's log, then asks for its health until it answers, and only
// after that do requests have a port to go to. Requests run a local event loop until the reply is
// finished, so callers see them as blocking. Signing in joins the two sides: one request causes a
// mail, and the code found in it goes into the next request.
ServiceProcess::ServiceProcess() : ownDir_(std::make_unique<QTemporaryDir>()) {
    dataDir_ = ownDir_->filePath(QStringLiteral("data"));
    outbox_ = ownDir_->filePath(QStringLiteral("outbox"));
}

// ownDir_ stays null here, so the folders are not removed with this object and a second one can be
// started on them.
ServiceProcess::ServiceProcess(QString dataDir, QString outbox, QString database, QStringList arguments)
    : dataDir_(std::move(dataDir)), outbox_(std::move(outbox)), database_(std::move(database)),
      arguments_(std::move(arguments)) {}

// SIGKILL, not a clean stop: a test that cares about the exit code has to call stop() itself.
ServiceProcess::~ServiceProcess() {
    if (running()) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool ServiceProcess::running() const {
    return process_.state() != QProcess::NotRunning;
}

void ServiceProcess::readLog() {
    // Reading drains the stderr buffer, so log_ is the one place where the text is kept; callers
    // read before they use it.
    log_ += QString::fromUtf8(process_.readAllStandardError());
}

bool ServiceProcess::start(const QStringList& extraArguments) {
    const QString binary =
        qEnvironmentVariable("BRIMBELL_BINARY_DIR") + QStringLiteral("/bin/brimbell-service");
    error_.clear();
    if (!QFileInfo::exists(binary)) {
        error_ = QStringLiteral("no service program at ") + binary;
        return false;
    }
    // Port 0: the service takes a free one and names it in its log.
    QStringList arguments{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--mail"),
                          QStringLiteral("outbox:") + outbox_};
    // A database address takes the place of the data folder; the service gets one of the two
    // options, never both.
    if (database_.isEmpty()) {
        arguments << QStringLiteral("--data-dir") << dataDir_;
        QDir().mkpath(dataDir_);
    } else {
        arguments << QStringLiteral("--database") << database_;
    }
    // Arguments for this start alone come last, after those given for all starts.
    arguments << arguments_ << extraArguments;
    // The log and port of an earlier run must go first, or the loop below would end at once or
    // find the old announcement.
    log_.clear();
    port_ = 0;
    process_.setProgram(binary);
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setReadChannel(QProcess::StandardError);
    process_.start();
    if (!process_.waitForStarted(10000)) {
        error_ = process_.errorString();
        return false;
    }
    // start() resets the read channel; the announcement comes on stderr.
    process_.setReadChannel(QProcess::StandardError);
    static const QRegularExpression announced(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    const QDeadlineTimer deadline(20000);
    while (port_ == 0 && !deadline.hasExpired()) {
        // Held to at least 1 ms, in case the time runs out between the loop's check and this call.
        // A false result means silence until the deadline or a service that has exited.
        if (!process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        readLog();
        const QRegularExpressionMatch m = announced.match(log_);
        if (m.hasMatch())
            port_ = quint16(m.captured(1).toUInt());
    }
    // Whatever the service printed before it gave up is read now, so that the error text holds its
    // reason.
    if (port_ == 0) {
        readLog();
        error_ = QStringLiteral("the service did not start: ") + log_;
        qWarning().noquote() << error_;
        return false;
    }
    if (!waitUntilHealthy()) {
        error_ = QStringLiteral("/healthz never answered: ") + log_;
        return false;
    }
    return true;
}

// Ready when /healthz answers 200; one that takes the connection but never
// answers is not ready either.
bool ServiceProcess::waitUntilHealthy() {
    const QDeadlineTimer deadline(20000);
    // Also ends when the service exits, so that a crash after the announcement does not cost the
    // full 20 seconds.
    while (!deadline.hasExpired() && running()) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/healthz").arg(port_)));
        // Bounds a single try, so a request that hangs leaves time for further ones before the
        // deadline.
        request.setTransferTimeout(2000);
        QNetworkReply* reply = network_.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that is already finished will not emit the signal again, and the loop would then
        // never quit.
        if (!reply->isFinished())
            loop.exec();
        readLog();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        if (status == 200)
            return true;
    }
    return false;
}

int ServiceProcess::stop() {
    process_.terminate();
    // On a timeout the process is left running; the destructor or kill() ends it.
    if (!process_.waitForFinished(30000))
        return -1;
    readLog();
    // After a crash exitCode() means nothing, so -1 is returned in its place.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void ServiceProcess::kill() {
    process_.kill();
    process_.waitForFinished(10000);
    readLog();
}

HttpAnswer ServiceProcess::call(const QByteArray& method, const QString& path, const QByteArray& body,
                                const QByteArray& token, qint64 clock,
                                const QList<QPair<QByteArray, QByteArray>>& headers) {
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("x-user-token", token);
    // Zero, the default, sends no clock header at all.
    if (clock > 0)
        request.setRawHeader("x-test-clock", QByteArray::number(clock));
    // Set last, so a header given by the test replaces one of the same name set above.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(20000);
    QNetworkReply* reply = network_.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    readLog();
    HttpAnswer answer;
    // With no answer the attribute is missing and toInt() gives 0, the status that stands for no
    // answer.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.raw = reply->readAll();
    answer.token = reply->rawHeader("x-user-token");
    answer.allow = reply->rawHeader("Allow");
    // A body that is not a JSON object gives an empty one, and retcode() then returns -1.
    answer.json = QJsonDocument::fromJson(answer.raw).object();
    reply->deleteLater();
    return answer;
}

HttpAnswer ServiceProcess::post(const QString& endpoint, const QJsonValue& body, const QByteArray& token,
                                qint64 clock) {
    // A value that is neither array nor object, such as null, is sent as "{}".
    const QByteArray bytes = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    return call("POST", QStringLiteral("/api/alarm/") + endpoint, bytes, token, clock);
}

QStringList ServiceProcess::codesFor(const QString& account) const {
    QDir dir(outbox_);
    QList<QPair<QPair<qint64, qint64>, QString>> mails;
    for (const QString& name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files)) {
        // chopped(4) takes off ".eml"; "1700-2-31-77.eml" gives the time 1700 and the number 2.
        const QStringList parts = name.chopped(4).split(u'-');
        if (parts.size() >= 2) // <time>-<n>-<process>-<random>
            mails.append({{parts.at(0).toLongLong(), parts.at(1).toLongLong()}, name});
    }
    // Sorted as numbers, by time and then by count: as text, "10" would come before "9" and the
    // newest code would not be last.
    std::sort(mails.begin(), mails.end());
    QStringList codes;
    static const QRegularExpression digits(QStringLiteral("(\\d{6})"));
    for (const auto& mail : std::as_const(mails)) {
        QFile file(dir.filePath(mail.second));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray eml = file.readAll();
        const qsizetype split = eml.indexOf("\r\n\r\n");
        // The line breaks on both sides make the address match as a whole, so "a@b" is not found
        // in "aa@b". They also mean that To must have a header line before and after it, since the
        // part left of the split has no closing line break.
        if (split < 0 || !eml.left(split).contains(QByteArray("\r\nTo: " + account.toUtf8() + "\r\n")))
            continue;
        // The 4 skips the blank line's "\r\n\r\n"; the body after it is read as base64.
        const QString text = QString::fromUtf8(QByteArray::fromBase64(eml.mid(split + 4)));
        // Only the first run of six digits counts, so a mail adds at most one code.
        const QRegularExpressionMatch m = digits.match(text);
        if (m.hasMatch())
            codes << m.captured(1);
    }
    return codes;
}

QString ServiceProcess::codeFor(const QString& account) const {
    const QStringList codes = codesFor(account);
    return codes.isEmpty() ? QString() : codes.constLast();
}

// Counts the mails to all accounts, including those from which codesFor() gets no code.
int ServiceProcess::mailCount() const {
    return int(QDir(outbox_).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
}

QByteArray ServiceProcess::login(const QString& account, qint64 clock) {
    // Any retcode but 0 ends here, and so does a missing answer, whose retcode is -1.
    if (post(QStringLiteral("auth/sendCode"), QJsonObject{{QStringLiteral("account"), account}}, {}, clock)
            .retcode() != 0)
        return {};
    const QStringList codes = codesFor(account);
    if (codes.isEmpty())
        return {};
    // The newest code is used, as older mails to the account stay in the outbox. Both requests
    // carry the same clock.
    const HttpAnswer answer =
        post(QStringLiteral("user/loginWithCode"),
             QJsonObject{{QStringLiteral("account"), account}, {QStringLiteral("code"), codes.constLast()}},
             {}, clock);
    return answer.retcode() == 0 ? answer.token : QByteArray();
}

QString PostgresDatabase::create() {
    adminUrl_ = qEnvironmentVariable("BRIMBELL_TEST_PG_URL");
    if (adminUrl_.isEmpty())
        return QStringLiteral("BRIMBELL_TEST_PG_URL is not set");
    const QUrl admin(adminUrl_);
    // The process id and a random number below 16777216 keep test processes on one cluster from
    // choosing the same name.
    name_ = QStringLiteral("brimbell_svc_%1_%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->generate() & 0xffffff);
    {
        // The connection stays registered as "admin" after this block, and drop() fetches it by
        // that name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        db.setHostName(admin.host());
        db.setPort(admin.port(5432));
        db.setUserName(admin.userName());
        // The path "/main" gives the database "main"; CREATE DATABASE has to be sent while
        // connected to one that exists.
        db.setDatabaseName(admin.path().mid(1));
        if (!db.open())
            return QStringLiteral("cannot reach %1: %2").arg(adminUrl_, db.lastError().text());
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE DATABASE ") + name_))
            return q.lastError().text();
    }
    // Copied from the admin address, so that user, host and port stay and only the database
    // changes.
    QUrl url = admin;
    url.setPath(QStringLiteral("/") + name_);
    url_ = url.toString();
    return {};
}

void PostgresDatabase::drop() {
    // Nothing was named, or it was dropped already, so a second call does nothing.
    if (name_.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("admin"));
        QSqlQuery q(db);
        // FORCE ends sessions still open on the database, for example those of a service that was
        // killed; without it they would make the drop fail.
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name_ + QStringLiteral(" WITH (FORCE)"));
        db.close();
    }
    // Comes after the block because Qt wants no QSqlDatabase or QSqlQuery of the connection alive
    // when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    name_.clear();
}

} // namespace brimbell::test
