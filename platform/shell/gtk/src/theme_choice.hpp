// Which of light and dark the desktop prefers, decided from what its
// settings say. Kept apart from where they are read, so that the order of
// precedence is tested without a desktop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/bridge/backend.hpp"

namespace shell::gtk {

// The settings portal's org.freedesktop.appearance color-scheme.
enum class PortalScheme : std::uint32_t { no_preference = 0, prefer_dark = 1, prefer_light = 2 };

struct ThemeSettings {
    std::optional<PortalScheme> portal;  // none: no portal answered, or it names no scheme
    bool gtk_prefers_dark = false;       // gtk-application-prefer-dark-theme
    std::string gtk_theme_name;          // gtk-theme-name; empty: none
};

// The portal's preference, where it states one, comes first: it is the
// desktop-wide choice (GNOME's and KDE's "dark style") that every toolkit is
// to follow, while GTK's settings may be left over from an older desktop.
// Then GTK's: a dark variant asked for, or a theme named as the dark one
// ("Adwaita-dark", "Adwaita:dark"), is dark; any other theme is light. None
// only where neither tells anything.
std::optional<Theme> choose_theme(const ThemeSettings& settings);

// What a portal value read off the bus means; none for anything but a
// known scheme.
std::optional<PortalScheme> portal_scheme(std::uint32_t value);

}  // namespace shell::gtk
