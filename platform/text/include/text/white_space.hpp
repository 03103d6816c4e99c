// The Unicode White_Space property, used for blank tests and trimming.
// U+FEFF (the byte-order mark) is not white space.
#pragma once

#include <string_view>

namespace text {

bool is_white_space(char32_t c);

// Empty, or only White_Space characters. False for invalid UTF-8.
bool is_blank(std::string_view text);

// `text` without White_Space at either end. Invalid sequences count as
// non-blank.
std::string_view trim_white_space(std::string_view text);

}  // namespace text
