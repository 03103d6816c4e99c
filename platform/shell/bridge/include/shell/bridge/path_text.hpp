// POSIX paths as plain text: the lexical operations of the path commands.
// Each works in one or two passes over the text and needs no more memory
// than its result, so a page's path costs what its length costs.
//
// Separators are '/', and a run of them counts as one. Nothing here looks
// at the file system.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell::path_text {

// Starts with a separator.
bool is_absolute(std::string_view path);

// "." and empty components dropped, each ".." taken back with the name
// before it (at the root it is dropped), runs of separators and a trailing
// one removed; "." for a path that ends up empty.
std::string normalize(std::string_view path);

// The text after the last separator of the trimmed path: "c" for "/a/c/",
// empty for "/" and "".
std::string_view last_component(std::string_view path);

// The path without its last component and the separators before it: "/a"
// for "/a/b/", "/" for "/b". None for a path that has no parent in it
// ("b", "/", "").
std::optional<std::string_view> parent(std::string_view path);

// The text after the last dot of the last component, when that dot is not
// its first character and something follows it: "gz" for "a.tar.gz"; none
// for ".profile", "a.", "." and "..".
std::optional<std::string_view> extension(std::string_view path);

// The non-empty parts one after the other, a separator between them, then
// normalised: a later absolute part does not discard the earlier ones.
std::string join(std::span<const std::string_view> parts);

// `base` with the parts appended one by one, normalised; an absolute part
// starts afresh from itself. Empty parts are skipped.
std::string resolve(std::string_view base, std::span<const std::string_view> parts);

}  // namespace shell::path_text
