/*
 * Answers a page's questions about windows. Screen commands go first to the shared screen handler.
 * Each name in kQueries reads one fact from the window's WindowFacts, get_all_windows lists the
 * labels, and the two mobile-only names are always refused. A query names its window by the
 * optional label argument, which defaults to the caller's own window.
 */
#include "shell/bridge/window_group.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "answering.hpp"
#include "screen_json.hpp"
#include "shell/bridge/arguments.hpp"
#include "window_screen_commands.hpp"

namespace shell {
namespace {

using detail::reject_with;
using detail::resolve_with;
using nlohmann::json;

using detail::size_json;

// A missing position becomes JSON null, which handle turns into a refusal.
json position_json(const std::optional<PhysicalPosition>& p) {
    if (!p) return nullptr;
    return detail::position_json(*p);
}

// A missing theme becomes null and reaches the page as null.
json theme_json(const std::optional<Theme>& t) {
    if (!t) return nullptr;
    return *t == Theme::dark ? "dark" : "light";
}

using Fact = std::function<json(const WindowFacts&)>;

// Each query and the fact it reads; null means the platform cannot tell.
const std::array<std::pair<std::string_view, Fact>, 19> kQueries{{
    {"title", [](const WindowFacts& w) -> json { return w.title; }},
    {"is_visible", [](const WindowFacts& w) -> json { return w.visible; }},
    {"is_focused", [](const WindowFacts& w) -> json { return w.focused; }},
    {"is_maximized", [](const WindowFacts& w) -> json { return w.maximized; }},
    {"is_minimized", [](const WindowFacts& w) -> json { return w.minimized; }},
    {"is_fullscreen", [](const WindowFacts& w) -> json { return w.fullscreen; }},
    {"is_resizable", [](const WindowFacts& w) -> json { return w.resizable; }},
    {"is_decorated", [](const WindowFacts& w) -> json { return w.decorated; }},
    {"is_closable", [](const WindowFacts& w) -> json { return w.closable; }},
    {"is_maximizable", [](const WindowFacts& w) -> json { return w.maximizable; }},
    {"is_minimizable", [](const WindowFacts& w) -> json { return w.minimizable; }},
    {"is_always_on_top", [](const WindowFacts& w) -> json { return w.always_on_top; }},
    {"is_enabled", [](const WindowFacts& w) -> json { return w.enabled; }},
    {"inner_size", [](const WindowFacts& w) { return size_json(w.inner_size); }},
    {"outer_size", [](const WindowFacts& w) { return size_json(w.outer_size); }},
    {"inner_position", [](const WindowFacts& w) { return position_json(w.inner_position); }},
    {"outer_position", [](const WindowFacts& w) { return position_json(w.outer_position); }},
    {"scale_factor", [](const WindowFacts& w) -> json { return w.scale_factor; }},
    {"theme", [](const WindowFacts& w) { return theme_json(w.theme); }},
}};

// Concepts of mobile platforms, which a desktop has no counterpart for.
constexpr std::array<std::string_view, 2> kUnavailable{"activity_name", "scene_identifier"};

// A linear search over the table. The returned pointer points into the static array, so it stays
// valid.
const Fact* query(std::string_view command) {
    for (const auto& [name, fact] : kQueries)
        if (name == command) return &fact;
    return nullptr;
}

}  // namespace

bool WindowGroup::handle(std::string_view command, const PageCall& call) {
    // Checked before the query table, so a screen command is never treated as a fact query.
    if (detail::is_screen_command(command))
        return detail::handle_screen_command(command, call, {windows_.get(), screens_.get(), controls_.get()});
    const Fact* fact = query(command);
    bool listing = command == "get_all_windows";
    bool unavailable = std::find(kUnavailable.begin(), kUnavailable.end(), command) != kUnavailable.end();
    if (!fact && !listing && !unavailable) return false;
    // The mobile names are refused even when a window backend exists.
    if (unavailable || !windows_) return reject_with(call, not_available_message(call.command()));
    if (listing) return resolve_with(call, windows_->window_labels());

    auto label = optional_argument<std::string>(call, "label");
    if (!label) return reject_with(call, label.error());
    const std::string& wanted = label.value().value_or(call.caller().window_label);
    auto facts = windows_->window(wanted);
    if (!facts) return reject_with(call, detail::command_error(call, "there is no window \"" + wanted + "\"."));
    // fact is not null here: listing and the unavailable names have already returned, which leaves
    // only table queries.
    json value = (*fact)(*facts);
    // Positions are what Wayland does not tell; say so rather than invent one.
    if (value.is_null() && (command == "inner_position" || command == "outer_position"))
        return reject_with(call, not_available_message(call.command()));
    // Other missing facts, such as an unknown theme, reach the page as null.
    return resolve_with(call, value);
}

}  // namespace shell
