// SPDX-License-Identifier: MIT
#include "service/connection_guard.h"

#include "service/refusals.h"
#include "service/request_limits.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <sys/socket.h>

namespace brimbell {

namespace {

constexpr qint64 requestDeadlineMs = 30 * 1000; // from the first byte to the answer
constexpr qint64 idleMs = 10 * 1000;            // a connection with no request under way
constexpr qint64 refusedGraceMs = 5 * 1000;     // to read a refusal before the close
constexpr qint64 sweepMs = 1000;

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

QByteArrayView trimmedView(QByteArrayView v) {
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t'))
        v.chop(1);
    return v;
}

// Whether a comma-separated header value names `token` (case-insensitive).
bool listHas(QByteArrayView value, QByteArrayView token) {
    while (!value.isEmpty()) {
        const qsizetype comma = value.indexOf(',');
        const QByteArrayView item = trimmedView(comma < 0 ? value : value.first(comma));
        if (item.compare(token, Qt::CaseInsensitive) == 0)
            return true;
        if (comma < 0)
            break;
        value = value.sliced(comma + 1);
    }
    return false;
}

} // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket* socket, QObject* server)
    : QObject(socket), socket_(socket), server_(server) {
    connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
    // A client that reads its answer is active too; one that reads nothing
    // falls silent and is closed.
    connect(socket, &QTcpSocket::bytesWritten, this, [this]() {
        activityClock_.restart();
        endOfAnswer();
    });
    activityClock_.start();
    sweep_.setInterval(int(sweepMs));
    connect(&sweep_, &QTimer::timeout, this, &ConnectionGuard::checkTimeouts);
    sweep_.start();
}

bool ConnectionGuard::idle() const {
    // Bytes not yet looked at may be the start of a request.
    return !refused_ && head_.isEmpty() && bodyLeft_ == 0 && closesAfter_.isEmpty() &&
           socket_->bytesAvailable() == 0;
}

double ConnectionGuard::elapsedMs() const {
    return requestClock_.isValid() ? double(requestClock_.nsecsElapsed()) / 1e6 : 0.0;
}

bool ConnectionGuard::answerCloses() const {
    return draining_ || (!closesAfter_.isEmpty() && closesAfter_.constFirst());
}

void ConnectionGuard::requestAnswered() {
    const bool closing = answerCloses();
    if (!closesAfter_.isEmpty())
        closesAfter_.removeFirst();
    requestClock_.invalidate();
    if (!closesAfter_.isEmpty() || !head_.isEmpty() || bodyLeft_ > 0)
        requestClock_.start(); // the next request is already under way
    activityClock_.restart();
    if (closing) {
        // Nothing after this answer is parsed or answered; the socket
        // closes once the answer is out.
        closed_ = true;
        disconnect(socket_, &QTcpSocket::readyRead, server_, nullptr);
        socket_->disconnectFromHost();
    }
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
    if (refused_ || closed_) {
        // Read what the client still sends, so closing does not reset the
        // connection before it has read the answer.
        if (socket_->isTransactionStarted())
            socket_->commitTransaction();
        if (!refused_) {
            socket_->readAll();
            return;
        }
        drop(socket_->bytesAvailable());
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
        if (head_.isEmpty() && !requestClock_.isValid())
            requestClock_.start();
        // Find the end of the head, which may straddle two reads. Like
        // QtHttpServer, the head ends at the first line break followed by
        // an empty line (LF LF or LF CR LF).
        const qsizetype before = head_.size();
        head_.append(data.first(qMin<qsizetype>(data.size(), maxHead + 4 - before)));
        const qsizetype from = qMax<qsizetype>(0, before - 2);
        const qsizetype lflf = head_.indexOf("\n\n", from);
        const qsizetype lfcrlf = head_.indexOf("\n\r\n", from);
        qsizetype end = -1;
        if (lflf >= 0 && (lfcrlf < 0 || lflf < lfcrlf))
            end = lflf + 2;
        else if (lfcrlf >= 0)
            end = lfcrlf + 3;
        if (end < 0) {
            if (head_.size() > maxHead) {
                afterHead_ = data.size() - (head_.size() - before);
                refuse(431, "Request Header Fields Too Large", Refusal::headTooLarge);
            }
            return;
        }
        const qsizetype used = end - before;
        head_.truncate(end);
        data = data.sliced(used);
        afterHead_ = data.size();
        if (!parseHead())
            return;
        head_.clear();
    }
}

bool ConnectionGuard::parseHead() {
    auto malformed = [this]() {
        refuse(400, "Bad Request", Refusal::malformed);
        return false;
    };
    // Lines end in LF, optionally after one CR; the last two lines are the
    // empty line that ends the head.
    QList<QByteArrayView> lines;
    QByteArrayView rest(head_);
    while (!rest.isEmpty()) {
        const qsizetype lf = rest.indexOf('\n');
        QByteArrayView line = rest.first(lf);
        rest = rest.sliced(lf + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        if (line.size() > maxHeaderLine) {
            refuse(431, "Request Header Fields Too Large", Refusal::headTooLarge);
            return false;
        }
        for (const char c : line) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7f)
                return malformed(); // a stray CR among them
        }
        lines.append(line);
    }
    if (lines.isEmpty())
        return malformed();
    if (lines.size() - 1 > maxHeaderFields) {
        refuse(431, "Request Header Fields Too Large", Refusal::headTooLarge);
        return false;
    }

