/*
 * Tests json_lesen and json_eingetragen on a file. json_lesen returns a JSON value or a message
 * that names the path and ends "— nichts geändert.". A missing or blank file reads as an empty
 * object, while anything outside strict JSON, or nested deeper than JSON_TIEFE_MAX, is refused.
 * System read failures and special files become "lässt sich nicht lesen" messages.
 * json_eingetragen is true only for a readable file whose top-level mcpServers object holds the
 * key kalmwerde-studio; every failed read makes it false.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "chatapps/json_konfig.hpp"
#include "kindprozess.hpp"
#include "testordner.hpp"

namespace quelm::chatapps {
namespace {

using nlohmann::json;
using test::Testordner;

const std::string KEIN_JSON = " ist kein lesbares JSON — nichts geändert.";

// Wraps innen in tiefe bracket pairs, e.g. verschachtelt(3, "x") gives "[[[x]]]".
std::string verschachtelt(std::size_t tiefe, std::string_view innen = "") {
    return std::string(tiefe, '[') + std::string(innen) + std::string(tiefe, ']');
}

// Nests tiefe objects around 1, e.g. objekte(2) gives {"a":{"a":1}}.
std::string objekte(std::size_t tiefe) {
    std::string text;
    for (std::size_t i = 0; i < tiefe; ++i) text += "{\"a\":";
    text += "1";
    text += std::string(tiefe, '}');
    return text;
}

class JsonLesen : public testing::Test {
protected:
    Testordner ordner;
    std::filesystem::path datei = ordner / "mcp.json";
};

TEST_F(JsonLesen, MissingFileIsAnEmptyObject) {
    const auto wert = json_lesen(datei);
    ASSERT_TRUE(wert.ok());
    EXPECT_EQ(*wert, json::object());
    EXPECT_FALSE(json_eingetragen(datei));
}

TEST_F(JsonLesen, ReadableTexts) {
    struct Fall {
        std::string text;
        json wert;
    };
    // Empty and blank texts, the third one included, read as an empty object. With duplicate keys
    // the last one wins. Integers up to the uint64 maximum and down to the int64 minimum stay
    // exact, while one past the uint64 maximum becomes a double. 1e-400 underflows to 0.0, whereas
    // 1e400 is refused below. Nesting of exactly JSON_TIEFE_MAX is accepted.
    const Fall faelle[] = {
        {"", json::object()},
        {"\n\n  \r\n\t", json::object()},
        {"\xC2\xA0\xE3\x80\x80\n", json::object()},
        {"[1,2]", json::array({1, 2})},
        {"\"text\"", "text"},
        {" 42 ", 42},
        {"null", nullptr},
        {"{\"a\":1,\"a\":2}", json{{"a", 2}}},
        {"18446744073709551615", std::uint64_t{18446744073709551615u}},
        {"-9223372036854775808", std::int64_t{INT64_MIN}},
        {"18446744073709551616", 18446744073709551616.0},
        {"1e-400", 0.0},
        {"\"\\u00e4\\/\"", "ä/"},
        // Escaped surrogates outside a pair are kept in generalised UTF-8.
        {"\"\\ud83d\"", "\xED\xA0\xBD"},
        {"\"x\\uDC00y\"", "x\xED\xB0\x80y"},
        {"\"\\ude00\\ud83d\"", "\xED\xB8\x80\xED\xA0\xBD"},
        {"\"\\ud83d\\ud83d\\ude00\"", "\xED\xA0\xBD\xF0\x9F\x98\x80"},
        {"\"\\ud83d\\n\"", "\xED\xA0\xBD\n"},
        {"{\"\\udfff\":[]}", json{{"\xED\xBF\xBF", json::array()}}},
        {verschachtelt(JSON_TIEFE_MAX), json::parse(verschachtelt(JSON_TIEFE_MAX))},
    };
    for (const Fall& fall : faelle) {
        test::schreiben(datei, fall.text);
        const auto wert = json_lesen(datei);
        ASSERT_TRUE(wert.ok()) << fall.text << ": " << wert.error();
        EXPECT_EQ(*wert, fall.wert) << fall.text;
    }
}

TEST_F(JsonLesen, UnreadableTextsAreRefusedWithThePath) {
    // Every text gets one and the same message. The byte-order mark, a NUL after the value (kept
    // by the three-byte constructor) and nesting one level past the limit are all refused. The
    // 100000-deep cases show that nesting far beyond the limit fails the same way, for arrays,
    // objects and an inner syntax error.
    const std::string faelle[] = {
        "\xEF\xBB\xBF{}",            // byte-order mark
        "{} x",                      // text after the value
        "{}\n{}",
        "{\"a\":1,}",                // trailing comma
        "[1,]",
        "{\"a\":1 // note\n}",       // comment
        "/* c */ {}",
        "{'a':1}",
        "\v{}",                      // not JSON white space
        "{}\xC2\xA0",
        "01",
        "1e400",                     // beyond the range of a double
        "-1e400",
        "\"\\ud800\\u\"",            // an escape without its digits
        "\"\\ud800\\udcx0\"",
        "\"a\tb\"",                  // raw control character
        std::string("{}\0", 3),
        verschachtelt(JSON_TIEFE_MAX + 1),
        verschachtelt(100000),
        objekte(100000),
        verschachtelt(100000, "x"),
    };
    for (const std::string& text : faelle) {
        test::schreiben(datei, text);
        const auto wert = json_lesen(datei);
        ASSERT_FALSE(wert.ok()) << text.substr(0, 40);
        EXPECT_EQ(wert.error(), datei.string() + KEIN_JSON);
        // No refused text ever counts as entered.
        EXPECT_FALSE(json_eingetragen(datei)) << text.substr(0, 40);
    }
}

