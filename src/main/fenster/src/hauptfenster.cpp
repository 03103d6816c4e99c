#include "hauptfenster.hpp"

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
                       .on_new_window(neues_fenster)
                       .build();
    if (!fenster) return result::err(fenster.error());
    return result::ok_unit;
}

void fenster_ereignis(const shell::Window& fenster, shell::WindowEvent& ereignis) {
    if (ereignis.kind() != shell::WindowEvent::Kind::CloseRequested) return;
    ereignis.prevent_close();
    (void)fenster.hide();
}

void menue_ereignis(const shell::AppHandle& app, const shell::MenuEvent& ereignis) {
    exportordner::menue_klick(app, ereignis);
}

bool download_ereignis(const shell::Webview& webview, const shell::DownloadEvent& ereignis) {
    if (const auto* begonnen = std::get_if<shell::DownloadRequested>(&ereignis)) {
        exportordner::download_beginnt(webview.app_handle(), begonnen->id, begonnen->destination);
    } else if (const auto* beendet = std::get_if<shell::DownloadFinished>(&ereignis)) {
        exportordner::download_endet(webview.app_handle(), beendet->id, beendet->success);
    }
    return true;
}

shell::NewWindowResponse neues_fenster(const std::string& adresse) {
    // The desktop's counterpart of the system command "open".
    (void)shell::gtk::start_detached("xdg-open", adresse);
    return shell::NewWindowResponse::Deny;
}

}  // namespace quelm::huelle
