// Running Claude Code's command-line tool: its arguments, the search path it
// is given, and the messages its run is worded into.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chatapps/umgebung.hpp"
#include "os/child_run.hpp"
#include "result/result.hpp"

namespace quelm::chatapps {

// The fixed folders, the home folder's node and local bin folders, then ":"
// and the program's own PATH (empty when unset or not UTF-8).
std::string suchpfad(const std::optional<std::filesystem::path>& home,
                     const Umgebung& umgebung = {});

// Far more than the 200 characters of a message; counted from the first
// character that is not blank.
inline constexpr std::size_t FEHLERTEXT_MAX = 64 * 1024;

// Nothing on success; otherwise the message built from standard error.
// (A run past its time is the caller's to word.)
result::Status<std::string> claude_auswerten(const os::ChildExit& ende);

// The arguments for entering `adresse`, or for removing when none.
std::vector<std::string> claude_argumente(const std::optional<std::string>& adresse);

// Runs the found `claude` with the search path and evaluates the result.
result::Status<std::string> claude_ausfuehren(const std::filesystem::path& claude,
                                              const std::optional<std::string>& adresse,
                                              const std::optional<std::filesystem::path>& home,
                                              const Umgebung& umgebung = {});

}  // namespace quelm::chatapps
