// Starting a helper program that the application does not wait for.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "result/result.hpp"

namespace shell::gtk {

// Starts `program`, looked up through PATH, with `argument` as its only
// argument: no shell, inherited standard streams and environment. Returns
// at once; the child is reaped by the main loop when it ends, so that no
// zombie stays behind. The error text is GLib's.
result::Status<std::string> start_detached(const std::string& program, const std::string& argument);

// Starts helpers as start_detached does, but never more than `limit` that
// are still running: a page that asks in a loop must not flood the desktop
// with processes. A helper counts until the main loop has seen it end.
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
