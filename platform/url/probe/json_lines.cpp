#include "json_lines.hpp"

#include <optional>

namespace url_probe {

namespace {

// Reads exactly four hex digits of either case at pos, as in "00e9" giving 0xE9. It returns none
// when fewer than four bytes remain or any of them is not a hex digit.
std::optional<unsigned> hex4(std::string_view s, std::size_t pos) {
    if (pos + 4 > s.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        const char c = s[i];
        value <<= 4;
        if (c >= '0' && c <= '9') {
            value |= static_cast<unsigned>(c - '0');
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
            value |= static_cast<unsigned>((c | 0x20) - 'a' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

bool is_high_surrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code unit of a "\uXXXX" escape at `pos`, if there is one.
std::optional<unsigned> unicode_escape_at(std::string_view s, std::size_t pos) {
    if (pos + 1 >= s.size() || s[pos] != '\\' || s[pos + 1] != 'u') return std::nullopt;
    return hex4(s, pos + 2);
}

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    bool in_string = false;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Outside strings every byte is copied, and a quote toggles the string state. An escaped
        // quote inside a string goes through the escape branch as two bytes, so it never ends the
        // string.
        if (!in_string || c != '\\') {
            if (c == '"') in_string = !in_string;
            out += c;
            ++i;
            continue;
        }
        const auto unit = unicode_escape_at(line, i);
        if (!unit) {  // another escape: copy it whole
            out.append(line.substr(i, 2));
            i += 2;
            continue;
        }
        if (is_high_surrogate(*unit)) {
            const auto next = unicode_escape_at(line, i + 6);
            if (next && is_low_surrogate(*next)) {
                out.append(line.substr(i, 12));
                i += 12;
                continue;
            }
        }
        // Reached for a high surrogate without a following low one, or for a low surrogate on its
        // own.
        if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
            out += "\\uFFFD";
        } else {
            out.append(line.substr(i, 6));
        }
        i += 6;
    }
    return out;
}

}  // namespace url_probe
