// SPDX-License-Identifier: MIT
#include "service/listener.h"

#include "service/service_worker.h"

namespace brimbell {

// Gives each accepted descriptor to the worker at next_, then steps on: three workers get 0, 1, 2,
// 0. The list must not be empty.
Listener::Listener(QList<ServiceWorker*> workers, QObject* parent)
    : QTcpServer(parent), workers_(std::move(workers)) {}

void Listener::incomingConnection(qintptr descriptor) {
    workers_.at(next_)->adopt(descriptor);
    next_ = (next_ + 1) % workers_.size();
}

} // namespace brimbell
