/*
 * Holds the table of the five supported chat apps, in page order, and the detect and change
 * functions behind each entry. Each detect function combines presence checks (an application
 * bundle, a command in the search folders) with reading the app's configuration into a `Befund`.
 * Each change function finds the configuration file or command from the home folder and hands the
 * work to `json_eintragen`, `toml_eintragen` or `claude_ausfuehren`, answering a German message
 * when it cannot. `app_art` looks up a table entry by id.
 */
#include "app_tabelle.hpp"

#include <nlohmann/json.hpp>

#include "chatapps/claude_lauf.hpp"
#include "chatapps/json_konfig.hpp"
#include "chatapps/meldungen.hpp"
#include "chatapps/toml_konfig.hpp"
#include "text/utf8.hpp"

namespace quelm::chatapps {

namespace {

using Aenderung = result::Status<std::string>;

// The entry is read from the configuration even when the app itself is absent, and the npx hint
// appears only when the app is present.
Befund claude_desktop_erkennen(const std::optional<Pfad>& home, const Umgebung& umgebung) {
    Befund befund;
    befund.gefunden = app_vorhanden(home, "Claude.app", umgebung);
    befund.eingetragen = json_eingetragen(claude_desktop_konfig(home));
    if (befund.gefunden && !befehl_finden(home, "npx", NPX_ORDNER, umgebung)) {
        befund.hinweis = TEXT_NPX_FEHLT;
    }
    return befund;
}

// Removing needs neither npx nor the address, so it goes straight to the file. Entering first
// needs npx, because the entry launches it.
Aenderung claude_desktop_aendern(const std::optional<Pfad>& home,
                                 const std::optional<std::string>& adresse,
                                 const Umgebung& umgebung) {
    const auto pfad = claude_desktop_konfig(home);
    if (!pfad) return result::err(meldung_kein_zuhause());
    if (!adresse) return json_eintragen(*pfad, std::nullopt);
    const auto npx = befehl_finden(home, "npx", NPX_ORDNER, umgebung);
    if (!npx) return result::err(meldung_npx_fehlt());
    // With npx at /opt/homebrew/bin/npx this writes {"command": "/opt/homebrew/bin/npx", "args":
    // ["-y", "mcp-remote", <adresse>]}.
    const nlohmann::json eintrag = {{"command", text::path_text(*npx)},
                                    {"args", {"-y", "mcp-remote", *adresse}}};
    return json_eintragen(*pfad, eintrag);
}

// Counted as found when either the command or its configuration file exists. The hint marks the
// case where only the file is left.
Befund claude_code_erkennen(const std::optional<Pfad>& home, const Umgebung& umgebung) {
    Befund befund;
    const bool befehl = befehl_finden(home, "claude", CLAUDE_ORDNER, umgebung).has_value();
    const auto datei = claude_code_konfig(home);
    const bool datei_da = datei && existiert(*datei);
    befund.eingetragen = json_eingetragen(datei);
    befund.gefunden = befehl || datei_da;
    if (!befehl && datei_da) befund.hinweis = TEXT_CLAUDE_FEHLT;
    return befund;
}

// The file is never edited directly here; both entering and removing run the `claude` tool, which
// also gets the home folder.
Aenderung claude_code_aendern(const std::optional<Pfad>& home,
                              const std::optional<std::string>& adresse, const Umgebung& umgebung) {
    const auto claude = befehl_finden(home, "claude", CLAUDE_ORDNER, umgebung);
    if (!claude) return result::err(meldung_claude_fehlt());
    return claude_ausfuehren(*claude, adresse, home, umgebung);
}

// Without a home folder, or when the TOML cannot be read, `eingetragen` stays false.
Befund codex_erkennen(const std::optional<Pfad>& home, const Umgebung& umgebung) {
    Befund befund;
    befund.gefunden = app_vorhanden(home, "Codex.app", umgebung) ||
                      befehl_finden(home, "codex", CODEX_ORDNER, umgebung).has_value();
    if (const auto pfad = codex_konfig(home)) {
        auto dokument = toml_lesen(*pfad);
        befund.eingetragen = dokument && toml_eingetragen(*dokument);
    }
    return befund;
}

Aenderung codex_aendern(const std::optional<Pfad>& home, const std::optional<std::string>& adresse,
                        const Umgebung&) {
    const auto pfad = codex_konfig(home);
    if (!pfad) return result::err(meldung_kein_zuhause());
    return toml_eintragen(*pfad, adresse);
}

Befund cursor_erkennen(const std::optional<Pfad>& home, const Umgebung& umgebung) {
    Befund befund;
    befund.gefunden = app_vorhanden(home, "Cursor.app", umgebung);
    befund.eingetragen = json_eingetragen(cursor_konfig(home));
    return befund;
}

Aenderung cursor_aendern(const std::optional<Pfad>& home, const std::optional<std::string>& adresse,
                         const Umgebung&) {
    const auto pfad = cursor_konfig(home);
    if (!pfad) return result::err(meldung_kein_zuhause());
    if (!adresse) return json_eintragen(*pfad, std::nullopt);
    // Cursor's entry is only the address, under `url`.
    return json_eintragen(*pfad, nlohmann::json{{"url", *adresse}});
}

// ChatGPT takes tools only in the user's web account: nothing to find out
// beyond the app itself, and nothing the program can change.
Befund chatgpt_erkennen(const std::optional<Pfad>& home, const Umgebung& umgebung) {
    // `eingetragen` is always false, because nothing the program reads can show an entry.
    return Befund{app_vorhanden(home, "ChatGPT.app", umgebung), false, std::string(TEXT_CHATGPT)};
}

// Always fails with the same hint, so asking to enter or remove ChatGPT changes nothing.
Aenderung chatgpt_aendern(const std::optional<Pfad>&, const std::optional<std::string>&,
                          const Umgebung&) {
    return result::err(std::string(TEXT_CHATGPT));
}

}  // namespace

// The order here is the order of the page and of `alle_erkennen`. Ids must differ, since `app_art`
// returns the first match.
const std::array<AppArt, 5> APPS{{
    {"claude-desktop", "Claude Desktop", Weg::konfig, claude_desktop_erkennen, claude_desktop_aendern},
    {"claude-code", "Claude Code", Weg::befehl, claude_code_erkennen, claude_code_aendern},
    {"codex", "Codex", Weg::konfig, codex_erkennen, codex_aendern},
    {"cursor", "Cursor", Weg::konfig, cursor_erkennen, cursor_aendern},
    {"chatgpt", "ChatGPT", Weg::browser, chatgpt_erkennen, chatgpt_aendern},
}};

// A linear scan over five entries. An unknown id gives nullptr. The pointer refers into the static
// table and stays valid for the program's lifetime.
const AppArt* app_art(std::string_view id) {
    for (const AppArt& art : APPS) {
        if (art.id == id) return &art;
    }
    return nullptr;
}

}  // namespace quelm::chatapps
