/*
 * Implements host parsing and serialisation for URLs. parse_host sends bracketed input to the IPv6
 * parser and opaque hosts to percent-encoding. Every other host is percent-decoded, turned into
 * ASCII, checked for forbidden code points and, if its last label looks numeric, parsed as IPv4.
 * IPv4 and IPv6 results are written back in canonical form, so the caller only ever gets
 * serialised text. All functions are free and keep no state between calls.
 */
#include "host_parser.hpp"

#include <vector>

#include "ascii.hpp"
#include "idna.hpp"
#include "percent_encoding.hpp"
#include "text/utf8.hpp"

namespace url::detail {

namespace {

// These code points make an opaque host fail outright; is_forbidden_domain_code_point adds C0
// controls, '%' and DEL for domains.
constexpr bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
        case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
        case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

constexpr bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Always returns at least one part: "" gives {""}, "a." gives {"a", ""} and "1..2" gives an empty
// middle part that parse_ipv4_number later rejects.
std::vector<std::string_view> split_on_dots(std::string_view input) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

// Numbers beyond any IPv4 address are all alike: they make the parse fail.
constexpr std::uint64_t number_cap = std::uint64_t{1} << 40;

// "0x" or "0X" selects hex, another leading '0' with more digits selects octal, and anything else
// is decimal: "0x7f" gives 127, "010" gives 8, "08" fails, and a bare "0x" gives 0 because no
// digits remain.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (unsigned char c : input) {
        const bool valid = radix == 16 ? is_ascii_hex_digit(c) : (c >= '0' && c < '0' + radix);
        if (!valid) return std::nullopt;
        value = value * radix + static_cast<unsigned>(hex_value(c));
        // Saturating keeps value * radix from overflowing, since 2^40 * 16 + 15 fits in 64 bits.
        // Any capped value is also larger than every limit parse_ipv4 accepts.
        if (value > number_cap) value = number_cap;
    }
    return value;
}

// Opaque hosts keep '%' and are not lowercased; after the forbidden check, only code points in
// c0_control_set are percent-encoded.
result::Result<std::string, Failure> parse_opaque_host(std::string_view input) {
    for (unsigned char c : input) {
        if (is_forbidden_host_code_point(c)) return result::err(Failure::forbidden_host_code_point);
    }
    return percent_encode(input, c0_control_set);
}

// The domain parser without strictness.
result::Result<std::string, Failure> parse_domain(std::string_view domain) {
    std::string ascii;
    if (is_ascii(domain)) {
        // Web compatibility: ASCII domains are lowercased whatever ToASCII
        // would say about them.
        ascii.assign(domain);
        ascii_lowercase(ascii);
    } else {
        // Only non-ASCII domains go through UTS #46 ToASCII, and any failure it reports becomes
        // invalid_domain.
        auto converted = unicode_to_ascii(domain);
        if (!converted) return result::err(Failure::invalid_domain);
        ascii = std::move(*converted);
    }
    if (ascii.empty()) return result::err(Failure::empty_host);
    // The check runs on the converted text, so a '%' left after decoding fails here: "%2525"
    // decodes to "%25" and is rejected.
    for (unsigned char c : ascii) {
        if (is_forbidden_domain_code_point(c)) return result::err(Failure::forbidden_host_code_point);
    }
    return ascii;
}

}  // namespace

