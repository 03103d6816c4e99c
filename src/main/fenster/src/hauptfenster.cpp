/*
 * Builds the main webview window and routes its events: close requests hide the window, menu
 * clicks and download starts and ends go to the export-folder code, and new-window requests go to
 * xdg-open through the detached launcher kept in the application's state. The webview itself is
 * refused every new window.
 */
#include "hauptfenster.hpp"

#include <cstdio>
#include <variant>

#include "exportordner/downloads.hpp"
#include "exportordner/menue.hpp"
#include "huelle/adresse.hpp"
#include "shell/gtk/detached_process.hpp"

namespace quelm::huelle {

shell::Status hauptfenster_bauen(const shell::AppHandle& app) {
    const url::Url adresse = adresse_bestimmen();
    std::string kennung = std::string(BROWSER_KENNUNG) + " " + std::string(APP_KENNUNG);
    auto fenster = shell::WebviewWindowBuilder(app, std::string(HAUPTFENSTER), adresse.href())
                       .title(std::string(FENSTERTITEL))
                       .inner_size(1440, 900)
                       .min_inner_size(960, 640)
                       .maximized(true)
                       .user_agent(std::move(kennung))
                       .disable_drag_drop_handler()
                       .on_download(download_ereignis)
                       .on_new_window([app](const std::string& ziel) { return neues_fenster(app, ziel); })
                       .build();
    // Only the error is passed on; the window is not kept here and is found again later by its
    // name.
    if (!fenster) return result::err(fenster.error());
    return result::ok_unit;
}

void fenster_ereignis(const shell::Window& fenster, shell::WindowEvent& ereignis) {
    if (ereignis.kind() != shell::WindowEvent::Kind::CloseRequested) return;
    // Preventing the close and hiding the window keeps it alive, so a reopen can show it again.
    // The result of hide is ignored.
    ereignis.prevent_close();
    (void)fenster.hide();
}

void menue_ereignis(const shell::AppHandle& app, const shell::MenuEvent& ereignis) {
    exportordner::menue_klick(app, ereignis);
}

bool download_ereignis(const shell::Webview& webview, const shell::DownloadEvent& ereignis) {
    // Download events of any other kind pass through untouched, and every event returns true.
    if (const auto* begonnen = std::get_if<shell::DownloadRequested>(&ereignis)) {
        exportordner::download_beginnt(webview.app_handle(), begonnen->id, begonnen->destination);
    } else if (const auto* beendet = std::get_if<shell::DownloadFinished>(&ereignis)) {
        exportordner::download_endet(webview.app_handle(), beendet->id, beendet->success);
    }
    return true;
}

shell::NewWindowResponse neues_fenster(const shell::AppHandle& app, const std::string& adresse) {
    // window.open() without an address asks for an empty window: there is
    // nothing to open elsewhere.
    if (adresse.empty()) return shell::NewWindowResponse::Deny;
    auto* oeffner = app.state().try_get<shell::gtk::DetachedLauncher>();
    // Without a launcher in the state the address is not opened at all; einrichten registers one
    // before the window is built.
    if (!oeffner) return shell::NewWindowResponse::Deny;
    // The desktop's counterpart of the system command "open".
    auto gestartet = oeffner->start("xdg-open", adresse);
    // A failed start prints nothing. Only a Busy outcome, reached when the launcher's limit of
    // running openers is full, reports the refused address on stderr.
    if (gestartet && *gestartet == shell::gtk::DetachedLauncher::Outcome::Busy) {
        std::fprintf(stderr, "App-Hülle: schon %zu Adressen werden geöffnet — %s wird nicht geöffnet.\n",
                     oeffner->limit(), adresse.c_str());
        std::fflush(stderr);
    }
    return shell::NewWindowResponse::Deny;
}

}  // namespace quelm::huelle
