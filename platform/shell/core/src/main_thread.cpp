/*
 * Runs a task on the main thread and waits for it, using a Completion shared by the caller and the
 * posted task. A CompletionGuard riding inside the task signals "not run" if the task is destroyed
 * unrun, so the caller never waits forever.
 */
#include "shell/main_thread.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace shell {

namespace {

// Releases the waiting caller exactly once: when the task has run, or when
// the task is destroyed unrun (the main thread dropped it).
class Completion {
public:
    void signal(bool ran) {
        std::lock_guard lock(mutex_);
        if (done_) return;
        done_ = true;
        ran_ = ran;
        cv_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return done_; });
        return ran_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    bool ran_ = false;
};

struct CompletionGuard {
    explicit CompletionGuard(std::shared_ptr<Completion> c) : completion(std::move(c)) {}
    // Leaves the source empty, so a moved-from guard signals nothing.
    CompletionGuard(CompletionGuard&& other) noexcept : completion(std::move(other.completion)) {}
    ~CompletionGuard() {
        if (completion) completion->signal(false);
    }
    std::shared_ptr<Completion> completion;
};

}  // namespace

Status MainThread::run_sync(Task task) {
    // On the main thread the task runs inline: posting and waiting would block the very thread
    // that must run it.
    if (is_current()) {
        task();
        return result::ok_unit;
    }
    auto completion = std::make_shared<Completion>();
    Status posted = post([task = std::move(task), guard = CompletionGuard(completion)]() mutable {
        task();
        // The guard's later destruction signals false, which Completion ignores once done.
        guard.completion->signal(true);
    });
    if (!posted) return posted;
    if (!completion->wait()) return fail("the main thread dropped the task unrun");
    return result::ok_unit;
}

}  // namespace shell
