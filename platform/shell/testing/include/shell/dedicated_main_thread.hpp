// A display-free main thread: one dedicated thread that runs posted tasks
// in order. Tests and benchmarks use it where the GTK backend would
// use GLib's main context.
#pragma once

#include <memory>

#include "shell/main_thread.hpp"

namespace shell {

class DedicatedMainThread final : public MainThread {
public:
    DedicatedMainThread();
    ~DedicatedMainThread() override;  // stop()

    DedicatedMainThread(const DedicatedMainThread&) = delete;
    DedicatedMainThread& operator=(const DedicatedMainThread&) = delete;

    bool is_current() const override;
    Status post(Task task) override;

    // Waits until every task posted before this call has run. Fails on the
    // main thread itself (it would wait for itself) and after stop().
    Status drain();

    // Takes no more tasks, runs those already queued, and ends the thread.
    // Idempotent. Called from a task on the main thread itself, it only
    // stops the queue; the thread ends after that task. Called from any
    // other thread, it returns only once the thread has ended, also when a
    // task has stopped the queue before.
    void stop();

private:
    struct Loop;  // shared with the thread, so it may end us from inside a task
    std::shared_ptr<Loop> loop_;
};

}  // namespace shell