TEST_F(JsonLesen, ReadErrorsCarryTheSystemText) {
    struct Fall {
        std::string name;
        std::function<void()> anlegen;
        std::string fehler;
    };
    // The message quotes the system text with its os error number. Invalid UTF-8 counts as a read
    // error, not a JSON error, even outside strings.
    const Fall faelle[] = {
        {"folder", [&] { std::filesystem::create_directory(datei); }, "Is a directory (os error 21)"},
        {"invalid UTF-8", [&] { test::schreiben(datei, "{\"a\":\"\xFF\"}"); },
         "stream did not contain valid UTF-8"},
        {"invalid UTF-8 outside strings", [&] { test::schreiben(datei, "{}\n\xC3"); },
         "stream did not contain valid UTF-8"},
    };
    for (const Fall& fall : faelle) {
        // The first case leaves a folder at datei, so remove_all is needed before each setup.
        std::filesystem::remove_all(datei);
        fall.anlegen();
        const auto wert = json_lesen(datei);
        ASSERT_FALSE(wert.ok()) << fall.name;
        EXPECT_EQ(wert.error(), datei.string() + " lässt sich nicht lesen (" + fall.fehler +
                                    ") — nichts geändert.")
            << fall.name;
        EXPECT_FALSE(json_eingetragen(datei)) << fall.name;
    }
}

TEST_F(JsonLesen, ComponentThatIsNoFolder) {
    test::schreiben(ordner / "datei", "x");
    const auto pfad = ordner / "datei" / "mcp.json";
    const auto wert = json_lesen(pfad);
    ASSERT_FALSE(wert.ok());
    // A path component that is a file fails with the system's "Not a directory" text.
    EXPECT_EQ(wert.error(), pfad.string() + " lässt sich nicht lesen (Not a directory (os error 20)) — nichts geändert.");
}

TEST_F(JsonLesen, FileWithoutReadPermission) {
    // The fixture's folder may be root's alone; the child makes its own.
    QUELM_OHNE_VORRECHTE([] {
        Testordner eigener;
        const auto datei = eigener / "mcp.json";
        test::schreiben(datei, "{}");
        // With every permission bit cleared, the read fails with the permission text and the file
        // counts as not entered.
        std::filesystem::permissions(datei, std::filesystem::perms::none);
        const auto wert = json_lesen(datei);
        ASSERT_FALSE(wert.ok());
        EXPECT_EQ(wert.error(), datei.string() + " lässt sich nicht lesen (Permission denied (os error 13)) "
                                                 "— nichts geändert.");
        EXPECT_FALSE(json_eingetragen(datei));
    });
}

