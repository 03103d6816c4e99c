// The monitors and the pointer from GDK, and the maximize toggle, for the
// command bridge's window group.
#pragma once

#include "shell/bridge/screen_backend.hpp"
#include "shell_runtime.hpp"

namespace shell::gtk {

class GtkScreens final : public ScreenQueries, public WindowControls {
public:
    explicit GtkScreens(ShellRuntime* runtime) : runtime_(runtime) {}
    std::vector<MonitorFacts> monitors() const override;
    std::optional<MonitorFacts> primary_monitor() const override;
    std::optional<MonitorFacts> monitor_of_window(std::string_view window_label) const override;
    result::Result<PhysicalPosition, std::string> cursor_position() const override;
    bool toggle_maximize(std::string_view window_label) override;

private:
    ShellRuntime* runtime_;
};

}  // namespace shell::gtk
