// SPDX-License-Identifier: MIT
#include "service/http_front.h"

#include "service/alarm_api.h"
#include "service/client_address.h"
#include "service/connection_guard.h"
#include "service/refusals.h"
#include "service/write_pool.h"

#include <QDateTime>
#include <QDebug>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brimbell {

// A TCP server that never listens: accepted sockets are pushed into it, and
// QtHttpServer takes them from it as from any other server.
class HttpFront::Inbox final : public QTcpServer {
public:
    using QTcpServer::QTcpServer;
    void push(QTcpSocket* socket) {
        // Emits pendingConnectionAvailable, which QtHttpServer 6.4 listens to.
        addPendingConnection(socket);
    }
};

// Calls handed to this worker from other threads: accepted sockets and the
// drain from the main thread, answers of writes from the write pool, whose
// threads are not Qt's. They wait here under a standard lock and wake the
// worker through an eventfd instead of going through Qt's event queue, whose
// lock ThreadSanitizer cannot follow; the worker runs every waiting call in
// one go.
class HttpFront::Mailbox final : public QObject {
public:
    // Check ok() before use.
    explicit Mailbox(QObject* parent) : QObject(parent) {
        fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd_ < 0)
            return;
        auto* notifier = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this]() { take(); });
    }
    ~Mailbox() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // From any thread.
    void put(std::function<void()> call) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(std::move(call));
        }
        eventfd_write(fd_, 1);
    }

private:
    // On the worker.
    void take() {
        eventfd_t count = 0;
        eventfd_read(fd_, &count);
        std::vector<std::function<void()>> calls;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            calls.swap(calls_);
        }
        for (const std::function<void()>& call : calls)
            call();
    }

    int fd_ = -1;
    std::mutex mutex_;
    std::vector<std::function<void()>> calls_;
};

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// The last X-Forwarded-For line: the one the nearest proxy wrote.
QByteArray forwardedFor(const QHttpServerRequest& request) {
    QByteArray value;
    const auto headers = request.headers();
    for (const auto& [name, v] : headers) {
        if (name.compare("x-forwarded-for", Qt::CaseInsensitive) == 0)
            value = v;
    }
    return value;
}

} // namespace

HttpFront::HttpFront(AlarmApi& api, Options options, QObject* parent)
    : QAbstractHttpServer(parent), api_(api), options_(std::move(options)), inbox_(new Inbox(this)) {
    bind(inbox_);
    mailbox_ = new Mailbox(this);
    if (!mailbox_->ok()) {
        qWarning().noquote() << QStringLiteral(
                                    "[service] no wake-up for calls to a worker (%1); using Qt's event queue")
                                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        delete mailbox_;
        mailbox_ = nullptr;
    }
}

