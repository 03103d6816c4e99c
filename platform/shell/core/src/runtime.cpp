#include "shell/runtime.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace shell {

struct Runtime::Pool {
    explicit Pool(std::size_t max) : max_workers(max) {}

    const std::size_t max_workers;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<UniqueFunction<void()>> queue;
    std::vector<std::thread> workers;
    std::size_t idle = 0;
    bool stopping = false;

    static void work(const std::shared_ptr<Pool>& pool) {
        for (;;) {
            UniqueFunction<void()> job;
            {
                std::unique_lock lock(pool->mutex);
                ++pool->idle;
                pool->wake.wait(lock, [&] { return pool->stopping || !pool->queue.empty(); });
                --pool->idle;
                if (pool->queue.empty()) return;
                job = std::move(pool->queue.front());
                pool->queue.pop_front();
            }
            job();
            // `job` is destroyed here, outside the lock: dropping its
            // captures may end the application and with it the runtime.
        }
    }
};

Runtime::Runtime(std::size_t max_workers) : pool_(std::make_shared<Pool>(max_workers == 0 ? 1 : max_workers)) {}

Runtime::~Runtime() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(pool_->mutex);
        pool_->stopping = true;
        workers.swap(pool_->workers);
        pool_->wake.notify_all();
    }
    for (auto& worker : workers) {
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();  // the last handle died in a task of ours
        } else {
            worker.join();
        }
    }
}

void Runtime::enqueue(UniqueFunction<void()> job) {
    UniqueFunction<void()> unrun;  // destroyed after the lock is released
    {
        std::lock_guard lock(pool_->mutex);
        if (pool_->stopping) {
            unrun = std::move(job);
        } else {
            pool_->queue.push_back(std::move(job));
            // Every idle worker may already be promised to an earlier job;
            // start another when the queue outgrows them.
            if (pool_->queue.size() > pool_->idle && pool_->workers.size() < pool_->max_workers) {
                try {
                    pool_->workers.emplace_back([pool = pool_] { Pool::work(pool); });
                } catch (const std::system_error&) {
                    if (pool_->workers.empty()) {
                        unrun = std::move(pool_->queue.back());
                        pool_->queue.pop_back();
                    }
                }
            }
            pool_->wake.notify_one();
        }
    }
}

std::size_t Runtime::worker_count() const {
    std::lock_guard lock(pool_->mutex);
    return pool_->workers.size();
}

}  // namespace shell
