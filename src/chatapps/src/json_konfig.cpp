/*
 * Reads, edits and rewrites JSON configuration files whose mcpServers object holds the entry named
 * SERVER_SCHLUESSEL. json_eintragen reads through json_lesen, sets or removes the entry,
 * serialises with json_text and replaces the file through datei_ersetzen. json_eingetragen only
 * answers whether the entry is present. A root or mcpServers of the wrong type is refused with a
 * message, and the file is left unchanged.
 */
#include "chatapps/json_konfig.hpp"

#include "chatapps/datei_ersetzen.hpp"
#include "chatapps/erkennen.hpp"
#include "text/os_error.hpp"
#include "text/utf8.hpp"
#include "datei_lesen.hpp"
#include "json_schnell.hpp"
#include "json_strikt.hpp"
#include "lesemeldungen.hpp"

namespace quelm::chatapps {

namespace {

using nlohmann::json;

std::string meldung_keine_wurzel(const std::filesystem::path& pfad) {
    return text::path_text(pfad) + ": die Wurzel ist kein Objekt — nichts geändert.";
}

std::string meldung_mcp_kein_objekt(const std::filesystem::path& pfad) {
    return text::path_text(pfad) + ": mcpServers ist kein Objekt — nichts geändert.";
}

result::Status<std::string> eintrag_setzen(json& wurzel, const json& eintrag,
                                           const std::filesystem::path& pfad) {
    if (!wurzel.is_object()) return result::err(meldung_keine_wurzel(pfad));
    // emplace adds an empty mcpServers object only when there is none; otherwise it returns the
    // existing member, whatever its type.
    json& mcp = *wurzel.emplace("mcpServers", json::object()).first;
    if (!mcp.is_object()) return result::err(meldung_mcp_kein_objekt(pfad));
    // An entry of the same name is overwritten; other servers stay.
    mcp[std::string(SERVER_SCHLUESSEL)] = eintrag;
    return result::ok_unit;
}

// Content that is no object is left as it is: there is nothing to remove.
void eintrag_entfernen(json& wurzel) {
    if (!wurzel.is_object()) return;
    // When there was no mcpServers, this adds an empty one, so the rewritten file gains
    // "mcpServers": {}.
    json& mcp = *wurzel.emplace("mcpServers", json::object()).first;
    if (mcp.is_object()) mcp.erase(std::string(SERVER_SCHLUESSEL));
}

}  // namespace

result::Result<json, std::string> json_lesen(const std::filesystem::path& pfad) {
    auto inhalt = datei_lesen(pfad);
    if (!inhalt) {
        // A missing file reads as an empty object, so adding creates a file holding just the
        // entry.
        if (inhalt.error().fehlt) return json::object();
        return result::err(meldung_nicht_lesbar(pfad, inhalt.error().text));
    }
    auto wert = json_parsen(inhalt->text());
    if (!wert) return result::err(meldung_kein_format(pfad, "JSON"));
    return std::move(*wert);
}

bool json_eingetragen(const std::optional<std::filesystem::path>& pfad) {
    if (!pfad) return false;
    const auto inhalt = datei_lesen(*pfad);
    // A missing or unreadable file counts as not registered, and no error is reported.
    return inhalt && eintrag_im_inhalt(*inhalt);
}

result::Status<std::string> json_eintragen(const std::filesystem::path& pfad,
                                           const std::optional<json>& eintrag) {
    auto gelesen = json_lesen(pfad);
    if (!gelesen) return result::err(std::move(gelesen).error());
    json wurzel = std::move(gelesen).value();
    if (eintrag) {
        if (auto gesetzt = eintrag_setzen(wurzel, *eintrag, pfad); !gesetzt) return gesetzt;
    } else {
        eintrag_entfernen(wurzel);
    }
    const auto text = json_text(wurzel);
    // Without UTF-8 text from the writer nothing is written.
    if (!text) {
        return result::err(text::path_text(pfad) + " lässt sich nicht schreiben (" +
                           std::string(TEXT_KEIN_UTF8_TEXT) + ").");
    }
    return datei_ersetzen(pfad, *text);
}

}  // namespace quelm::chatapps