    // METHOD SP /target SP HTTP/1.x, nothing more.
    const QByteArrayView start = lines.constFirst();
    const qsizetype sp1 = start.indexOf(' ');
    const qsizetype sp2 = sp1 < 0 ? -1 : start.indexOf(' ', sp1 + 1);
    if (sp1 <= 0 || sp2 < 0 || start.indexOf(' ', sp2 + 1) >= 0 || start.contains('\t'))
        return malformed();
    const QByteArrayView method = start.first(sp1);
    const QByteArrayView target = start.sliced(sp1 + 1, sp2 - sp1 - 1);
    const QByteArrayView version = start.sliced(sp2 + 1);
    if (!isToken(method) || !target.startsWith('/') || (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return malformed();

    qint64 length = 0;
    bool haveLength = false;
    bool chunked = false;
    bool closes = version == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines.at(i);
        // A line that starts with white space continues the one before in
        // old HTTP; parsers disagree on it, so it is refused.
        if (line.front() == ' ' || line.front() == '\t')
            return malformed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.first(colon)))
            return malformed(); // no name, or white space before the colon
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = trimmedView(line.sliced(colon + 1));
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            // One plain decimal length; a second Content-Length, even an
            // equal one, is refused.
            if (haveLength || value.isEmpty() || value.size() > 18)
                return malformed();
            for (const char c : value) {
                if (c < '0' || c > '9')
                    return malformed();
            }
            length = value.toLongLong();
            haveLength = true;
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            chunked = true;
        } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
            if (listHas(value, "close"))
                closes = true;
        } else if (name.compare("upgrade", Qt::CaseInsensitive) == 0) {
            // The service speaks no WebSocket; QtHttpServer would answer such
            // a request twice.
            if (listHas(value, "websocket"))
                return malformed();
        }
    }
    if (chunked && haveLength)
        return malformed();
    if (chunked) {
        // Bodies must say their length up front, so the limit holds before
        // any of it is stored.
        refuse(411, "Length Required", Refusal::malformed);
        return false;
    }
    if (length > maxRequestBodyBytes) {
        refuse(413, "Payload Too Large", Refusal::bodyTooLarge, length);
        return false;
    }
    bodyLeft_ = length;
    closesAfter_.append(closes);
    return true;
}

void ConnectionGuard::refuse(int status, const char* reason, const QString& msg, qint64 bodyLength) {
    refused_ = true;
    // Whatever the client still sends is read and dropped, up to a bound,
    // before the close: closing while its bytes still arrive makes the
    // kernel reset the connection, and the reset can cost the client this
    // answer.
    shutWhenWritten_ = bodyLength < 0;
    discardLeft_ = bodyLength < 0 ? discardMax : qMin(bodyLength, discardMax);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("retcode"), status},
                                                      {QStringLiteral("msg"), msg},
                                                      {QStringLiteral("data"), QJsonValue::Null}})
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
    closesAfter_.clear();
    if (socket_->isTransactionStarted())
        socket_->commitTransaction();
    // The buffer also holds the refused head (and whatever came before it):
    // only what follows the head is body. Counting the head too closed the
    // connection while the client still sent the body's last bytes, and the
    // reset that followed could cost the client this answer.
    socket_->skip(qMax<qint64>(0, socket_->bytesAvailable() - afterHead_));
    drop(socket_->bytesAvailable());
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
    qInfo().noquote() << QStringLiteral("[request] %1 %2 %3 %4 %5 %6ms")
                             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                                  printable(method), printable(path))
                             .arg(status)
                             .arg(status)
                             .arg(elapsedMs(), 0, 'f', 2);
    if (discardLeft_ <= 0) {
        socket_->disconnectFromHost();
        return;
    }
    socket_->flush();
    endOfAnswer();
}

void ConnectionGuard::drop(qint64 bytes) {
    const qint64 dropped = socket_->skip(qMin(bytes, discardLeft_));
    if (dropped > 0) {
        discarded_ += dropped;
        discardLeft_ -= dropped;
    }
}

void ConnectionGuard::endOfAnswer() {
    if (!shutWhenWritten_ || socket_->state() != QAbstractSocket::ConnectedState ||
        socket_->bytesToWrite() > 0)
        return;
    // Only the sending side: the client reads the answer and then the end
    // of the stream, while what it still sends is read here until it closes
    // or reaches the bound. Qt has no call for a half-close.
    shutWhenWritten_ = false;
    ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
}

void ConnectionGuard::checkTimeouts() {
    // Also a request that QtHttpServer took but never answered (it drops a
    // connection it cannot parse without closing it).
    const bool underWay = !head_.isEmpty() || bodyLeft_ > 0 || !closesAfter_.isEmpty();
    const bool stalled = underWay && requestClock_.isValid() && requestClock_.elapsed() > requestDeadlineMs;
    // A connection that sends nothing holds a descriptor for nothing.
    const bool silent = !underWay && !refused_ && activityClock_.elapsed() > idleMs;
    if (stalled || silent || (refused_ && activityClock_.elapsed() > refusedGraceMs) ||
        (closed_ && activityClock_.elapsed() > refusedGraceMs)) {
        socket_->abort();
        socket_->deleteLater();
    }
}

} // namespace brimbell
