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

#include "os/child_exchange.hpp"
#include "os/child_run.hpp"
#include "result/result.hpp"

namespace os {

// Start errors and failed reads, writes or waits are an errno.
result::Result<FilterExit, int> run_filter(const Command& command, std::span<const std::uint8_t> input,
                                           FilterBounds bounds, std::stop_token stop = {});

}  // namespace os
