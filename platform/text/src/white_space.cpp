/*
 * Blank tests and trimming decode through next_utf8_sequence, and an invalid sequence always
 * counts as non-blank.
 */
#include "text/white_space.hpp"

#include "text/utf8.hpp"

namespace text {

// Tab through carriage return, space, U+0085, no-break space and the Unicode space separators;
// U+200B and U+FEFF are left out.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Empty text has no sequence to refuse and is blank.
bool is_blank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto seq = next_utf8_sequence(text, i);
        if (!seq.valid || !is_white_space(seq.scalar)) return false;
        i += seq.length;
    }
    return true;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto seq = next_utf8_sequence(text, begin);
        if (!seq.valid || !is_white_space(seq.scalar)) break;
        begin += seq.length;
    }
    // Forward scan remembering where the last non-blank scalar ended: UTF-8
    // cannot be read backwards safely when it may hold invalid bytes.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        const auto seq = next_utf8_sequence(text, i);
        i += seq.length;
        // For "  a\xFF " begin is 2, the invalid byte moves end past itself, and the result is
        // "a\xFF".
        if (!seq.valid || !is_white_space(seq.scalar)) end = i;
    }
    return text.substr(begin, end - begin);
}

}  // namespace text
