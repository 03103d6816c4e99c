#include "shell/dedicated_main_thread.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace shell {

struct DedicatedMainThread::Loop {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> queue;
    bool stopping = false;
    bool finished = false;  // the thread has left run(): nothing of it runs any more
    std::thread::id id;  // written once, before the constructor returns

    std::mutex stop_mutex;
    std::thread thread;

    void run() {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty()) return;
                task = std::move(queue.front());
                queue.pop_front();
            }
            task();
            // `task` is destroyed here, outside the lock: its captures may
            // post again or even end this loop.
        }
    }
};

DedicatedMainThread::DedicatedMainThread() : loop_(std::make_shared<Loop>()) {
    std::unique_lock lock(loop_->mutex);
    loop_->thread = std::thread([loop = loop_] {
        {
            std::lock_guard started(loop->mutex);
            loop->id = std::this_thread::get_id();
            loop->wake.notify_all();
        }
        loop->run();
        std::lock_guard done(loop->mutex);
        loop->finished = true;
        loop->wake.notify_all();
    });
    loop_->wake.wait(lock, [&] { return loop_->id != std::thread::id(); });
}

DedicatedMainThread::~DedicatedMainThread() { stop(); }

bool DedicatedMainThread::is_current() const { return std::this_thread::get_id() == loop_->id; }

Status DedicatedMainThread::post(Task task) {
    {
        std::lock_guard lock(loop_->mutex);
        if (!loop_->stopping) {
            loop_->queue.push_back(std::move(task));
            loop_->wake.notify_one();
            return result::ok_unit;
        }
    }
    return fail("the main thread has stopped");  // `task` is dropped unrun
}

Status DedicatedMainThread::drain() {
    if (is_current()) return fail("the main thread cannot wait for itself");
    return run_sync([] {});
}

void DedicatedMainThread::stop() {
    {
        std::lock_guard lock(loop_->mutex);
        loop_->stopping = true;
        loop_->wake.notify_all();
    }
    std::thread thread;
    {
        // Taken out under its own lock so that a task calling stop() while
        // we join finds nothing left to join.
        std::lock_guard serial(loop_->stop_mutex);
        thread = std::move(loop_->thread);
    }
    if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) {
        thread.detach();  // it ends by itself after the running task
        return;
    }
    if (thread.joinable()) {
        thread.join();
        return;
    }
    // Another stop() took the thread: a task of its own detached it, or
    // another caller joins it. Either way the queued tasks may still be
    // running, and they may use what the caller is about to free.
    if (is_current()) return;
    std::unique_lock lock(loop_->mutex);
    loop_->wake.wait(lock, [&] { return loop_->finished; });
}

}  // namespace shell
