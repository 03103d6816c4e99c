/*
 * Answers the window group's screen commands: the monitor list and lookups, the pointer's
 * position, the monitor a window is on, and the maximize toggle. handle_screen_command first
 * checks that each backend the command needs is present. It then answers the commands that need
 * only ScreenQueries directly, and resolves and checks the window's label through named_window for
 * the two that concern a window. Every path answers the call once, through resolve_with or
 * reject_with, and returns what they return, or true where named_window has already rejected.
 * Monitors go to the page as monitor_json objects, and an absent one as JSON null.
 */
#include "window_screen_commands.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "answering.hpp"
#include "screen_json.hpp"
#include "shell/bridge/arguments.hpp"
#include "shell/bridge/command_group.hpp"

namespace shell::detail {
namespace {

using nlohmann::json;

// The names handle_screen_command answers; it relies on its caller having matched the command
// against this list, since its last branch takes any name the others do not match.
constexpr std::array<std::string_view, 6> kCommands{
    "available_monitors", "current_monitor",          "cursor_position",
    "monitor_from_point", "internal_toggle_maximize", "primary_monitor",
};

// An absent monitor answers JSON null rather than an error, so the page can tell "no monitor" from
// a failed call.
json monitor_or_null(const std::optional<MonitorFacts>& monitor) {
    return monitor ? monitor_json(*monitor) : json();
}

// A coordinate of a point on the screen, in physical pixels; fractions are allowed.
result::Result<double, json> coordinate(const PageCall& call, std::string_view key) {
    // A missing argument keeps argument's own error; a present one of any other JSON type, even a
    // numeric string such as "3", is refused by wrong_type.
    auto value = argument<json>(call, key);
    if (!value) return result::err(std::move(value).error());
    if (!value.value().is_number()) return result::err(wrong_type(call, key, "a number", value.value()));
    // Integers and fractions both read as double, so 100 and 100.5 are accepted alike.
    return value.value().get<double>();
}

// Half-open: the left and top edges belong to the area, the right and bottom ones do not, so a
// point on the line between two side-by-side monitors falls in exactly one. For an area at x 0
// with width 1920, x 1919.5 is inside and x 1920 is not.
bool contains(const PhysicalRect& area, double x, double y) {
    return x >= area.position.x && y >= area.position.y &&
           x < static_cast<double>(area.position.x) + area.size.width &&
           y < static_cast<double>(area.position.y) + area.size.height;
}

bool monitor_from_point(const PageCall& call, const ScreenQueries& screens) {
    // x is read before y, so when both are bad the rejection names x.
    auto x = coordinate(call, "x");
    if (!x) return reject_with(call, x.error());
    auto y = coordinate(call, "y");
    if (!y) return reject_with(call, y.error());
    auto monitors = screens.monitors();
    // The first monitor in monitors() order that contains the point wins, so where areas overlap
    // the earlier one answers; a point on no monitor answers null.
    auto found = std::find_if(monitors.begin(), monitors.end(),
                              [&](const MonitorFacts& m) { return contains(m.area, x.value(), y.value()); });
    return resolve_with(call, found == monitors.end() ? json() : monitor_json(*found));
}

// The window the call names by its "label", or the caller's own; none
// (after rejecting the call) when the argument is bad or there is no such window.
std::optional<std::string> named_window(const PageCall& call, const WindowQueries& windows) {
    auto label = optional_argument<std::string>(call, "label");
    if (!label) {
        reject_with(call, label.error());
        return std::nullopt;
    }
    // A missing or null label means the window the call came from.
    std::string wanted = label.value().value_or(call.caller().window_label);
    // Checked here, so both window commands refuse an unknown label with the same message before
    // any backend acts on it.
    if (!windows.window(wanted)) {
        reject_with(call, command_error(call, "there is no window \"" + wanted + "\"."));
        return std::nullopt;
    }
    return wanted;
}

}  // namespace

// An exact, case-sensitive match against kCommands.
bool is_screen_command(std::string_view command) {
    return std::find(kCommands.begin(), kCommands.end(), command) != kCommands.end();
}

bool handle_screen_command(std::string_view command, const PageCall& call, ScreenBackends backends) {
    // Both window commands need WindowQueries to check the label; current_monitor also needs
    // ScreenQueries, and the toggle needs WindowControls.
    const bool about_a_window = command == "current_monitor" || command == "internal_toggle_maximize";
    const bool available = command == "internal_toggle_maximize" ? backends.controls != nullptr
                                                                 : backends.screens != nullptr;
    // Backends are checked before any argument is read, so a command without its backend is "not
    // available here" even when its arguments are also bad.
    if (!available || (about_a_window && !backends.windows))
        return reject_with(call, not_available_message(call.command()));

    if (command == "available_monitors") {
        // With no monitors this answers an empty array, not null.
        json list = json::array();
        for (const auto& monitor : backends.screens->monitors()) list.push_back(monitor_json(monitor));
        return resolve_with(call, list);
    }
    if (command == "primary_monitor") return resolve_with(call, monitor_or_null(backends.screens->primary_monitor()));
    if (command == "monitor_from_point") return monitor_from_point(call, *backends.screens);
    if (command == "cursor_position") {
        auto position = backends.screens->cursor_position();
        // The backend's failure text becomes the command's error.
        if (!position) return reject_with(call, command_error(call, position.error()));
        return resolve_with(call, position_json(position.value()));
    }

    // Only current_monitor and internal_toggle_maximize get this far.
    auto window = named_window(call, *backends.windows);
    // named_window has already rejected the call, so it is answered and true is returned.
    if (!window) return true;
    if (command == "current_monitor")
        return resolve_with(call, monitor_or_null(backends.screens->monitor_of_window(*window)));
    // The window may have gone between the two questions.
    if (!backends.controls->toggle_maximize(*window))
        return reject_with(call, command_error(call, "there is no window \"" + *window + "\"."));
    // A successful toggle answers null.
    return resolve_with(call, nullptr);
}

}  // namespace shell::detail
