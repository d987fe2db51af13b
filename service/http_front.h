// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

namespace brimbell {

class AlarmApi;
class ConnectionGuard;
class ConnectionLimiter;
class WritePool;
struct ApiReply;

// One worker thread's HTTP side. QtHttpServer 6.4 cannot spread one server
// over threads, so every worker owns one of these; the listener hands each
// accepted socket to a worker, which adopts it here.
class HttpFront final : public QAbstractHttpServer {
    Q_OBJECT

public:
    struct Options {
        bool testClock = false;
        // Peers whose X-Forwarded-For names the real client.
        QList<QHostAddress> trustedProxies;
        // Shared by all workers; may be null (no cap).
        ConnectionLimiter* limiter = nullptr;
        // Where record writes run; null: on this worker.
        WritePool* writes = nullptr;
    };

    // A connection whose unsent answers exceed this gets no further answer:
    // a client that asks and never reads cannot pile them up.
    static constexpr qint64 maxUnsentPerConnection = 4 * 1024 * 1024;
    // All unsent answers of one worker together; a large answer that would
    // go beyond is refused as "try later" instead of being built up.
    static constexpr qint64 maxUnsentPerWorker = 256 * 1024 * 1024;

    HttpFront(AlarmApi& api, Options options, QObject* parent = nullptr);
    // Waits for the writes still out on the write pool.
    ~HttpFront() override;

    // From any thread: runs `call` on this object's thread, in the order
    // given.
    void call(std::function<void()> call);
    // Takes over an accepted socket; runs in this object's thread.
    void adopt(qintptr descriptor);
    // Stops taking requests: idle connections close now, busy ones after
    // their answer. `done` runs once no connection is left.
    void drain(std::function<void()> done);
    int connectionCount() const { return int(connections_.size()); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    class Inbox;
    class Mailbox;
    // One request's answer; answers leave in the order of their requests,
    // whichever is ready first.
    struct Answer {
        std::unique_ptr<QHttpServerResponder> responder;
        std::unique_ptr<ApiReply> reply; // null until ready
        QByteArray method;
        QString path;
    };
    struct Connection {
        quint64 id = 0;
        QTcpSocket* socket = nullptr;
        ConnectionGuard* guard = nullptr;
        QString limitKey; // empty when not counted
        std::deque<std::shared_ptr<Answer>> answers;
    };
    void forget(QObject* socket);
    qint64 unsentBytes() const;
    void finish(quint64 connection, const std::shared_ptr<Answer>& answer, ApiReply reply);
    void flush(Connection& c);
    void write(Connection& c, Answer& answer);

    AlarmApi& api_;
    Options options_;
    Inbox* inbox_;
    Mailbox* mailbox_ = nullptr; // null: calls go through Qt's event queue
    QHash<QObject*, Connection> connections_;
    QHash<quint64, QObject*> byId_;
    std::atomic<int> deferred_{0};
    quint64 nextId_ = 0;
    bool draining_ = false;
    std::function<void()> drained_;
};

} // namespace brimbell
