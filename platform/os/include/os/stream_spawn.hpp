// Starting a program on given streams: no shell in between, a process
// group of its own, every signal at its default and none blocked, whatever
// the calling thread had. Standard error goes to the null device.
#pragma once

#include <sys/types.h>

#include "os/child_run.hpp"
#include "result/result.hpp"

namespace os {

// `input` and `output` become standard input and output; -1 is the null
// device. A failed start is an errno.
result::Result<pid_t, int> spawn_on_streams(const Command& command, int input, int output);

}  // namespace os
