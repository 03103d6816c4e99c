// Start-up: the setup hook, the run-event handler and the building of the
// built-in configuration on a thread of its own.
#pragma once

#include <string>

#include "huelle/app_kontext.hpp"
#include "shell/gtk/app.hpp"

namespace quelm::huelle {

// Installs the application menu and builds the main window.
result::Status<std::string> einrichten(shell::App& app);

// A reopen shows and focuses "haupt", or builds it anew when it is gone.
void app_ereignis(const shell::AppHandle& app, const shell::RunEvent& ereignis);

// Runs kontext_erzeugen on a thread with an 8 MiB stack and waits for it.
// Ends the process with status 101 when the thread cannot start or the
// configuration fails.
AppKontext kontext_bauen();

}  // namespace quelm::huelle
