/*
 * Every operation walks its bytes forward one sequence at a time through next_utf8_sequence, so
 * they all split invalid input at the same places, one maximal invalid subpart per step.
 * decode_utf8 and the scalar counts step by the sequence length, lossy_utf8 and is_utf8 look at
 * validity, and append_utf8 is the one encoder.
 */
#include "text/utf8.hpp"

namespace text {

Utf8Sequence next_utf8_sequence(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {1, true, b};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    char32_t value = 0;
    // C0 and C1 would be overlong two-byte forms; they, continuation bytes 80 to BF and bytes F5
    // and up start nothing, so they fall to the single-byte invalid case.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        value = b & 0x0F;
        if (b == 0xE0) low = 0xA0;   // no overlong forms
        if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        value = b & 0x07;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return {1, false, replacement_character};
    }
    // A byte that cannot continue the sequence ends the invalid subpart
    // before it, so that it is read again as the start of the next one.
    for (std::size_t j = 1; j < length; ++j) {
        // Input that ends inside a sequence makes what was read one invalid subpart: E2 82 at the
        // end is two bytes and one U+FFFD.
        if (i + j >= s.size()) return {j, false, replacement_character};
        const auto c = static_cast<unsigned char>(s[i + j]);
        const unsigned char min = j == 1 ? low : 0x80;
        const unsigned char max = j == 1 ? high : 0xBF;
        // For example E0 80: 80 is below A0, so E0 alone is one invalid subpart, and 80 is then
        // read as another, giving two U+FFFD.
        if (c < min || c > max) return {j, false, replacement_character};
        value = (value << 6) | (c & 0x3F);
    }
    return {length, true, value};
}

char32_t decode_utf8(std::string_view bytes, std::size_t& pos) {
    const auto seq = next_utf8_sequence(bytes, pos);
    pos += seq.length;
    return seq.scalar;
}

std::string lossy_utf8(std::string_view bytes) {
    // Valid input is returned as a copy once the check finds nothing to replace.
    if (is_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto seq = next_utf8_sequence(bytes, i);
        if (seq.valid) {
            out.append(bytes.substr(i, seq.length));
        } else {
            append_utf8(out, replacement_character);
        }
        i += seq.length;
    }
    return out;
}

std::size_t invalid_utf8_at(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto seq = next_utf8_sequence(bytes, i);
        if (!seq.valid) return i;
        i += seq.length;
    }
    return std::string_view::npos;
}

bool is_utf8(std::string_view bytes) { return invalid_utf8_at(bytes) == std::string_view::npos; }

// The byte count follows the value: U+FFFD, below 0x10000, takes three bytes, EF BF BD.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string_view first_scalars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    // An invalid subpart counts as one scalar here, as it shows as one U+FFFD in lossy_utf8; a
    // count of zero gives the empty view.
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        i += next_utf8_sequence(text, i).length;
    }
    return text.substr(0, i);
}

std::size_t count_scalars(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) i += next_utf8_sequence(text, i).length;
    return n;
}

}  // namespace text
