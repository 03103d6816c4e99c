// The traffic with a running child: bytes in on one descriptor, its output
// read back whole up to a bound on another, under a deadline and a stop
// token. However it ends, the child is ended if it still runs and reaped,
// so nothing of it outlives the call. How a child is started, ended and
// reaped is its starter's: a program spawned here, or a process forked by
// a server for this caller.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <vector>

#include "os/unique_fd.hpp"
#include "result/result.hpp"

namespace os {

struct FilterBounds {
    std::chrono::milliseconds deadline{0};
    std::size_t max_output = 0;  // bytes of standard output kept; one more ends the child
};

// The output's size where the child tells it before the output comes (0
// while unknown), asked when room is needed: fresh memory costs a page
// fault for each page first touched, so room that is never filled is not
// free.
using OutputSize = std::function<std::size_t()>;

struct FilterExit {
    bool timed_out = false;        // ran past its deadline and was ended
    bool stopped = false;          // the caller gave up the wait; the child was ended
    bool output_too_long = false;  // wrote more than max_output and was ended
    bool exited = false;           // exited (rather than being ended by a signal)
    int status = 0;                // exit status, or the signal number
    std::vector<std::uint8_t> output;
    // The child's largest resident set; never below what it shared with its
    // starter at the start.
    long peak_memory_kib = 0;
};

// The two ends of one of the child's streams: this side's, non-blocking,
// and the child's, to be handed over and closed here.
struct StreamEnds {
    UniqueFd ours;
    UniqueFd theirs;
};
// The child's input: a socket rather than a pipe, see below.
result::Result<StreamEnds, int> input_socket();
// The child's output: a pipe, as large as the system gives.
result::Result<StreamEnds, int> output_pipe();

class RunningChild {
public:
    virtual ~RunningChild() = default;
    // Ends the child (and whatever it started) at once.
    virtual void end() = 0;
    // Fills in how the child ended once it has: true then. Waits at most
    // `wait` for it, for as long as it takes when `wait` is negative.
    virtual result::Result<bool, int> reap(std::chrono::milliseconds wait, FilterExit& ended) = 0;
};

// `input` and `output` are this side's ends, non-blocking: the input a
// socket (written with MSG_NOSIGNAL, so that a child that stops reading
// raises no SIGPIPE here), closed once `bytes` are written. Failed reads,
// writes or waits are an errno.
result::Result<FilterExit, int> exchange_with_child(RunningChild& child, UniqueFd input, UniqueFd output,
                                                    std::span<const std::uint8_t> bytes, FilterBounds bounds,
                                                    std::stop_token stop, const OutputSize& output_size = {});

}  // namespace os
