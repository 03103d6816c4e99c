/*
 * Tests how an entry request turns the window's address into an MCP endpoint and in what order it
 * checks its input. mcp_adresse keeps only the scheme, host and port of the address and adds
 * "/mcp". chatapps_eintragen checks the id first, then the address, then the rules of each app,
 * and returns each app's refusal text unchanged. FesteAdresse supplies a fixed address result and
 * counts how often it is read, which lets a test prove that no read happened. The Eintragen
 * fixture routes every call through test::Welt's resolver and environment, and a single call can
 * swap in a resolver that has no home folder.
 */
#include "chatapps/eintragen.hpp"

#include <gtest/gtest.h>

#include "chatapps/json_konfig.hpp"
#include "chatapps/meldungen.hpp"
#include "welt.hpp"

namespace quelm::chatapps {
namespace {

namespace fs = std::filesystem;

// Returns the success or error given at construction from every current_address call, and counts
// each call.
class FesteAdresse : public shell::WebViewAddress {
public:
    explicit FesteAdresse(result::Result<std::string, std::string> adresse)
        : adresse_(std::move(adresse)) {}
    result::Result<std::string, std::string> current_address() const override {
        ++abfragen;
        return adresse_;
    }
    // Mutable because current_address is const. UnknownIdIsRefusedBeforeTheAddressIsRead reads
    // this counter to prove the address was never asked for.
    mutable int abfragen = 0;

private:
    result::Result<std::string, std::string> adresse_;
};

// The ids in the order of the returned list, so IDS[i] is also the index of that app's record.
// Only the first four write an entry anywhere.
const std::string IDS[] = {"claude-desktop", "claude-code", "codex", "cursor", "chatgpt"};

TEST(McpAdresse, SchemeHostAndPortOnly) {
    struct Fall {
        std::string adresse;
        std::string endpunkt;
    };
    const Fall faelle[] = {
        {"http://127.0.0.1:8100/?vorschau=1", "http://127.0.0.1:8100/mcp"},
        {"http://localhost:8100/", "http://localhost:8100/mcp"},
        {"https://studio.example.ch:443/app", "https://studio.example.ch/mcp"},
        {"http://studio.example.ch:80/", "http://studio.example.ch/mcp"},
        {"http://studio.example.ch:8443/", "http://studio.example.ch:8443/mcp"},
        {"https://user:pw@Studio.Example.CH:8443/a/b?q=1#frag", "https://studio.example.ch:8443/mcp"},
        {"http://[::1]:8100/", "http://[::1]:8100/mcp"},
        {"http://[0:0::1]/", "http://[::1]/mcp"},
        {"HTTP://bücher.example/", "http://xn--bcher-kva.example/mcp"},
        {"http://0x7f.1/", "http://127.0.0.1/mcp"},
    };
    for (const Fall& fall : faelle) {
        const auto endpunkt = mcp_adresse(FesteAdresse(fall.adresse));
        ASSERT_TRUE(endpunkt.ok()) << fall.adresse << ": " << endpunkt.error();
        EXPECT_EQ(*endpunkt, fall.endpunkt) << fall.adresse;
    }
}

TEST(McpAdresse, AddressesWithoutAnEndpoint) {
    struct Fall {
        result::Result<std::string, std::string> adresse;
        std::string meldung;
    };
    // A failed address read is quoted inside parentheses. Addresses that parse but have no host,
    // such as about:blank or a file URL, get one fixed message.
    const Fall faelle[] = {
        {result::err(std::string("web view has no address")),
         "die Adresse des Fensters ist unlesbar (web view has no address)."},
        {std::string("about:blank"), "die Adresse des Fensters hat keinen Rechnernamen."},
        {std::string("file:///home/u/x.html"), "die Adresse des Fensters hat keinen Rechnernamen."},
    };
    for (const Fall& fall : faelle) {
        const auto endpunkt = mcp_adresse(FesteAdresse(fall.adresse));
        ASSERT_FALSE(endpunkt.ok()) << fall.meldung;
        EXPECT_EQ(endpunkt.error(), fall.meldung);
    }
    // The parser's own reason is not pinned down. The test only requires that it appears, not
    // empty, inside the parentheses.
    const auto kaputt = mcp_adresse(FesteAdresse(std::string("http://[::1/")));
    ASSERT_FALSE(kaputt.ok());
    EXPECT_TRUE(kaputt.error().starts_with("die Adresse des Fensters ist unlesbar (")) << kaputt.error();
    EXPECT_NE(kaputt.error(), "die Adresse des Fensters ist unlesbar ().");
}

class Eintragen : public test::Welt {
protected:
    FesteAdresse lokal{std::string("http://127.0.0.1:8100/?vorschau=1")};

