#include "os/filter_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "os/unique_fd.hpp"
#include "spawn_settings.hpp"

namespace os {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether the caller gave it up.
constexpr auto STOP_STEP = std::chrono::milliseconds(50);
// How often a child whose output has ended is looked at until it is gone.
constexpr auto EXIT_STEP = std::chrono::milliseconds(1);

struct Ends {
    UniqueFd ours;
    UniqueFd theirs;
};

// Standard input is a socket rather than a pipe: writing to it with
// MSG_NOSIGNAL cannot raise SIGPIPE in this process when the child stops
// reading, whatever this process does with that signal.
result::Result<Ends, int> input_socket() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return result::err(errno);
    Ends ends{UniqueFd(fds[0]), UniqueFd(fds[1])};
    if (::shutdown(fds[0], SHUT_RD) != 0 || ::shutdown(fds[1], SHUT_WR) != 0) return result::err(errno);
    if (::fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) return result::err(errno);
    return ends;
}

result::Result<Ends, int> output_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result::err(errno);
    Ends ends{UniqueFd(fds[0]), UniqueFd(fds[1])};
    // A larger pipe takes a picture's pixels in fewer rounds; where the
    // system refuses, the default size only costs a few more.
    (void)::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    if (::fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) return result::err(errno);
    return ends;
}

// Starts the child in a process group of its own with every signal at its
// default and none blocked, whatever the calling thread had.
result::Result<pid_t, int> start(const Command& command, int input, int output) {
    detail::SpawnActions actions;
    detail::SpawnAttributes attributes;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    int e = ::posix_spawn_file_actions_adddup2(actions.get(), input, STDIN_FILENO);
    if (e == 0) e = ::posix_spawn_file_actions_adddup2(actions.get(), output, STDOUT_FILENO);
    if (e == 0) e = ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (e == 0) e = ::posix_spawnattr_setpgroup(attributes.get(), 0);
    if (e == 0) e = ::posix_spawnattr_setsigmask(attributes.get(), &none);
    if (e == 0) e = ::posix_spawnattr_setsigdefault(attributes.get(), &all);
    if (e == 0)
        e = ::posix_spawnattr_setflags(attributes.get(),
                                       POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (e != 0) return result::err(e);

    std::vector<std::string> arguments{command.program.native()};
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    std::vector<std::string> environment = command.environment;
    std::vector<char*> argv = detail::as_argv(arguments);
    std::vector<char*> envp = detail::as_argv(environment);
    pid_t pid = 0;
    e = ::posix_spawn(&pid, command.program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
    if (e != 0) return result::err(e);
    return pid;
}

// Reaps the child, waiting when `block`; false while it still runs.
result::Result<bool, int> reap(pid_t pid, bool block, FilterExit& ended) {
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t done = ::wait4(pid, &status, block ? 0 : WNOHANG, &usage);
        if (done == pid) {
            ended.exited = WIFEXITED(status);
            ended.status = ended.exited ? WEXITSTATUS(status) : WTERMSIG(status);
            ended.peak_memory_kib = usage.ru_maxrss;
            return true;
        }
        if (done == 0) return false;
        if (errno != EINTR) return result::err(errno);
    }
}

result::Result<FilterExit, int> end_group(pid_t pid, FilterExit ended) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    auto reaped = reap(pid, true, ended);
    if (!reaped) return result::err(reaped.error());
    return ended;
}

int milliseconds_until(Clock::time_point until) {
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    return static_cast<int>(std::clamp<long long>(rest.count(), 0, STOP_STEP.count()));
}

// Moves what is ready: input out, output in. An errno when that fails;
// `full` when the output passed its bound.
struct Traffic {
    std::span<const std::uint8_t> rest;  // input not yet written
    UniqueFd& input;
    UniqueFd& output;
    std::vector<std::uint8_t>& received;
    std::size_t max_output;
    std::size_t filled = 0;  // of received, the bytes that came
    bool full = false;
};

int write_ready(Traffic& traffic) {
    const ssize_t n = ::send(traffic.input.get(), traffic.rest.data(), traffic.rest.size(), MSG_NOSIGNAL);
    if (n >= 0) {
        traffic.rest = traffic.rest.subspan(static_cast<std::size_t>(n));
    } else if (errno == EPIPE || errno == ECONNRESET) {
        traffic.rest = {};  // the child stopped reading: its answer says why
    } else if (errno != EINTR && errno != EAGAIN) {
        return errno;
    }
    if (traffic.rest.empty()) (void)traffic.input.close();
    return 0;
}

