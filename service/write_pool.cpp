// SPDX-License-Identifier: MIT
#include "service/write_pool.h"

#include "service/storage.h"

#include <QThreadPool>
#include <future>

namespace brimbell {

WritePool::WritePool(const ServiceConfig& config, StorageMaker makeStorage, Mailer& mailer)
    : config_(config), makeStorage_(std::move(makeStorage)), mailer_(mailer) {}

// Jobs still queued are answered before the threads end, because a writer leaves only when it
// wakes to an empty queue. The flag is set under the mutex so that a writer between testing its
// condition and falling asleep can't miss the notification.
WritePool::~WritePool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

bool WritePool::takes(const ApiRequest& request) {
    return request.method == "POST" &&
           (request.path == u"/api/alarm/add" || request.path == u"/api/alarm/update" ||
            request.path == u"/api/alarm/delete" || request.path == u"/api/alarm/updateBatch");
}

// Waits for each writer to report before starting the next, so a failed open comes back as text
// here. After a failure the writers started earlier keep running, and the failed thread stays in
// threads_ for the destructor to join.
QString WritePool::start(int threads) {
    for (int i = 0; i < threads; ++i) {
        auto opened = std::make_shared<std::promise<QString>>();
        std::future<QString> result = opened->get_future();
        threads_.emplace_back([this, opened]() { run(opened); });
        if (QString e = result.get(); !e.isEmpty())
            return e;
    }
    return {};
}

void WritePool::submit(ApiRequest request, Done done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(Job{std::move(request), std::move(done)});
    }
    wake_.notify_one();
}

void WritePool::run(std::shared_ptr<std::promise<QString>> opened) {
    std::unique_ptr<Storage> storage = makeStorage_();
    QString error;
    if (!storage->open(&error)) {
        opened->set_value(error);
        return;
    }
    // The api refers to this thread's own storage, declared first so that it outlives it.
    AlarmApi api(config_, *storage, mailer_,
                 [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); });
    opened->set_value(QString());
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this]() { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return; // stopping, nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the mutex, so other writers can take jobs meanwhile.
        job.done(api.handle(job.request));
    }
}

} // namespace brimbell
