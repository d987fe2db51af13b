// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A small scripted HTTP/1.1 peer on loopback for answers the real service
// never gives: each request is recorded and gets the next scripted answer
// (or the default one). A "hang" answer keeps the connection open and silent.
class HttpPeer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        // Pass name in lower case: the stored keys are lowered and the lookup is exact.
        bool hasHeader(const char* name) const { return headers.contains(QByteArray(name)); }
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool hang = false;
        QByteArray contentType = "application/json";
    };

    explicit HttpPeer(QObject* parent = nullptr) : QObject(parent) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop drains them all.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                buffers_.insert(s, {});
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free one, which url() and port() then report.
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
    quint16 port() const { return server_.serverPort(); }

    void script(const Answer& a) { answers_.append(a); }
    void script(int status, const QByteArray& body, QList<QPair<QByteArray, QByteArray>> headers = {}) {
        Answer a;
        a.status = status;
        a.body = body;
        a.headers = std::move(headers);
        answers_.append(a);
    }
    void setDefault(const Answer& a) { default_ = a; }

    const QList<Request>& requests() const { return requests_; }
    // Falls as requests take scripted answers; routed requests leave it unchanged.
    int pendingAnswers() const { return int(answers_.size()); }

    // Routes by path (without query) before falling back to the script.
    void route(const QByteArray& path, const Answer& a) { routes_.insert(path, a); }

Q_SIGNALS:
    void received();

private:
    void onData(QTcpSocket* s) {
        // A request may arrive in pieces, so bytes gather per socket, and the first two returns
        // below keep them for the next readyRead.
        QByteArray& buf = buffers_[s];
        buf += s->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request r;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        // Starts at 1 to skip the request line. A header sent twice keeps its last value.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // A missing or unreadable length counts as 0, so the request is complete at the blank
        // line.
        const int length = r.headers.value("content-length", "0").toInt();
        // The 4 is the blank line's own bytes: with end at 120 and a length of 30, the buffer must
        // hold 154.
        if (buf.size() < end + 4 + length)
            return;
        r.body = buf.mid(end + 4, length);
        buf.clear();
        requests_.append(r);

        const QByteArray path = r.target.split('?').value(0);
        // Copied before received() goes out, so a slot that scripts more answers changes later
        // requests, not this one.
        Answer a = routes_.contains(path) ? routes_.value(path)
                   : !answers_.isEmpty()  ? answers_.takeFirst()
                                          : default_;
        // Sent once the request is recorded and before any reply is written, for hanging answers
        // too.
        Q_EMIT received();
        if (a.hang)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " Scripted\r\n";
        out += "Content-Type: " + a.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        out += "Connection: close\r\n";
        // A Content-Type given here goes out besides the one above; set contentType to replace it.
        for (const auto& h : std::as_const(a.headers))
            out += h.first + ": " + h.second + "\r\n";
        out += "\r\n" + a.body;
        s->write(out);
        // Qt sends the bytes still waiting before it closes the socket.
        s->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QList<Request> requests_;
    QList<Answer> answers_;
    QHash<QByteArray, Answer> routes_;
    // Filled by position, so the values must follow the order of Answer's fields.
    Answer default_{200, R"({"retcode":0,"msg":"","data":{}})", {}, false, "application/json"};
};
