// The shell's main thread on GTK: the thread that created this object and
// that runs GLib's default main context.
#pragma once

#include <atomic>
#include <thread>

#include "shell/main_thread.hpp"

namespace shell::gtk {

class GlibMainThread final : public MainThread {
public:
    // Must be created on the thread that will run the main loop.
    GlibMainThread();

    bool is_current() const override;
    Status post(Task task) override;

    // Called once the loop has ended: later posts fail instead of queueing
    // work that would never run.
    void close();

private:
    std::thread::id owner_;
    std::atomic<bool> closed_{false};
};

}  // namespace shell::gtk