// A FIFO would block the reader for ever and /dev/zero never ends; only
// regular files are read, also behind a link.
TEST_F(JsonLesen, SpecialFilesAreReadErrors) {
    const std::string fehler = " lässt sich nicht lesen (not a regular file) — nichts geändert.";
    // First round uses a FIFO, the second a link to /dev/zero. In both, reading and registering
    // give the same refusal and leave no ".neu" file behind.
    ASSERT_EQ(::mkfifo(datei.c_str(), 0600), 0);
    for (int runde = 0; runde < 2; ++runde) {
        const auto wert = json_lesen(datei);
        ASSERT_FALSE(wert.ok());
        EXPECT_EQ(wert.error(), datei.string() + fehler);
        EXPECT_FALSE(json_eingetragen(datei));
        const auto eingetragen = json_eintragen(datei, json{{"url", "http://h/mcp"}});
        ASSERT_FALSE(eingetragen.ok());
        EXPECT_EQ(eingetragen.error(), datei.string() + fehler);
        EXPECT_FALSE(std::filesystem::exists(datei.string() + ".neu"));
        std::filesystem::remove(datei);
        std::filesystem::create_symlink("/dev/zero", datei);
    }
    // The refused write left the link in place instead of replacing it.
    EXPECT_TRUE(std::filesystem::is_symlink(datei)) << "registering refused, so untouched";
}

TEST_F(JsonLesen, PathWithInvalidBytesIsShownWithReplacements) {
    const auto pfad = ordner / "a\xFF" / "mcp.json";
    test::schreiben(pfad, "{,}");
    const auto wert = json_lesen(pfad);
    ASSERT_FALSE(wert.ok());
    // The file is still written and read under its raw name; only the path text in the message
    // swaps the bad byte.
    EXPECT_EQ(wert.error(), ordner.pfad().string() + "/a\xEF\xBF\xBD/mcp.json" + KEIN_JSON);
}

TEST_F(JsonLesen, EntryTest) {
    struct Fall {
        std::string text;
        bool eingetragen;
    };
    // Any value under the key counts, even null or false. The key is compared after unescaping and
    // with case intact. Only the top-level mcpServers object is searched, and with duplicate
    // mcpServers the last one decides. A lone surrogate elsewhere does not stop detection, but one
    // inside the key makes it a different key.
    const Fall faelle[] = {
        {R"({"mcpServers":{"kalmwerde-studio":null}})", true},
        {R"({"mcpServers":{"kalmwerde-studio":false}})", true},
        {R"({"mcpServers":{"kalmwerde-studio":{}}})", true},
        {R"({"mcpServers":{"kalmwerde-studio":{"url":"http://x/mcp"}}})", true},
        {R"({"mcpServers":{"kalmwerde\u002dstudio":1}})", true},
        {R"({"mcpServers":{"Kalmwerde-Studio":1}})", false},
        {R"({"mcpServers":{"other":{"kalmwerde-studio":1}}})", false},
        {R"({"mcpServers":["kalmwerde-studio"]})", false},
        {R"({"mcpServers":"kalmwerde-studio"})", false},
        {R"({"mcpServers":null})", false},
        {R"({"projects":{"/p":{"mcpServers":{"kalmwerde-studio":1}}}})", false},
        {R"([{"mcpServers":{"kalmwerde-studio":1}}])", false},
        {R"({"mcpServers":{"kalmwerde-studio":1},"mcpServers":{}})", false},
        {R"({"mcpServers":{},"mcpServers":{"kalmwerde-studio":1}})", true},
        {R"({"mcpServers":{"kalmwerde-studio":1},"mcpServers":1})", false},
        {"  \n", false},
        {R"({"projects":{"/p":{"text":"\ud83d"}},"mcpServers":{"kalmwerde-studio":{}}})", true},
        {R"({"mcpServers":{"kalmwerde-studio\ud83d":{}}})", false},
    };
    for (const Fall& fall : faelle) {
        test::schreiben(datei, fall.text);
        EXPECT_EQ(json_eingetragen(datei), fall.eingetragen) << fall.text;
    }
    // With no path at all the answer is false.
    EXPECT_FALSE(json_eingetragen(std::nullopt));
}

}  // namespace
}  // namespace quelm::chatapps
