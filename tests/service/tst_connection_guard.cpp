// SPDX-License-Identifier: MIT
// The connection guard in this process, over a real loopback connection:
// what it reads of a refused request before it closes.
#include "service/connection_guard.h"
#include "service/refusals.h"
#include "service/request_limits.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/sockios.h>
#include <memory>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brimbell {

namespace {

// Bytes the kernel still holds on a socket: sent and not yet acknowledged
// (SIOCOUTQ), or received and not yet read (FIONREAD).
int kernelQueue(const QTcpSocket& socket, unsigned long request) {
    int bytes = -1;
    if (::ioctl(int(socket.socketDescriptor()), request, &bytes) != 0)
        return -1;
    return bytes;
}

// One client connected to a guarded server socket.
struct Guarded {
    QTcpServer listener;
    QObject httpServer; // stands in for QtHttpServer: takes what it is given
    QTcpSocket client;
    QPointer<QTcpSocket> server;
    QPointer<ConnectionGuard> guard;

    bool connect() {
        if (!listener.listen(QHostAddress::LocalHost, 0))
            return false;
        client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        return client.waitForConnected(5000) && accept();
    }
    // The server side of a connection opened to `listener`; the guard sees
    // each read before the stand-in takes it.
    bool accept() {
        if (!listener.waitForNewConnection(5000))
            return false;
        server = listener.nextPendingConnection();
        guard = new ConnectionGuard(server, &httpServer);
        QObject::connect(server, &QTcpSocket::readyRead, &httpServer,
                         [socket = server] { socket->readAll(); });
        return true;
    }
    // Everything the client wrote has reached the guard (nothing is left in
    // the client's buffer or kernel queue, nor in the server's), or the guard
    // has closed the connection.
    bool settled() const {
        if (server->state() != QAbstractSocket::ConnectedState)
            return true;
        return client.bytesToWrite() == 0 && kernelQueue(client, SIOCOUTQ) == 0 &&
               kernelQueue(*server, FIONREAD) == 0 && server->bytesAvailable() == 0;
    }
};

// A client on a plain socket: QTcpSocket reports a reset and an orderly
// close alike (RemoteHostClosedError), this one tells them apart.
class RawClient {
public:
    explicit RawClient(quint16 port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The kernel completes a loopback connect without the listener's accept.
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK) != 0) {
            error = errno;
            return;
        }
        readable_ = std::make_unique<QSocketNotifier>(qintptr(fd_), QSocketNotifier::Read);
        writable_ = std::make_unique<QSocketNotifier>(qintptr(fd_), QSocketNotifier::Write);
        writable_->setEnabled(false);
        QObject::connect(readable_.get(), &QSocketNotifier::activated, [this] { receive(); });
        QObject::connect(writable_.get(), &QSocketNotifier::activated, [this] { sendSome(); });
    }
    ~RawClient() {
        readable_.reset();
        writable_.reset();
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0 && error == 0; }
    void send(const QByteArray& bytes) {
        pending_ += bytes;
        if (error == 0)
            writable_->setEnabled(true);
    }
    bool allSent() const { return offset_ == pending_.size(); }
    // Nothing more to send: the server reads the end of the stream.
    void finish() { ::shutdown(fd_, SHUT_WR); }

    QByteArray received;
    qint64 sent = 0;
    bool ended = false; // the server closed its side in order
    int error = 0;      // errno of a failed send or receive: a reset
    // Called whenever everything given to send() is out.
    std::function<void()> onAllSent;

private:
    void sendSome() {
        while (offset_ < pending_.size()) {
            const ssize_t n =
                ::send(fd_, pending_.constData() + offset_, size_t(pending_.size() - offset_), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n < 0) {
                fail();
                return;
            }
            offset_ += n;
            sent += n;
        }
        pending_.clear();
        offset_ = 0;
        writable_->setEnabled(false);
        if (onAllSent)
            onAllSent();
    }
    void receive() {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                received.append(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n == 0)
                ended = true;
            else
                fail();
            readable_->setEnabled(false);
            return;
        }
    }
    void fail() {
        error = errno;
        readable_->setEnabled(false);
        writable_->setEnabled(false);
    }

    int fd_ = -1;
    QByteArray pending_;
    qsizetype offset_ = 0;
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
};

