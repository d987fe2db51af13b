// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QList>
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
//
// The guard decides where each request ends. It lets through only heads that
// QtHttpServer frames the same way (one Content-Length, no folded lines, no
// space before a colon, no stray CR, no control bytes); anything else is
// refused with 400 and the connection closes, so the two parsers can never
// disagree about where a body stops.
class ConnectionGuard final : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype maxHead = 16 * 1024;
    // QtHttpServer's own header limits lie above these.
    static constexpr qsizetype maxHeaderLine = 8 * 1024;
    static constexpr int maxHeaderFields = 64;
    // The most a refused client may still send; past it the connection is
    // cut off (with a reset if bytes keep coming).
    static constexpr qint64 discardMax = 64LL * 1024 * 1024;

    // Must be created before QtHttpServer sees the socket, so that this
    // guard's readyRead slot runs first.
    ConnectionGuard(QTcpSocket* socket, QObject* server);

    bool idle() const;
    double elapsedMs() const;
    // Whether the answer to the request QtHttpServer hands over now must
    // close the connection (Connection: close, HTTP/1.0, a graceful stop).
    bool answerCloses() const;
    // False once a closing answer went out: later requests get none.
    bool takesAnswers() const { return !closed_; }
    void requestAnswered();
    void drain();
    // Bytes a refused client sent after the refused head, read and dropped.
    qint64 discardedBytes() const { return discarded_; }

private:
    void onReadyRead();
    void consume(QByteArrayView data);
    bool parseHead();
    // `bodyLength` is the length the refused head announced, or -1 when
    // the rest of what the client sends has no known end.
    void refuse(int status, const char* reason, const QString& msg, qint64 bodyLength = -1);
    void drop(qint64 bytes);
    void endOfAnswer();
    void checkTimeouts();

    QTcpSocket* socket_;
    QObject* server_;
    QByteArray head_;
    qint64 bodyLeft_ = 0;
    // One entry per request framed here and not yet answered, oldest first.
    QList<bool> closesAfter_;
    bool refused_ = false;
    bool draining_ = false;
    bool closed_ = false;
    qint64 discardLeft_ = 0;
    qint64 discarded_ = 0;
    // What the refused client still sends has no known end: once the
    // answer is out, the sending side is shut, so that the client sees the
    // end of the answer while the guard goes on reading.
    bool shutWhenWritten_ = false;
    // Bytes of the last read that follow the head parsed last.
    qint64 afterHead_ = 0;
    QElapsedTimer requestClock_;
    QElapsedTimer activityClock_;
    QTimer sweep_;
};

} // namespace brimbell
