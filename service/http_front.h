// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractHttpServer>
#include <QHash>
#include <QTcpServer>
#include <functional>

namespace brimbell {

class AlarmApi;
class ConnectionGuard;

// One worker thread's HTTP side. QtHttpServer 6.4 cannot spread one server
// over threads, so every worker owns one of these; the listener hands each
// accepted socket to a worker, which adopts it here.
class HttpFront final : public QAbstractHttpServer {
    Q_OBJECT

public:
    HttpFront(AlarmApi& api, bool testClock, QObject* parent = nullptr);

    // Takes over an accepted socket; runs in this object's thread.
    void adopt(qintptr descriptor);
    // Stops taking requests: idle connections close now, busy ones after
    // their answer. `done` runs once no connection is left.
    void drain(std::function<void()> done);
    int connectionCount() const { return int(guards_.size()); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    class Inbox;
    void forget(QObject* socket);

    AlarmApi& api_;
    bool testClock_;
    Inbox* inbox_;
    QHash<QObject*, ConnectionGuard*> guards_;
    bool draining_ = false;
    std::function<void()> drained_;
};

} // namespace brimbell
