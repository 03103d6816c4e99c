#include "chatapps/erkennen.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "chatapps/json_konfig.hpp"
#include "chatapps/meldungen.hpp"
#include "chatapps/toml_konfig.hpp"

namespace quelm::chatapps {

namespace {

// stat() follows links: a dangling link and any error count as absent.
bool existiert(const Pfad& pfad) {
    struct stat info {};
    return ::stat(pfad.c_str(), &info) == 0;
}

bool ist_datei(const Pfad& pfad) {
    struct stat info {};
    return ::stat(pfad.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<Pfad> unter(const std::optional<Pfad>& home, const Pfad& relativ) {
    if (!home) return std::nullopt;
    return *home / relativ;
}

bool codex_eingetragen(const std::optional<Pfad>& home) {
    const auto pfad = codex_konfig(home);
    if (!pfad) return false;
    auto dokument = toml_lesen(*pfad);
    return dokument && toml_eingetragen(*dokument);
}

ChatApp claude_desktop(const std::optional<Pfad>& home, const Umgebung& umgebung) {
    ChatApp app{"claude-desktop", "Claude Desktop", false, false, Weg::konfig, ""};
    app.gefunden = app_vorhanden(home, "Claude.app", umgebung);
    app.eingetragen = json_eingetragen(claude_desktop_konfig(home));
    if (app.gefunden && !befehl_finden(home, "npx", NPX_ORDNER, umgebung)) {
        app.hinweis = TEXT_NPX_FEHLT;
    }
    return app;
}

ChatApp claude_code(const std::optional<Pfad>& home, const Umgebung& umgebung) {
    ChatApp app{"claude-code", "Claude Code", false, false, Weg::befehl, ""};
    const bool befehl = befehl_finden(home, "claude", CLAUDE_ORDNER, umgebung).has_value();
    const auto datei = claude_code_konfig(home);
    const bool datei_da = datei && existiert(*datei);
    app.eingetragen = json_eingetragen(datei);
    app.gefunden = befehl || datei_da;
    if (!befehl && datei_da) app.hinweis = TEXT_CLAUDE_FEHLT;
    return app;
}

ChatApp codex(const std::optional<Pfad>& home, const Umgebung& umgebung) {
    ChatApp app{"codex", "Codex", false, false, Weg::konfig, ""};
    app.gefunden = app_vorhanden(home, "Codex.app", umgebung) ||
                   befehl_finden(home, "codex", CODEX_ORDNER, umgebung).has_value();
    app.eingetragen = codex_eingetragen(home);
    return app;
}

ChatApp cursor(const std::optional<Pfad>& home, const Umgebung& umgebung) {
    ChatApp app{"cursor", "Cursor", false, false, Weg::konfig, ""};
    app.gefunden = app_vorhanden(home, "Cursor.app", umgebung);
    app.eingetragen = json_eingetragen(cursor_konfig(home));
    return app;
}

ChatApp chatgpt(const std::optional<Pfad>& home, const Umgebung& umgebung) {
    ChatApp app{"chatgpt", "ChatGPT", false, false, Weg::browser, std::string(TEXT_CHATGPT)};
    app.gefunden = app_vorhanden(home, "ChatGPT.app", umgebung);
    return app;
}

}  // namespace

std::optional<Pfad> zuhause(const shell::PathResolver& pfade) {
    if (auto home = pfade.home_dir()) return home;
    if (const char* wert = std::getenv("HOME")) return Pfad(wert);
    return std::nullopt;
}

bool app_vorhanden(const std::optional<Pfad>& home, std::string_view bundle,
                   const Umgebung& umgebung) {
    if (existiert(umgebung.programme / bundle)) return true;
    return home && existiert(*home / "Applications" / bundle);
}

std::optional<Pfad> befehl_finden(const std::optional<Pfad>& home, std::string_view befehl,
                                  std::span<const std::string_view> ordner,
                                  const Umgebung& umgebung) {
    for (const Pfad& fest : {umgebung.homebrew_bin, umgebung.lokal_bin}) {
        if (ist_datei(fest / befehl)) return fest / befehl;
    }
    if (!home) return std::nullopt;
    for (const std::string_view relativ : ordner) {
        Pfad kandidat = *home / relativ / befehl;
        if (ist_datei(kandidat)) return kandidat;
    }
    return std::nullopt;
}

std::optional<Pfad> claude_desktop_konfig(const std::optional<Pfad>& home) {
    return unter(home, "Library/Application Support/Claude/claude_desktop_config.json");
}

std::optional<Pfad> codex_konfig(const std::optional<Pfad>& home) {
    return unter(home, ".codex/config.toml");
}

std::optional<Pfad> cursor_konfig(const std::optional<Pfad>& home) {
    return unter(home, ".cursor/mcp.json");
}

std::optional<Pfad> claude_code_konfig(const std::optional<Pfad>& home) {
    return unter(home, ".claude.json");
}

std::vector<ChatApp> alle_erkennen(const shell::PathResolver& pfade, const Umgebung& umgebung) {
    const std::optional<Pfad> home = zuhause(pfade);
    std::vector<ChatApp> liste;
    liste.reserve(5);
    liste.push_back(claude_desktop(home, umgebung));
    liste.push_back(claude_code(home, umgebung));
    liste.push_back(codex(home, umgebung));
    liste.push_back(cursor(home, umgebung));
    liste.push_back(chatgpt(home, umgebung));
    return liste;
}

}  // namespace quelm::chatapps
