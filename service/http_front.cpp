// SPDX-License-Identifier: MIT
#include "service/http_front.h"

#include "service/alarm_api.h"
#include "service/connection_guard.h"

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

} // namespace

HttpFront::HttpFront(AlarmApi& api, bool testClock, QObject* parent)
    : QAbstractHttpServer(parent), api_(api), testClock_(testClock), inbox_(new Inbox(this)) {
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
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    guards_.insert(socket, new ConnectionGuard(socket, this));
    connect(socket, &QObject::destroyed, this, &HttpFront::forget);
    inbox_->push(socket);
}

void HttpFront::forget(QObject* socket) {
    guards_.remove(socket);
    if (draining_ && guards_.isEmpty() && drained_) {
        auto done = std::move(drained_);
        drained_ = nullptr;
        done();
    }
}

void HttpFront::drain(std::function<void()> done) {
    draining_ = true;
    drained_ = std::move(done);
    if (guards_.isEmpty()) {
        auto finished = std::move(drained_);
        drained_ = nullptr;
        finished();
        return;
    }
    const auto guards = guards_.values();
    for (ConnectionGuard* guard : guards)
        guard->drain();
}

bool HttpFront::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    ConnectionGuard* guard = guards_.value(socket);
    ApiRequest r;
    r.method = methodName(request.method());
    const QUrl url = request.url();
    r.path = url.path();
    r.query = request.query();
    r.token = request.value("x-user-token");
    r.body = request.body();
    r.client = request.remoteAddress().toString();
    r.now = QDateTime::currentMSecsSinceEpoch();
    if (testClock_) {
        bool ok = false;
        const qint64 fake = request.value("x-test-clock").toLongLong(&ok);
        if (ok)
            r.now = fake;
    }

    const ApiReply reply = api_.handle(r);
    const QByteArray body = reply.body();
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.httpStatus));
    responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    if (!reply.token.isEmpty())
        responder.writeHeader("x-user-token", reply.token);
    if (!reply.allow.isEmpty())
        responder.writeHeader("Allow", reply.allow);
    responder.writeBody(body);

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
