#include <gtest/gtest.h>

#include "text/os_error.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace {

const std::string E = "\xEF\xBF\xBD";  // U+FFFD

TEST(LossyUtf8, EachMaximalInvalidPartBecomesOneReplacement) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"ascii", "/home/u/Exporte", "/home/u/Exporte"},
        {"valid multi-byte", "/tmp/Grüße/€/\xF0\x9F\x93\x81", "/tmp/Grüße/€/\xF0\x9F\x93\x81"},
        {"lone continuation", "a\x80z", "a" + E + "z"},
        {"latin-1 byte", "caf\xE9", "caf" + E},
        {"cut-off two-byte", "\xC3", E},
        {"cut-off three-byte, one part", "\xE2\x82z", E + "z"},
        {"cut-off at the end", "x\xF0\x9F\x93", "x" + E},
        {"overlong two-byte", "\xC0\xAF", E + E},
        {"overlong three-byte", "\xE0\x80\xAF", E + E + E},
        {"surrogate", "\xED\xA0\x80", E + E + E},
        {"above U+10FFFF", "\xF4\x90\x80\x80", E + E + E + E},
        {"invalid lead bytes", "\xFF\xFE", E + E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::lossy_utf8(c.bytes), c.text);
        EXPECT_EQ(text::is_utf8(c.bytes), c.bytes == c.text);
        EXPECT_EQ(text::path_text(std::filesystem::path(c.bytes)), c.text);
    }
}

TEST(WhiteSpace, BlankTextByTheUnicodeSet) {
    struct Case {
        std::string_view text;
        bool blank;
    };
    const Case cases[] = {
        {"", true},
        {" \t\r\n\v\f", true},
        {"\xC2\xA0\xE3\x80\x80\xE2\x80\xA8\xC2\x85\xE1\x9A\x80\xE2\x80\x8A\xE2\x81\x9F", true},
        {"\xEF\xBB\xBF", false},  // U+FEFF is no white space
        {"\xE2\x80\x8B", false},  // nor is U+200B
        {"  x  ", false},
        {" \xFF ", false},        // invalid bytes are not blank
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::is_blank(c.text), c.blank) << testing::PrintToString(c.text);
    }
}

TEST(WhiteSpace, TrimmingAndCuttingCountScalarValues) {
    EXPECT_EQ(text::trim_white_space("\n\xE3\x80\x80 a b \xC2\xA0\n"), "a b");
    EXPECT_EQ(text::trim_white_space("  /Users/u/Exporte\n"), "/Users/u/Exporte");
    EXPECT_EQ(text::trim_white_space(" \n "), "");
    EXPECT_EQ(text::trim_white_space(" \xFF "), "\xFF");
    EXPECT_EQ(text::first_scalars("äöü", 2), "äö");
    EXPECT_EQ(text::first_scalars("äöü", 10), "äöü");
    EXPECT_EQ(text::first_scalars("𝄞x", 1), "𝄞");
}

TEST(OsError, DescriptionAndNumber) {
    EXPECT_EQ(text::os_error_text(2), "No such file or directory (os error 2)");
    EXPECT_EQ(text::os_error_text(21), "Is a directory (os error 21)");
}

}  // namespace
