// SPDX-License-Identifier: MIT
#include "service/service_worker.h"

#include "service/alarm_api.h"
#include "service/http_front.h"
#include "service/mailer.h"
#include "service/service_config.h"
#include "service/storage.h"

#include <QThreadPool>

namespace brimbell {

// Runs one HTTP front with its own storage on its own thread, and lets other threads steer it.
// startAndWait() blocks on a promise that run() fulfils once the storage is open or has failed to
// open. run() publishes the front in front_ before it reports success, so adopt() may be used as
// soon as startAndWait() returns an empty text; adopt() and drain() then post their work to the
// front through call().
ServiceWorker::ServiceWorker(const ServiceConfig& config, StorageMaker makeStorage, Mailer& mailer,
                             ConnectionLimiter* limiter, WritePool* writes)
    : config_(config), makeStorage_(std::move(makeStorage)), mailer_(mailer), limiter_(limiter),
      writes_(writes) {}

ServiceWorker::~ServiceWorker() {
    quit();
    wait();
}

// One call per worker: a promise gives out its future only once.
QString ServiceWorker::startAndWait() {
    std::future<QString> started = started_.get_future();
    start();
    return started.get();
}

void ServiceWorker::run() {
    // Made here, not in the constructor, because a Qt database connection belongs to the thread
    // that creates it.
    std::unique_ptr<Storage> storage = makeStorage_();
    QString error;
    if (!storage->open(&error)) {
        started_.set_value(error);
        return;
    }
    AlarmApi api(config_, *storage, mailer_,
                 [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); });
    HttpFront::Options options;
    options.testClock = config_.testClock;
    options.trustedProxies = config_.trustedProxies;
    options.limiter = limiter_;
    options.writes = writes_;
    HttpFront front(api, options);
    front_.store(&front);
    started_.set_value(QString());
    exec();
    front_.store(nullptr);
}

void ServiceWorker::adopt(qintptr descriptor) {
    HttpFront* front = front_.load();
    front->call([front, descriptor]() { front->adopt(descriptor); });
}

void ServiceWorker::drain() {
    HttpFront* front = front_.load();
    if (!front) {
        quit();
        return;
    }
    front->call([this, front]() { front->drain([this]() { quit(); }); });
}

} // namespace brimbell
