#include "os/child_exchange.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace os {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether the caller gave it up.
constexpr auto STOP_STEP = std::chrono::milliseconds(50);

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
    const OutputSize& output_size;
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

// The room for the output: as much as it is said to be, and one byte more
// for its end to be read; without a size, growing by doubling, so that a
// large output is neither copied nor cleared more than a few times.
std::size_t next_room(const Traffic& traffic) {
    constexpr std::size_t STEP = 1 << 20;
    const std::size_t bound = traffic.max_output + 1;
    const std::size_t said = traffic.output_size ? traffic.output_size() : 0;
    if (said > traffic.filled && said < bound) return said + 1;
    return std::min(bound, std::max(traffic.filled + STEP, 2 * traffic.filled));
}

// Reads into the room behind what came so far.
int read_ready(Traffic& traffic) {
    std::vector<std::uint8_t>& received = traffic.received;
    if (traffic.filled == received.size()) grow_in_large_pages(received, next_room(traffic));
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

result::Result<FilterExit, int> end_child(RunningChild& child, FilterExit ended) {
    child.end();
    auto reaped = child.reap(std::chrono::milliseconds(-1), ended);
    if (!reaped) return result::err(reaped.error());
    return ended;
}

}  // namespace

result::Result<StreamEnds, int> input_socket() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return result::err(errno);
    StreamEnds ends{UniqueFd(fds[0]), UniqueFd(fds[1])};
    if (::shutdown(fds[0], SHUT_RD) != 0 || ::shutdown(fds[1], SHUT_WR) != 0) return result::err(errno);
    if (::fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) return result::err(errno);
    return ends;
}

result::Result<StreamEnds, int> output_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result::err(errno);
    StreamEnds ends{UniqueFd(fds[0]), UniqueFd(fds[1])};
    // A larger pipe takes a picture's pixels in fewer rounds; where the
    // system refuses, the default size only costs a few more.
    (void)::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    if (::fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) return result::err(errno);
    return ends;
}

result::Result<FilterExit, int> exchange_with_child(RunningChild& child, UniqueFd input, UniqueFd output,
                                                    std::span<const std::uint8_t> bytes, FilterBounds bounds,
                                                    std::stop_token stop, const OutputSize& output_size) {
    const auto end_by = Clock::now() + bounds.deadline;
    if (bytes.empty()) (void)input.close();
    FilterExit ended;
    Traffic traffic{bytes, input, output, ended.output, bounds.max_output, output_size};
    // Ends the child early for `why`, with what it wrote up to its bound.
    const auto end_early = [&](bool FilterExit::*why) {
        ended.*why = true;
        ended.output.resize(std::min(traffic.filled, bounds.max_output));
        return end_child(child, std::move(ended));
    };
    while (output.valid()) {
        if (Clock::now() >= end_by) return end_early(&FilterExit::timed_out);
        if (stop.stop_requested()) return end_early(&FilterExit::stopped);
        if (const int e = move_ready(traffic, end_by)) {
            (void)end_child(child, std::move(ended));
            return result::err(e);
        }
        if (traffic.full) return end_early(&FilterExit::output_too_long);
    }
    ended.output.resize(traffic.filled);
    (void)input.close();
    // The output has ended; the child is about to.
    for (;;) {
        auto done = child.reap(std::chrono::milliseconds(milliseconds_until(end_by)), ended);
        if (!done) return result::err(done.error());
        if (*done) return ended;
        if (Clock::now() >= end_by || stop.stop_requested()) {
            ended.timed_out = Clock::now() >= end_by;
            ended.stopped = !ended.timed_out;
            return end_child(child, std::move(ended));
        }
    }
}

}  // namespace os
