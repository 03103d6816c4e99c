// Doubles of the backend's monitors, pointer, maximize toggle and web
// views, for the window and webview groups' tests.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/bridge/screen_backend.hpp"
#include "shell/bridge/webview_backend.hpp"

namespace shell::test {

// FakeScreens answers each screen query and the maximize toggle from the public fields below,
// which a test fills in beforehand; every query returns a copy of the field as it stands at that
// moment.
class FakeScreens final : public ScreenQueries, public WindowControls {
public:
    std::vector<MonitorFacts> monitors() const override { return all; }
    std::optional<MonitorFacts> primary_monitor() const override { return primary; }
    // A label with no entry in window_monitor gives nullopt, as for a window on no known monitor.
    std::optional<MonitorFacts> monitor_of_window(std::string_view label) const override {
        auto it = window_monitor.find(std::string(label));
        if (it == window_monitor.end()) return std::nullopt;
        return it->second;
    }
    // With pointer unset the call fails with a fixed message, so a test can cover a display that
    // cannot report where the pointer is.
    result::Result<PhysicalPosition, std::string> cursor_position() const override {
        if (!pointer) return result::err(std::string("this display does not tell where the pointer is."));
        return *pointer;
    }
    // Only labels in known_windows are recorded in toggled, in call order, and answered true; any
    // other label leaves toggled as it was and gives false.
    bool toggle_maximize(std::string_view label) override {
        if (!known_windows.contains(std::string(label))) return false;
        toggled.emplace_back(label);
        return true;
    }

    std::vector<MonitorFacts> all;
    std::optional<MonitorFacts> primary;
    std::map<std::string, MonitorFacts> window_monitor;
    std::optional<PhysicalPosition> pointer;
    std::set<std::string> known_windows;
    std::vector<std::string> toggled;
};

class FakeWebViews final : public WebViewControls {
public:
    std::vector<WebViewFacts> webviews() const override { return views; }
    std::optional<WebViewFacts> webview(std::string_view label) const override {
        for (const auto& view : views)
            if (view.label == label) return view;
        return std::nullopt;
    }
    // The first toggle of a known label finds no entry, so operator[] inserts false and the flip
    // makes it true (open); a second toggle makes it false again. An unknown label fails before
    // inspector_open is touched.
    result::Result<bool, std::string> toggle_devtools(std::string_view label) override {
        if (!webview(label)) return result::err("there is no web view \"" + std::string(label) + "\".");
        bool& open = inspector_open[std::string(label)];
        open = !open;
        return open;
    }

    std::vector<WebViewFacts> views;
    std::map<std::string, bool> inspector_open;
};

}  // namespace shell::test
