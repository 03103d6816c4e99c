// Documents that TOML 1.0 forbids, grouped by rule: each is refused with
// a position and a message.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "toml/toml.hpp"

namespace {

// Takes the array by reference so N, and with it every case, is known; checks are non-fatal, so
// one accepted case does not hide the rest, and position and message are checked only for refused
// texts.
template <std::size_t N>
void expect_all_invalid(const std::string_view (&cases)[N]) {
    for (const auto& text : cases) {
        auto doc = toml::Document::parse(text);
        EXPECT_FALSE(doc.ok()) << "accepted: " << text;
        if (!doc.ok()) {
            // Positions are 1-based, so both must be at least 1.
            EXPECT_GE(doc.error().line, 1u);
            EXPECT_GE(doc.error().column, 1u);
            EXPECT_FALSE(doc.error().message.empty());
        }
    }
}

// Each is ill-formed UTF-8 in a string or comment: a stray 0xFF, an overlong form, a surrogate, a
// value past U+10FFFF, a sequence cut off by the end; one leading byte-order mark is dropped, as
// an edit test shows, but a second one is refused.
TEST(ParseInvalid, Encoding) {
    const std::string_view cases[] = {
        "a = \"\xFF\"",             // not UTF-8
        "a = \"\xC0\xAF\"",         // overlong
        "a = \"\xED\xA0\x80\"",     // surrogate
        "a = \"\xF4\x90\x80\x80\"", // past U+10FFFF
        "a = \"\xE2\x82\"",         // truncated
        "# \xFE comment",
        "\xEF\xBB\xBF\xEF\xBB\xBF" "a = 1",  // a second byte-order mark is no TOML
    };
    expect_all_invalid(cases);
}

// TOML counts only space and tab as whitespace, so no-break and ideographic spaces are refused
// wherever they stand.
TEST(ParseInvalid, NonAsciiSpaceIsNoWhitespace) {
    const std::string_view cases[] = {
        "\xC2\xA0",                 // U+00A0 alone
        "\xE3\x80\x80\n",           // U+3000 alone
        "a =\xC2\xA0" "1",
        "\xE3\x80\x80" "a = 1",
        "a = 1\xC2\xA0",
    };
    expect_all_invalid(cases);
}

TEST(ParseInvalid, ControlCharactersAndLineEnds) {
    using namespace std::string_view_literals;
    // Controls other than tab are refused in every string form and in comments, and a carriage
    // return must be followed by a line feed.
    const std::string_view cases[] = {
        "a = \"x\x01y\"",
        "a = 'x\x7Fy'",
        "a = \"\"\"x\x1Fy\"\"\"",
        "a = '''x\by'''",
        "# bell \x07",
        "# del \x7F",
        "a = 1\rb = 2",              // lone carriage return
        "a = \"\"\"x\ry\"\"\"",
        "# nul \0 inside"sv,
        "a = 1 # \r",
    };
    expect_all_invalid(cases);
}

TEST(ParseInvalid, Strings) {
    const std::string_view cases[] = {
        R"(a = "\x41")",            // no \x in TOML 1.0
        R"(a = "\e")",
        R"(a = "\ ")",
        R"(a = "\u12")",
        R"(a = "\uD800")",
        R"(a = "\U00110000")",
        R"(a = "\U0000D800")",
        "a = \"open",
        "a = \"line\nbreak\"",
        "a = 'open",
        "a = \"\"\"open",
        "a = '''open''",
        "a = \"\"\"six\"\"\"\"\"\"",
        "a = '''six''''''",
        "a = \"\"\"bad \\ escape\"\"\"",
        "a = \"a\" \"b\"",
    };
    expect_all_invalid(cases);
}

// Besides malformed forms, integers must fit 64 bits: 9223372036854775808 and 0x8000000000000000
// are both 2^63, one past the largest value, and -9223372036854775809 is one below the smallest.
TEST(ParseInvalid, Numbers) {
    const std::string_view cases[] = {
        "a = 01", "a = -01", "a = 00", "a = 0_0", "a = 1__2", "a = _1", "a = 1_", "a = +_1",
        "a = 0X1F", "a = +0x1", "a = -0o7", "a = 0x", "a = 0xG", "a = 0o8", "a = 0b2", "a = 0x_1",
        "a = 9223372036854775808", "a = -9223372036854775809", "a = 0x8000000000000000",
        "a = 1.", "a = .1", "a = 1.e5", "a = 1e", "a = 1e+", "a = 1e_1", "a = 1._0", "a = 1.0_",
        "a = 01.5", "a = 1.2.3", "a = Inf", "a = NaN", "a = infinity", "a = --1", "a = 1 2",
        "a = +", "a = 0.0.", "a = 1e1.5",
    };
    expect_all_invalid(cases);
}

// Dates must exist: 2023 is no leap year, and 1900, divisible by 100 but not 400, is none either,
// so both February 29ths fail; times need seconds, two-digit hours and an offset within range.
TEST(ParseInvalid, DatesAndTimes) {
    const std::string_view cases[] = {
        "a = 2023-02-30", "a = 2023-02-29", "a = 1900-02-29", "a = 2023-04-31", "a = 2023-13-01",
        "a = 2023-00-10", "a = 2023-01-00", "a = 2023-1-01", "a = 23-01-01",
        "a = 1979-05-27T24:00:00", "a = 1979-05-27T07:60:00", "a = 1979-05-27T07:32:61",
        "a = 1979-05-27T07:32", "a = 07:32", "a = 7:32:00", "a = 1979-05-27T07:32:00.",
        "a = 1979-05-27T07:32:00+24:00", "a = 1979-05-27T07:32:00+01", "a = 1979-05-27T07:32:00Zx",
        "a = 07:32:00Z", "a = 1979-05-27X07:32:00", "a = 1979-05-27T", "a = 1979-05-27 7:32:00",
    };
    expect_all_invalid(cases);
}

// Covers keys, arrays, inline tables, headers and booleans; inline tables may not span lines or
// end with a comma, and bare keys may not hold the non-ASCII ä.
TEST(ParseInvalid, Syntax) {
    const std::string_view cases[] = {
        "a", "a =", "= 1", "a = 1 b = 2", "a b = 1", "a. = 1", ".a = 1", "a..b = 1",
        "\u00e4 = 1",                  // bare keys are ASCII
        "\"\"\"key\"\"\" = 1", "a = [1,,2]", "a = [,]", "a = [1 2]", "a = [1", "a = {a = 1,}",
        "a = {a = 1 b = 2}", "a = {\na = 1}", "a = {a = 1\n}", "a = {", "[]", "[a", "[a.]", "[.a]",
        "[a] b = 1", "[[a]", "[[a] ]", "[ [a]]", "a = tru", "a = truex", "a = falsey",
    };
    expect_all_invalid(cases);
}

// Keys compare after unquoting and unescaping; a table may be defined once, whether by header,
// dotted keys or braces, and inline tables and arrays are closed to later additions.
TEST(ParseInvalid, Redefinitions) {
    const std::string_view cases[] = {
        "a = 1\na = 2",
        "a = 1\n\"a\" = 2",                       // same key after unquoting
        "\"\\u0061\" = 1\na = 2",                 // and after unescaping
        "[a]\n[a]",
        "[a]\nb = 1\n[a.b]",
        "[a.b]\n[a]\nb = 1",
        "a.b = 1\na.b.c = 2",
        "a = {}\na.b = 1",                        // an inline table is closed
        "a = {b = 1}\n[a]",
        "a = {b = 1}\n[a.c]",
        "a = {b = {}}\n[a.b.c]",
        "a = {b = 1, b = 2}",
        "a = {b.c = 1, b = {}}",
        "[[a]]\n[a]",                             // array of tables vs table
        "[a]\n[[a]]",
        "a = []\n[[a]]",
        "a = [{}]\n[a.b]",
        "[fruit]\napple.color = 'red'\n[fruit.apple]",  // dotted keys defined it
        "a.b.c = 1\n[a]",
        "a.b.c = 1\n[a.b]",
        "[a.b.c]\nz = 9\n[a]\nb.c.t = 1",         // dotted keys may not reopen [a.b.c]
        "[a.b.c.d]\n[a]\nb.c.d.k.t = 1",
        "[a.b]\n[a]\nb.x = 1",
        "[x.a.z]\n[x]\na.p = 1\n[x.a]",        // the dotted keys defined x.a
        "[x.a.z]\n[x]\na.z.q = 1",
        "[[x.a]]\n[x]\na.p = 1",
        "a = 1\n[a.b]",
        "a = 1\n[[a]]",
    };
    expect_all_invalid(cases);
}

// Columns count characters from 1: in s = "äö" followed by byte 0x01 the control sits at byte 12
// but column 10, since each umlaut takes two bytes; 01 is reported at its first digit, column 5.
TEST(ParseInvalid, ReportsWhereTheErrorIs) {
    struct Case {
        std::string_view text;
        std::size_t line, column;
    };
    const Case cases[] = {
        {"a = 1\nb = 01\n", 2, 5},
        {"[x]\n  k = \"\\q\"", 2, 8},
        {"s = \"\xC3\xA4\xC3\xB6\" \x01", 1, 10},  // columns count characters, not bytes
        {"a = 1\na = 2", 2, 1},
    };
    for (const auto& c : cases) {
        auto doc = toml::Document::parse(c.text);
        ASSERT_FALSE(doc.ok()) << c.text;
        EXPECT_EQ(doc.error().line, c.line) << c.text;
        EXPECT_EQ(doc.error().column, c.column) << c.text;
    }
}

// 100000 levels of arrays or inline tables, closed or not, and keys or headers of 1001 segments
// must all fail with the depth message; for unclosed input that message must win over the one for
// the missing bracket.
TEST(ParseInvalid, NestingBeyondTheLimitIsRefusedNotOverflowed) {
    const std::size_t depth = 100000;
    const std::string cases[] = {
        "a = " + std::string(depth, '[') + std::string(depth, ']'),
        "a = " + std::string(depth, '['),
        [&] {
            std::string s = "a = ";
            for (std::size_t i = 0; i < depth; ++i) s += "{b = ";
            return s;
        }(),
        [&] {
            std::string s = "a";
            for (std::size_t i = 0; i < 1000; ++i) s += ".a";
            return s + " = 1";
        }(),
        [&] {
            std::string s = "[a";
            for (std::size_t i = 0; i < 1000; ++i) s += ".a";
            return s + "]";
        }(),
    };
    for (const auto& text : cases) {
        auto doc = toml::Document::parse(text);
        ASSERT_FALSE(doc.ok());
        EXPECT_NE(doc.error().message.find("nested too deeply"), std::string::npos) << doc.error().message;
    }
}

}  // namespace
