/*
 * Validates and repairs UTF-8. sequence_length checks one sequence, and both public walks step
 * through the text with it: invalid_utf8_at stops at the first failure, while repair_utf8 writes
 * U+FFFD for each byte that starts no well-formed sequence and moves on by one byte.
 */
#include "utf8.hpp"

namespace toml::detail {
namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed sequence starting at `i`, or 0.
std::size_t sequence_length(std::string_view s, std::size_t i) {
    // Reads relative to i; callers keep i below s.size(), and bytes after the first are read only
    // after the length check.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = byte(0);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong forms
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    // For E0 80 AF the second byte 0x80 is below 0xA0, so 0; each byte then fails alone, giving
    // three U+FFFD in repair_utf8.
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (!continuation(byte(k))) return 0;
    return n;
}

}  // namespace

std::size_t invalid_utf8_at(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequence_length(text, i);
        if (n == 0) return i;
        i += n;
    }
    return std::string_view::npos;
}

std::string repair_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequence_length(text, i);
        if (n == 0) {
            append_utf8(out, 0xFFFD);
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::size_t count_code_points(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s)
        if (!continuation(static_cast<unsigned char>(c))) ++n;
    return n;
}

}  // namespace toml::detail
