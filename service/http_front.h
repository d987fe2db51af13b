// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <functional>

namespace brimbell {

class AlarmApi;
class ConnectionGuard;
class ConnectionLimiter;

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
    };

    // A connection whose unsent answers exceed this gets no further answer:
    // a client that asks and never reads cannot pile them up.
    static constexpr qint64 maxUnsentPerConnection = 4 * 1024 * 1024;
    // All unsent answers of one worker together; a large answer that would
    // go beyond is refused as "try later" instead of being built up.
    static constexpr qint64 maxUnsentPerWorker = 256 * 1024 * 1024;

    HttpFront(AlarmApi& api, Options options, QObject* parent = nullptr);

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
    struct Connection {
        QTcpSocket* socket = nullptr;
        ConnectionGuard* guard = nullptr;
        QString limitKey; // empty when not counted
    };
    void forget(QObject* socket);
    qint64 unsentBytes() const;

    AlarmApi& api_;
    Options options_;
    Inbox* inbox_;
    QHash<QObject*, Connection> connections_;
    bool draining_ = false;
    std::function<void()> drained_;
};

} // namespace brimbell
