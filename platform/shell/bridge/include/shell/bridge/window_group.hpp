// The window group: read-only queries about the windows, the monitors and
// the pointer, answered by the backend, and the maximize toggle. Scenes
// and activities, concepts of mobile platforms, are "not available here".
//
// Every query about one window takes an optional "label"; without it the
// caller's own window is meant.
#pragma once

#include <memory>

#include "shell/bridge/backend.hpp"
#include "shell/bridge/command_group.hpp"
#include "shell/bridge/screen_backend.hpp"

namespace shell {

class WindowGroup final : public CommandGroup {
public:
    // Without a backend every query it would answer is "not available here".
    explicit WindowGroup(std::shared_ptr<const WindowQueries> windows,
                         std::shared_ptr<const ScreenQueries> screens = nullptr,
                         std::shared_ptr<WindowControls> controls = nullptr)
        : windows_(std::move(windows)), screens_(std::move(screens)), controls_(std::move(controls)) {}
    bool handle(std::string_view command, const PageCall& call) override;

private:
    std::shared_ptr<const WindowQueries> windows_;
    std::shared_ptr<const ScreenQueries> screens_;
    std::shared_ptr<WindowControls> controls_;
};

}  // namespace shell