// Whether `answer` holds one whole refusal with `status` and `msg`, and
// nothing after it.
bool isRefusal(const QByteArray& answer, const QByteArray& statusLine, int status, const QString& msg) {
    const qsizetype end = answer.indexOf("\r\n\r\n");
    if (!answer.startsWith(QByteArray("HTTP/1.1 " + statusLine + "\r\n")) || end < 0 ||
        !answer.first(end).contains("\r\nConnection: close"))
        return false;
    const qsizetype lengthAt = answer.indexOf("\r\nContent-Length: ");
    if (lengthAt < 0 || lengthAt > end)
        return false;
    const qsizetype lengthFrom = lengthAt + 18;
    const qint64 length =
        answer.mid(lengthFrom, answer.indexOf("\r\n", lengthFrom) - lengthFrom).toLongLong();
    const QByteArray body = answer.sliced(end + 4);
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    return body.size() == length && json.value(QStringLiteral("retcode")).toInt() == status &&
           json.value(QStringLiteral("msg")).toString() == msg;
}

} // namespace

class TstConnectionGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedBodyIsReadToItsEnd_data();
    void refusedBodyIsReadToItsEnd();
    void refusalIsReadBeforeTheClose_data();
    void refusalIsReadBeforeTheClose();
    void endlessSenderIsCutOffAtTheBound();
    void silentClientIsLetGoAfterTheGrace();
};

void TstConnectionGuard::refusedBodyIsReadToItsEnd_data() {
    QTest::addColumn<bool>("headAlone");
    QTest::addColumn<qint64>("length");
    // A 1 MiB update sent through an HTTP client under ASan once got no
    // answer: the guard took the head for body bytes, closed while the
    // client still sent the last of them, and the reset lost the 413.
    QTest::newRow("head and body in one go") << false << qint64(maxRequestBodyBytes + 40);
    QTest::newRow("head first") << true << qint64(maxRequestBodyBytes + 40);
    QTest::newRow("just over the limit") << false << qint64(maxRequestBodyBytes + 1);
}

