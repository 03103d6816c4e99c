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

// The dialog blocks its thread until the user closes it, so the call moves
// whole into a task of its own and the main thread goes on.
void exportordner_waehlen(shell::PageCall aufruf) {
    shell::Runtime& runtime = aufruf.app().runtime();
    runtime.spawn([aufruf = std::move(aufruf)]() {
        const shell::AppHandle& app = aufruf.app();
        aufruf.answer().resolve(als_text(exportordner::exportordner_waehlen(app)));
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
        exportordner_waehlen(std::move(aufruf));
        return true;
    }
    return false;
}

bool befehle_verteilen(shell::PageCall aufruf) { return befehle_verteilen(std::move(aufruf), chatapps::Umgebung{}); }

}  // namespace quelm::huelle
