/*
 * Tests detection. alle_erkennen builds one record per app with found, entered and hint.
 * befehl_finden searches commands in fixed folders and then in home folders. zuhause picks the
 * home folder from the resolver, falling back to HOME. Each table case rebuilds home and the fixed
 * folders from nothing, runs its setup, and compares the JSON of the whole list with the expected
 * one. So a case shows exactly which files make an app found or entered and which hint it carries.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "chatapps/meldungen.hpp"
#include "welt.hpp"

namespace quelm::chatapps {
namespace {

namespace fs = std::filesystem;

// gefunden, eingetragen, hinweis of one record
struct Stand {
    bool gefunden;
    bool eingetragen;
    std::string hinweis;
};

// Builds the expected list in the fixed app order, with names and Weg fixed. stand[i] supplies
// only the three changing fields of the i-th record.
std::vector<ChatApp> liste(const std::array<Stand, 5>& stand) {
    std::vector<ChatApp> apps{
        {"claude-desktop", "Claude Desktop", false, false, Weg::konfig, ""},
        {"claude-code", "Claude Code", false, false, Weg::befehl, ""},
        {"codex", "Codex", false, false, Weg::konfig, ""},
        {"cursor", "Cursor", false, false, Weg::konfig, ""},
        {"chatgpt", "ChatGPT", false, false, Weg::browser, ""},
    };
    for (std::size_t i = 0; i < apps.size(); ++i) {
        apps[i].gefunden = stand[i].gefunden;
        apps[i].eingetragen = stand[i].eingetragen;
        apps[i].hinweis = stand[i].hinweis;
    }
    return apps;
}

// Copies of the hint texts, so they can sit in Stand's std::string field.
const std::string NPX(TEXT_NPX_FEHLT);
const std::string CLAUDE(TEXT_CLAUDE_FEHLT);
const std::string CHATGPT(TEXT_CHATGPT);
// The smallest content that counts as entered: the key exists under mcpServers, even with an empty
// object.
const std::string EINTRAG = R"({"mcpServers":{"kalmwerde-studio":{}}})";

class Erkennen : public test::Welt {};

TEST_F(Erkennen, RulesOfEachApp) {
    struct Fall {
        std::string name;
        std::function<void()> aufbauen;
        std::array<Stand, 5> stand;
    };
    const Stand leer{false, false, ""};
    // The browser-based app always carries its hint, and is found only when its bundle exists.
    const Stand chatgpt{false, false, CHATGPT};
    // Found comes from a bundle in programme or home/Applications, from a command, or from the
    // command app's file alone. Entered comes from the config file, whether or not the app is
    // found. NPX is the hint for the first app found without npx, CLAUDE is the hint when the
    // command app's file exists without its command, and an unreadable file still counts as found.
    const Fall faelle[] = {
        {"nothing installed", [] {}, {leer, leer, leer, leer, chatgpt}},
        {"Claude Desktop without npx", [&] { bundle(umgebung.programme / "Claude.app"); },
         {Stand{true, false, NPX}, leer, leer, leer, chatgpt}},
        {"Claude Desktop with npx below home",
         [&] {
             bundle(home / "Applications" / "Claude.app");
             befehl(home / ".local/node/bin/npx");
         },
         {Stand{true, false, ""}, leer, leer, leer, chatgpt}},
        {"npx in a fixed folder", [&] {
             bundle(umgebung.programme / "Claude.app");
             befehl(umgebung.lokal_bin / "npx");
         },
         {Stand{true, false, ""}, leer, leer, leer, chatgpt}},
        {"Claude Desktop entered but absent",
         [&] { datei(*claude_desktop_konfig(home), EINTRAG); },
         {Stand{false, true, ""}, leer, leer, leer, chatgpt}},
        {"Claude Code file without command", [&] { datei(home / ".claude.json", "{}"); },
         {leer, Stand{true, false, CLAUDE}, leer, leer, chatgpt}},
        {"Claude Code command without file", [&] { befehl(home / ".claude/local/claude"); },
         {leer, Stand{true, false, ""}, leer, leer, chatgpt}},
        {"Claude Code entered", [&] {
             befehl(umgebung.homebrew_bin / "claude");
             datei(home / ".claude.json", EINTRAG);
         },
         {leer, Stand{true, true, ""}, leer, leer, chatgpt}},
        {"unreadable ~/.claude.json still exists", [&] { datei(home / ".claude.json", "{,"); },
         {leer, Stand{true, false, CLAUDE}, leer, leer, chatgpt}},
        {"Claude Code entered in a file with a cut emoji", [&] {
             befehl(umgebung.homebrew_bin / "claude");
             datei(home / ".claude.json",
                   R"({"history":[{"display":"abgeschnitten \ud83d"}],"mcpServers":{"kalmwerde-studio":{}}})");
         },
         {leer, Stand{true, true, ""}, leer, leer, chatgpt}},
        {"a FIFO at ~/.cursor/mcp.json", [&] {
             fs::create_directories(home / ".cursor");
             // A FIFO or a link to /dev/zero must neither block nor read forever. Both count as
             // neither found nor entered.
             ASSERT_EQ(::mkfifo((home / ".cursor/mcp.json").c_str(), 0600), 0);
         },
         {leer, leer, leer, leer, chatgpt}},
        {"~/.codex/config.toml linked to /dev/zero", [&] {
             fs::create_directories(home / ".codex");
             fs::create_symlink("/dev/zero", home / ".codex/config.toml");
         },
         {leer, leer, leer, leer, chatgpt}},
        {"Codex bundle in ~/Applications", [&] { bundle(home / "Applications" / "Codex.app"); },
         {leer, leer, Stand{true, false, ""}, leer, chatgpt}},
        {"codex command in ~/.npm-global/bin", [&] { befehl(home / ".npm-global/bin/codex"); },
         {leer, leer, Stand{true, false, ""}, leer, chatgpt}},
        {"Codex entered", [&] {
             datei(home / ".codex/config.toml", "[mcp_servers.kalmwerde-studio]\nurl = \"x\"\n");
         },
         {leer, leer, Stand{false, true, ""}, leer, chatgpt}},
        {"invalid Codex file", [&] {
             // An invalid TOML file counts as not entered; detection reports no error.
             datei(home / ".codex/config.toml", "[mcp_servers.kalmwerde-studio\n");
         },
         {leer, leer, leer, leer, chatgpt}},
        {"Cursor entered but absent", [&] { datei(home / ".cursor/mcp.json", EINTRAG); },
         {leer, leer, leer, Stand{false, true, ""}, chatgpt}},
        {"a plain file counts as a bundle", [&] { datei(umgebung.programme / "Cursor.app"); },
         {leer, leer, leer, Stand{true, false, ""}, chatgpt}},
        {"a dangling link is no bundle", [&] {
             fs::create_directories(umgebung.programme);
             // A link whose target is missing is no bundle, while a plain file of that name is
             // one.
             fs::create_symlink(ordner / "missing", umgebung.programme / "Cursor.app");
         },
         {leer, leer, leer, leer, chatgpt}},
        {"ChatGPT present", [&] { bundle(umgebung.programme / "ChatGPT.app"); },
         {leer, leer, leer, leer, Stand{true, false, CHATGPT}}},
    };
    // Every folder a setup may touch is removed first and home is recreated empty, so no case sees
    // files from the one before.
    for (const Fall& fall : faelle) {
        fs::remove_all(home);
        fs::remove_all(umgebung.programme);
        fs::remove_all(ordner / "homebrew");
        fs::remove_all(ordner / "usr-local");
        fs::create_directories(home);
        fall.aufbauen();
        // Comparing the JSON text of both lists makes a failure show the whole list at once.
        EXPECT_EQ(als_json(alle_erkennen(pfade, umgebung)), als_json(liste(fall.stand))) << fall.name;
    }
}

TEST_F(Erkennen, CommandSearch) {
    struct Fall {
        std::string name;
        std::function<void()> aufbauen;
        std::optional<fs::path> gefunden;
    };
    const fs::path lokal = home / ".local/bin/codex";
    // Cases show the search order: fixed folders before home folders, homebrew_bin before
    // lokal_bin, and .npm-global/bin before .local/node/bin. A file without execute permission, or
    // a link to one, is still found; a folder is not.
    const Fall faelle[] = {
        {"nowhere", [] {}, std::nullopt},
        {"fixed folders first", [&] {
             befehl(umgebung.lokal_bin / "codex");
             befehl(lokal);
         },
         umgebung.lokal_bin / "codex"},
        {"homebrew before /usr/local", [&] {
             befehl(umgebung.lokal_bin / "codex");
             befehl(umgebung.homebrew_bin / "codex");
         },
         umgebung.homebrew_bin / "codex"},
        {"home folders in their order", [&] {
             befehl(home / ".local/node/bin/codex");
             befehl(home / ".npm-global/bin/codex");
         },
         home / ".npm-global/bin/codex"},
        {"without execute permission", [&] { datei(lokal, "x"); }, lokal},
        {"a link to a file", [&] {
             datei(ordner / "echt");
             fs::create_directories(lokal.parent_path());
             fs::create_symlink(ordner / "echt", lokal);
         },
         lokal},
        {"a folder is no command", [&] { fs::create_directories(lokal); }, std::nullopt},
    };
    for (const Fall& fall : faelle) {
        fs::remove_all(home);
        fs::remove_all(ordner / "homebrew");
        fs::remove_all(ordner / "usr-local");
        fall.aufbauen();
        EXPECT_EQ(befehl_finden(home, "codex", CODEX_ORDNER, umgebung), fall.gefunden) << fall.name;
    }
    befehl(umgebung.homebrew_bin / "npx");
    // With no home only the fixed folders are searched, here with the NPX_ORDNER list.
    EXPECT_EQ(befehl_finden(std::nullopt, "npx", NPX_ORDNER, umgebung), umgebung.homebrew_bin / "npx");
}

TEST_F(Erkennen, WithoutAHomeFolder) {
    test::Umgebungsvariable kein_home{"HOME", std::nullopt};
    // With a resolver lacking home and HOME unset, there is no home folder at all.
    EXPECT_EQ(zuhause(ohne_home), std::nullopt);
    bundle(umgebung.programme / "Claude.app");
    bundle(home / "Applications" / "Cursor.app");
    datei(home / ".claude.json", EINTRAG);
    const Stand leer{false, false, ""};
    // Without home only the bundle in programme counts, found with the npx hint. The Applications
    // bundle and the config under the fixture's home are ignored.
    EXPECT_EQ(als_json(alle_erkennen(ohne_home, umgebung)),
              als_json(liste({Stand{true, false, NPX}, leer, leer, leer, Stand{false, false, CHATGPT}})));
}

TEST_F(Erkennen, HomeFolderFallsBackToTheVariable) {
    {
        test::Umgebungsvariable variable{"HOME", "/somewhere/else"};
        // The resolver's home is taken even while HOME points elsewhere; HOME is used only by
        // ohne_home.
        EXPECT_EQ(zuhause(pfade), home) << "the resolver comes first";
        EXPECT_EQ(zuhause(ohne_home), fs::path("/somewhere/else"));
    }
    test::Umgebungsvariable leer{"HOME", ""};
    // An empty HOME gives an empty path, not nullopt, and config paths then become relative, as
    // cursor_konfig shows.
    EXPECT_EQ(zuhause(ohne_home), fs::path(""));
    EXPECT_EQ(cursor_konfig(fs::path("")), fs::path(".cursor/mcp.json"));
}

}  // namespace
}  // namespace quelm::chatapps
