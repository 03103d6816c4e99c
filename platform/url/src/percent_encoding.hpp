// Percent-encode sets and the encode and decode operations of the URL
// standard, applied to UTF-8 bytes. Every set holds all bytes above 0x7E,
// so encoding byte by byte gives what encoding code point by code point
// gives.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace url::detail {

class EncodeSet {
public:
    constexpr bool contains(unsigned char c) const { return members_[c]; }

    static constexpr EncodeSet c0_control() {
        EncodeSet set;
        for (int c = 0; c < 256; ++c) set.members_[c] = c < 0x20 || c > 0x7E;
        return set;
    }
    constexpr EncodeSet with(std::string_view extra) const {
        EncodeSet set = *this;
        for (unsigned char c : extra) set.members_[c] = true;
        return set;
    }

private:
    std::array<bool, 256> members_{};
};

inline constexpr EncodeSet c0_control_set = EncodeSet::c0_control();
inline constexpr EncodeSet fragment_set = c0_control_set.with(" \"<>`");
inline constexpr EncodeSet query_set = c0_control_set.with(" \"#<>");
inline constexpr EncodeSet special_query_set = query_set.with("'");
inline constexpr EncodeSet path_set = query_set.with("?^`{}");
inline constexpr EncodeSet userinfo_set = path_set.with("/:;=@[\\]|");
inline constexpr EncodeSet component_set = userinfo_set.with("$%&+,");

inline void percent_encode_byte(std::string& out, unsigned char c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0xF];
}

inline void percent_encode_append(std::string& out, unsigned char c, const EncodeSet& set) {
    if (set.contains(c)) {
        percent_encode_byte(out, c);
    } else {
        out += static_cast<char>(c);
    }
}

inline void percent_encode_append(std::string& out, std::string_view in, const EncodeSet& set) {
    for (unsigned char c : in) percent_encode_append(out, c, set);
}

inline std::string percent_encode(std::string_view in, const EncodeSet& set) {
    std::string out;
    out.reserve(in.size());
    percent_encode_append(out, in, set);
    return out;
}

// Bytes, not text: the result need not be valid UTF-8.
std::string percent_decode(std::string_view in);

}  // namespace url::detail
