/*
 * Runs the picture queue under one mutex. submit appends a job to waiting_ and either starts a new
 * jthread or wakes an idle one. Each worker loops: it takes the front job, puts a Running record
 * from its own stack into running_, and runs the job with the lock released. documents_gone_before
 * and the destructor reach running jobs only through those records' stop sources. Every list and
 * counter changes only while mutex_ is held.
 */
#include "picture_queue.hpp"

#include <algorithm>
#include <utility>

namespace shell::detail {
namespace {

// The same web view at a strictly earlier page; the shown page's own jobs and other web views'
// jobs stay.
bool before(const PictureDocument& document, const PictureDocument& shown) {
    return document.webview == shown.webview && document.page < shown.page;
}

}  // namespace

// `dropped` is declared first, so the unrun jobs are destroyed last, after every worker has been
// joined.
PictureQueue::~PictureQueue() {
    std::deque<Job> dropped;
    std::vector<std::stop_source> stopping;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(waiting_);
        for (const Running* job : running_) stopping.push_back(job->stop);
    }
    for (auto& stop : stopping) stop.request_stop();
    // A jthread's stop request also wakes its worker from the condition_variable_any wait.
    for (auto& worker : workers_) worker.request_stop();
    workers_.clear();  // joins
}

bool PictureQueue::submit(Job job) {
    std::lock_guard lock(mutex_);
    // Free workers are the idle ones plus room to start more. With at_once 4, two busy workers and
    // none idle, two jobs can still start at once.
    const std::size_t free_workers = idle_ + (limits_.at_once - workers_.size());
    // A job that a worker takes at once does not wait.
    if (waiting_.size() >= free_workers) {
        if (waiting_.size() - free_workers >= limits_.waiting) return false;
        // The min keeps the subtraction from wrapping if waiting_bytes_ ever exceeds the limit.
        if (job.bytes > limits_.waiting_bytes - std::min(waiting_bytes_, limits_.waiting_bytes)) return false;
    }
    waiting_bytes_ += job.bytes;
    waiting_.push_back(std::move(job));
    if (idle_ == 0 && workers_.size() < limits_.at_once) {
        workers_.emplace_back([this](std::stop_token stop) { work(stop); });
    } else {
        wake_.notify_one();
    }
    return true;
}

void PictureQueue::documents_gone_before(const PictureDocument& shown) {
    std::vector<Job> refused;
    // Copies share their job's state: stopping one that has just ended
    // does no harm.
    std::vector<std::stop_source> stopping;
    {
        std::lock_guard lock(mutex_);
        for (auto job = waiting_.begin(); job != waiting_.end();) {
            if (!before(job->document, shown)) {
                ++job;
                continue;
            }
            waiting_bytes_ -= job->bytes;
            refused.push_back(std::move(*job));
            job = waiting_.erase(job);
        }
        for (const Running* job : running_)
            if (before(job->document, shown)) stopping.push_back(job->stop);
    }
    // Outside the lock: a decoder's stop callback may take its time.
    for (auto& stop : stopping) stop.request_stop();
    for (auto& job : refused) job.refuse();
}

void PictureQueue::work(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        // The wait returns its predicate: false only when stop was requested and nothing waits.
        const bool has_job = wake_.wait(lock, stop, [&] { return !waiting_.empty(); });
        --idle_;
        if (!has_job) return;
        Job next = std::move(waiting_.front());
        waiting_.pop_front();
        waiting_bytes_ -= next.bytes;
        // The record lives on this stack; its pointer stays in running_ until it is erased under
        // the lock below.
        Running running{next.document, {}};
        running_.push_back(&running);
        lock.unlock();
        next.run(running.stop.get_token());
        next = Job{};  // its call's answer goes before the next job
        lock.lock();
        std::erase(running_, &running);
    }
}

}  // namespace shell::detail
