// SPDX-License-Identifier: MIT
#include "service/client_address.h"

namespace brimbell {

// Turns a peer address into the key its limits count under, and caps open connections per key.
// Each successful acquire needs one release with the same key, or that slot stays taken.
QString ClientAddress::limitKey(const QHostAddress& address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Clears the host half: 2001:db8:1:2::5 and 2001:db8:1:2::9 both give 2001:db8:1:2::/64.
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QHostAddress ClientAddress::resolve(const QHostAddress& peer, const QByteArray& forwardedFor,
                                    const QList<QHostAddress>& trustedProxies) {
    if (forwardedFor.isEmpty() || !trustedProxies.contains(peer))
        return peer;
    // The proxy appends the address it saw last; anything before it came
    // from the client and proves nothing.
    const QByteArray last = forwardedFor.mid(forwardedFor.lastIndexOf(',') + 1).trimmed();
    // Text that does not parse leaves a null address, and the peer is used.
    const QHostAddress client(QString::fromLatin1(last));
    return client.isNull() ? peer : client;
}

bool ConnectionLimiter::acquire(const QString& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An unknown key starts at 0.
    int& count = open_[key];
    if (count >= perClient_)
        return false;
    ++count;
    return true;
}

void ConnectionLimiter::release(const QString& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = open_.find(key);
    if (it == open_.end())
        return;
    // Dropping entries at zero keeps the table from growing with every past client.
    if (--it.value() <= 0)
        open_.erase(it);
}

} // namespace brimbell
