// Running a program as a filter: bytes in on its standard input, its
// standard output read back whole up to a bound, standard error to the null
// device. It runs in a process group of its own under a deadline, and the
// wait can be given up from another thread; either way the whole group is
// ended and reaped, so nothing of it outlives the call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

#include "os/child_run.hpp"
#include "result/result.hpp"

namespace os {

struct FilterBounds {
    std::chrono::milliseconds deadline{0};
    std::size_t max_output = 0;  // bytes of standard output kept; one more ends the child
};

struct FilterExit {
    bool timed_out = false;        // ran past its deadline and was ended
    bool stopped = false;          // the caller gave up the wait; the child was ended
    bool output_too_long = false;  // wrote more than max_output and was ended
    bool exited = false;           // exited (rather than being ended by a signal)
    int status = 0;                // exit status, or the signal number
    std::vector<std::uint8_t> output;
    // The child's largest resident set; never below the caller's own at the
    // start, which the child shares until it starts its program.
    long peak_memory_kib = 0;
};

// Start errors and failed reads, writes or waits are an errno.
result::Result<FilterExit, int> run_filter(const Command& command, std::span<const std::uint8_t> input,
                                           FilterBounds bounds, std::stop_token stop = {});

}  // namespace os
