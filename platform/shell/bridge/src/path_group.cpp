/*
 * Answers a page's path commands: PathGroup::handle sends the five one-path commands to with_path,
 * "join" and "resolve" to with_paths, and "resolve_directory" to its own function. Each argument
 * is read where it lies in the call and measured against PATH_MAX before any work, so an oversized
 * text is refused before it is copied. The path work itself is lexical string handling in
 * path_text. Only "resolve" reads the process's current folder, and only "resolve_directory" asks
 * the app's path resolver. Every outcome goes back through resolve_with or reject_with.
 */
#include "shell/bridge/path_group.hpp"

#include <climits>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "answering.hpp"
#include "shell/bridge/arguments.hpp"
#include "shell/bridge/path_text.hpp"

namespace shell {
namespace {

using detail::command_error;
using detail::reject_with;
using detail::resolve_with;

// The kernel takes no path of PATH_MAX bytes or more (its closing NUL
// counts), so a longer text names no file, and nothing a page may ask of
// a path needs more. A path of that length has at most this many parts,
// each a byte and a separator.
constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;
// With a PATH_MAX of 4096, one path may be 4095 bytes and a parts array may hold 2048 entries.
constexpr std::size_t kMaxPathParts = PATH_MAX / 2;

using Taken = result::Result<std::string_view, nlohmann::json>;
using TakenParts = result::Result<std::vector<std::string_view>, nlohmann::json>;

// `what` goes straight after "bytes". parts_argument passes " in all", giving "... longer than
// 4095 bytes in all, the longest path ...", and a single path passes "".
std::string too_long(std::string_view key, std::string_view what) {
    return "the argument \"" + std::string(key) + "\" is longer than " + std::to_string(kMaxPathBytes) + " bytes" +
           std::string(what) + ", the longest path the system takes (PATH_MAX).";
}

// The text of a path argument, seen in place: a page's path is measured
// before any work is done on it. None when it is missing or null and may be.
result::Result<std::optional<std::string_view>, nlohmann::json> path_member(const PageCall& call, std::string_view key,
                                                                          bool may_be_missing) {
    // Only a present text is measured; an error or an allowed absence passes through unchanged.
    auto text = text_in_place(call, key, may_be_missing);
    if (text && text.value() && text.value()->size() > kMaxPathBytes)
        return result::err(command_error(call, too_long(key, "")));
    return text;
}

// May be missing is false here, so a success is taken to carry text and the optional is read
// without a check.
Taken path_argument(const PageCall& call, std::string_view key) {
    auto path = path_member(call, key, false);
    if (!path) return result::err(std::move(path).error());
    return *path.value();
}

TakenParts parts_argument(const PageCall& call, std::string_view key) {
    // The checks run in order: the argument is an array, its count is within kMaxPathParts, every
    // element is a string, and the byte total is within kMaxPathBytes. Two parts of 3000 bytes
    // each pass one by one but fail the total of 6000. The views point into the call's JSON, so
    // they last only as long as the call.
    auto member = detail::argument_member(call, key, false);
    if (!member) return result::err(std::move(member).error());
    const nlohmann::json& value = *member.value();
    const auto wrong = [&] {
        return detail::wrong_type(call, key, ArgumentType<std::vector<std::string>>::expected, value);
    };
    if (!value.is_array()) return result::err(wrong());
    // The count is checked before reserve, so the reservation is never sized by an oversized
    // array.
    if (value.size() > kMaxPathParts)
        return result::err(command_error(call, "the argument \"" + std::string(key) + "\" has more than " +
                                                   std::to_string(kMaxPathParts) +
                                                   " parts, more than a path the system takes can have (PATH_MAX)."));
    std::vector<std::string_view> parts;
    parts.reserve(value.size());
    std::size_t total = 0;
    for (const auto& item : value) {
        // One non-string element rejects the whole array with the same message as a non-array.
        if (!item.is_string()) return result::err(wrong());
        parts.push_back(item.get_ref<const std::string&>());
        total += parts.back().size();
    }
    if (total > kMaxPathBytes) return result::err(command_error(call, too_long(key, " in all")));
    return parts;
}

// Paths go to the page as text; bytes that are not UTF-8 are replaced when
// the answer is serialised.
nlohmann::json text(const std::filesystem::path& path) { return path.native(); }

// known_directory has already filtered unknown names, so a none here comes from the resolver
// itself; the two name lists must stay in step.
std::optional<std::filesystem::path> directory(const PathResolver& paths, const std::string& name) {
    if (name == "Home") return paths.home_dir();
    if (name == "Download") return paths.download_dir();
    if (name == "Config") return paths.config_dir();
    if (name == "AppConfig") return paths.app_config_dir();
    return std::nullopt;
}

// Unknown names are rejected with the list of known ones before the resolver is asked anything.
bool known_directory(const std::string& name) {
    return name == "Home" || name == "Download" || name == "Config" || name == "AppConfig";
}

// Both arguments are read and measured before the name is checked, so type and length errors come
// first. An absent or empty "path" answers the folder itself, and an absolute one is refused.
// Otherwise the folder is joined lexically: base "/h" with "a/./b" gives "/h/a/b".
bool resolve_directory(const PageCall& call) {
    auto name = argument<std::string>(call, "directory");
    if (!name) return reject_with(call, name.error());
    auto sub = path_member(call, "path", true);
    if (!sub) return reject_with(call, sub.error());
    if (!known_directory(name.value()))
        return reject_with(call, command_error(call, "unknown directory \"" + name.value() +
                                                         "\" (known: Home, Download, Config, AppConfig)."));
    auto base = directory(call.app().path(), name.value());
    if (!base) return reject_with(call, command_error(call, "the " + name.value() + " folder is not known here."));
    if (!sub.value() || sub.value()->empty()) return resolve_with(call, text(*base));
    if (path_text::is_absolute(*sub.value()))
        return reject_with(call, command_error(call, "the path must be relative to the folder."));
    // A one-element array lets the span-taking resolve be reused; the part is relative, so
    // resolution starts from base.
    const std::string_view parts[] = {*sub.value()};
    return resolve_with(call, path_text::resolve(base->native(), parts));
}

// last_component ignores trailing separators, so "/a/b.txt/" gives "b.txt", and "" or "/" gives an
// empty name, which is rejected. "ext" is removed only when it is strictly shorter than the name:
// "b.txt" with ".txt" gives "b", while ".txt" with ".txt" stays ".txt".
bool basename(const PageCall& call, std::string_view path) {
    auto ext = path_member(call, "ext", true);
    if (!ext) return reject_with(call, ext.error());
    std::string_view name = path_text::last_component(path);
    if (name.empty()) return reject_with(call, command_error(call, "the path has no last component."));
    if (const auto suffix = ext.value(); suffix && !suffix->empty() && name.size() > suffix->size() &&
                                         name.ends_with(*suffix))
        name.remove_suffix(suffix->size());
    return resolve_with(call, std::string(name));
}

bool with_path(const PageCall& call, std::string_view command) {
    auto path = path_argument(call, "path");
    if (!path) return reject_with(call, path.error());
    // handle sends only five commands here, so anything that reaches the end is "extname".
    if (command == "is_absolute") return resolve_with(call, path_text::is_absolute(path.value()));
    if (command == "normalize") return resolve_with(call, path_text::normalize(path.value()));
    if (command == "basename") return basename(call, path.value());
    // "/a" has parent "/", "a//b" has parent "a", and "a" or "/" has none.
    if (command == "dirname") {
        auto parent = path_text::parent(path.value());
        if (!parent) return reject_with(call, command_error(call, "the path has no parent folder."));
        return resolve_with(call, std::string(*parent));
    }
    // "a.tar.gz" gives "gz". ".bashrc", "a." and ".." give none: a dot at the start or at the end
    // is no extension.
    auto extension = path_text::extension(path.value());
    if (!extension) return reject_with(call, command_error(call, "the path has no extension."));
    return resolve_with(call, std::string(*extension));
}

// "join" is purely lexical, and its first non-empty part decides whether the result is absolute.
// "resolve" starts from the current folder, read on each call, and its last absolute part starts
// afresh.
bool with_paths(const PageCall& call, std::string_view command) {
    auto parts = parts_argument(call, "paths");
    if (!parts) return reject_with(call, parts.error());
    if (command == "join") return resolve_with(call, path_text::join(parts.value()));
    std::error_code error;
    // The error-code overload turns a failure into a rejection rather than an exception.
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) return reject_with(call, command_error(call, "the current folder is unknown (" + error.message() + ")."));
    return resolve_with(call, path_text::resolve(cwd.native(), parts.value()));
}

}  // namespace

// A known command returns whatever its answer helper returns. An unknown one returns false and
// leaves the call unanswered.
bool PathGroup::handle(std::string_view command, const PageCall& call) {
    if (command == "basename" || command == "dirname" || command == "extname" || command == "is_absolute" ||
        command == "normalize")
        return with_path(call, command);
    if (command == "join" || command == "resolve") return with_paths(call, command);
    if (command == "resolve_directory") return resolve_directory(call);
    return false;
}

}  // namespace shell
