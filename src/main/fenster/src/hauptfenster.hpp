// The main window "haupt" and the handlers of its window, menu, downloads
// and new-window requests.
#pragma once

#include <string>
#include <string_view>

#include "shell/gtk/app.hpp"
#include "shell/gtk/window.hpp"

namespace quelm::huelle {

// The user agent: a fixed Safari-style text, one blank, the program's token.
inline constexpr std::string_view BROWSER_KENNUNG =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.0 Safari/605.1.15";
inline constexpr std::string_view APP_KENNUNG = "KalmwerdeStudioApp/1";

inline constexpr std::string_view HAUPTFENSTER = "haupt";
inline constexpr std::string_view FENSTERTITEL = "Quelm";

// Chooses the start address and builds the main window.
shell::Status hauptfenster_bauen(const shell::AppHandle& app);

// A close request hides the window instead of closing it.
void fenster_ereignis(const shell::Window& fenster, shell::WindowEvent& ereignis);

// Every menu click goes to the export folder's menu handling.
void menue_ereignis(const shell::AppHandle& app, const shell::MenuEvent& ereignis);

// Every download goes through the export folder; always lets it proceed.
bool download_ereignis(const shell::Webview& webview, const shell::DownloadEvent& ereignis);

// A page's new window opens in the system's handler of the address instead,
// with a bounded number of such openers running at once.
shell::NewWindowResponse neues_fenster(const shell::AppHandle& app, const std::string& adresse);

}  // namespace quelm::huelle
