// The order in which the desktop's settings decide between light and dark:
// the portal's stated preference over GTK's, GTK's dark variant or dark
// theme over its plain theme name, and nothing only where nothing tells.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../src/theme_choice.hpp"

namespace shell::gtk {
namespace {

// One row of the table: `what` names the row in a failure message, `settings` holds the portal's
// scheme (or none), GTK's dark-variant flag and GTK's theme name, in that order, and `expected` is
// empty where the settings decide nothing.
struct Case {
    const char* what;
    ThemeSettings settings;
    std::optional<Theme> expected;
};

// EXPECT_EQ records a failure without stopping, so every row is checked even after one fails, and
// the streamed `what` says which row it was.
TEST(ChooseTheme, FollowsThePortalThenGtksVariantThenItsThemeName) {
    using P = PortalScheme;
    // The theme-name rows show that a name counts as dark only with a "-dark" or ":dark" ending
    // after some other text, in any case: "Arc-Dark" is dark, while "Midnightdark" and "-dark"
    // alone are light.
    const Case cases[] = {
        {"the portal prefers dark over a light GTK theme", {P::prefer_dark, false, "Adwaita"}, Theme::dark},
        {"the portal prefers light over GTK's dark variant", {P::prefer_light, true, "Adwaita-dark"}, Theme::light},
        {"the portal prefers dark with no GTK theme", {P::prefer_dark, false, ""}, Theme::dark},
        {"no preference leaves it to GTK's theme", {P::no_preference, false, "Adwaita"}, Theme::light},
        {"no preference leaves it to GTK's dark variant", {P::no_preference, true, "Adwaita"}, Theme::dark},
        {"without a portal GTK's dark variant", {std::nullopt, true, "Adwaita"}, Theme::dark},
        {"a theme named as dark", {std::nullopt, false, "Adwaita-dark"}, Theme::dark},
        {"a theme with its dark variant named", {std::nullopt, false, "Adwaita:dark"}, Theme::dark},
        {"a dark theme named in capitals", {std::nullopt, false, "Arc-Dark"}, Theme::dark},
        {"a plain theme is light", {std::nullopt, false, "Adwaita"}, Theme::light},
        {"a name that only ends in dark is light", {std::nullopt, false, "Midnightdark"}, Theme::light},
        {"a name that is only the suffix is light", {std::nullopt, false, "-dark"}, Theme::light},
        {"the dark variant asked for without a theme name", {std::nullopt, true, ""}, Theme::dark},
        {"nothing tells", {std::nullopt, false, ""}, std::nullopt},
        {"the portal without a preference and nothing else", {P::no_preference, false, ""}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_theme(c.settings), c.expected) << c.what;
}

// The integers are raw values of the portal's color-scheme setting: 0, 1 and 2 map to the three
// schemes, and any other value gives no scheme instead of a guess.
TEST(PortalScheme, KnowsTheThreeValuesOfTheSettingOnly) {
    EXPECT_EQ(portal_scheme(0), PortalScheme::no_preference);
    EXPECT_EQ(portal_scheme(1), PortalScheme::prefer_dark);
    EXPECT_EQ(portal_scheme(2), PortalScheme::prefer_light);
    EXPECT_EQ(portal_scheme(3), std::nullopt);
}

}  // namespace
}  // namespace shell::gtk
