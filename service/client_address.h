// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <mutex>

namespace brimbell {

namespace ClientAddress {
// The name a client's limits count under: an IPv4 address as it is, an
// IPv6 address by its /64 (one household or host usually holds a whole
// /64, so counting single addresses would hand it millions of quotas).
QString limitKey(const QHostAddress& address);

// The client behind a request: the peer itself, or, when the peer is a
// trusted proxy, the address that proxy appended to X-Forwarded-For.
QHostAddress resolve(const QHostAddress& peer, const QByteArray& forwardedFor,
                     const QList<QHostAddress>& trustedProxies);
} // namespace ClientAddress

// Open connections per client, shared by all workers: one client cannot take
// every descriptor of the process.
class ConnectionLimiter {
public:
    explicit ConnectionLimiter(int perClient) : perClient_(perClient) {}

    // False when `key` already holds the most connections it may.
    bool acquire(const QString& key);
    void release(const QString& key);

private:
    const int perClient_;
    std::mutex mutex_;
    QHash<QString, int> open_;
};

} // namespace brimbell
