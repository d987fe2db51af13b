// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace brimbell {

// Watches the bytes of one connection before QtHttpServer parses them.
// QtHttpServer 6.4 buffers a whole request whatever its size and has no
// time-outs, so this guard answers 413/431/411 itself as soon as the head
// shows a request is too big or unframed, closes connections that stall, and
// knows whether a request is in flight (for a graceful stop).
class ConnectionGuard final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxBody = 1024 * 1024;
    static constexpr qsizetype maxHead = 16 * 1024;

    // Must be created before QtHttpServer sees the socket, so that this
    // guard's readyRead slot runs first.
    ConnectionGuard(QTcpSocket* socket, QObject* server);

    bool idle() const;
    double elapsedMs() const;
    void requestAnswered();
    void drain();

private:
    void onReadyRead();
    void consume(QByteArrayView data);
    bool parseHead();
    void refuse(int status, const char* reason, const QString& msg);
    void checkTimeouts();

    QTcpSocket* socket_;
    QObject* server_;
    QByteArray head_;
    qint64 bodyLeft_ = 0;
    bool inRequest_ = false;
    bool refused_ = false;
    bool draining_ = false;
    qint64 discardLeft_ = 0;
    QElapsedTimer requestClock_;
    QElapsedTimer activityClock_;
    QTimer sweep_;
};

} // namespace brimbell
