#include "picture_queue.hpp"

#include <utility>

namespace shell::detail {

PictureQueue::~PictureQueue() {
    std::deque<Waiting> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(waiting_);
    }
    for (auto& worker : workers_) worker.request_stop();
    workers_.clear();  // joins
}

bool PictureQueue::submit(Job job, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    const std::size_t free_workers = idle_ + (limits_.at_once - workers_.size());
    // A job that a worker takes at once does not wait.
    if (waiting_.size() >= free_workers) {
        if (waiting_.size() - free_workers >= limits_.waiting) return false;
        if (bytes > limits_.waiting_bytes - std::min(waiting_bytes_, limits_.waiting_bytes)) return false;
    }
    waiting_.push_back({std::move(job), bytes});
    waiting_bytes_ += bytes;
    if (idle_ == 0 && workers_.size() < limits_.at_once) {
        workers_.emplace_back([this](std::stop_token stop) { work(stop); });
    } else {
        wake_.notify_one();
    }
    return true;
}

void PictureQueue::work(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        const bool has_job = wake_.wait(lock, stop, [&] { return !waiting_.empty(); });
        --idle_;
        if (!has_job) return;
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        waiting_bytes_ -= next.bytes;
        lock.unlock();
        next.job(stop);
        next.job = nullptr;  // its call's answer goes before the next job
        lock.lock();
    }
}

}  // namespace shell::detail
