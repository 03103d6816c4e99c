// UTF-8 as the URL standards need it: texts are sequences of Unicode scalar
// values, so bytes that are no valid UTF-8 stand for U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace url::detail {

// One code point decoded from `s` at `pos`; advances `pos`. An invalid
// sequence yields U+FFFD and skips its maximal invalid prefix, as the
// WHATWG Encoding standard's decoder does.
char32_t decode_utf8(std::string_view s, std::size_t& pos);

using text::append_utf8;

// `s` with every invalid sequence replaced by U+FFFD ("UTF-8 decode without
// BOM" followed by UTF-8 encode).
std::string to_scalar_values(std::string_view s);

}  // namespace url::detail
