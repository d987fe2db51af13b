// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QTcpServer>

namespace brimbell {

class ServiceWorker;

// Accepts connections on the service address and deals them out to the
// workers in turn; each connection then stays on its worker.
class Listener final : public QTcpServer {
public:
    explicit Listener(QList<ServiceWorker*> workers, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QList<ServiceWorker*> workers_;
    qsizetype next_ = 0;
};

} // namespace brimbell
