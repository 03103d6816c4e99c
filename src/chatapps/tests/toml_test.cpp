/*
 * Tests the TOML side of registration: whether a document holds the server entry under
 * mcp_servers, which files can be read and with what message the others are refused, the exact
 * text `toml_eintragen` writes when it registers (given a URL) or removes (given nullopt), and
 * that refusals and write failures leave the file as it was. Each case runs in a fresh fixture
 * folder, with the config file below a .codex subfolder. Detection goes through `toml_lesen` and
 * `toml_eingetragen`, the same reading that registration relies on.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "chatapps/toml_konfig.hpp"
#include "testordner.hpp"

namespace quelm::chatapps {
namespace {

using test::Testordner;
namespace fs = std::filesystem;

// The URL used for every registration, so that the expected texts can be built from it.
const std::string E = "http://127.0.0.1:8100/mcp";
// The exact text expected when the entry goes into an empty or missing file: one table header and
// one url line.
const std::string FRISCH = "[mcp_servers.kalmwerde-studio]\nurl = \"" + E + "\"\n";

class Toml : public testing::Test {
protected:
    Testordner ordner;
    // Nothing creates the .codex folder here, so tests that delete it start from an absent file.
    fs::path datei = ordner / ".codex" / "config.toml";

    // An absent or unreadable file gives the text <missing>, which no expected result equals.
    std::string inhalt() const { return test::lesen(datei).value_or("<missing>"); }
    // False both when the file cannot be read and when it reads but holds no entry.
    bool eingetragen() {
        auto dokument = toml_lesen(datei);
        return dokument && toml_eingetragen(*dokument);
    }
};

TEST_F(Toml, EntryTest) {
    struct Fall {
        std::string text;
        bool eingetragen;
    };
    // Quoted, literal, inline, dotted and plain-value forms all count as an entry. An array of
    // tables, a string value, a differently cased key and another parent do not. Blank,
    // comment-only, non-TOML and broken files read as no entry.
    const Fall faelle[] = {
        {FRISCH, true},
        {"[mcp_servers.\"kalmwerde-studio\"]\nurl = \"x\"\n", true},
        {"[mcp_servers.'kalmwerde-studio'.env]\nA = \"1\"\n", true},
        {"mcp_servers = { kalmwerde-studio = { url = \"x\" } }\n", true},
        {"mcp_servers.kalmwerde-studio.url = \"x\"\n", true},
        {"[mcp_servers]\nkalmwerde-studio = 3\n", true},
        {"\xEF\xBB\xBF" + FRISCH, true},
        {"[[mcp_servers]]\nkalmwerde-studio = 1\n", false},
        {"mcp_servers = \"kalmwerde-studio\"\n", false},
        {"[mcp_servers.Kalmwerde-Studio]\n", false},
        {"[other.kalmwerde-studio]\n", false},
        {"", false},
        {"  \n\t\n# only a comment\n", false},
        {"\xC2\xA0\n", false},     // no TOML white space: unreadable
        {"[mcp_servers.kalmwerde-studio\n", false},
    };
    // Each case overwrites the same file, so no case depends on the one before it.
    for (const Fall& fall : faelle) {
        test::schreiben(datei, fall.text);
        EXPECT_EQ(eingetragen(), fall.eingetragen) << fall.text;
    }
}

TEST_F(Toml, ReadingRules) {
    struct Fall {
        std::string name;
        std::function<void()> anlegen;
        std::string meldung;  // empty: readable
    };
    const std::string pfad = datei.string();
    // Each case builds one file state, and an empty message means it must read without error.
    // Missing and blank files are readable. The FIFO and the link to a device are refused as not
    // regular files, and a folder is refused with its system error.
    const Fall faelle[] = {
        {"missing", [] {}, ""},
        {"blank lines", [&] { test::schreiben(datei, "\n  \n\t\r\n"); }, ""},
        {"byte-order mark", [&] { test::schreiben(datei, "\xEF\xBB\xBFmodel = \"o3\"\n"); }, ""},
        {"no-break space", [&] { test::schreiben(datei, "\xC2\xA0\n"); },
         pfad + " ist kein lesbares TOML — nichts geändert."},
        {"ideographic space", [&] { test::schreiben(datei, "a = 1\xE3\x80\x80\n"); },
         pfad + " ist kein lesbares TOML — nichts geändert."},
        {"invalid UTF-8", [&] { test::schreiben(datei, "# \xFF\n"); },
         pfad + " lässt sich nicht lesen (stream did not contain valid UTF-8) — nichts geändert."},
        {"folder", [&] { fs::create_directories(datei); },
         pfad + " lässt sich nicht lesen (Is a directory (os error 21)) — nichts geändert."},
        {"FIFO", [&] {
             fs::create_directories(datei.parent_path());
             // An ASSERT inside the lambda only returns from the lambda, so the loop still goes on
             // to read the file after a failed mkfifo.
             ASSERT_EQ(::mkfifo(datei.c_str(), 0600), 0);
         },
         pfad + " lässt sich nicht lesen (not a regular file) — nichts geändert."},
        {"link to a device", [&] {
             fs::create_directories(datei.parent_path());
             // The link's target never ends, so reading it through to the end would never finish;
             // the expected message refuses it by file kind.
             fs::create_symlink("/dev/zero", datei);
         },
         pfad + " lässt sich nicht lesen (not a regular file) — nichts geändert."},
    };
    for (const Fall& fall : faelle) {
        // Deleting the whole .codex folder lets the folder, FIFO and link cases take the place of
        // whatever the previous case left.
        fs::remove_all(ordner / ".codex");
        fall.anlegen();
        const auto dokument = toml_lesen(datei);
        if (fall.meldung.empty()) {
            EXPECT_TRUE(dokument.ok()) << fall.name << ": " << dokument.error();
        } else {
            ASSERT_FALSE(dokument.ok()) << fall.name;
            EXPECT_EQ(dokument.error(), fall.meldung) << fall.name;
            // Registering refuses with the same message and writes nothing.
            const auto eingetragen = toml_eintragen(datei, std::string("http://h/mcp"));
            ASSERT_FALSE(eingetragen.ok()) << fall.name;
            EXPECT_EQ(eingetragen.error(), fall.meldung) << fall.name;
            // symlink_status looks at the path itself, so even a dangling link named .neu would
            // count as having been written.
            EXPECT_FALSE(fs::exists(fs::symlink_status(datei.string() + ".neu"))) << fall.name;
        }
    }
}

// One case for the exact-text test: `austragen` chooses removing over registering E, and `nachher`
// is the whole file text expected afterwards.
struct Aenderung {
    std::string name;
    std::optional<std::string> vorher;  // none: the file does not exist
    bool austragen;
    std::string nachher;
};

TEST_F(Toml, ChangesGiveTheExactText) {
    // The expected texts show that the change edits the existing text. A new table is appended
    // after one blank line. An existing entry's url line is rewritten in place: its spacing and
    // trailing comment go, and the other keys stay. Inline tables are edited inline. Removing
    // drops the entry's table but keeps other servers, an explicit [mcp_servers] header and
    // unrelated text. Removing from a missing file leaves an empty file. A leading byte-order mark
    // is dropped.
    const Aenderung faelle[] = {
        {"fresh file", std::nullopt, false, FRISCH},
        {"empty file", "", false, FRISCH},
        {"root keys only", "model = \"o3\"\n", false, "model = \"o3\"\n\n" + FRISCH},
        {"another server", "[mcp_servers.other]\ncommand = \"x\"\n", false,
         "[mcp_servers.other]\ncommand = \"x\"\n\n" + FRISCH},
        {"entry with further keys",
         "[mcp_servers.kalmwerde-studio]\ncommand = \"npx\"\nurl   =   \"old\" # note\ntimeout = 20\n",
         false,
         "[mcp_servers.kalmwerde-studio]\ncommand = \"npx\"\nurl = \"" + E + "\"\ntimeout = 20\n"},
        {"entry without url", "[mcp_servers.kalmwerde-studio]\ncommand = \"npx\"\n", false,
         "[mcp_servers.kalmwerde-studio]\ncommand = \"npx\"\nurl = \"" + E + "\"\n"},
        {"inline entry", "mcp_servers = { kalmwerde-studio = { url = \"old\" } }\n", false,
         "mcp_servers = { kalmwerde-studio = { url = \"" + E + "\" } }\n"},
        {"comments stay", "# Codex\nmodel = \"o3\" # best\n\n[profiles.x]\nmodel = \"o4\"\n", false,
         "# Codex\nmodel = \"o3\" # best\n\n[profiles.x]\nmodel = \"o4\"\n\n" + FRISCH},
        {"remove the only entry", FRISCH, true, ""},
        {"remove keeps an own header",
         "[mcp_servers]\n\n[mcp_servers.kalmwerde-studio]\nurl = \"x\"\n", true, "[mcp_servers]\n"},
        {"remove keeps other servers",
         "[mcp_servers.other]\nurl = \"o\"\n\n[mcp_servers.kalmwerde-studio]\nurl = \"x\"\n", true,
         "[mcp_servers.other]\nurl = \"o\"\n"},
        {"remove without file", std::nullopt, true, ""},
        {"remove without mcp_servers", "model = \"o3\"  # c\n", true, "model = \"o3\"  # c\n"},
        {"remove from an array of tables", "[[mcp_servers]]\nkalmwerde-studio = 1\n", true,
         "[[mcp_servers]]\nkalmwerde-studio = 1\n"},
        {"remove a plain value", "[mcp_servers]\nkalmwerde-studio = \"x\"\nb = 1\n", true,
         "[mcp_servers]\nb = 1\n"},
        {"byte-order mark is dropped", "\xEF\xBB\xBFmodel = \"o3\"\n", true, "model = \"o3\"\n"},
    };
    for (const Aenderung& fall : faelle) {
        fs::remove_all(ordner / ".codex");
        if (fall.vorher) test::schreiben(datei, *fall.vorher);
        const auto ergebnis =
            toml_eintragen(datei, fall.austragen ? std::nullopt : std::optional(E));
        ASSERT_TRUE(ergebnis.ok()) << fall.name << ": " << ergebnis.error();
        EXPECT_EQ(inhalt(), fall.nachher) << fall.name;
        EXPECT_EQ(eingetragen(), !fall.austragen) << fall.name;
        // The write-failure test shows that .neu is the path the new text is written to; it must
        // not remain after a success.
        EXPECT_FALSE(fs::exists(datei.string() + ".neu")) << fall.name;
    }
}

// A round trip: registering and then removing must give back the original bytes, also for a file
// with another server table and for one with an inline mcp_servers table.
TEST_F(Toml, RegisteringThenRemovingRestoresTheFile) {
    const std::string vorher[] = {
        "model = \"o3\"\n",
        "[mcp_servers.other]\nurl = \"x\"\n\n[profiles.fast]\nmodel = \"o4\"\n",
        "mcp_servers = { other = 1 }\n",
    };
    for (const std::string& text : vorher) {
        test::schreiben(datei, text);
        ASSERT_TRUE(toml_eintragen(datei, E).ok()) << text;
        ASSERT_TRUE(eingetragen()) << text;
        ASSERT_TRUE(toml_eintragen(datei, std::nullopt).ok()) << text;
        EXPECT_EQ(inhalt(), text);
    }
}

// A plain value under the entry key is replaced by a table whose only key is url; the old value is
// not kept beside it.
TEST_F(Toml, PlainValueEntryBecomesATable) {
    test::schreiben(datei, "[mcp_servers]\nkalmwerde-studio = \"x\"\n");
    ASSERT_TRUE(toml_eintragen(datei, E).ok());
    auto dokument = toml_lesen(datei);
    ASSERT_TRUE(dokument.ok()) << dokument.error();
    toml::Item* eintrag = dokument->root().get("mcp_servers")->as_table()->get("kalmwerde-studio");
    ASSERT_NE(eintrag, nullptr);
    ASSERT_TRUE(eintrag->is_table_like());
    EXPECT_EQ(eintrag->as_table()->keys(), std::vector<std::string_view>{"url"});
    EXPECT_EQ(eintrag->as_table()->get("url")->text(), E);
}

// mcp_servers as a string, a number, an array or an array of tables cannot take an entry, and
// unreadable text is refused both for registering and for removing. In every case the file must
// stay byte for byte as it was.
TEST_F(Toml, RefusalsLeaveTheFileUntouched) {
    const std::string pfad = datei.string();
    const std::string keine_tabelle = pfad + ": mcp_servers ist keine Tabelle — nichts geändert.";
    struct Fall {
        std::string text;
        bool austragen;
        std::string meldung;
    };
    const Fall faelle[] = {
        {"mcp_servers = \"x\"\n", false, keine_tabelle},
        {"mcp_servers = 1\n", false, keine_tabelle},
        {"mcp_servers = [1, 2]\n", false, keine_tabelle},
        {"[[mcp_servers]]\nname = \"a\"\n", false, keine_tabelle},
        {"a = \n", false, pfad + " ist kein lesbares TOML — nichts geändert."},
        {"a = \n", true, pfad + " ist kein lesbares TOML — nichts geändert."},
        {"a = \"\xFF\"\n", true,
         pfad + " lässt sich nicht lesen (stream did not contain valid UTF-8) — nichts geändert."},
    };
    for (const Fall& fall : faelle) {
        test::schreiben(datei, fall.text);
        const auto ergebnis = toml_eintragen(datei, fall.austragen ? std::nullopt : std::optional(E));
        ASSERT_FALSE(ergebnis.ok()) << fall.text;
        EXPECT_EQ(ergebnis.error(), fall.meldung);
        EXPECT_EQ(inhalt(), fall.text);
    }
}

// A folder already sitting at the .neu path makes writing the new text fail. The message names
// that path, and the original file must be unchanged, so a failed write cannot cost the old text.
TEST_F(Toml, WriteFailureKeepsTheFile) {
    test::schreiben(datei, "model = \"o3\"\n");
    fs::create_directories(datei.string() + ".neu");
    const auto ergebnis = toml_eintragen(datei, E);
    ASSERT_FALSE(ergebnis.ok());
    EXPECT_EQ(ergebnis.error(), datei.string() + ".neu lässt sich nicht schreiben (Is a directory (os error 21)).");
    EXPECT_EQ(inhalt(), "model = \"o3\"\n");
}

}  // namespace
}  // namespace quelm::chatapps
