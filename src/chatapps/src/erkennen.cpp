/*
 * Finds the user's home folder, the installed chat apps, their command-line tools and their
 * configuration files, and builds the list of ChatApp records. alle_erkennen walks the APPS table
 * and asks each kind's erkennen for a Befund, using the home folder from zuhause. The path helpers
 * return none when no home folder is known, so every home-relative lookup ends as "not found"
 * rather than as an error.
 */
#include "chatapps/erkennen.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "app_tabelle.hpp"

namespace quelm::chatapps {

namespace {

bool ist_datei(const Pfad& pfad) {
    struct stat info {};
    // stat follows links, and only a regular file counts, so a folder with the command's name is
    // passed over.
    return ::stat(pfad.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<Pfad> unter(const std::optional<Pfad>& home, const Pfad& relativ) {
    if (!home) return std::nullopt;
    return *home / relativ;
}

}  // namespace

bool existiert(const Pfad& pfad) {
    struct stat info {};
    // Any kind of file counts, and any stat failure, including a permission error, counts as
    // absent.
    return ::stat(pfad.c_str(), &info) == 0;
}

std::optional<Pfad> zuhause(const shell::PathResolver& pfade) {
    // The resolver's home folder wins; HOME from the environment is only the fallback.
    if (auto home = pfade.home_dir()) return home;
    if (const char* wert = std::getenv("HOME")) return Pfad(wert);
    return std::nullopt;
}

bool app_vorhanden(const std::optional<Pfad>& home, std::string_view bundle,
                   const Umgebung& umgebung) {
    // The shared programs folder is checked before the user's own Applications folder.
    if (existiert(umgebung.programme / bundle)) return true;
    return home && existiert(*home / "Applications" / bundle);
}

std::optional<Pfad> befehl_finden(const std::optional<Pfad>& home, std::string_view befehl,
                                  std::span<const std::string_view> ordner,
                                  const Umgebung& umgebung) {
    // The first regular file wins. With ordner {".local/bin"} and "claude" the order is
    // homebrew/claude, then lokal/claude, then ~/.local/bin/claude.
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
    liste.reserve(APPS.size());
    for (const AppArt& art : APPS) {
        Befund befund = art.erkennen(home, umgebung);
        // The hint is moved out, since befund is not used again.
        liste.push_back(ChatApp{std::string(art.id), std::string(art.name), befund.gefunden,
                                befund.eingetragen, art.weg, std::move(befund.hinweis)});
    }
    return liste;
}

}  // namespace quelm::chatapps