void TstConnectionGuard::refusedBodyIsReadToItsEnd() {
    QFETCH(bool, headAlone);
    QFETCH(qint64, length);
    Guarded g;
    QVERIFY(g.connect());
    const QByteArray head = "POST /api/alarm/update HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                            "application/json\r\nContent-Length: " +
                            QByteArray::number(length) + "\r\n\r\n";
    // Held back: fewer bytes than the head has, so a guard that counted the
    // head as body would have closed before they come.
    const qint64 last = 8;
    QVERIFY(head.size() > last);
    const QByteArray body(length, 'x');

    QByteArray answer;
    QObject::connect(&g.client, &QTcpSocket::readyRead, &g.client, [&] { answer += g.client.readAll(); });
    g.client.write(head);
    if (headAlone)
        QTRY_VERIFY(answer.endsWith('}')); // refused from the head alone
    g.client.write(body.first(length - last));
    QTRY_VERIFY_WITH_TIMEOUT(g.settled(), 20000);
    // The answer is out, and the connection waits for the rest of the body.
    QTRY_VERIFY(answer.endsWith('}'));
    QCOMPARE(g.server->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(g.client.state(), QAbstractSocket::ConnectedState);

    // The last bytes are read, then the connection closes cleanly.
    g.client.write(body.last(last));
    QTRY_COMPARE_WITH_TIMEOUT(g.client.state(), QAbstractSocket::UnconnectedState, 10000);
    QCOMPARE(g.client.error(), QAbstractSocket::RemoteHostClosedError);
    answer += g.client.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 413 Payload Too Large\r\n"), answer.left(80).constData());
    QVERIFY(answer.contains("Connection: close\r\n"));
    QVERIFY(answer.endsWith("\"retcode\":413}") || answer.contains("\"retcode\":413"));
}

void TstConnectionGuard::refusalIsReadBeforeTheClose_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("msg");
    // How much of what the client sends the guard takes as the refused head.
    QTest::addColumn<qint64>("refusedAt");
    // A 64 KB header block in one write got a reset instead of the 431: the
    // guard closed while the rest of the block still came in. The same
    // with a chunked body after the head (411) and junk after a bad one (400).
    QTest::newRow("431 head too large")
        << ("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(64 * 1024, 'a') + "\r\n\r\n")
        << QByteArray("431 Request Header Fields Too Large") << 431 << Refusal::headTooLarge
        << qint64(ConnectionGuard::maxHead + 4); // the limit, and room for an end of head across it
    const QByteArray chunked("POST /api/alarm/add HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
    QTest::newRow("411 chunked body") << chunked << QByteArray("411 Length Required") << 411
                                      << Refusal::malformed << qint64(chunked.size());
    const QByteArray bad("POST /api/alarm/add HTTP/1.1\r\nHost: x\r\nContent-Length: 12x\r\n\r\n");
    QTest::newRow("400 junk after a bad head")
        << bad << QByteArray("400 Bad Request") << 400 << Refusal::malformed << qint64(bad.size());
}

void TstConnectionGuard::refusalIsReadBeforeTheClose() {
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, statusLine);
    QFETCH(int, status);
    QFETCH(QString, msg);
    QFETCH(qint64, refusedAt);
    Guarded g;
    QVERIFY(g.listener.listen(QHostAddress::LocalHost, 0));
    RawClient client(g.listener.serverPort());
    QVERIFY2(client.connected(), qPrintable(qt_error_string(client.error)));
    QVERIFY(g.accept());

    // Far more than the kernel's buffers take, so the client is still
    // sending when the guard refuses; then a little more.
    client.send(head + QByteArray(16 * 1024 * 1024, 'z'));
    bool more = true;
    client.onAllSent = [&] {
        if (std::exchange(more, false))
            client.send(QByteArray(64 * 1024, 'z'));
    };
    QTRY_VERIFY_WITH_TIMEOUT((client.allSent() && !more) || client.error != 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(client.ended || client.error != 0, 10000);
    QVERIFY2(client.error == 0, qPrintable(qt_error_string(client.error)));
    QVERIFY2(isRefusal(client.received, statusLine, status, msg), client.received.left(200).constData());

    // The client is done; the guard reads to the end, having dropped all
    // that came after what it refused, and the connection closes.
    client.finish();
    QTRY_VERIFY_WITH_TIMEOUT(!g.server || g.server->state() == QAbstractSocket::UnconnectedState, 10000);
    QVERIFY(g.guard);
    QCOMPARE(g.guard->discardedBytes(), client.sent - refusedAt);
    QCOMPARE(client.error, 0);
}

void TstConnectionGuard::endlessSenderIsCutOffAtTheBound() {
    Guarded g;
    QVERIFY(g.listener.listen(QHostAddress::LocalHost, 0));
    RawClient client(g.listener.serverPort());
    QVERIFY2(client.connected(), qPrintable(qt_error_string(client.error)));
    QVERIFY(g.accept());

    const QByteArray chunk(1024 * 1024, 'z');
    client.onAllSent = [&] { client.send(chunk); };
    client.send("HELLO\r\n\r\n" + chunk);
    // Never quiet, so only the byte bound can end it before the request's
    // deadline.
    QTRY_VERIFY_WITH_TIMEOUT(!g.server || g.server->state() == QAbstractSocket::UnconnectedState, 20000);
    QVERIFY(g.guard);
    QCOMPARE(g.guard->discardedBytes(), ConnectionGuard::discardMax);
    // The client had its answer and the end of it first, then lost the
    // connection while still sending.
    QTRY_VERIFY(client.error != 0);
    QVERIFY(client.ended);
    QVERIFY2(isRefusal(client.received, "400 Bad Request", 400, Refusal::malformed),
             client.received.left(200).constData());
}

void TstConnectionGuard::silentClientIsLetGoAfterTheGrace() {
    Guarded g;
    QVERIFY(g.listener.listen(QHostAddress::LocalHost, 0));
    RawClient client(g.listener.serverPort());
    QVERIFY2(client.connected(), qPrintable(qt_error_string(client.error)));
    QVERIFY(g.accept());

    // Refused, the client neither sends more nor closes.
    client.send("HELLO\r\n\r\n");
    QTRY_VERIFY(client.ended || client.error != 0);
    QVERIFY2(isRefusal(client.received, "400 Bad Request", 400, Refusal::malformed),
             client.received.left(200).constData());
    QVERIFY(g.server);
    QCOMPARE(g.server->state(), QAbstractSocket::ConnectedState);
    // The guard gives up on it after the grace and frees the socket.
    QTRY_VERIFY_WITH_TIMEOUT(!g.server, 20000);
    QCOMPARE(client.error, 0);
}

} // namespace brimbell

QTEST_GUILESS_MAIN(brimbell::TstConnectionGuard)
#include "tst_connection_guard.moc"
