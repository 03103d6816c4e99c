/*
 * Runs the Claude Code command-line tool to add or remove the user-scope MCP server entry, and
 * turns the outcome into a status. claude_ausfuehren builds the arguments with claude_argumente
 * and gives the child its own environment, with PATH set by suchpfad. It runs the child under
 * umgebung.claude_frist, keeping only a capped part of standard error, and hands a finished child
 * to claude_auswerten. A failed start, a timeout and an unsuccessful exit each give their own
 * message.
 */
#include "chatapps/claude_lauf.hpp"

#include <cstdlib>

#include "chatapps/erkennen.hpp"
#include "chatapps/meldungen.hpp"
#include "text/os_error.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace quelm::chatapps {

namespace {

// A whole number of seconds is shown in seconds, anything else in milliseconds: 30000 gives "30
// s", 1500 gives "1500 ms".
std::string frist_text(std::chrono::milliseconds frist) {
    if (frist.count() % 1000 == 0) return std::to_string(frist.count() / 1000) + " s";
    return std::to_string(frist.count()) + " ms";
}

}  // namespace

std::string suchpfad(const std::optional<std::filesystem::path>& home, const Umgebung& umgebung) {
    // The fixed folders come first, then the home ones, then the process's own PATH, so earlier
    // folders win a name lookup.
    std::string text = text::path_text(umgebung.homebrew_bin) + ":" + text::path_text(umgebung.lokal_bin);
    if (home) {
        text += ":" + text::path_text(*home / ".local/node/bin");
        text += ":" + text::path_text(*home / ".local/bin");
    }
    const char* eigener = std::getenv("PATH");
    // A PATH that is unset or not valid UTF-8 is left out.
    const std::string_view eigen = eigener != nullptr && text::is_utf8(eigener) ? eigener : "";
    return text + ":" + std::string(eigen);
}

result::Status<std::string> claude_auswerten(const os::ChildExit& ende) {
    // Only a normal exit with status 0 is success; a child ended by a signal takes the error path.
    if (ende.exited && ende.status == 0) return result::ok_unit;
    const std::string text = text::lossy_utf8(ende.error_output);
    // At most the first 200 scalars of the trimmed output are quoted, after invalid bytes have
    // been replaced.
    const std::string_view kurz = text::first_scalars(text::trim_white_space(text), 200);
    if (kurz.empty()) return result::err(std::string("Claude Code meldet einen Fehler ohne Text."));
    return result::err("Claude Code meldet: " + std::string(kurz));
}

std::vector<std::string> claude_argumente(const std::optional<std::string>& adresse) {
    const std::string name(SERVER_SCHLUESSEL);
    // With an address the entry is added over HTTP; without one it is removed, so one call serves
    // both directions.
    if (adresse) return {"mcp", "add", "--transport", "http", "--scope", "user", name, *adresse};
    return {"mcp", "remove", "--scope", "user", name};
}

result::Status<std::string> claude_ausfuehren(const std::filesystem::path& claude,
                                              const std::optional<std::string>& adresse,
                                              const std::optional<std::filesystem::path>& home,
                                              const Umgebung& umgebung) {
    os::Command kind = os::command_with_own_environment(claude, claude_argumente(adresse));
    os::set_variable(kind, "PATH", suchpfad(home, umgebung));
    // Standard output is never looked at; of standard error only a short
    // text is shown, which begins after the blanks however many there are.
    const os::KeepBytes behalten{.output = 0, .error_output = FEHLERTEXT_MAX, .skip_leading_white_space = true};
    auto ende = os::run_child(kind, umgebung.claude_frist, behalten);
    // An empty result means the child could not be started at all.
    if (!ende) return result::err(meldung_claude_startet_nicht(text::os_error_text(ende.error())));
    if (ende->timed_out) {
        return result::err("Claude Code lief länger als " + frist_text(umgebung.claude_frist) +
                           " und wurde beendet.");
    }
    return claude_auswerten(*ende);
}

}  // namespace quelm::chatapps
