// SPDX-License-Identifier: MIT
#pragma once

#include "service/alarm_api.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brimbell {

class Mailer;
class Storage;
struct ServiceConfig;

// Threads that run the record writes of all workers. On SQLite a durable
// write waits for the group commit's fsync; here it waits on a thread of its
// own, so the worker that took the request goes on serving others and more
// writes share each fsync than there are workers.
class WritePool {
public:
    using StorageMaker = std::function<std::unique_ptr<Storage>()>;
    using Done = std::function<void(ApiReply)>;

    WritePool(const ServiceConfig& config, StorageMaker makeStorage, Mailer& mailer);
    ~WritePool();

    // Starts `threads` writers, each with its storage open. Returns an
    // error text, empty on success.
    QString start(int threads);
    // From any thread: answer `request` on a writer; `done` runs there.
    void submit(ApiRequest request, Done done);
    // Whether a request is a record write that belongs here.
    static bool takes(const ApiRequest& request);

private:
    struct Job {
        ApiRequest request;
        Done done;
    };
    void run(std::shared_ptr<std::promise<QString>> opened);

    const ServiceConfig& config_;
    StorageMaker makeStorage_;
    Mailer& mailer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace brimbell
