// UTF-8 as people see it: bytes shown with every invalid sequence as U+FFFD,
// and the few scalar-value operations that texts shown to users need.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace text {

// Decodes bytes as UTF-8, replacing each maximal invalid subpart by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

bool is_utf8(std::string_view bytes);

// Appends one scalar value as UTF-8.
void append_utf8(std::string& out, char32_t scalar);

// A path's bytes as text, invalid sequences shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The first `count` scalar values of valid UTF-8 `text` (all of it when
// shorter).
std::string_view first_scalars(std::string_view text, std::size_t count);

}  // namespace text
