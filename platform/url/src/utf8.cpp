/*
 * Decodes UTF-8 and replaces malformed sequences with U+FFFD. decode_utf8 reads one code point and
 * advances pos; to_scalar_values returns valid input whole and otherwise rebuilds it sequence by
 * sequence.
 */
#include "utf8.hpp"

namespace url::detail {

namespace {

constexpr char32_t replacement = 0xFFFD;

}  // namespace

// lower and upper bound only the second byte: they rule out overlong forms such as E0 80 80,
// surrogates after ED, and values above U+10FFFF after F4. On a bad byte pos stays on it, so the
// next call starts there.
char32_t decode_utf8(std::string_view s, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char first = byte(pos++);
    if (first < 0x80) return first;

    int needed = 0;
    char32_t cp = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        needed = 1;
        cp = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        if (first == 0xE0) lower = 0xA0;
        if (first == 0xED) upper = 0x9F;  // no surrogates
        needed = 2;
        cp = first & 0x0F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        if (first == 0xF0) lower = 0x90;
        if (first == 0xF4) upper = 0x8F;
        needed = 3;
        cp = first & 0x07;
    } else {
        return replacement;
    }
    for (int i = 0; i < needed; ++i) {
        if (pos >= s.size() || byte(pos) < lower || byte(pos) > upper) return replacement;
        cp = (cp << 6) | (byte(pos) & 0x3F);
        ++pos;
        lower = 0x80;
        upper = 0xBF;
    }
    return cp;
}

namespace {

bool is_valid_utf8(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        // A literal EF BF BD also decodes to the replacement, so the bytes are compared to tell it
        // from an error.
        if (decode_utf8(s, pos) == replacement && s.substr(start, pos - start) != "\xEF\xBF\xBD") return false;
    }
    return true;
}

}  // namespace

std::string to_scalar_values(std::string_view s) {
    if (is_valid_utf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        const char32_t cp = decode_utf8(s, pos);
        // Valid sequences, including a literal U+FFFD, are copied as they are.
        if (cp == replacement && !(pos - start == 3 && s.substr(start, 3) == "\xEF\xBF\xBD")) {
            append_utf8(out, replacement);
        } else {
            out.append(s.substr(start, pos - start));
        }
    }
    return out;
}

}  // namespace url::detail
