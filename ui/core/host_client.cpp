// SPDX-License-Identifier: MIT
#include "ui/core/host_client.h"

#include <QPointer>

namespace brimbell {

// Passes commands, events and listeners on to the bridge, and wraps the two callbacks of a command
// into one reply. The wrapper picks onOk or onError by the result's error state and calls neither
// once the client is destroyed.
HostClient::HostClient(HostBridge& bridge, QObject* parent) : QObject(parent), bridge_(bridge) {}

namespace {

// Answers that arrive after the client (its window) is gone are dropped.
HostReply replyFor(HostClient* client, HostClient::OnOk onOk, HostClient::OnError onError) {
    // QPointer turns null when the client is destroyed, where a captured raw pointer would dangle
    // while the bridge still holds the reply.
    QPointer<HostClient> self(client);
    return [self, onOk = std::move(onOk), onError = std::move(onError)](const HostResult& result) {
        if (!self)
            return;
        if (result.isError()) {
            // An error without an onError handler ends here, silently.
            if (onError)
                onError(result.error);
        } else if (onOk) {
            onOk(result);
        }
    };
}

} // namespace

void HostClient::invoke(const QString& command, const QJsonObject& args, OnOk onOk, OnError onError) {
    bridge_.invoke(command, args, replyFor(this, std::move(onOk), std::move(onError)));
}

void HostClient::invokeRaw(const QString& command, const QByteArray& body, OnOk onOk, OnError onError) {
    bridge_.invokeRaw(command, body, replyFor(this, std::move(onOk), std::move(onError)));
}

void HostClient::emitEvent(const QString& event, const QJsonValue& payload) {
    bridge_.emitEvent(event, payload);
}

int HostClient::listen(const QString& event, HostListener listener) {
    return bridge_.listen(event, std::move(listener), this);
}

void HostClient::unlisten(int id) {
    bridge_.unlisten(id);
}

} // namespace brimbell
