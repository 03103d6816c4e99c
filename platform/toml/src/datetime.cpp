/*
 * Validates TOML date-time text and sorts it into local time, local date, local date-time or
 * offset date-time, storing an RFC 3339 form in the node. The helpers read fixed-width digit
 * fields, check ranges and return an error message or nothing. read_datetime chooses the form from
 * the separators at fixed positions, and looks_like_datetime is only a cheap check on the first
 * characters.
 */
#include "node.hpp"
#include "scalar.hpp"

namespace toml::detail {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of exactly `n` digits at `i`, as a number; -1 when absent.
int fixed_digits(std::string_view s, std::size_t i, std::size_t n) {
    // The bounds check comes first, so a short text yields -1 rather than a read past the end.
    if (i + n > s.size()) return -1;
    int value = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (!is_digit(s[i + k])) return -1;
        value = value * 10 + (s[i + k] - '0');
    }
    return value;
}

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12; read_date checks the month before calling this.
    return m == 2 && leap_year(y) ? 29 : days[m - 1];
}

bool at(std::string_view s, std::size_t i, char c) { return i < s.size() && s[i] == c; }

// "YYYY-MM-DD" at the start; answers an error or nothing.
std::optional<std::string> read_date(std::string_view s) {
    const int y = fixed_digits(s, 0, 4), m = fixed_digits(s, 5, 2), d = fixed_digits(s, 8, 2);
    // A one-digit month fails here, because the two-digit read at offset 5 meets a '-'.
    if (y < 0 || m < 0 || d < 0 || !at(s, 4, '-') || !at(s, 7, '-')) return "invalid date";
    if (m < 1 || m > 12) return "invalid month in the date";
    if (d < 1 || d > days_in_month(y, m)) return "the month given has no such day";
    return std::nullopt;
}

// "HH:MM:SS[.fraction]" at `i`; sets `end` behind it.
std::optional<std::string> read_time(std::string_view s, std::size_t i, std::size_t& end) {
    const int h = fixed_digits(s, i, 2), m = fixed_digits(s, i + 3, 2), sec = fixed_digits(s, i + 6, 2);
    if (h < 0 || m < 0 || sec < 0 || !at(s, i + 2, ':') || !at(s, i + 5, ':'))
        return "invalid time (hour, minute and second are required)";
    // A second of 60 is accepted so that leap seconds parse.
    if (h > 23 || m > 59 || sec > 60) return "invalid time";
    end = i + 8;
    // Any number of fraction digits is kept; a point with no digits after it is an error.
    if (at(s, end, '.')) {
        std::size_t k = end + 1;
        while (k < s.size() && is_digit(s[k])) ++k;
        if (k == end + 1) return "the fraction of a second is missing after the point";
        end = k;
    }
    return std::nullopt;
}

std::optional<std::string> read_offset(std::string_view s, std::size_t i, std::string& text) {
    // 'Z' is accepted only as the last character, and lowercase is stored as uppercase.
    if (i + 1 == s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        text += 'Z';
        return std::nullopt;
    }
    if (s[i] != '+' && s[i] != '-') return "invalid time offset";
    const int h = fixed_digits(s, i + 1, 2), m = fixed_digits(s, i + 4, 2);
    // A numeric offset must be exactly "+HH:MM" or "-HH:MM" and must end the text.
    if (h < 0 || m < 0 || !at(s, i + 3, ':') || i + 6 != s.size() || h > 23 || m > 59)
        return "invalid time offset";
    text += s.substr(i);
    return std::nullopt;
}

}  // namespace

// Only the first characters are checked, a four-digit year and dash or a two-digit hour and colon;
// read_datetime does the full check.
bool looks_like_datetime(std::string_view t) {
    const bool date = t.size() >= 5 && fixed_digits(t, 0, 4) >= 0 && t[4] == '-';
    const bool time = t.size() >= 3 && fixed_digits(t, 0, 2) >= 0 && t[2] == ':';
    return date || time;
}

std::optional<std::string> read_datetime(std::string_view s, Node& out) {
    std::size_t end = 0;
    // A colon at index 2 means the text starts with a time, since a date has a digit there.
    if (at(s, 2, ':')) {
        if (auto e = read_time(s, 0, end)) return e;
        // Anything after the time, such as an offset, makes a local time invalid.
        if (end != s.size()) return "invalid time";
        out.kind = Kind::LocalTime;
        out.text = std::string(s);
        return std::nullopt;
    }
    if (auto e = read_date(s)) return e;
    if (s.size() == 10) {
        out.kind = Kind::LocalDate;
        out.text = std::string(s);
        return std::nullopt;
    }
    // read_date succeeded and the size is not 10, so index 10 exists. 'T', 't' and a space are all
    // accepted, but the stored text always uses 'T'.
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return "invalid date";
    if (auto e = read_time(s, 11, end)) return e;
    std::string text = std::string(s.substr(0, 10)) + 'T' + std::string(s.substr(11, end - 11));
    // With nothing after the time there is no offset, so the value is a local date-time.
    if (end == s.size()) {
        out.kind = Kind::LocalDateTime;
    } else {
        if (auto e = read_offset(s, end, text)) return e;
        out.kind = Kind::OffsetDateTime;
    }
    out.text = std::move(text);
    return std::nullopt;
}

}  // namespace toml::detail
