/*
 * Spells keys and basic strings as TOML: a key stays bare when every byte passes bare_key_char,
 * else basic_string_text quotes it, and key_path_text joins such keys with dots.
 */
#include "render.hpp"

#include <cstdio>

namespace toml::detail {
namespace {

bool bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

}  // namespace

std::string basic_string_text(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (const char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string key_text(std::string_view key) {
    // Starting false for an empty key makes it print as ""; "a b" fails on the space and is
    // quoted.
    bool bare = !key.empty();
    for (const char c : key) bare = bare && bare_key_char(c);
    return bare ? std::string(key) : basic_string_text(key);
}

std::string key_path_text(const std::vector<std::string_view>& keys) {
    std::string out;
    for (const auto& k : keys) {
        // Segments are quoted one by one, so {"a", "b c"} gives a."b c"; an empty vector gives an
        // empty string.
        if (!out.empty()) out += '.';
        out += key_text(k);
    }
    return out;
}

}  // namespace toml::detail
