// The window group's commands about monitors, the pointer and the
// maximize toggle, apart from its queries about one window's state.
#pragma once

#include <string_view>

#include "shell/bridge/backend.hpp"
#include "shell/bridge/page_call.hpp"
#include "shell/bridge/screen_backend.hpp"

namespace shell::detail {

// The backends the commands use; any may be missing, and a command whose
// backend is missing is "not available here".
struct ScreenBackends {
    const WindowQueries* windows;
    const ScreenQueries* screens;
    WindowControls* controls;
};

bool is_screen_command(std::string_view command);
// Answers the call; `command` must be one that is_screen_command accepts.
bool handle_screen_command(std::string_view command, const PageCall& call, ScreenBackends backends);

}  // namespace shell::detail
