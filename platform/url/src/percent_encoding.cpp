/*
 * Decodes percent-escapes into raw bytes, leaving every other byte as it is.
 */
#include "percent_encoding.hpp"

#include "ascii.hpp"

namespace url::detail {

std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        // '%' followed by two hex digits becomes that byte, so "%2F" gives '/'. A '%' in "%4" or
        // "%zz" is copied unchanged.
        if (c == '%' && i + 2 < in.size() && is_ascii_hex_digit(static_cast<unsigned char>(in[i + 1])) &&
            is_ascii_hex_digit(static_cast<unsigned char>(in[i + 2]))) {
            out += static_cast<char>(hex_value(static_cast<unsigned char>(in[i + 1])) * 16 +
                                     hex_value(static_cast<unsigned char>(in[i + 2])));
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace url::detail
