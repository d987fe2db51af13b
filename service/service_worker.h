// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <future>
#include <memory>

namespace brimbell {

class ConnectionLimiter;
class HttpFront;
class Mailer;
class Storage;
class WritePool;
struct ServiceConfig;

// A thread with its own database connection, endpoints and HTTP front.
// Requests run start to end on one worker; workers share nothing but the
// mailer and, on SQLite, the write lock inside the storage.
class ServiceWorker final : public QThread {
    Q_OBJECT

public:
    using StorageMaker = std::function<std::unique_ptr<Storage>()>;

    ServiceWorker(const ServiceConfig& config, StorageMaker makeStorage, Mailer& mailer,
                  ConnectionLimiter* limiter, WritePool* writes);
    ~ServiceWorker() override;

    // Starts the thread and waits until its storage is open. Returns an
    // error text, empty on success.
    QString startAndWait();
    // From any thread: hand an accepted socket to this worker.
    void adopt(qintptr descriptor);
    // From any thread: finish in-flight requests, then end the thread.
    void drain();

protected:
    void run() override;

private:
    const ServiceConfig& config_;
    StorageMaker makeStorage_;
    Mailer& mailer_;
    ConnectionLimiter* limiter_;
    WritePool* writes_;
    // The start's outcome and the front are handed between threads with
    // standard primitives, which ThreadSanitizer follows; QPointer is not
    // meant for use across threads.
    std::promise<QString> started_; // the start error, empty on success
    std::atomic<HttpFront*> front_{nullptr};
};

} // namespace brimbell
