// SPDX-License-Identifier: MIT
#include "service/connection_guard.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace brimbell {

namespace {

constexpr qint64 kRequestDeadlineMs = 30 * 1000; // from the first byte to the last
constexpr qint64 kIdleMs = 120 * 1000;           // an idle keep-alive connection
constexpr qint64 kDiscardMax = 64LL * 1024 * 1024;

} // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket* socket, QObject* server)
    : QObject(socket), socket_(socket), server_(server) {
    connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
    activityClock_.start();
    sweep_.setInterval(10 * 1000);
    connect(&sweep_, &QTimer::timeout, this, &ConnectionGuard::checkTimeouts);
    sweep_.start();
}

bool ConnectionGuard::idle() const {
    // Bytes not yet looked at may be the start of a request.
    return !refused_ && head_.isEmpty() && bodyLeft_ == 0 && !inRequest_ && socket_->bytesAvailable() == 0;
}

double ConnectionGuard::elapsedMs() const {
    return requestClock_.isValid() ? double(requestClock_.nsecsElapsed()) / 1e6 : 0.0;
}

void ConnectionGuard::requestAnswered() {
    inRequest_ = false;
    requestClock_.invalidate();
    if (draining_ && idle())
        socket_->disconnectFromHost();
}

void ConnectionGuard::drain() {
    draining_ = true;
    // Bytes of a request may be on their way to this thread; a quiet
    // connection closes only after a short grace.
    QTimer::singleShot(250, this, [this]() {
        if (idle())
            socket_->disconnectFromHost();
    });
}

void ConnectionGuard::onReadyRead() {
    activityClock_.restart();
    if (refused_) {
        // Read what the client still sends, so closing does not reset the
        // connection before it has read the refusal.
        if (socket_->isTransactionStarted())
            socket_->commitTransaction();
        discardLeft_ -= socket_->readAll().size();
        if (discardLeft_ <= 0)
            socket_->disconnectFromHost();
        return;
    }
    consume(socket_->peek(socket_->bytesAvailable()));
}

void ConnectionGuard::consume(QByteArrayView data) {
    while (!data.isEmpty() && !refused_) {
        if (bodyLeft_ > 0) {
            const qint64 take = qMin<qint64>(bodyLeft_, data.size());
            bodyLeft_ -= take;
            data = data.sliced(take);
            continue;
        }
        if (head_.isEmpty()) {
            requestClock_.start();
            inRequest_ = true;
        }
        // Find the end of the head, which may straddle two reads.
        const qsizetype before = head_.size();
        head_.append(data.first(qMin<qsizetype>(data.size(), maxHead + 4 - before)));
        // QtHttpServer's parser also takes bare LF line ends.
        const qsizetype from = qMax<qsizetype>(0, before - 3);
        const qsizetype crlf = head_.indexOf("\r\n\r\n", from);
        const qsizetype lf = head_.indexOf("\n\n", from);
        qsizetype end = -1;
        qsizetype mark = 0;
        if (crlf >= 0 && (lf < 0 || crlf < lf)) {
            end = crlf;
            mark = 4;
        } else if (lf >= 0) {
            end = lf;
            mark = 2;
        }
        if (end < 0) {
            if (head_.size() > maxHead)
                refuse(431, "Request Header Fields Too Large", u"请求头过大"_s);
            return;
        }
        const qsizetype used = end + mark - before;
        head_.truncate(end + mark);
        data = data.sliced(used);
        if (!parseHead())
            return;
        head_.clear();
    }
}

bool ConnectionGuard::parseHead() {
    qint64 length = 0;
    bool chunked = false;
    const QList<QByteArray> lines = head_.split('\n');
    const QList<QByteArray> start = lines.constFirst().trimmed().split(' ');
    if (start.size() != 3 || start.at(0).isEmpty() || !start.at(1).startsWith('/') ||
        !start.at(2).startsWith("HTTP/1.")) {
        // QtHttpServer 6.4 would leave such a connection open and unanswered.
        refuse(400, "Bad Request", u"请求格式不正确"_s);
        return false;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || length < 0) {
                refuse(400, "Bad Request", u"请求头 Content-Length 无效"_s);
                return false;
            }
        } else if (name == "transfer-encoding") {
            chunked = true;
        }
    }
    if (chunked) {
        // Bodies must say their length up front, so the limit holds before
        // any of it is stored.
        refuse(411, "Length Required", u"请求必须带有 Content-Length"_s);
        return false;
    }
    if (length > maxBody) {
        discardLeft_ = qMin(length, kDiscardMax);
        refuse(413, "Payload Too Large", u"请求内容过大（最多 1 MiB）"_s);
        return false;
    }
    bodyLeft_ = length;
    return true;
}

void ConnectionGuard::refuse(int status, const char* reason, const QString& msg) {
    refused_ = true;
    const QByteArray body =
        QJsonDocument(QJsonObject{{u"retcode"_s, status}, {u"msg"_s, msg}, {u"data"_s, QJsonValue::Null}})
            .toJson(QJsonDocument::Compact);
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                        "\r\n"
                        "Content-Type: application/json\r\n"
                        "Content-Length: " +
                        QByteArray::number(body.size()) +
                        "\r\n"
                        "Connection: close\r\n\r\n" +
                        body;
    // QtHttpServer must not parse the rest of this connection.
    disconnect(socket_, &QTcpSocket::readyRead, server_, nullptr);
    if (socket_->isTransactionStarted())
        socket_->commitTransaction();
    discardLeft_ -= socket_->readAll().size();
    socket_->write(answer);
    // The same line as every answered request; method and path come from
    // the head when it got that far (the path up to any query string).
    QByteArray method = "-", path = "-";
    const QList<QByteArray> start = head_.left(head_.indexOf('\n')).trimmed().split(' ');
    if (start.size() == 3 && start.at(1).startsWith('/')) {
        method = start.at(0).left(16);
        path = start.at(1).left(200);
        path.truncate(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
    }
    const auto printable = [](const QByteArray& b) {
        QByteArray out;
        for (const char c : b)
            out.append(c > 0x20 && c < 0x7f ? c : '?');
        return QString::fromLatin1(out);
    };
    qInfo().noquote() << u"[request] %1 %2 %3 %4 %5 %6ms"_s
                             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                                  printable(method), printable(path))
                             .arg(status)
                             .arg(status)
                             .arg(elapsedMs(), 0, 'f', 2);
    if (discardLeft_ <= 0)
        socket_->disconnectFromHost();
}

void ConnectionGuard::checkTimeouts() {
    // Also a request that QtHttpServer took but never answered (it drops a
    // connection it cannot parse without closing it).
    const bool stalled =
        inRequest_ && requestClock_.isValid() && requestClock_.elapsed() > kRequestDeadlineMs;
    if (stalled || activityClock_.elapsed() > kIdleMs || (refused_ && activityClock_.elapsed() > 5000)) {
        socket_->abort();
        socket_->deleteLater();
    }
}

} // namespace brimbell
