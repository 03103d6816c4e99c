// Running a program to its end: no shell in between, standard input from the
// null device, a process group of its own, both output streams drained while
// waiting, and a bound on the wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.hpp"

namespace os {

struct Command {
    std::filesystem::path program;       // run as given, never searched
    std::vector<std::string> arguments;  // without the program name
    std::vector<std::string> environment;  // "NAME=value" entries
};

// A command with this process's own environment.
Command command_with_own_environment(std::filesystem::path program,
                                     std::vector<std::string> arguments);

// Replaces (or adds) one variable of the command's environment.
void set_variable(Command& command, std::string_view name, std::string_view value);

struct ChildExit {
    bool timed_out = false;  // ran past its deadline and was ended
    bool exited = false;     // exited (rather than being ended by a signal)
    int status = 0;          // exit status, or the signal number
    std::string output;        // the kept start of standard output
    std::string error_output;  // the kept start of standard error
};

// How many bytes of each stream are kept; both are read to their end.
struct KeepBytes {
    std::size_t output = 0;
    std::size_t error_output = 0;
    // White_Space at the start of a stream is dropped before its bound
    // counts, so that blank lines cannot push the text out.
    bool skip_leading_white_space = false;
};

// After the child's exit, whatever it left running may hold its pipes for
// this long before its exit status decides.
inline constexpr std::chrono::seconds PIPE_GRACE{2};

// Start errors and failed reads or waits are an errno; a run longer than
// `deadline` is ended together with everything it started (its process
// group) and reported through `timed_out`.
result::Result<ChildExit, int> run_child(const Command& command, std::chrono::milliseconds deadline,
                                         KeepBytes keep);

}  // namespace os