// Decides whether a domain goes to the IPv4 parser. One trailing dot is ignored, so for "1.2.3.4."
// the last label is "4". An all-digit label counts even if it is not a valid number, so "a.09"
// returns true and then fails as IPv4 rather than passing as a domain. "example.com", "." and
// "a.." return false.
bool ends_in_a_number(std::string_view input) {
    if (input.empty()) return false;
    if (input.back() == '.') input.remove_suffix(1);
    const std::size_t dot = input.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    if (!last.empty()) {
        bool all_digits = true;
        for (unsigned char c : last) all_digits = all_digits && is_ascii_digit(c);
        if (all_digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    auto parts = split_on_dots(input);
    // Drops only a single trailing empty part, so "1.2.3.4." has four parts, while "1.2.3.4.."
    // keeps an empty part that fails to parse.
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;

    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    // Every number except the last must fit in one byte.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // The last number fills all remaining bytes, so with n numbers it must be below 256^(5-n):
    // 2^32 for one number and 256 for four.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;

    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(address);
}

// The input has no brackets. at returns -1 past the end, so every lookahead is bounds-checked.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
    Ipv6Address address{};
    int piece_index = 0;
    int compress = -1;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };

    // A leading "::" sets compress to piece 1, and a third colon then fails on the next iteration.
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece_index;
    }
    while (at(p) != -1) {
        if (piece_index == 8) return std::nullopt;
        // The colon after a piece was already consumed below, so a colon here means "::". A second
        // "::" fails.
        if (at(p) == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece_index;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && at(p) != -1 && is_ascii_hex_digit(static_cast<unsigned char>(at(p)))) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(p))));
            ++p;
            ++length;
        }
        // A '.' means the digits just read begin an embedded IPv4 address, so p moves back and
        // those digits are read again as decimal. The address needs two pieces, hence piece_index
        // must be at most 6.
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            p -= static_cast<std::size_t>(length);
            if (piece_index > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (at(p) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(p)))) return std::nullopt;
                while (at(p) != -1 && is_ascii_digit(static_cast<unsigned char>(at(p)))) {
                    const int number = at(p) - '0';
                    // A leading zero followed by more digits fails ("01"), and so does any number
                    // above 255.
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        // A trailing single colon fails ("1:"). After four hex digits, any character other than a
        // colon or the end fails, so "12345" fails on the '5'.
        if (at(p) == ':') {
            ++p;
            if (at(p) == -1) return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // Pieces after the "::" move to the end. For "1::2", compress is 2 and piece 2 holds 2; one
    // swap gives [1,0,0,0,0,0,0,2]. Without "::", exactly eight pieces are required.
    if (compress != -1) {
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }
    return address;
}

// Writes the address big-endian as four dotted decimal bytes.
std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out += '.';
    }
    return out;
}

namespace {

// The first longest run of at least two zero pieces, or -1.
int compressed_piece_index(const Ipv6Address& address) {
    // Starting longest_size at 1 means a single zero piece is never compressed. The strict
    // comparison makes the first of two equal runs win, and the return line also covers a run that
    // reaches piece 7. For example, [1,0,0,2,0,0,0,3] gives 4.
    int longest_index = -1;
    int longest_size = 1;
    int found_index = -1;
    int found_size = 0;
    for (int i = 0; i < 8; ++i) {
        if (address[i] != 0) {
            if (found_size > longest_size) {
                longest_index = found_index;
                longest_size = found_size;
            }
            found_index = -1;
            found_size = 0;
        } else {
            if (found_index == -1) found_index = i;
            ++found_size;
        }
    }
    return found_size > longest_size ? found_index : longest_index;
}

}  // namespace

// Pieces are written in lowercase hex without leading zeros. At the compressed run, "::" is
// written at piece 0; elsewhere ":" is written, after the colon the previous piece already added.
// The rest of the zero run is then skipped, so [1,0,0,0,0,0,0,0] gives "1::" and all zeros give
// "::".
std::string serialize_ipv6(const Ipv6Address& address) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    const int compress = compressed_piece_index(address);
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (address[i] >> shift) & 0xF;
            // Skips leading zero digits but always writes the last one, so a zero piece prints
            // "0".
            if (leading && digit == 0 && shift != 0) continue;
            leading = false;
            out += digits[digit];
        }
        if (i != 7) out += ':';
    }
    return out;
}

result::Result<std::string, Failure> parse_host(std::string_view input, bool is_opaque) {
    // Brackets are handled before the opaque check, so special and opaque hosts share the IPv6
    // path. The size check keeps a lone "[" from slicing with a negative length.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return result::err(Failure::invalid_ipv6);
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return result::err(Failure::invalid_ipv6);
        return "[" + serialize_ipv6(*address) + "]";
    }
    // The opaque branch comes before the empty check, so an empty opaque host does not hit
    // empty_host here.
    if (is_opaque) return parse_opaque_host(input);
    if (input.empty()) return result::err(Failure::empty_host);

    // Decoding runs only when a '%' is present. Decoded bytes pass through lossy_utf8 again
    // because decoding can produce invalid UTF-8.
    const std::string domain =
        input.find('%') == std::string_view::npos ? text::lossy_utf8(input) : text::lossy_utf8(percent_decode(input));
    auto ascii = parse_domain(domain);
    if (!ascii) return ascii;
    if (ends_in_a_number(*ascii)) {
        const auto address = parse_ipv4(*ascii);
        if (!address) return result::err(Failure::invalid_ipv4);
        return serialize_ipv4(*address);
    }
    return ascii;
}

}  // namespace url::detail
