/*
 * Reads a TOML configuration, tells whether the server entry sits under mcp_servers, and adds or
 * removes that entry before writing the document back. toml_eintragen drives the path: toml_lesen
 * turns a missing file into an empty document and other read or parse failures into messages, then
 * eintrag_setzen or a removal edits the document, and datei_ersetzen writes the printed result.
 * Both lookups go through mcp_tabelle, so an mcp_servers that holds no table never counts as an
 * entry.
 */
#include "chatapps/toml_konfig.hpp"

#include "chatapps/datei_ersetzen.hpp"
#include "chatapps/erkennen.hpp"
#include "text/os_error.hpp"
#include "text/utf8.hpp"
#include "datei_lesen.hpp"
#include "lesemeldungen.hpp"

namespace quelm::chatapps {

namespace {

constexpr std::string_view MCP_SERVERS = "mcp_servers";

// Null when mcp_servers is absent; otherwise what as_table gives for the item, which callers treat
// as no table when null.
toml::Table* mcp_tabelle(toml::Document& dokument) {
    toml::Item* mcp = dokument.root().get(MCP_SERVERS);
    return mcp != nullptr ? mcp->as_table() : nullptr;
}

result::Status<std::string> eintrag_setzen(toml::Document& dokument, const std::string& adresse,
                                           const std::filesystem::path& pfad) {
    toml::Table& wurzel = dokument.root();
    // Creating the table first means the lookup below fails only when mcp_servers already exists
    // as something other than a table.
    if (!wurzel.contains(MCP_SERVERS)) {
        wurzel.insert(MCP_SERVERS, toml::Item::table());
        // Shows only through the headers of the entries below it.
        wurzel.get(MCP_SERVERS)->as_table()->set_implicit(true);
    }
    toml::Table* mcp = mcp_tabelle(dokument);
    if (mcp == nullptr) {
        return result::err(text::path_text(pfad) + ": mcp_servers ist keine Tabelle — nichts geändert.");
    }
    toml::Item* eintrag = mcp->get(SERVER_SCHLUESSEL);
    // An existing table-like entry is edited in place so its other keys stay; an entry of any
    // other kind falls through and a fresh table is inserted under the same key.
    if (eintrag != nullptr && eintrag->is_table_like()) {
        eintrag->as_table()->insert("url", toml::Item::string(adresse));
        return result::ok_unit;
    }
    toml::Item neu = toml::Item::table();
    neu.as_table()->insert("url", toml::Item::string(adresse));
    mcp->insert(SERVER_SCHLUESSEL, std::move(neu));
    return result::ok_unit;
}

}  // namespace

result::Result<toml::Document, std::string> toml_lesen(const std::filesystem::path& pfad) {
    auto inhalt = datei_lesen(pfad);
    std::string_view text;
    if (inhalt) {
        text = inhalt->text();
    } else if (!inhalt.error().fehlt) {
        return result::err(meldung_nicht_lesbar(pfad, inhalt.error().text));
    }
    auto dokument = toml::Document::parse(text);
    if (!dokument) return result::err(meldung_kein_format(pfad, "TOML"));
    return std::move(dokument).value();
}

bool toml_eingetragen(toml::Document& dokument) {
    const toml::Table* mcp = mcp_tabelle(dokument);
    return mcp != nullptr && mcp->contains(SERVER_SCHLUESSEL);
}

result::Status<std::string> toml_eintragen(const std::filesystem::path& pfad,
                                           const std::optional<std::string>& adresse) {
    auto dokument = toml_lesen(pfad);
    if (!dokument) return result::err(std::move(dokument).error());
    if (adresse) {
        if (auto gesetzt = eintrag_setzen(*dokument, *adresse, pfad); !gesetzt) return gesetzt;
    } else if (toml::Table* mcp = mcp_tabelle(*dokument)) {
        // Nothing under a missing or non-table mcp_servers to remove.
        mcp->remove(SERVER_SCHLUESSEL);
    }
    // The file is rewritten even when the removal found nothing to remove.
    return datei_ersetzen(pfad, dokument->print());
}

}  // namespace quelm::chatapps
