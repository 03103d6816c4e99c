#include <sys/stat.h>

#include <gtest/gtest.h>

#include "chatapps/json_konfig.hpp"
#include "testordner.hpp"

namespace quelm::chatapps {
namespace {

using nlohmann::json;
using test::Testordner;
namespace fs = std::filesystem;

// The two entry shapes: a URL, and a command with arguments.
const json CURSOR = {{"url", "http://127.0.0.1:8100/mcp"}};
const json DESKTOP = {{"command", "/opt/homebrew/bin/npx"},
                      {"args", {"-y", "mcp-remote", "http://127.0.0.1:8100/mcp"}}};

class JsonEintragen : public testing::Test {
protected:
    Testordner ordner;
    fs::path datei = ordner / ".cursor" / "mcp.json";

    // "<missing>" makes a missing file fail comparisons readably rather than throw.
    std::string inhalt() const { return test::lesen(datei).value_or("<missing>"); }
};

TEST_F(JsonEintragen, FreshFilesHaveTheExactLayouts) {
    struct Fall {
        std::optional<json> eintrag;
        std::string text;
    };
    const Fall faelle[] = {
        {CURSOR,
         "{\n"
         "  \"mcpServers\": {\n"
         "    \"kalmwerde-studio\": {\n"
         "      \"url\": \"http://127.0.0.1:8100/mcp\"\n"
         "    }\n"
         "  }\n"
         "}"},
        {DESKTOP,
         "{\n"
         "  \"mcpServers\": {\n"
         "    \"kalmwerde-studio\": {\n"
         "      \"args\": [\n"
         "        \"-y\",\n"
         "        \"mcp-remote\",\n"
         "        \"http://127.0.0.1:8100/mcp\"\n"
         "      ],\n"
         "      \"command\": \"/opt/homebrew/bin/npx\"\n"
         "    }\n"
         "  }\n"
         "}"},
        {std::nullopt, "{\n  \"mcpServers\": {}\n}"},
    };
    for (const Fall& fall : faelle) {
        // Removing the parent folder each round shows that json_eintragen also creates it.
        fs::remove_all(ordner / ".cursor");
        ASSERT_TRUE(json_eintragen(datei, fall.eintrag).ok());
        EXPECT_EQ(inhalt(), fall.text);
        EXPECT_FALSE(fs::exists(datei.string() + ".neu"));
    }
}

TEST_F(JsonEintragen, OtherContentStaysSortedAndNormalised) {
    test::schreiben(datei, R"({"zeta":{"b":[1,2.5,{}],"a":[]},"mcpServers":{"other":{"url":"x"},
        "kalmwerde-studio":{"url":"old","headers":{"A":"b"}}},"Alpha":"\u00e4\/\u001f\u007f\"\\\b\f\n\r\t",
        "big":18446744073709551616,"neg":-12,"f":1e100,"g":0.1})");
    ASSERT_TRUE(json_eintragen(datei, CURSOR).ok());
    EXPECT_EQ(inhalt(),
              "{\n"
              "  \"Alpha\": \"ä/\\u001f\x7f\\\"\\\\\\b\\f\\n\\r\\t\",\n"
              "  \"big\": 1.8446744073709552e+19,\n"
              "  \"f\": 1e+100,\n"
              "  \"g\": 0.1,\n"
              "  \"mcpServers\": {\n"
              "    \"kalmwerde-studio\": {\n"
              "      \"url\": \"http://127.0.0.1:8100/mcp\"\n"
              "    },\n"
              "    \"other\": {\n"
              "      \"url\": \"x\"\n"
              "    }\n"
              "  },\n"
              "  \"neg\": -12,\n"
              "  \"zeta\": {\n"
              "    \"a\": [],\n"
              "    \"b\": [\n"
              "      1,\n"
              "      2.5,\n"
              "      {}\n"
              "    ]\n"
              "  }\n"
              "}");
}

TEST_F(JsonEintragen, RemovingKeepsEverythingElse) {
    test::schreiben(datei, R"({"mcpServers":{"kalmwerde-studio":{"url":"x"},"b":1}})");
    ASSERT_TRUE(json_eintragen(datei, std::nullopt).ok());
    // Other servers stay under mcpServers after removal.
    EXPECT_EQ(inhalt(), "{\n  \"mcpServers\": {\n    \"b\": 1\n  }\n}");

    test::schreiben(datei, R"({"x":true})");
    ASSERT_TRUE(json_eintragen(datei, std::nullopt).ok());
    // A file without mcpServers gains an empty one, even on removal.
    EXPECT_EQ(inhalt(), "{\n  \"mcpServers\": {},\n  \"x\": true\n}");
}

TEST_F(JsonEintragen, ContentThatIsNoObject) {
    struct Fall {
        std::string text;
        std::string meldung;   // when registering
        std::string entfernt;  // the file after removing
    };
    const std::string pfad = datei.string();
    const std::string wurzel = pfad + ": die Wurzel ist kein Objekt — nichts geändert.";
    const std::string mcp = pfad + ": mcpServers ist kein Objekt — nichts geändert.";
    // Registering refuses a root or mcpServers that is not an object. Removal still succeeds and
    // only reformats the value, e.g. "[1, 2]" becomes "[\n  1,\n  2\n]".
    const Fall faelle[] = {
        {"[1, 2]", wurzel, "[\n  1,\n  2\n]"},
        {"\"text\"", wurzel, "\"text\""},
        {"7", wurzel, "7"},
        {"null", wurzel, "null"},
        {R"({"mcpServers": [1]})", mcp, "{\n  \"mcpServers\": [\n    1\n  ]\n}"},
        {R"({"mcpServers": "x"})", mcp, "{\n  \"mcpServers\": \"x\"\n}"},
        {R"({"mcpServers": null})", mcp, "{\n  \"mcpServers\": null\n}"},
    };
    for (const Fall& fall : faelle) {
        test::schreiben(datei, fall.text);
        const auto ergebnis = json_eintragen(datei, CURSOR);
        ASSERT_FALSE(ergebnis.ok()) << fall.text;
        EXPECT_EQ(ergebnis.error(), fall.meldung);
        EXPECT_EQ(inhalt(), fall.text) << "refused, so untouched";

        ASSERT_TRUE(json_eintragen(datei, std::nullopt).ok()) << fall.text;
        EXPECT_EQ(inhalt(), fall.entfernt);
    }
}

