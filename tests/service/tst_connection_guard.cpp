// SPDX-License-Identifier: MIT
// The connection guard in this process, over a real loopback connection:
// what it reads of a refused body before it closes.
#include "service/connection_guard.h"
#include "service/request_limits.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <linux/sockios.h>
#include <memory>
#include <sys/ioctl.h>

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
    QObject httpServer; // stands in for QtHttpServer, which reads nothing here
    QTcpSocket client;
    QTcpSocket* server = nullptr;

    bool connect() {
        if (!listener.listen(QHostAddress::LocalHost, 0))
            return false;
        client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        if (!client.waitForConnected(5000) || !listener.waitForNewConnection(5000))
            return false;
        server = listener.nextPendingConnection();
        new ConnectionGuard(server, &httpServer);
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

} // namespace

class TstConnectionGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedBodyIsReadToItsEnd_data();
    void refusedBodyIsReadToItsEnd();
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

} // namespace brimbell

QTEST_GUILESS_MAIN(brimbell::TstConnectionGuard)
#include "tst_connection_guard.moc"