// Fresh memory costs a page fault on its first touch for every 4 KiB, and
// in a virtual machine that fault costs more than the copy; large pages,
// where the system gives them, take 512 of those at once.
void grow_in_large_pages(std::vector<std::uint8_t>& bytes, std::size_t size) {
    constexpr std::uintptr_t LARGE = std::uintptr_t{2} << 20;
    bytes.reserve(size);
    const auto start = (reinterpret_cast<std::uintptr_t>(bytes.data()) + LARGE - 1) & ~(LARGE - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(bytes.data()) + size) & ~(LARGE - 1);
    if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    bytes.resize(size);
}

// Reads into the room behind what came so far; the room grows by doubling,
// so a large output is neither copied nor cleared more than a few times.
int read_ready(Traffic& traffic) {
    constexpr std::size_t STEP = 1 << 20;
    std::vector<std::uint8_t>& received = traffic.received;
    const std::size_t bound = traffic.max_output + 1;
    if (traffic.filled == received.size())
        grow_in_large_pages(received, std::min(bound, std::max(traffic.filled + STEP, 2 * traffic.filled)));
    const ssize_t n = ::read(traffic.output.get(), received.data() + traffic.filled, received.size() - traffic.filled);
    if (n > 0) {
        traffic.filled += static_cast<std::size_t>(n);
    } else if (n == 0) {
        (void)traffic.output.close();
    } else if (errno != EINTR && errno != EAGAIN) {
        return errno;
    }
    traffic.full = traffic.filled > traffic.max_output;
    return 0;
}

int move_ready(Traffic& traffic, Clock::time_point until) {
    std::array<pollfd, 2> fds{pollfd{traffic.input.get(), POLLOUT, 0}, pollfd{traffic.output.get(), POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), milliseconds_until(until)) < 0) return errno == EINTR ? 0 : errno;
    if (fds[0].fd >= 0 && fds[0].revents != 0) {
        if (const int e = write_ready(traffic)) return e;
    }
    if (fds[1].fd >= 0 && fds[1].revents != 0) return read_ready(traffic);
    return 0;
}

}  // namespace

result::Result<FilterExit, int> run_filter(const Command& command, std::span<const std::uint8_t> input,
                                           FilterBounds bounds, std::stop_token stop) {
    const auto end_by = Clock::now() + bounds.deadline;
    auto in = input_socket();
    if (!in) return result::err(in.error());
    auto out = output_pipe();
    if (!out) return result::err(out.error());
    const auto pid = start(command, in->theirs.get(), out->theirs.get());
    if (!pid) return result::err(pid.error());
    // Only the child may hold its ends, or the output never ends.
    (void)in->theirs.close();
    (void)out->theirs.close();
    if (input.empty()) (void)in->ours.close();

    FilterExit ended;
    Traffic traffic{input, in->ours, out->ours, ended.output, bounds.max_output};
    // Ends the child early for `why`, with what it wrote up to its bound.
    const auto end_early = [&](bool FilterExit::*why) {
        ended.*why = true;
        ended.output.resize(std::min(traffic.filled, bounds.max_output));
        return end_group(*pid, std::move(ended));
    };
    while (out->ours.valid()) {
        if (Clock::now() >= end_by) return end_early(&FilterExit::timed_out);
        if (stop.stop_requested()) return end_early(&FilterExit::stopped);
        if (const int e = move_ready(traffic, end_by)) {
            (void)end_group(*pid, std::move(ended));
            return result::err(e);
        }
        if (traffic.full) return end_early(&FilterExit::output_too_long);
    }
    ended.output.resize(traffic.filled);
    (void)in->ours.close();
    // The output has ended; the child is about to.
    for (;;) {
        auto done = reap(*pid, false, ended);
        if (!done) return result::err(done.error());
        if (*done) return ended;
        if (Clock::now() >= end_by || stop.stop_requested()) {
            ended.timed_out = Clock::now() >= end_by;
            ended.stopped = !ended.timed_out;
            return end_group(*pid, std::move(ended));
        }
        ::poll(nullptr, 0, static_cast<int>(EXIT_STEP.count()));
    }
}

}  // namespace os
