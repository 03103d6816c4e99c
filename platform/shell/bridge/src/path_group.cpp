#include "shell/bridge/path_group.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include "answering.hpp"
#include "shell/bridge/arguments.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;
using detail::command_error;
using detail::reject_with;
using detail::resolve_with;

// Paths go to the page as text; bytes that are not UTF-8 are replaced when
// the answer is serialised.
nlohmann::json text(const fs::path& path) { return path.native(); }

// "/a/b/" names "b" as "/a/b" does.
fs::path without_trailing_separators(fs::path path) {
    std::string s = path.native();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

fs::path normalized(const fs::path& path) {
    if (path.empty()) return ".";
    fs::path normal = without_trailing_separators(path.lexically_normal());
    return normal.empty() ? fs::path(".") : normal;
}

// Joined as text: a later absolute part does not discard the earlier ones.
fs::path joined(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!s.empty() && s.back() != '/') s += '/';
        s += part;
    }
    return normalized(s);
}

std::optional<fs::path> directory(const PathResolver& paths, const std::string& name) {
    if (name == "Home") return paths.home_dir();
    if (name == "Download") return paths.download_dir();
    if (name == "Config") return paths.config_dir();
    if (name == "AppConfig") return paths.app_config_dir();
    return std::nullopt;
}

bool known_directory(const std::string& name) {
    return name == "Home" || name == "Download" || name == "Config" || name == "AppConfig";
}

bool resolve_directory(const PageCall& call) {
    auto name = argument<std::string>(call, "directory");
    if (!name) return reject_with(call, name.error());
    auto sub = optional_argument<std::string>(call, "path");
    if (!sub) return reject_with(call, sub.error());
    if (!known_directory(name.value()))
        return reject_with(call, command_error(call, "unknown directory \"" + name.value() +
                                                         "\" (known: Home, Download, Config, AppConfig)."));
    auto base = directory(call.app().path(), name.value());
    if (!base) return reject_with(call, command_error(call, "the " + name.value() + " folder is not known here."));
    if (!sub.value() || sub.value()->empty()) return resolve_with(call, text(*base));
    if (fs::path(*sub.value()).is_absolute())
        return reject_with(call, command_error(call, "the path must be relative to the folder."));
    return resolve_with(call, text(normalized(*base / *sub.value())));
}

bool with_path(const PageCall& call, std::string_view command) {
    auto arg = argument<std::string>(call, "path");
    if (!arg) return reject_with(call, arg.error());
    const fs::path path = arg.value();
    if (command == "is_absolute") return resolve_with(call, path.is_absolute());
    if (command == "normalize") return resolve_with(call, text(normalized(path)));
    const fs::path trimmed = without_trailing_separators(path);
    if (command == "basename") {
        auto ext = optional_argument<std::string>(call, "ext");
        if (!ext) return reject_with(call, ext.error());
        std::string name = trimmed.filename().native();
        if (name.empty()) return reject_with(call, command_error(call, "the path has no last component."));
        if (ext.value() && !ext.value()->empty() && name.size() > ext.value()->size() && name.ends_with(*ext.value()))
            name.resize(name.size() - ext.value()->size());
        return resolve_with(call, name);
    }
    if (command == "dirname") {
        fs::path parent = trimmed.parent_path();
        if (parent.empty() || trimmed == parent)
            return reject_with(call, command_error(call, "the path has no parent folder."));
        return resolve_with(call, text(parent));
    }
    // extname: the text after the last dot of the last component.
    std::string ext = trimmed.extension().native();
    if (ext.size() < 2) return reject_with(call, command_error(call, "the path has no extension."));
    return resolve_with(call, ext.substr(1));
}

bool with_paths(const PageCall& call, std::string_view command) {
    auto parts = argument<std::vector<std::string>>(call, "paths");
    if (!parts) return reject_with(call, parts.error());
    if (command == "join") return resolve_with(call, text(joined(parts.value())));
    std::error_code error;
    fs::path result = fs::current_path(error);
    if (error) return reject_with(call, command_error(call, "the current folder is unknown (" + error.message() + ")."));
    for (const std::string& part : parts.value())
        if (!part.empty()) result /= part;  // an absolute part starts afresh
    return resolve_with(call, text(normalized(result)));
}

}  // namespace

bool PathGroup::handle(std::string_view command, const PageCall& call) {
    if (command == "basename" || command == "dirname" || command == "extname" || command == "is_absolute" ||
        command == "normalize")
        return with_path(call, command);
    if (command == "join" || command == "resolve") return with_paths(call, command);
    if (command == "resolve_directory") return resolve_directory(call);
    return false;
}

}  // namespace shell
