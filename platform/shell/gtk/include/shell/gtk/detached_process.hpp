// Starting a helper program that the application does not wait for.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "result/result.hpp"

namespace shell::gtk {

// Starts helper programs that the application does not wait for: each is
// looked up through PATH and gets its one argument without a shell, with
// inherited standard streams and environment, and is reaped by the main
// loop when it ends, so that no zombie stays behind. Never more than
// `limit` run at once: a page that asks in a loop must not flood the
// desktop with processes. A helper counts until the main loop has seen it
// end. Error texts are GLib's.
class DetachedLauncher {
public:
    enum class Outcome { Started, Busy };

    explicit DetachedLauncher(std::size_t limit);

    // Busy, without starting anything, while `limit` helpers run.
    result::Result<Outcome, std::string> start(const std::string& program, const std::string& argument);
    std::size_t running() const { return running_->load(); }
    std::size_t limit() const { return limit_; }

private:
    std::size_t limit_;
    // Shared with the child watches, which may outlive the launcher.
    std::shared_ptr<std::atomic<std::size_t>> running_;
};

}  // namespace shell::gtk
