// What the window group's screen commands ask of the windowing backend:
// the monitors, the pointer's place on the screen, and the maximize toggle.
// Everything is in physical pixels (device pixels) of the whole screen.
// The GTK backend implements both interfaces; tests use doubles.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.hpp"
#include "shell/bridge/backend.hpp"

namespace shell {

struct PhysicalRect {
    PhysicalPosition position;
    PhysicalSize size;
    friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
};

struct MonitorFacts {
    std::optional<std::string> name;  // none: the platform names it not
    PhysicalRect area;
    std::optional<PhysicalRect> work_area;  // none: the platform tells it not
    double scale_factor = 1.0;
    friend bool operator==(const MonitorFacts&, const MonitorFacts&) = default;
};

class ScreenQueries {
public:
    virtual ~ScreenQueries() = default;
    // All of these are called on the main thread, where the bridge receives calls.
    virtual std::vector<MonitorFacts> monitors() const = 0;
    // None where the platform names no primary monitor.
    virtual std::optional<MonitorFacts> primary_monitor() const = 0;
    // The monitor the window is on; none when it is on none (not shown,
    // or no such window).
    virtual std::optional<MonitorFacts> monitor_of_window(std::string_view window_label) const = 0;
    // The error says why the platform does not tell.
    virtual result::Result<PhysicalPosition, std::string> cursor_position() const = 0;
};

class WindowControls {
public:
    virtual ~WindowControls() = default;
    // Maximizes the window, or restores it when it is maximized; false
    // when there is no such window.
    virtual bool toggle_maximize(std::string_view window_label) = 0;
};

}  // namespace shell
