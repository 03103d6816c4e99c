// Which of the five supported chat apps are on this machine, and whether
// each already holds the program's entry. Detection only looks: it never
// writes, never runs a program and never fails.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "chatapps/chatapp.hpp"
#include "chatapps/umgebung.hpp"
#include "shell/path_resolver.hpp"

namespace quelm::chatapps {

using Pfad = std::filesystem::path;

// The name under which the web application's endpoint is entered in every app.
inline constexpr std::string_view SERVER_SCHLUESSEL = "kalmwerde-studio";

// The folders below the home folder where each command may live, in the
// order they are searched (after the two fixed folders of `Umgebung`).
inline constexpr std::array<std::string_view, 2> NPX_ORDNER{".local/node/bin", ".local/bin"};
inline constexpr std::array<std::string_view, 2> CLAUDE_ORDNER{".claude/local", ".local/bin"};
inline constexpr std::array<std::string_view, 3> CODEX_ORDNER{".local/bin", ".npm-global/bin",
                                                              ".local/node/bin"};

// stat() follows links: a dangling link and any error count as absent.
bool existiert(const Pfad& pfad);

// The resolver's home folder, else $HOME as it stands (even empty), else none.
std::optional<Pfad> zuhause(const shell::PathResolver& pfade);

// True when an entry of that name exists (links followed) in the shared
// applications folder or, with a home folder, in ~/Applications.
bool app_vorhanden(const std::optional<Pfad>& home, std::string_view bundle,
                   const Umgebung& umgebung = {});

// The first regular file (links followed; execute permission not asked)
// named `befehl` in the fixed folders, then in `ordner` below the home folder.
std::optional<Pfad> befehl_finden(const std::optional<Pfad>& home, std::string_view befehl,
                                  std::span<const std::string_view> ordner,
                                  const Umgebung& umgebung = {});

std::optional<Pfad> claude_desktop_konfig(const std::optional<Pfad>& home);
std::optional<Pfad> codex_konfig(const std::optional<Pfad>& home);
std::optional<Pfad> cursor_konfig(const std::optional<Pfad>& home);
std::optional<Pfad> claude_code_konfig(const std::optional<Pfad>& home);

// Always five records, in the order claude-desktop, claude-code, codex,
// cursor, chatgpt. This is the whole body of the page command
// `chatapps_erkennen`.
std::vector<ChatApp> alle_erkennen(const shell::PathResolver& pfade,
                                   const Umgebung& umgebung = {});

}  // namespace quelm::chatapps
