// ASCII character classes as the URL standards name them. The parsers work
// on UTF-8 bytes; every decision they take is about ASCII bytes, and bytes
// of other code points only ever get copied or percent-encoded.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

constexpr bool is_ascii_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alphanumeric(unsigned char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(unsigned char c) {
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr char to_ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }
constexpr int hex_value(unsigned char c) {
    return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
constexpr bool is_c0_control_or_space(unsigned char c) { return c <= 0x20; }
constexpr bool is_ascii_tab_or_newline(unsigned char c) { return c == '\t' || c == '\n' || c == '\r'; }

inline bool is_ascii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

inline void ascii_lowercase(std::string& s) {
    for (char& c : s) c = to_ascii_lower(c);
}

inline bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_ascii_lower(a[i]) != to_ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace url::detail
