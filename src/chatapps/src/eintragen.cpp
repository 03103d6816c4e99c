#include "chatapps/eintragen.hpp"

#include <algorithm>
#include <array>

#include "chatapps/claude_lauf.hpp"
#include "chatapps/erkennen.hpp"
#include "chatapps/json_konfig.hpp"
#include "chatapps/meldungen.hpp"
#include "text/os_error.hpp"
#include "text/utf8.hpp"
#include "chatapps/toml_konfig.hpp"
#include "url/url.hpp"

namespace quelm::chatapps {

namespace {

using Meldung = std::string;

constexpr std::array<std::string_view, 5> IDS{"claude-desktop", "claude-code", "codex", "cursor",
                                              "chatgpt"};

result::Status<Meldung> claude_desktop(const std::optional<Pfad>& home, const std::string& adresse,
                                       bool austragen, const Umgebung& umgebung) {
    const auto pfad = claude_desktop_konfig(home);
    if (!pfad) return result::err(meldung_kein_zuhause());
    if (austragen) return json_eintragen(*pfad, std::nullopt);
    const auto npx = befehl_finden(home, "npx", NPX_ORDNER, umgebung);
    if (!npx) return result::err(meldung_npx_fehlt());
    const nlohmann::json eintrag = {{"command", text::path_text(*npx)},
                                    {"args", {"-y", "mcp-remote", adresse}}};
    return json_eintragen(*pfad, eintrag);
}

result::Status<Meldung> claude_code(const std::optional<Pfad>& home, const std::string& adresse,
                                    bool austragen, const Umgebung& umgebung) {
    const auto claude = befehl_finden(home, "claude", CLAUDE_ORDNER, umgebung);
    if (!claude) return result::err(meldung_claude_fehlt());
    return claude_ausfuehren(*claude, austragen ? std::nullopt : std::optional(adresse), home,
                             umgebung);
}

result::Status<Meldung> codex(const std::optional<Pfad>& home, const std::string& adresse,
                              bool austragen) {
    const auto pfad = codex_konfig(home);
    if (!pfad) return result::err(meldung_kein_zuhause());
    return toml_eintragen(*pfad, austragen ? std::nullopt : std::optional(adresse));
}

result::Status<Meldung> cursor(const std::optional<Pfad>& home, const std::string& adresse,
                               bool austragen) {
    const auto pfad = cursor_konfig(home);
    if (!pfad) return result::err(meldung_kein_zuhause());
    if (austragen) return json_eintragen(*pfad, std::nullopt);
    return json_eintragen(*pfad, nlohmann::json{{"url", adresse}});
}

result::Status<Meldung> aendern(std::string_view id, const std::optional<Pfad>& home,
                                const std::string& adresse, bool austragen,
                                const Umgebung& umgebung) {
    if (id == "claude-desktop") return claude_desktop(home, adresse, austragen, umgebung);
    if (id == "claude-code") return claude_code(home, adresse, austragen, umgebung);
    if (id == "codex") return codex(home, adresse, austragen);
    if (id == "cursor") return cursor(home, adresse, austragen);
    return result::err(std::string(TEXT_CHATGPT));
}

}  // namespace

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
    if (std::find(IDS.begin(), IDS.end(), id) == IDS.end()) {
        return result::err(std::string("Unbekannte Chat-App."));
    }
    const std::optional<Pfad> home = zuhause(pfade);
    const auto adresse = mcp_adresse(webview);
    if (!adresse) return result::err(adresse.error());
    if (auto geaendert = aendern(id, home, *adresse, austragen, umgebung); !geaendert) {
        return result::err(std::move(geaendert).error());
    }
    return alle_erkennen(pfade, umgebung);
}

}  // namespace quelm::chatapps