TEST_F(JsonEintragen, UnreadableFilesAreNotTouched) {
    // Each text is refused in both directions, and the file keeps its exact bytes.
    const std::string texte[] = {"{,}", "\xEF\xBB\xBF{}", "{\"a\":\"\xFF\"}"};
    for (const std::string& text : texte) {
        test::schreiben(datei, text);
        for (const auto& eintrag : {std::optional<json>(CURSOR), std::optional<json>()}) {
            const auto ergebnis = json_eintragen(datei, eintrag);
            ASSERT_FALSE(ergebnis.ok());
            EXPECT_TRUE(ergebnis.error().ends_with("— nichts geändert.")) << ergebnis.error();
            EXPECT_EQ(inhalt(), text);
        }
    }
}

TEST_F(JsonEintragen, EntryIsReplacedWhole) {
    // The old headers vanish, because the entry is replaced rather than merged.
    test::schreiben(datei, R"({"mcpServers":{"kalmwerde-studio":{"url":"a","headers":{"X":"y"}}}})");
    ASSERT_TRUE(json_eintragen(datei, CURSOR).ok());
    EXPECT_EQ(json_lesen(datei).value()["mcpServers"]["kalmwerde-studio"], CURSOR);
}

TEST_F(JsonEintragen, LinkIsReplacedAndItsTargetKept) {
    const fs::path ziel = ordner / "ziel.json";
    test::schreiben(ziel, "{}");
    fs::create_directories(datei.parent_path());
    fs::create_symlink(ziel, datei);
    // The link becomes a regular file holding the entry, while its target keeps "{}".
    ASSERT_TRUE(json_eintragen(datei, CURSOR).ok());
    EXPECT_FALSE(fs::is_symlink(datei));
    EXPECT_EQ(test::lesen(ziel), "{}");
    EXPECT_TRUE(json_eingetragen(datei));
}

TEST_F(JsonEintragen, RewrittenFileKeepsItsMode) {
    test::schreiben(datei, R"({"mcpServers":{"x":{"env":{"API_KEY":"geheim"}}}})");
    fs::permissions(datei, fs::perms::owner_read | fs::perms::owner_write);
    // Under umask 022 a new file would get 0644. The 0600 result shows the old mode carries over
    // to the rewritten file.
    const mode_t maske = ::umask(022);
    ASSERT_TRUE(json_eintragen(datei, CURSOR).ok());
    ::umask(maske);
    struct stat info {};
    ASSERT_EQ(::stat(datei.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// JavaScript tools cut strings inside an emoji and write the half as an
// escape; a rewrite keeps it as that escape and turns nothing into U+FFFD.
TEST_F(JsonEintragen, LoneSurrogatesSurviveARewrite) {
    test::schreiben(datei, R"({"notiz":"abgeschnitten \uD83D","mcpServers":{"x\udc00y":{"a":"\ud83d\ude00\ude00"}}})");
    ASSERT_TRUE(json_eintragen(datei, DESKTOP).ok());
    EXPECT_EQ(inhalt(),
              "{\n"
              "  \"mcpServers\": {\n"
              "    \"kalmwerde-studio\": {\n"
              "      \"args\": [\n"
              "        \"-y\",\n"
              "        \"mcp-remote\",\n"
              "        \"http://127.0.0.1:8100/mcp\"\n"
              "      ],\n"
              "      \"command\": \"/opt/homebrew/bin/npx\"\n"
              "    },\n"
              "    \"x\\udc00y\": {\n"
              "      \"a\": \"\xF0\x9F\x98\x80\\ude00\"\n"
              "    }\n"
              "  },\n"
              "  \"notiz\": \"abgeschnitten \\ud83d\"\n"
              "}");
    EXPECT_EQ(inhalt().find("\xEF\xBF\xBD"), std::string::npos);
    // Read back, the file holds the same value and writes the same bytes.
    const std::string einmal = inhalt();
    // A second identical write gives the same bytes, so reading and writing round-trip.
    ASSERT_TRUE(json_eintragen(datei, DESKTOP).ok());
    EXPECT_EQ(inhalt(), einmal);
}

TEST(JsonText, OnlyQuotesBackslashesAndControlCharactersAreEscaped) {
    // Only the quote, the backslash and control characters below 0x20 are escaped. "/", 0x7F and
    // multi-byte text stay raw.
    EXPECT_EQ(json_text(json{{"a", "\x01\x7F\"\\/\xC3\xA4\n"}}),
              "{\n  \"a\": \"\\u0001\x7F\\\"\\\\/\xC3\xA4\\n\"\n}");
    // json_text gives nullopt when a string value or a key holds bytes that are not valid UTF-8.
    EXPECT_EQ(json_text(json{{"a", "\xFF"}}), std::nullopt);
    EXPECT_EQ(json_text(json{{"\xED\xA0", 1}}), std::nullopt);
}

}  // namespace
}  // namespace quelm::chatapps
