// What the command bridge asks of the windows: read-only facts, and the
// delivery of shell events into a web view's page.
#pragma once

#include "shell/bridge/backend.hpp"
#include "shell_runtime.hpp"

namespace shell::gtk {

// Where the window's content and frame stand on the screen now; none while
// it is not shown, or where the display does not tell (Wayland).
std::optional<WindowPlace> shown_place(const OpenWindow& open);

class GtkWindowQueries final : public WindowQueries {
public:
    explicit GtkWindowQueries(ShellRuntime* runtime) : runtime_(runtime) {}
    std::vector<std::string> window_labels() const override;
    std::optional<WindowFacts> window(std::string_view label) const override;

private:
    ShellRuntime* runtime_;
};

class GtkEventSink final : public EventSink {
public:
    explicit GtkEventSink(ShellRuntime* runtime) : runtime_(runtime) {}
    void deliver(std::string_view webview_label, EventMessage message) override;

private:
    ShellRuntime* runtime_;
};

}  // namespace shell::gtk
