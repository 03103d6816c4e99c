/*
 * Sets the application up at start and handles its run events. einrichten registers a detached
 * launcher limited to eight openers, builds and installs the export-folder menu, then builds the
 * main window, stopping at the first failure with its message. app_ereignis reacts only to a
 * reopen.
 */
#include "start.hpp"

#include "exportordner/menue.hpp"
#include "hauptfenster.hpp"
#include "shell/gtk/detached_process.hpp"

namespace quelm::huelle {
namespace {

// Openers still running at a time; a page asking for more is not served.
constexpr std::size_t OEFFNER_HOECHSTENS = 8;

}  // namespace

result::Status<std::string> einrichten(shell::App& app) {
    const shell::AppHandle handle = app.handle();
    (void)handle.state().manage(shell::gtk::DetachedLauncher(OEFFNER_HOECHSTENS));
    auto menue = exportordner::menue_bauen(handle);
    if (!menue) return result::err(menue.error().message);
    if (auto gesetzt = shell::set_app_menu(handle, *menue); !gesetzt) {
        return result::err(gesetzt.error().message);
    }
    if (auto gebaut = hauptfenster_bauen(handle); !gebaut) return result::err(gebaut.error().message);
    return result::ok_unit;
}

void app_ereignis(const shell::AppHandle& app, const shell::RunEvent& ereignis) {
    if (ereignis.kind != shell::RunEvent::Kind::Reopen) return;
    // A close only hides "haupt", so it is usually found; it is built anew only when missing, and
    // a failure of that build is ignored.
    if (auto fenster = shell::get_window(app, std::string(HAUPTFENSTER))) {
        (void)fenster->show();
        (void)fenster->set_focus();
        return;
    }
    (void)hauptfenster_bauen(app);
}

}  // namespace quelm::huelle
