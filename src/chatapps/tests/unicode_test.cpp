/*
 * Tests the text helpers: replacing invalid UTF-8 with U+FFFD and the matching validity check, the
 * path text built on that, and the system error text with its number. It also tests the Unicode
 * white-space check, plus trimming and prefix cutting that count scalar values rather than bytes.
 */
#include "unicode.hpp"

#include <gtest/gtest.h>

#include "chatapps/pfad_text.hpp"

namespace quelm::chatapps {
namespace {

// Used once per replaced part in the expected texts.
constexpr std::string_view FFFD = "\xEF\xBF\xBD";

TEST(Utf8Ersetzt, EachMaximalInvalidPartBecomesOneReplacement) {
    struct Fall {
        std::string_view ein;
        std::string aus;
    };
    // A cut-off sequence with a valid prefix counts as one part. Each byte that cannot start or
    // continue a valid sequence is replaced on its own, which gives two, three or four
    // replacements in the overlong, surrogate and out-of-range cases.
    const Fall faelle[] = {
        {"plain", "plain"},
        {"ä€𝄞", "ä€𝄞"},
        {"a\xFF" "b", "a" + std::string(FFFD) + "b"},
        {"\xC3", std::string(FFFD)},                          // cut-off two-byte sequence
        {"\xE2\x82", std::string(FFFD)},                      // cut-off three-byte sequence, one part
        {"\xE2\x82x", std::string(FFFD) + "x"},
        {"\xC0\xAF", std::string(FFFD) + std::string(FFFD)},  // overlong: no valid prefix
        {"\xED\xA0\x80", std::string(FFFD) + std::string(FFFD) + std::string(FFFD)},  // surrogate
        {"\xF4\x90\x80\x80", std::string(FFFD) + std::string(FFFD) + std::string(FFFD) +
                                 std::string(FFFD)},  // beyond U+10FFFF
        {"\xF0\x9F\x98", std::string(FFFD)},
    };
    for (const Fall& fall : faelle) {
        EXPECT_EQ(utf8_ersetzt(fall.ein), fall.aus) << testing::PrintToString(fall.ein);
        // ist_utf8 must agree with replacement: a text is valid exactly when replacing leaves it
        // unchanged.
        EXPECT_EQ(ist_utf8(fall.ein), fall.ein == fall.aus) << testing::PrintToString(fall.ein);
    }
}

TEST(PfadText, InvalidBytesOfAPathAreReplaced) {
    EXPECT_EQ(pfad_text("/tmp/a\xFFz/mcp.json"), "/tmp/a" + std::string(FFFD) + "z/mcp.json");
}

TEST(Systemfehler, DescriptionAndNumber) {
    EXPECT_EQ(systemfehler_text(2), "No such file or directory (os error 2)");
}

TEST(WhiteSpace, BlankTextByTheUnicodeSet) {
    struct Fall {
        std::string_view text;
        bool leer;
    };
    // Empty text counts as blank.
    const Fall faelle[] = {
        {"", true},
        {" \t\r\n\v\f", true},
        {"\xC2\xA0\xE3\x80\x80\xE2\x80\xA8\xC2\x85\xE1\x9A\x80\xE2\x80\x8A\xE2\x81\x9F", true},
        {"\xEF\xBB\xBF", false},   // U+FEFF is no white space
        {"\xE2\x80\x8B", false},   // nor is U+200B
        {"  x  ", false},
    };
    for (const Fall& fall : faelle) {
        EXPECT_EQ(ist_leer(fall.text), fall.leer) << testing::PrintToString(fall.text);
    }
}

TEST(WhiteSpace, TrimmingAndCuttingCountScalarValues) {
    // Trimming removes Unicode white space, not only ASCII, from both ends and keeps the spaces
    // inside.
    EXPECT_EQ(getrimmt("\n\xE3\x80\x80 a b \xC2\xA0\n"), "a b");
    EXPECT_EQ(getrimmt(" \n "), "");
    // anfang counts characters: a count beyond the length returns the whole text, and a four-byte
    // character counts as one.
    EXPECT_EQ(anfang("äöü", 2), "äö");
    EXPECT_EQ(anfang("äöü", 10), "äöü");
    EXPECT_EQ(anfang("𝄞x", 1), "𝄞");
}

}  // namespace
}  // namespace quelm::chatapps
