#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace toml::detail {

// Offset of the first byte that does not start a well-formed UTF-8
// sequence (overlong forms, surrogates and values past U+10FFFF included),
// or npos.
std::size_t invalid_utf8_at(std::string_view text);

using text::append_utf8;

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view text);

std::size_t count_code_points(std::string_view valid_utf8);

}  // namespace toml::detail
