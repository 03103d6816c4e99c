/*
 * Turns the text of one TOML number token into an integer or float node, or answers an error
 * message. read_number first sends a signed or unsigned inf or nan to read_special_float, and 0x,
 * 0o and 0b integers to read_radix_integer. Any other token is checked against the decimal grammar
 * with scan_digits: an integer part, then an optional fraction, then an optional exponent.
 * Integers are built digit by digit by accumulate, which refuses any value past the signed 64-bit
 * range. Floats go to std::from_chars once underscores and plus signs are removed.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "node.hpp"
#include "scalar.hpp"

namespace toml::detail {
namespace {

bool is_decimal(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_decimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_binary(char c) { return c == '0' || c == '1'; }

// Expects a character that one of the tests above has already accepted; anything that is neither a
// decimal digit nor a lowercase hex letter is taken as an uppercase hex letter.
int digit_value(char c) {
    if (is_decimal(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Digits with single underscores between them, from `i`; answers the end,
// or `i` itself when no digit starts there.
template <class IsDigit>
std::size_t scan_digits(std::string_view s, std::size_t i, IsDigit is_digit) {
    // A run never starts with an underscore, and an underscore counts only when a digit follows
    // it: "1_000" ends at 5, while "1__0" ends at 1 and "12_" ends at 2.
    if (i >= s.size() || !is_digit(s[i])) return i;
    ++i;
    while (i < s.size()) {
        if (is_digit(s[i])) {
            ++i;
        } else if (s[i] == '_' && i + 1 < s.size() && is_digit(s[i + 1])) {
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

// Accumulates digits (underscores skipped) without passing `limit`.
bool accumulate(std::string_view digits, unsigned base, std::uint64_t limit, std::uint64_t& value) {
    value = 0;
    for (const char c : digits) {
        if (c == '_') continue;
        const auto d = static_cast<std::uint64_t>(digit_value(c));
        // The check comes before the multiply: value * base + d fits under limit exactly when
        // value <= (limit - d) / base. For base 10 and limit 2^63-1, value 922337203685477580 with
        // d 7 passes and reaches the limit, while d 8 fails.
        if (value > (limit - d) / base) return false;
        value = value * base + d;
    }
    return true;
}

constexpr std::uint64_t kMaxInt = std::numeric_limits<std::int64_t>::max();

// Called only for tokens longer than two characters that start with 0 and then x, o or b; that
// letter picks both the base and the digit test. No sign can stand here, so the limit is the
// largest positive 64-bit integer. A token such as "0x_1" or "0x1g" fails the digit scan.
std::optional<std::string> read_radix_integer(std::string_view token, Node& out) {
    const char prefix = token[1];
    const unsigned base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : 2;
    bool (*digit)(char) = prefix == 'x' ? is_hex : prefix == 'o' ? is_octal : is_binary;
    const std::string_view digits = token.substr(2);
    if (digits.empty() || scan_digits(digits, 0, digit) != digits.size())
        return "invalid digits in the number";
    std::uint64_t value = 0;
    if (!accumulate(digits, base, kMaxInt, value)) return "integer outside the 64-bit range";
    out.kind = Kind::Integer;
    out.integer = static_cast<std::int64_t>(value);
    return std::nullopt;
}

// Reached only with "inf" or "nan" after an optional sign. Any name other than inf gives NaN, and
// a minus sign is applied to the NaN as well.
std::optional<std::string> read_special_float(std::string_view token, Node& out) {
    const bool negative = token[0] == '-';
    const std::string_view name = (token[0] == '+' || token[0] == '-') ? token.substr(1) : token;
    out.kind = Kind::Float;
    if (name == "inf") {
        out.floating = std::numeric_limits<double>::infinity();
    } else {
        out.floating = std::numeric_limits<double>::quiet_NaN();
    }
    if (negative) out.floating = -out.floating;
    return std::nullopt;
}

double to_double(std::string_view text) {
    // Copies the token without underscores, since from_chars does not accept them.
    std::string clean;
    for (const char c : text)
        if (c != '_' && c != '+') clean += c;
    // "+" only ever stands at the very start or after the exponent mark,
    // where from_chars expects nothing or "-"; dropping it keeps the value.
    double value = 0;
    const auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Past the range of a double: the nearest value is infinity or zero.
        const bool negative = clean[0] == '-';
        const auto e = clean.find_first_of("eE");
        // The grammar check in read_number leaves a digit or '-' after the exponent mark, so e + 1
        // is in range. An exponent that starts with '-' picks zero; any other case, including a
        // token with no exponent, picks infinity. The leading minus is applied afterwards.
        const bool huge = e == std::string::npos || clean[e + 1] != '-';
        value = huge ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative) value = -value;
    }
    return value;
}

}  // namespace

// A sign may stand only before decimal numbers, inf and nan. A signed radix token such as "-0x1"
// skips the prefix branch and then fails as an invalid number after its single leading 0.
std::optional<std::string> read_number(std::string_view token, Node& out) {
    const std::string_view unsigned_part =
        (!token.empty() && (token[0] == '+' || token[0] == '-')) ? token.substr(1) : token;
    if (unsigned_part == "inf" || unsigned_part == "nan") return read_special_float(token, out);
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'o' || token[1] == 'b'))
        return read_radix_integer(token, out);

    const std::string_view s = unsigned_part;
    std::size_t i = scan_digits(s, 0, is_decimal);
    if (i == 0) return "invalid value";
    // A leading 0 must stand alone in the integer part: "0", "0.5" and "0e3" pass, while "01" and
    // "0_1" fail because their digit run is longer than one.
    if (s[0] == '0' && i > 1) return "leading zero in the number";
    bool is_float = false;
    if (i < s.size() && s[i] == '.') {
        const std::size_t end = scan_digits(s, i + 1, is_decimal);
        // A point needs digits on both sides: ".5" has already failed above because no digit
        // starts it, and "1." fails here.
        if (end == i + 1) return "a digit is missing after the decimal point";
        i = end;
        is_float = true;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const std::size_t end = scan_digits(s, j, is_decimal);
        if (end == j) return "a digit is missing in the exponent";
        i = end;
        is_float = true;
    }
    if (i != s.size()) return "invalid number";

    if (is_float) {
        out.kind = Kind::Float;
        // The whole token goes to to_double with its sign, so "-0.0" keeps its negative zero.
        out.floating = to_double(token);
        return std::nullopt;
    }
    const bool negative = token[0] == '-';
    std::uint64_t value = 0;
    // The sign sets the limit. A negative integer may reach 2^63, because 0 - value wraps in
    // unsigned arithmetic and the cast then gives the most negative 64-bit value. So
    // "-9223372036854775808" is accepted and "9223372036854775808" is not.
    if (!accumulate(s, 10, negative ? kMaxInt + 1 : kMaxInt, value))
        return "integer outside the 64-bit range";
    out.kind = Kind::Integer;
    out.integer = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    return std::nullopt;
}

}  // namespace toml::detail
