/*
 * Checks SemVer::parse in both directions. Each accepted text must yield the listed major, minor,
 * patch, pre-release and build parts, and text() must print it back unchanged. Each refused text
 * must make parse return a falsy result.
 */
#include "huelle/semver.hpp"

#include <gtest/gtest.h>

namespace quelm::huelle {
namespace {

using Teile = std::vector<std::string>;

TEST(SemVer, ParsesTheCoreAndTheOptionalParts) {
    struct Fall {
        const char* text;
        SemVer version;
    };
    // The last case is the largest unsigned 64-bit value. Its successor is among the refused
    // texts, so each core number must fit in 64 bits.
    const Fall faelle[] = {
        {"0.1.0", {0, 1, 0, {}, {}}},
        {"10.20.30", {10, 20, 30, {}, {}}},
        {"1.0.0-alpha", {1, 0, 0, {"alpha"}, {}}},
        {"1.0.0-alpha.1.x-y", {1, 0, 0, {"alpha", "1", "x-y"}, {}}},
        {"1.0.0+001.sha-5114f85", {1, 0, 0, {}, {"001", "sha-5114f85"}}},
        {"1.0.0-rc.1+build.1", {1, 0, 0, {"rc", "1"}, {"build", "1"}}},
        {"1.0.0-0A.is.legal", {1, 0, 0, {"0A", "is", "legal"}, {}}},
        {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, {}, {}}},
    };
    for (const auto& f : faelle) {
        auto v = SemVer::parse(f.text);
        ASSERT_TRUE(v) << f.text << ": " << v.error();
        EXPECT_EQ(v.value(), f.version) << f.text;
        EXPECT_EQ(v.value().text(), f.text);
    }
}

TEST(SemVer, RefusesWhatIsNoSemanticVersion) {
    // Leading zeros are refused in core numbers and in purely numeric pre-release identifiers
    // ("01.2.3", "1.2.3-01"), while "0A" above passes because it is not all digits.
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3", "1.2.3-",
                             "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b", "1.2.3+a+b", "-1.2.3", "1.2.x",
                             " 1.2.3", "18446744073709551616.0.0"})
        EXPECT_FALSE(SemVer::parse(text)) << text;
}

}  // namespace
}  // namespace quelm::huelle