    // Uses the fixture's resolver unless p is given. Tests pass &ohne_home to simulate a missing
    // home folder.
    result::Result<std::vector<ChatApp>, std::string> eintragen(std::string_view id, bool austragen,
                                                                const shell::PathResolver* p = nullptr) {
        return chatapps_eintragen(lokal, p != nullptr ? *p : pfade, id, austragen, umgebung);
    }
    // Turns success into "<success>", so a single EXPECT_EQ against an error text also fails
    // readably when the call succeeds.
    std::string fehler(std::string_view id, bool austragen, const shell::PathResolver* p = nullptr) {
        auto ergebnis = eintragen(id, austragen, p);
        return ergebnis.ok() ? "<success>" : ergebnis.error();
    }
};

TEST_F(Eintragen, UnknownIdIsRefusedBeforeTheAddressIsRead) {
    // Near misses by case, separator, whitespace or suffix are all refused, so only an exact id
    // matches.
    for (const std::string id : {"Cursor", "claude_code", "", "cursor ", "chatgpt\n", "codex2"}) {
        EXPECT_EQ(fehler(id, false), "Unbekannte Chat-App.") << id;
    }
    // Zero reads prove that the id is checked before the address is asked for.
    EXPECT_EQ(lokal.abfragen, 0);
}

TEST_F(Eintragen, AddressIsTestedBeforeTheApp) {
    FesteAdresse leer{std::string("about:blank")};
    for (const std::string& id : IDS) {
        for (const bool austragen : {false, true}) {
            // Even with no home folder, and in both directions, the address error wins. So the
            // address is checked before any home or app rule.
            const auto ergebnis = chatapps_eintragen(leer, ohne_home, id, austragen, umgebung);
            ASSERT_FALSE(ergebnis.ok());
            EXPECT_EQ(ergebnis.error(), "die Adresse des Fensters hat keinen Rechnernamen.") << id;
        }
    }
}

TEST_F(Eintragen, ChatGptOnlyAnswersItsHint) {
    for (const bool austragen : {false, true}) {
        // This app has no file to change, so both directions return its hint as an error. The
        // empty home shows nothing was written.
        EXPECT_EQ(fehler("chatgpt", austragen), TEXT_CHATGPT);
    }
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(Eintragen, WithoutAHomeFolder) {
    test::Umgebungsvariable kein_home{"HOME", std::nullopt};
    for (const std::string id : {"claude-desktop", "codex", "cursor"}) {
        for (const bool austragen : {false, true}) {
            // With HOME unset and a resolver without home, each of the three file-based apps
            // refuses both directions with the same message.
            EXPECT_EQ(fehler(id, austragen, &ohne_home), meldung_kein_zuhause()) << id;
        }
    }
    // Claude Code needs no home folder: its command may lie in a fixed folder.
    const auto protokoll = ordner / "path";
    // The script writes the PATH it was started with. The expected value shows that homebrew_bin
    // and then lokal_bin are put before the inherited "/usr/bin".
    befehl(umgebung.homebrew_bin / "claude",
           "#!/bin/sh\nprintf '%s' \"$PATH\" > '" + protokoll.string() + "'\n");
    test::Umgebungsvariable path{"PATH", "/usr/bin"};
    ASSERT_TRUE(eintragen("claude-code", true, &ohne_home).ok());
    EXPECT_EQ(test::lesen(protokoll),
              umgebung.homebrew_bin.string() + ":" + umgebung.lokal_bin.string() + ":/usr/bin");
}

TEST_F(Eintragen, MissingCommands) {
    const fs::path konfig = *claude_desktop_konfig(home);
    // An existing entry plus a missing npx: entering is refused and, as the next check shows, the
    // file keeps its exact bytes.
    datei(konfig, R"({"mcpServers":{"kalmwerde-studio":{}}})");
    EXPECT_EQ(fehler("claude-desktop", false), meldung_npx_fehlt());
    EXPECT_EQ(test::lesen(konfig), R"({"mcpServers":{"kalmwerde-studio":{}}})");
    EXPECT_EQ(fehler("claude-code", false), meldung_claude_fehlt());
    EXPECT_EQ(fehler("claude-code", true), meldung_claude_fehlt());

    // Removing needs no npx.
    const auto liste = eintragen("claude-desktop", true);
    ASSERT_TRUE(liste.ok()) << liste.error();
    // Removal rewrites the file in the pretty layout and leaves an empty mcpServers object.
    EXPECT_EQ(test::lesen(konfig), "{\n  \"mcpServers\": {}\n}");
}

TEST_F(Eintragen, EachAppIsEnteredAndRemoved) {
    // Makes the first four apps found. The script below writes its 7th and 8th arguments as name
    // and URL on "add", and an empty object otherwise, so detection sees the entry appear and
    // vanish.
    bundle(umgebung.programme / "Claude.app");
    bundle(umgebung.programme / "Cursor.app");
    befehl(home / ".local/bin/npx");
    // A stand-in for claude that records the entry the way the real tool does.
    befehl(home / ".local/bin/claude",
           "#!/bin/sh\n"
           "if [ \"$2\" = add ]; then printf '{\"mcpServers\":{\"%s\":{\"url\":\"%s\"}}}' \"$7\" \"$8\" "
           "> \"$HOME/.claude.json\"; else printf '{}' > \"$HOME/.claude.json\"; fi\n");
    // After each change the returned list still holds all five records. Record i's eingetragen
    // follows the direction, so the list reflects the state after the change.
    for (std::size_t i = 0; i < 4; ++i) {
        for (const bool austragen : {false, true}) {
            const auto liste = eintragen(IDS[i], austragen);
            ASSERT_TRUE(liste.ok()) << IDS[i] << ": " << liste.error();
            ASSERT_EQ(liste->size(), 5u);
            EXPECT_EQ((*liste)[i].id, IDS[i]);
            EXPECT_EQ((*liste)[i].eingetragen, !austragen) << IDS[i];
        }
    }
    ASSERT_TRUE(eintragen("claude-desktop", false).ok());
    ASSERT_TRUE(eintragen("claude-code", false).ok());
    const std::string npx = (home / ".local/bin/npx").string();
    EXPECT_EQ(json_lesen(*claude_desktop_konfig(home)).value()["mcpServers"]["kalmwerde-studio"],
              (nlohmann::json{{"command", npx},
                              {"args", {"-y", "mcp-remote", "http://127.0.0.1:8100/mcp"}}}));
    // The script echoed arguments 7 and 8, so this proves the name and endpoint are passed at
    // exactly those positions.
    EXPECT_EQ(test::lesen(home / ".claude.json"),
              R"({"mcpServers":{"kalmwerde-studio":{"url":"http://127.0.0.1:8100/mcp"}}})");
}

TEST_F(Eintragen, FailuresOfTheChangeAreAnsweredUnchanged) {
    // A config whose root is not an object is refused, with the path prefixed to the reason.
    datei(home / ".cursor/mcp.json", "[1]");
    EXPECT_EQ(fehler("cursor", false),
              (home / ".cursor/mcp.json").string() + ": die Wurzel ist kein Objekt — nichts geändert.");
    datei(home / ".codex/config.toml", "mcp_servers = 1\n");
    EXPECT_EQ(fehler("codex", false),
              (home / ".codex/config.toml").string() + ": mcp_servers ist keine Tabelle — nichts geändert.");
    // When the command fails, its stderr text follows the fixed prefix.
    befehl(home / ".local/bin/claude", "#!/bin/sh\necho 'no such scope' >&2\nexit 1\n");
    EXPECT_EQ(fehler("claude-code", false), "Claude Code meldet: no such scope");
    // 70000 newline bytes come before the real line, yet the message is still that last line. The
    // blank lines are dropped and the end of a long stderr survives.
    befehl(home / ".local/bin/claude",
           "#!/bin/sh\nhead -c 70000 /dev/zero | tr '\\0' '\\n' >&2\necho 'Echter Fehler' >&2\nexit 1\n");
    EXPECT_EQ(fehler("claude-code", false), "Claude Code meldet: Echter Fehler");
}

}  // namespace
}  // namespace quelm::chatapps
