// Running Claude Code's command-line tool: no shell in between, standard
// input from the null device, both output streams drained while waiting,
// and a bound on the wait.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chatapps/umgebung.hpp"
#include "result/result.hpp"

namespace quelm::chatapps {

struct Kindprozess {
    std::filesystem::path programm;      // run as given, never searched
    std::vector<std::string> argumente;  // without the program name
    std::vector<std::string> umgebung;   // "NAME=value" entries
};

// A child with the program's own environment.
Kindprozess kind_vorbereiten(std::filesystem::path programm, std::vector<std::string> argumente);

// Replaces (or adds) the child's PATH.
void suchpfad_setzen(Kindprozess& kind, std::string_view suchpfad);

// The fixed folders, the home folder's node and local bin folders, then ":"
// and the program's own PATH (empty when unset or not UTF-8).
std::string suchpfad(const std::optional<std::filesystem::path>& home,
                     const Umgebung& umgebung = {});

struct Prozessende {
    bool frist_um = false;  // ran past its time and was ended
    bool normal = false;    // exited (rather than being ended by a signal)
    int status = 0;       // exit status, or the signal number
    std::string ausgabe;        // the kept start of standard output
    std::string fehlerausgabe;  // the kept start of standard error
};

// How many bytes of each stream are kept; both are read to their end.
struct Behalten {
    std::size_t ausgabe = 0;
    std::size_t fehlerausgabe = 0;
};

// Far more than the 200 characters of a message, even after blank lines.
inline constexpr std::size_t FEHLERTEXT_MAX = 64 * 1024;

// Start errors and failed reads or waits are the system's error text; a run
// longer than `frist` is ended (with everything it started) and reported
// through `frist_um`. Once the child has exited, whatever it left behind
// holding its pipes gets a grace of two seconds; then the child's exit
// status decides.
result::Result<Prozessende, std::string> prozess_ausfuehren(const Kindprozess& kind,
                                                            std::chrono::milliseconds frist,
                                                            Behalten behalten);

// Nothing on success; otherwise the message built from standard error.
// (A run past its time is the caller's to word.)
result::Status<std::string> claude_auswerten(const Prozessende& ende);

// The arguments for entering `adresse`, or for removing when none.
std::vector<std::string> claude_argumente(const std::optional<std::string>& adresse);

// Runs the found `claude` with the search path and evaluates the result.
result::Status<std::string> claude_ausfuehren(const std::filesystem::path& claude,
                                              const std::optional<std::string>& adresse,
                                              const std::optional<std::filesystem::path>& home,
                                              const Umgebung& umgebung = {});

}  // namespace quelm::chatapps
