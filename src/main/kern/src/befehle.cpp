#include "huelle/befehle.hpp"

#include <utility>

#include "chatapps/chatapp.hpp"
#include "chatapps/eintragen.hpp"
#include "chatapps/erkennen.hpp"
#include "exportordner/export_ordner.hpp"
#include "exportordner/menue.hpp"
#include "shell/bridge/arguments.hpp"

namespace quelm::huelle {
namespace {

std::string als_text(const exportordner::ExportOrdner& ordner) {
    return exportordner::als_json(ordner).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void chatapps_eintragen(const shell::PageCall& aufruf, const chatapps::Umgebung& umgebung) {
    const shell::WebViewAddress& webview = aufruf.webview();
    const shell::AppHandle& app = aufruf.app();
    auto id = shell::argument<std::string>(aufruf, "id");
    if (!id) {
        aufruf.answer().reject(id.error());
        return;
    }
    auto austragen = shell::argument<bool>(aufruf, "austragen");
    if (!austragen) {
        aufruf.answer().reject(austragen.error());
        return;
    }
    auto ergebnis = chatapps::chatapps_eintragen(webview, app.path(), id.value(), austragen.value(), umgebung);
    if (ergebnis)
        aufruf.answer().resolve(chatapps::als_json(ergebnis.value()));
    else
        aufruf.answer().reject(nlohmann::json(ergebnis.error()));
}

// The command takes no argument, so of the call only its answer goes on,
// with its hold on the page's budget, so that calls waiting for the dialog
// still count as under way: the page's payload is released here, however
// long the dialog stays open. The dialog is asked for at once, so that
// every call made while one is open, also one still waiting for a worker,
// shares it; the wait for the user blocks a worker of the runtime, and the
// main thread goes on.
void exportordner_waehlen(const shell::PageCall& aufruf) {
    const shell::AppHandle& app = aufruf.app();
    app.runtime().spawn([app, antwort = aufruf.answer(), haelt = aufruf.hold(),
                         anfrage = exportordner::ordner_anfragen(app)]() mutable {
        antwort.resolve(als_text(exportordner::exportordner_waehlen(app, std::move(anfrage))));
    });
}

}  // namespace

bool befehle_verteilen(shell::PageCall aufruf, const chatapps::Umgebung& umgebung) {
    const std::string& name = aufruf.command();
    if (name == CHATAPPS_ERKENNEN) {
        aufruf.answer().resolve(chatapps::als_json(chatapps::alle_erkennen(aufruf.app().path(), umgebung)));
        return true;
    }
    if (name == CHATAPPS_EINTRAGEN) {
        chatapps_eintragen(aufruf, umgebung);
        return true;
    }
    if (name == EXPORTORDNER_LESEN) {
        aufruf.answer().resolve(als_text(exportordner::ordner_info(aufruf.app())));
        return true;
    }
    if (name == EXPORTORDNER_WAEHLEN) {
        exportordner_waehlen(aufruf);
        return true;
    }
    return false;
}

bool befehle_verteilen(shell::PageCall aufruf) { return befehle_verteilen(std::move(aufruf), chatapps::Umgebung{}); }

}  // namespace quelm::huelle
