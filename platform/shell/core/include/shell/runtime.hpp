// A shared pool of worker threads for tasks that may block (a task that
// waits for a folder dialog occupies its worker until the user answers).
//
// No thread exists until the first spawn. A spawn that finds no idle
// worker starts another one, so a blocked task never starves later ones.
// Destroying the runtime runs every task already spawned, then joins the
// workers (a worker that destroys the runtime itself is let go instead).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "shell/error.hpp"
#include "shell/unique_function.hpp"

namespace shell {

namespace detail {

// What a task leaves for its join handle: its value, or nothing when the
// task was dropped unrun.
template <class T>
struct JoinState {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    std::optional<T> value;

    void finish(std::optional<T> v) {
        std::lock_guard lock(mutex);
        value = std::move(v);
        done = true;
        done_cv.notify_all();
    }
};

}  // namespace detail

// Waits for one spawned task. Dropping the handle detaches the task: it
// still runs to its end.
template <class T>
class JoinHandle {
public:
    explicit JoinHandle(std::shared_ptr<detail::JoinState<T>> state) : state_(std::move(state)) {}

    // The task's value once it has run; an error when the runtime dropped
    // it unrun. May be called once.
    Result<T> join() {
        std::unique_lock lock(state_->mutex);
        state_->done_cv.wait(lock, [&] { return state_->done; });
        if (!state_->value) return fail("the task was dropped before it ran");
        return std::move(*state_->value);
    }

    bool is_finished() const {
        std::lock_guard lock(state_->mutex);
        return state_->done;
    }

private:
    std::shared_ptr<detail::JoinState<T>> state_;
};

class Runtime {
public:
    // At most `max_workers` threads are started; further tasks queue.
    explicit Runtime(std::size_t max_workers = 64);
    ~Runtime();

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs `task` on a worker thread. A task returning void yields
    // result::Unit from join().
    template <class F>
    auto spawn(F task) {
        using R = std::invoke_result_t<F&>;  // F may be move-only
        using T = std::conditional_t<std::is_void_v<R>, result::Unit, R>;
        auto state = std::make_shared<detail::JoinState<T>>();
        // The guard reports "dropped" when the task is destroyed unrun.
        auto guard = std::make_shared<FinishGuard<T>>(state);
        enqueue([task = std::move(task), guard]() mutable {
            if constexpr (std::is_void_v<R>) {
                task();
                guard->finish(result::Unit{});
            } else {
                guard->finish(task());
            }
        });
        return JoinHandle<T>(std::move(state));
    }

    // Number of worker threads started so far.
    std::size_t worker_count() const;

private:
    template <class T>
    struct FinishGuard {
        explicit FinishGuard(std::shared_ptr<detail::JoinState<T>> s) : state(std::move(s)) {}
        ~FinishGuard() {
            if (!finished) state->finish(std::nullopt);
        }
        void finish(T value) {
            finished = true;
            state->finish(std::move(value));
        }
        std::shared_ptr<detail::JoinState<T>> state;
        bool finished = false;
    };

    struct Pool;  // shared with the workers, so the last one can outlive us
    void enqueue(UniqueFunction<void()> job);

    std::shared_ptr<Pool> pool_;
};

}  // namespace shell
