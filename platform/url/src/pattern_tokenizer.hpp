// The URL Pattern standard's tokenizer for pattern strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.hpp"

namespace url::detail {

enum class TokenType {
    open,               // {
    close,              // }
    regexp,             // (...)
    name,               // :name
    character,          // any other code point
    escaped_character,  // \c
    other_modifier,     // ? or +
    asterisk,           // *
    end,
    invalid_character,
};

struct Token {
    TokenType type;
    std::size_t index;     // in code points
    std::u32string value;  // without the syntax around it (no ':', no parentheses)
};

enum class TokenizePolicy { strict, lenient };

// The strict policy refuses what the lenient one turns into invalid
// characters.
result::Result<std::vector<Token>, std::string> tokenize(std::u32string_view input, TokenizePolicy policy);

// Code points of JavaScript identifiers, as group names use them.
bool is_valid_name_code_point(char32_t cp, bool first);

std::u32string to_code_points(std::string_view utf8);
std::string to_utf8(std::u32string_view code_points);

}  // namespace url::detail
