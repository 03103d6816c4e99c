// Start-up: the setup hook and the run-event handler.
#pragma once

#include <string>

#include "result/result.hpp"
#include "shell/gtk/app.hpp"

namespace quelm::huelle {

// Installs the application menu and builds the main window.
result::Status<std::string> einrichten(shell::App& app);

// A reopen shows and focuses "haupt", or builds it anew when it is gone.
void app_ereignis(const shell::AppHandle& app, const shell::RunEvent& ereignis);

}  // namespace quelm::huelle