HttpFront::~HttpFront() {
    // A write's answer is left for this object; none may be on its way
    // once it is gone.
    while (deferred_.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpFront::call(std::function<void()> call) {
    if (mailbox_)
        mailbox_->put(std::move(call));
    else
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void HttpFront::adopt(qintptr descriptor) {
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (draining_) {
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return;
    }
    Connection c;
    c.socket = socket;
    // A trusted proxy carries many clients; only direct clients are capped.
    if (options_.limiter && !options_.trustedProxies.contains(socket->peerAddress())) {
        const QString key = ClientAddress::limitKey(socket->peerAddress());
        if (!options_.limiter->acquire(key)) {
            qWarning().noquote()
                << QStringLiteral("[service] too many connections from %1; closing the newest").arg(key);
            socket->abort();
            delete socket;
            return;
        }
        c.limitKey = key;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    c.guard = new ConnectionGuard(socket, this);
    c.id = ++nextId_;
    byId_.insert(c.id, socket);
    connections_.insert(socket, c);
    connect(socket, &QObject::destroyed, this, &HttpFront::forget);
    inbox_->push(socket);
}

void HttpFront::forget(QObject* socket) {
    const auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    if (!it->limitKey.isEmpty() && options_.limiter)
        options_.limiter->release(it->limitKey);
    byId_.remove(it->id);
    connections_.erase(it);
    if (draining_ && connections_.isEmpty() && drained_) {
        auto done = std::move(drained_);
        drained_ = nullptr;
        done();
    }
}

void HttpFront::drain(std::function<void()> done) {
    draining_ = true;
    drained_ = std::move(done);
    if (connections_.isEmpty()) {
        auto finished = std::move(drained_);
        drained_ = nullptr;
        finished();
        return;
    }
    const auto connections = connections_.values();
    for (const Connection& c : connections)
        c.guard->drain();
}

qint64 HttpFront::unsentBytes() const {
    qint64 total = 0;
    for (const Connection& c : connections_)
        total += c.socket->bytesToWrite();
    return total;
}

bool HttpFront::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const auto found = connections_.find(socket);
    if (found == connections_.end())
        return true;
    Connection& c = *found;
    if (!c.guard->takesAnswers())
        return true; // after a closing answer
    if (socket->bytesToWrite() > maxUnsentPerConnection) {
        // Asks and never reads: stop producing for it.
        qWarning().noquote() << QStringLiteral(
            "[service] a client does not read its answers; closing the connection");
        socket->abort();
        return true;
    }

    ApiRequest r;
    r.method = methodName(request.method());
    const QUrl url = request.url();
    r.path = url.path();
    r.query = request.query();
    r.token = request.value("x-user-token");
    r.body = request.body();
    r.client = ClientAddress::limitKey(
        ClientAddress::resolve(request.remoteAddress(), forwardedFor(request), options_.trustedProxies));
    r.now = QDateTime::currentMSecsSinceEpoch();
    if (options_.testClock) {
        bool ok = false;
        const qint64 fake = request.value("x-test-clock").toLongLong(&ok);
        if (ok)
            r.now = fake;
    }

    auto answer = std::make_shared<Answer>();
    answer->responder = std::make_unique<QHttpServerResponder>(makeResponder(request, socket));
    answer->method = r.method;
    answer->path = QString::fromLatin1(url.path(QUrl::FullyEncoded).left(200).toLatin1());
    c.answers.push_back(answer);
    if (options_.writes && WritePool::takes(r)) {
        // The answer is written when the write is durable; meanwhile this
        // worker serves its other connections.
        const quint64 id = c.id;
        ++deferred_;
        // The answer moves on with the reply, so the pool's thread keeps no
        // share of it once this worker may have gone.
        options_.writes->submit(std::move(r), [this, id, answer](ApiReply reply) mutable {
            call([this, id, answer = std::move(answer), reply = std::move(reply)]() {
                finish(id, answer, reply);
            });
            --deferred_;
        });
        return true;
    }
    answer->reply = std::make_unique<ApiReply>(api_.handle(r));
    flush(c);
    return true;
}

void HttpFront::finish(quint64 connection, const std::shared_ptr<Answer>& answer, ApiReply reply) {
    const auto socket = byId_.constFind(connection);
    if (socket == byId_.constEnd())
        return; // the client went away
    answer->reply = std::make_unique<ApiReply>(std::move(reply));
    flush(connections_[socket.value()]);
}

void HttpFront::flush(Connection& c) {
    while (!c.answers.empty() && c.answers.front()->reply) {
        const std::shared_ptr<Answer> answer = c.answers.front();
        c.answers.pop_front();
        if (!c.guard->takesAnswers()) {
            c.answers.clear();
            return;
        }
        write(c, *answer);
    }
}

void HttpFront::write(Connection& c, Answer& answer) {
    ApiReply& reply = *answer.reply;
    if (reply.rawData.size() > 1024 * 1024 && unsentBytes() + reply.rawData.size() > maxUnsentPerWorker) {
        qWarning().noquote() << QStringLiteral(
            "[service] unsent answers are too large; refusing a large one for now");
        reply = ApiReply();
        reply.retcode = 503;
        reply.msg = Refusal::unavailable;
    }
    // A large answer goes out in its parts, without one more copy of it.
    const QByteArray before = reply.rawData.isNull() ? reply.body() : reply.bodyBefore();
    const QByteArray after = reply.rawData.isNull() ? QByteArray() : reply.bodyAfter();
    const qint64 length = before.size() + reply.rawData.size() + after.size();
    QHttpServerResponder& responder = *answer.responder;
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.httpStatus));
    responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Content-Length", QByteArray::number(length));
    if (c.guard->answerCloses())
        responder.writeHeader("Connection", "close");
    if (!reply.token.isEmpty())
        responder.writeHeader("x-user-token", reply.token);
    if (!reply.allow.isEmpty())
        responder.writeHeader("Allow", reply.allow);
    responder.writeBody(before);
    if (!reply.rawData.isNull()) {
        responder.writeBody(reply.rawData);
        reply.rawData = QByteArray();
        responder.writeBody(after);
    }

    // One line per request; never the body, the token or the query string.
    qInfo().noquote() << QStringLiteral("[request] %1 %2 %3 %4 %5 %6ms")
                             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                                  QString::fromLatin1(answer.method), answer.path)
                             .arg(reply.httpStatus)
                             .arg(reply.retcode)
                             .arg(c.guard->elapsedMs(), 0, 'f', 2);
    c.guard->requestAnswered();
}

void HttpFront::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    // handleRequest answers every request itself; this is only a safety net.
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace brimbell
