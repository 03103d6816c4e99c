/*
 * Derives the MCP endpoint from the web view's address and registers or removes it in one chat
 * app's configuration, then detects every app again. mcp_adresse keeps the scheme, the host and
 * any port number and appends "/mcp". chatapps_eintragen looks up the app kind by id, finds home
 * and calls that kind's aendern with the address, or with none to remove it.
 */
#include "chatapps/eintragen.hpp"

#include "app_tabelle.hpp"
#include "chatapps/erkennen.hpp"
#include "url/url.hpp"

namespace quelm::chatapps {

result::Result<std::string, std::string> mcp_adresse(const shell::WebViewAddress& webview) {
    const auto text = webview.current_address();
    if (!text) return result::err("die Adresse des Fensters ist unlesbar (" + text.error() + ").");
    const auto adresse = url::Url::parse(*text);
    if (!adresse) {
        return result::err("die Adresse des Fensters ist unlesbar (" + adresse.error().description +
                           ").");
    }
    // An empty host (file:///…) names no machine either.
    const auto& host = adresse->serialized_host();
    if (!host || host->empty()) {
        return result::err(std::string("die Adresse des Fensters hat keinen Rechnernamen."));
    }
    std::string endpunkt = adresse->scheme() + "://" + *host;
    if (const auto port = adresse->port_number()) endpunkt += ":" + std::to_string(*port);
    return endpunkt + "/mcp";
}

result::Result<std::vector<ChatApp>, std::string> chatapps_eintragen(
    const shell::WebViewAddress& webview, const shell::PathResolver& pfade, std::string_view id,
    bool austragen, const Umgebung& umgebung) {
    const AppArt* art = app_art(id);
    if (art == nullptr) return result::err(std::string("Unbekannte Chat-App."));
    const std::optional<Pfad> home = zuhause(pfade);
    // An unreadable window address is refused for removing as well.
    const auto adresse = mcp_adresse(webview);
    if (!adresse) return result::err(adresse.error());
    // Removing passes no address, which tells aendern to take the entry out.
    const std::optional<std::string> eintrag = austragen ? std::nullopt : std::optional(*adresse);
    if (auto geaendert = art->aendern(home, eintrag, umgebung); !geaendert) {
        return result::err(std::move(geaendert).error());
    }
    // The answer is a fresh detection of all apps, so the caller sees every app's state after the
    // change.
    return alle_erkennen(pfade, umgebung);
}

}  // namespace quelm::chatapps
