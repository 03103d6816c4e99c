/*
 * Checks how LabelPattern parses and matches globs. The first test parses each glob in a table,
 * requires the parse to succeed, and compares the match against a label with the listed outcome.
 * The table covers exact, case-sensitive labels, stars, question marks, bracket sets with ranges,
 * negation and a leading ], escaped stars, and a star-heavy glob that must fail. The second test
 * gives globs that parse must refuse.
 */
#include "shell/bridge/label_pattern.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

struct MatchCase {
    const char* glob;
    const char* label;
    bool matches;
};

TEST(LabelPattern, MatchesTheWholeLabelCaseSensitively) {
    const MatchCase cases[] = {
        {"haupt", "haupt", true},
        {"haupt", "Haupt", false},
        {"haupt", "haupt2", false},
        {"haupt", "xhaupt", false},
        {"haupt", "", false},
        {"*", "", true},
        {"*", "anything", true},
        {"haupt-*", "haupt-1", true},
        {"haupt-*", "haupt-", true},
        {"haupt-*", "haupt", false},
        {"*-fenster", "neben-fenster", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"a*b", "abab", true},
        {"?", "x", true},
        {"?", "", false},
        {"f??", "fen", true},
        {"f??", "fe", false},
        {"[ab]x", "bx", true},
        {"[ab]x", "cx", false},
        {"[a-c]", "b", true},
        {"[!a-c]", "b", false},
        {"[!a-c]", "d", true},
        {"[]]", "]", true},
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    // The last table entry has six stars and a final b, but its label has no b, so it can only end
    // false once every way of splitting the a's among the stars has failed.
    for (const auto& c : cases) {
        auto pattern = LabelPattern::parse(c.glob);
        ASSERT_TRUE(pattern) << c.glob;
        EXPECT_EQ(pattern.value().matches(c.label), c.matches) << c.glob << " against " << c.label;
    }
}

TEST(LabelPattern, RefusesMalformedGlobs) {
    // The four globs are two unclosed bracket sets, a trailing backslash with nothing to escape,
    // and a range written high to low.
    for (const char* glob : {"[ab", "[!", "abc\\", "[z-a]"}) {
        EXPECT_FALSE(LabelPattern::parse(glob)) << glob;
    }
}

}  // namespace
}  // namespace shell
