#include "os/filter_run.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/unique_fd.hpp"
#include "os/stream_spawn.hpp"

namespace os {
namespace {

// How often a child whose output has ended is looked at until it is gone.
constexpr auto EXIT_STEP = std::chrono::milliseconds(1);

// A child of this process in a process group of its own, which is ended
// whole.
class SpawnedChild final : public RunningChild {
public:
    explicit SpawnedChild(pid_t pid) : pid_(pid) {}

    void end() override {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }

    result::Result<bool, int> reap(std::chrono::milliseconds wait, FilterExit& ended) override {
        const bool block = wait.count() < 0;
        for (;;) {
            int status = 0;
            rusage usage{};
            const pid_t done = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
            if (done == pid_) {
                ended.exited = WIFEXITED(status);
                ended.status = ended.exited ? WEXITSTATUS(status) : WTERMSIG(status);
                ended.peak_memory_kib = usage.ru_maxrss;
                return true;
            }
            if (done == 0) {
                if (wait.count() > 0) ::poll(nullptr, 0, static_cast<int>(std::min(wait, EXIT_STEP).count()));
                return false;
            }
            if (errno != EINTR) return result::err(errno);
        }
    }

private:
    pid_t pid_;
};

}  // namespace

result::Result<FilterExit, int> run_filter(const Command& command, std::span<const std::uint8_t> input,
                                           FilterBounds bounds, std::stop_token stop) {
    auto in = input_socket();
    if (!in) return result::err(in.error());
    auto out = output_pipe();
    if (!out) return result::err(out.error());
    const auto pid = spawn_on_streams(command, in->theirs.get(), out->theirs.get());
    if (!pid) return result::err(pid.error());
    // Only the child may hold its ends, or the output never ends.
    (void)in->theirs.close();
    (void)out->theirs.close();
    SpawnedChild child(*pid);
    return exchange_with_child(child, std::move(in->ours), std::move(out->ours), input, bounds, std::move(stop));
}

}  // namespace os
