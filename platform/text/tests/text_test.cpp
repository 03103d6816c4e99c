/*
 * Tests the text helpers used when turning raw bytes into printable text. Lossy UTF-8 conversion
 * replaces each maximal invalid byte run with one U+FFFD, step-wise decoding reads one scalar or
 * one invalid subpart per call, and the remaining checks cover finding the first invalid byte,
 * counting scalars, Unicode white space and OS error messages. Table-driven tests run each case
 * under SCOPED_TRACE, so a failure names the case that broke.
 */
#include <vector>

#include <gtest/gtest.h>

#include "text/os_error.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace {

// Expected outputs are built by concatenating this three-byte replacement sequence, once per
// invalid subpart.
const std::string E = "\xEF\xBF\xBD";  // U+FFFD

// The number of E's in a case's text is the number of invalid subparts. The overlong three-byte
// case gives three, because no prefix of it can start a valid sequence and so each byte stands
// alone.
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
        // A text is valid UTF-8 exactly when lossy conversion leaves it unchanged, so is_utf8 is
        // checked against that equality.
        EXPECT_EQ(text::is_utf8(c.bytes), c.bytes == c.text);
        // A path built from the same bytes must render with the same replacement rule.
        EXPECT_EQ(text::path_text(std::filesystem::path(c.bytes)), c.text);
    }
}

TEST(LossyUtf8, FollowsTheMaximalSubpartPractice) {
    // The example of the Unicode standard's "U+FFFD Substitution of Maximal
    // Subparts", which WHATWG's UTF-8 decoder gives as well.
    EXPECT_EQ(text::lossy_utf8("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"),
              "a" + E + E + E + "b" + E + "c" + E + E + "d");
    // A U+FFFD already in the text is kept as it is.
    EXPECT_EQ(text::lossy_utf8(E + "\xFF"), E + E);
}

// Each step gives how far decode_utf8 advances pos and the scalar it returns, with 0xFFFD for an
// invalid subpart. In the "new lead byte" case the first step stops after two bytes because the
// third byte begins a new sequence.
TEST(DecodeUtf8, EachStepReadsOneScalarOrOneInvalidSubpart) {
    struct Step {
        std::size_t length;
        char32_t scalar;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"ascii and multi-byte", "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x93\x81", {{1, 'a'}, {2, 0xE4}, {3, 0x20AC}, {4, 0x1F4C1}}},
        {"cut-off three-byte", "\xE2\x82z", {{2, 0xFFFD}, {1, 'z'}}},
        {"second byte out of range", "\xE0\x80\xAF", {{1, 0xFFFD}, {1, 0xFFFD}, {1, 0xFFFD}}},
        {"new lead byte inside a sequence", "\xF0\x9F\xC3\xA4", {{2, 0xFFFD}, {2, 0xE4}}},
        {"U+FFFD itself", E, {{3, 0xFFFD}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t pos = 0;
        for (const auto& step : c.steps) {
            // This stops a case whose bytes run out before its listed steps, so decode_utf8 is
            // never called at the end.
            ASSERT_LT(pos, c.bytes.size());
            const std::size_t before = pos;
            EXPECT_EQ(text::decode_utf8(c.bytes, pos), step.scalar);
            EXPECT_EQ(pos - before, step.length);
        }
        // Every byte must be consumed, so a case that lists too few steps fails here.
        EXPECT_EQ(pos, c.bytes.size());
    }
}

TEST(Utf8, FirstInvalidOffsetAndScalarCount) {
    EXPECT_EQ(text::invalid_utf8_at("abc"), std::string_view::npos);
    // Offset 3 is where the sequence cut short by 'z' begins, after a valid two-byte character and
    // "x".
    EXPECT_EQ(text::invalid_utf8_at("\xC3\xA4x\xE2\x82z"), 3u);
    // An encoded surrogate is rejected at its first byte, so the offset is 0.
    EXPECT_EQ(text::invalid_utf8_at("\xED\xA0\x80"), 0u);
    EXPECT_EQ(text::count_scalars(""), 0u);
    // Four scalars from sequences of 1, 2, 3 and 4 bytes, 10 bytes in all.
    EXPECT_EQ(text::count_scalars("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x93\x81"), 4u);
}

// Empty text counts as blank. Characters outside the Unicode white-space set, and invalid bytes,
// make the text not blank.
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
        // The cases have no names, so the text itself is printed with the failure.
        EXPECT_EQ(text::is_blank(c.text), c.blank) << testing::PrintToString(c.text);
    }
}

TEST(WhiteSpace, TrimmingAndCuttingCountScalarValues) {
    // Trimming removes Unicode white space at both ends, not only ASCII white space, and keeps
    // inner spaces.
    EXPECT_EQ(text::trim_white_space("\n\xE3\x80\x80 a b \xC2\xA0\n"), "a b");
    EXPECT_EQ(text::trim_white_space("  /Users/u/Exporte\n"), "/Users/u/Exporte");
    EXPECT_EQ(text::trim_white_space(" \n "), "");
    // Invalid bytes are neither trimmed nor replaced.
    EXPECT_EQ(text::trim_white_space(" \xFF "), "\xFF");
    EXPECT_EQ(text::first_scalars("äöü", 2), "äö");
    // A count beyond the text's length returns the whole text.
    EXPECT_EQ(text::first_scalars("äöü", 10), "äöü");
    // A four-byte scalar counts as one, so the cut never splits it.
    EXPECT_EQ(text::first_scalars("𝄞x", 1), "𝄞");
}

TEST(OsError, DescriptionAndNumber) {
    // The expected form is the system's description followed by the number in parentheses.
    EXPECT_EQ(text::os_error_text(2), "No such file or directory (os error 2)");
    EXPECT_EQ(text::os_error_text(21), "Is a directory (os error 21)");
}

}  // namespace
