/*
 * Finds the home, config, downloads and per-application config folders once, at construction, from
 * injected sources: an environment lookup and an optional passwd lookup. Each folder falls back on
 * an earlier one. Home comes from HOME, else passwd. Config comes from XDG_CONFIG_HOME, else
 * home/.config. Downloads come from user-dirs.dirs in config, else home/Downloads. App config is
 * config/identifier.
 */
#include "shell/xdg_path_resolver.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace shell {

namespace {

using std::filesystem::path;

// Empty or relative values count as unset, so the caller's fallback applies.
std::optional<path> absolute_or_none(const std::optional<std::string>& value) {
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return path(*value);
}

// A missing or unreadable file, or a read that goes bad midway, gives nullopt rather than partial
// text.
std::optional<std::string> read_file(const path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

std::string_view skip_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// The quoted value of one line `XDG_DOWNLOAD_DIR="..."`, unescaped.
std::optional<std::string> download_value(std::string_view line) {
    // The key must match exactly, with spaces or tabs allowed around '='. A backslash drops itself
    // and keeps the next character, so "a\"b" gives a"b. Text after the closing quote is ignored.
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR";
    line = skip_blanks(line);
    if (line.substr(0, key.size()) != key) return std::nullopt;
    line = skip_blanks(line.substr(key.size()));
    if (line.empty() || line.front() != '=') return std::nullopt;
    line = skip_blanks(line.substr(1));
    if (line.empty() || line.front() != '"') return std::nullopt;
    line.remove_prefix(1);
    std::string value;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') return value;
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    return std::nullopt;  // no closing quote
}

// A lone "/" is kept, so the root never becomes empty; "/x//" gives "/x".
std::string without_trailing_slashes(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

// Lines are split on '\n'. Lines that are not a well-formed download entry are skipped.
std::optional<path> parse_user_dirs_download(std::string_view file_text, const path& home) {
    std::optional<path> found;
    while (!file_text.empty()) {
        const std::size_t end = file_text.find('\n');
        const std::string_view line = file_text.substr(0, end);
        file_text = end == std::string_view::npos ? std::string_view() : file_text.substr(end + 1);
        auto value = download_value(line);
        if (!value) continue;
        constexpr std::string_view home_prefix = "$HOME";
        // "$HOME" counts only as a whole segment, so "$HOMEX" matches neither branch. With home
        // "/home/u", "$HOME/Dl/" gives rest "/Dl" and "/home/u/Dl". "$HOME" and "$HOME/" give rest
        // "" and "/", which both give the home itself.
        if (value->compare(0, home_prefix.size(), home_prefix) == 0 &&
            (value->size() == home_prefix.size() || (*value)[home_prefix.size()] == '/')) {
            // With no known home, such an entry is skipped and any earlier match stands.
            if (home.empty()) continue;
            const std::string rest = without_trailing_slashes(value->substr(home_prefix.size()));
            found = rest.empty() || rest == "/" ? home : path(home.native() + rest);
        } else if (!value->empty() && value->front() == '/') {
            found = path(without_trailing_slashes(*value));
        }
        // Later lines win, as with the desktop's own reader.
    }
    return found;
}

// Binds the sources to this process: getenv and the passwd entry of the real user ID.
XdgPathResolver::Sources XdgPathResolver::process_sources() {
    Sources sources;
    sources.environment = [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
    sources.passwd_home = []() -> std::optional<path> {
        // When sysconf reports no size limit, a 16384-byte buffer is used. A failed lookup, a
        // missing entry or a non-absolute folder gives nullopt.
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
            found->pw_dir[0] != '/') {
            return std::nullopt;
        }
        return path(found->pw_dir);
    };
    return sources;
}

XdgPathResolver::XdgPathResolver(std::string identifier, const Sources& sources) {
    home_ = absolute_or_none(sources.environment("HOME"));
    // passwd_home may be empty, so it is called only when set.
    if (!home_ && sources.passwd_home) home_ = sources.passwd_home();

    config_ = absolute_or_none(sources.environment("XDG_CONFIG_HOME"));
    if (!config_ && home_) config_ = *home_ / ".config";

    if (config_) {
        if (auto text = read_file(*config_ / "user-dirs.dirs")) {
            // An unknown home is passed as an empty path, which makes the parser skip $HOME
            // entries.
            downloads_ = parse_user_dirs_download(*text, home_.value_or(path()));
        }
    }
    if (!downloads_ && home_) downloads_ = *home_ / "Downloads";

    // An empty identifier leaves the app config folder unset.
    if (config_ && !identifier.empty()) app_config_ = *config_ / identifier;
}

}  // namespace shell
