// SPDX-License-Identifier: MIT
#include "service/http_front.h"

#include "service/alarm_api.h"
#include "service/client_address.h"
#include "service/connection_guard.h"
#include "service/refusals.h"

#include <QDateTime>
#include <QDebug>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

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
            qWarning().noquote() << u"[service] too many connections from %1; closing the newest"_s.arg(key);
            socket->abort();
            delete socket;
            return;
        }
        c.limitKey = key;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    c.guard = new ConnectionGuard(socket, this);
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
    const auto found = connections_.constFind(socket);
    ConnectionGuard* guard = found == connections_.constEnd() ? nullptr : found->guard;
    if (guard && !guard->takesAnswers())
        return true; // after a closing answer
    if (socket->bytesToWrite() > maxUnsentPerConnection) {
        // Asks and never reads: stop producing for it.
        qWarning().noquote() << u"[service] a client does not read its answers; closing the connection"_s;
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

    ApiReply reply = api_.handle(r);
    if (reply.rawData.size() > 1024 * 1024 && unsentBytes() + reply.rawData.size() > maxUnsentPerWorker) {
        qWarning().noquote() << u"[service] unsent answers are too large; refusing a large one for now"_s;
        reply = ApiReply();
        reply.retcode = 503;
        reply.msg = Refusal::unavailable;
    }
    // A large answer goes out in its parts, without one more copy of it.
    const QByteArray before = reply.rawData.isNull() ? reply.body() : reply.bodyBefore();
    const QByteArray after = reply.rawData.isNull() ? QByteArray() : reply.bodyAfter();
    const qint64 length = before.size() + reply.rawData.size() + after.size();
    const bool closes = guard && guard->answerCloses();
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.httpStatus));
    responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Content-Length", QByteArray::number(length));
    if (closes)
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
    const double started = guard ? guard->elapsedMs() : 0.0;
    qInfo().noquote() << u"[request] %1 %2 %3 %4 %5 %6ms"_s
                             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                                  QString::fromLatin1(r.method),
                                  QString::fromLatin1(url.path(QUrl::FullyEncoded).left(200).toLatin1()))
                             .arg(reply.httpStatus)
                             .arg(reply.retcode)
                             .arg(started, 0, 'f', 2);
    if (guard)
        guard->requestAnswered();
    return true;
}

void HttpFront::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    // handleRequest answers every request itself; this is only a safety net.
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace brimbell
