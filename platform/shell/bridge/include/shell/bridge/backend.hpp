// What the bridge asks of the windowing backend: read-only facts about its
// windows, and the delivery of shell events into a web view's page. The
// GTK backend implements both; tests use doubles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/event_message.hpp"

namespace shell {

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

enum class Theme { light, dark };

// One window as it is at the moment of the query. What the platform cannot
// tell (GTK knows no window positions on Wayland, for instance) is none.
struct WindowFacts {
    std::string title;
    bool visible = false;
    bool focused = false;
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool resizable = false;
    bool decorated = false;
    bool closable = false;
    bool maximizable = false;
    bool minimizable = false;
    bool always_on_top = false;
    bool enabled = false;
    PhysicalSize inner_size;
    PhysicalSize outer_size;
    std::optional<PhysicalPosition> inner_position;
    std::optional<PhysicalPosition> outer_position;
    double scale_factor = 1.0;
    std::optional<Theme> theme;
};

class WindowQueries {
public:
    virtual ~WindowQueries() = default;
    // Called on the main thread, where the bridge receives calls.
    virtual std::vector<std::string> window_labels() const = 0;
    virtual std::optional<WindowFacts> window(std::string_view label) const = 0;
};

class EventSink {
public:
    virtual ~EventSink() = default;
    // Hands one event to the listeners of the page of the web view
    // `webview_label`, each of which receives its text as a
    // "quelm-bridge-event" DOM event, in the order of the ids. May be
    // called from any thread; a web view that is gone drops the message.
    virtual void deliver(std::string_view webview_label, EventMessage message) = 0;
};

}  // namespace shell
