// The thread that owns the user interface. Everything that touches the
// menu or opens a panel is carried out there; other threads hand work over.
#pragma once

#include "shell/error.hpp"
#include "shell/unique_function.hpp"

namespace shell {

class MainThread {
public:
    using Task = UniqueFunction<void()>;

    virtual ~MainThread() = default;

    // True on the main thread itself.
    virtual bool is_current() const = 0;

    // Queues `task` to run on the main thread and returns at once. Fails
    // when the main thread no longer takes work (its loop has ended). A
    // task that was queued but is dropped unrun is destroyed, never run.
    virtual Status post(Task task) = 0;

    // Runs `task` on the main thread and waits until it has run. On the
    // main thread it runs inline, so this never deadlocks there. Fails,
    // without running the task, when the main thread no longer takes work
    // or drops the task unrun; the caller is released in either case.
    // Tasks must not throw.
    Status run_sync(Task task);
};

}  // namespace shell
