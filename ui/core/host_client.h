// SPDX-License-Identifier: MIT
#pragma once

#include "host/host_bridge.h"

#include <QObject>
#include <functional>

namespace brimbell {

// One UI layer's way to the host: asynchronous commands (the answer comes in
// a later event-loop turn) and host events. Listeners registered here go away
// with the client, so a destroyed window leaves nothing behind.
class HostClient : public QObject {
    Q_OBJECT
public:
    explicit HostClient(HostBridge& bridge, QObject* parent = nullptr);

    using OnOk = std::function<void(const HostResult& result)>;
    using OnError = std::function<void(const QString& error)>;

    void invoke(const QString& command, const QJsonObject& args = {}, OnOk onOk = {}, OnError onError = {});
    void invokeRaw(const QString& command, const QByteArray& body, OnOk onOk = {}, OnError onError = {});

    void emitEvent(const QString& event, const QJsonValue& payload = QJsonValue::Null);
    int listen(const QString& event, HostListener listener);
    void unlisten(int id);

    HostBridge& bridge() { return bridge_; }

private:
    HostBridge& bridge_;
};

} // namespace brimbell
