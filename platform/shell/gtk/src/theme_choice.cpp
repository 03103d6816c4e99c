/*
 * Picks light or dark from the portal's and GTK's settings in a fixed order of precedence, and
 * maps the numbers read from the portal to schemes.
 */
#include "theme_choice.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace shell::gtk {
namespace {

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    // The text must be longer than the suffix, so a name that is only "-dark" does not count. The
    // suffix is compared as given against the lowered text, so it must be lowercase: "Arc-DARK"
    // matches "-dark".
    if (text.size() <= suffix.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [&](char s, char t) { return s == lower(t); });
}

// Themes name their dark variant so, in either case ("Arc-Dark").
bool names_dark_variant(std::string_view name) {
    constexpr std::array<std::string_view, 2> kSuffixes{"-dark", ":dark"};
    return std::any_of(kSuffixes.begin(), kSuffixes.end(),
                       [&](std::string_view suffix) { return ends_with_ignoring_case(name, suffix); });
}

}  // namespace

std::optional<Theme> choose_theme(const ThemeSettings& settings) {
    // A portal that states no preference falls through to GTK's settings, as does no portal at
    // all.
    if (settings.portal == PortalScheme::prefer_dark) return Theme::dark;
    if (settings.portal == PortalScheme::prefer_light) return Theme::light;
    if (settings.gtk_prefers_dark || names_dark_variant(settings.gtk_theme_name)) return Theme::dark;
    // An empty theme name with no dark preference tells nothing, hence none.
    if (!settings.gtk_theme_name.empty()) return Theme::light;
    return std::nullopt;
}

std::optional<PortalScheme> portal_scheme(std::uint32_t value) {
    switch (value) {
        case 0: return PortalScheme::no_preference;
        case 1: return PortalScheme::prefer_dark;
        case 2: return PortalScheme::prefer_light;
        default: return std::nullopt;
    }
}

}  // namespace shell::gtk
