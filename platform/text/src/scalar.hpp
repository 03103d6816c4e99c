// Reading one UTF-8 sequence, shared by the decoding and the White_Space
// operations.
#pragma once

#include <cstddef>
#include <string_view>

namespace text::detail {

struct Sequence {
    std::size_t length;  // bytes consumed: a whole scalar, or the invalid prefix
    bool valid;
    char32_t scalar;
};

// An invalid sequence consumes its longest valid-looking prefix (at least
// one byte), so that each maximal invalid subpart becomes one U+FFFD, as
// the usual decoders do.
inline Sequence next_sequence(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {1, true, b};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    char32_t value = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        value = b & 0x0F;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        value = b & 0x07;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return {1, false, 0};
    }
    for (std::size_t j = 1; j < length; ++j) {
        if (i + j >= s.size()) return {j, false, 0};
        const auto c = static_cast<unsigned char>(s[i + j]);
        const unsigned char min = j == 1 ? low : 0x80;
        const unsigned char max = j == 1 ? high : 0xBF;
        if (c < min || c > max) return {j, false, 0};
        value = (value << 6) | (c & 0x3F);
    }
    return {length, true, value};
}

}  // namespace text::detail
