// Detection answers the entry question through simdjson for speed. Its
// answer must be the strict reader's on every input.
#include <gtest/gtest.h>

#include "chatapps/json_konfig.hpp"
#include "datei_lesen.hpp"
#include "json_schnell.hpp"
#include "json_strikt.hpp"

namespace quelm::chatapps {
namespace {

// Wraps `innen` in `n` nested arrays, used as the entry's value, so the nesting depth is n plus
// the two enclosing objects; e.g. n = 2 and "1" put [[1]] there, and an empty `innen` leaves the
// innermost array empty.
std::string tief(std::size_t n, std::string_view innen) {
    std::string text = "{\"mcpServers\":{\"kalmwerde-studio\":";
    text += std::string(n, '[') + std::string(innen) + std::string(n, ']');
    return text + "}}";
}

// Inserts `wert` verbatim as the entry's value inside the two enclosing objects; nothing is
// escaped, so a malformed value makes a malformed document, which is the point for most of the
// inputs below.
std::string mit(std::string_view wert) {
    return "{\"mcpServers\":{\"kalmwerde-studio\":" + std::string(wert) + "}}";
}

// Inputs sit at the edges where a fast parser and a strict one could disagree: blank or non-ASCII
// white space, trailing bytes, embedded NULs, comments and trailing commas, out-of-range numbers,
// lone or broken surrogate escapes, invalid UTF-8, duplicate keys, the entry in the wrong place,
// and nesting just below, at and far beyond JSON_TIEFE_MAX. No expected answer is listed, because
// the strict reader supplies it.
const std::string EINGABEN[] = {
    "",
    " \n\t ",
    "\xC2\xA0",
    "\xE3\x80\x80",
    "\xEF\xBB\xBF",
    "\xEF\xBB\xBF" + mit("1"),
    mit("1"),
    mit("null"),
    " " + mit("{}") + " \r\n",
    mit("1") + " x",
    mit("1") + "\xC2\xA0",
    mit("1") + "\v",
    mit("1") + std::string("\0", 1),
    mit(std::string("\"a\0b\"", 5)),
    std::string("{\0}", 3),
    mit("1 // c"),
    mit("/* c */ 1"),
    mit("[1,]"),
    "{\"mcpServers\":{\"kalmwerde-studio\":1,}}",
    mit("18446744073709551616"),
    mit("-18446744073709551617"),
    mit("123456789012345678901234567890"),
    mit("1e400"),
    mit("-1e400"),
    mit("1e-400"),
    mit("1.7976931348623157e308"),
    mit("4.9e-324"),
    mit("0." + std::string(800, '0') + "1"),
    mit("01"),
    mit("-"),
    mit("1."),
    mit(".5"),
    mit("+1"),
    mit("-0"),
    mit("1E+2"),
    mit("\"\\ud800\""),
    mit("\"\\udc00\""),
    mit("\"\\ud83d\\ude00\""),
    mit("\"\\ud83d\\ud83d\\ude00\""),
    mit("\"\\ud83d\\u\""),
    "{\"a\":\"\\ud83d\",\"mcpServers\":{\"kalmwerde-studio\":1}}",
    "{\"mcpServers\":{\"kalmwerde-studio\\udc00\":1}}",
    "{\"mcpServers\\ud800\":{\"kalmwerde-studio\":1}}",
    mit("\"\\x\""),
    mit("\"a\tb\""),
    mit("\"\x7f\""),
    mit("\"\xFF\""),
    mit("\"\xC0\xAF\""),
    mit("\"\xED\xA0\x80\""),
    mit("tru"),
    mit("True"),
    mit("nan"),
    "{\"mcpServers\":{\"kalmwerde\\u002dstudio\":1}}",
    "{\"mcpServers\":{\"kalmwerde-studio\":1},\"mcpServers\":{}}",
    "{\"mcpServers\":{},\"mcpServers\":{\"kalmwerde-studio\":1}}",
    "{\"mcpServers\":{\"kalmwerde-studio\":1},\"mcpServers\":[]}",
    "{\"mcpServers\":{\"kalmwerde-studio\":1,\"kalmwerde-studio\":2}}",
    "{\"mcpServers\":[{\"kalmwerde-studio\":1}]}",
    "{\"a\":{\"mcpServers\":{\"kalmwerde-studio\":1}}}",
    "[" + mit("1") + "]",
    "\"mcpServers\"",
    "{\"mcpServers\":{\"kalmwerde-studio\":1}",
    "{\"mcpServers\" {\"kalmwerde-studio\":1}}",
    tief(JSON_TIEFE_MAX - 2, "1"),
    tief(JSON_TIEFE_MAX - 1, "1"),
    tief(JSON_TIEFE_MAX, "1"),
    tief(100000, "1"),
    tief(100000, ""),
};

// The strict tree reader is the reference for every path. The combined detection must match it.
// The tree-free strict reader must match it too, and must give nullopt where the text does not
// parse. simdjson may decline with nullopt, but when it does answer, the text must have parsed and
// the answer must agree.
TEST(JsonVergleich, FastPathAnswersLikeTheStrictReader) {
    for (const std::string& text : EINGABEN) {
        const auto wert = json_parsen(text);
        // A parse failure counts as not registered, so `streng` is false both for broken text and
        // for a valid document that lacks the entry.
        const bool streng = wert.has_value() && eingetragen_im_wert(*wert);
        const Dateiinhalt inhalt = als_inhalt(text);
        // Only the first 80 bytes go into failure messages, since the deepest inputs run to 200000
        // brackets.
        const std::string zeigen = testing::PrintToString(text.substr(0, 80));
        EXPECT_EQ(eintrag_im_inhalt(inhalt), streng) << zeigen;
        // The tree-free strict reader, which takes over where simdjson refuses.
        EXPECT_EQ(eintrag_streng(text), wert ? std::optional<bool>(streng) : std::nullopt) << zeigen;
        // simdjson alone must never accept what the strict reader refuses.
        if (const auto schnell = eintrag_simdjson(inhalt)) {
            EXPECT_TRUE(wert.has_value()) << zeigen;
            EXPECT_EQ(*schnell, streng) << zeigen;
        }
    }
}

// Checks that simdjson answers on its own, instead of declining, for a present entry, an empty
// server object and a top-level array.
TEST(JsonVergleich, SimdjsonDecidesTheCommonCases) {
    // Otherwise the fast path would silently be the slow one.
    EXPECT_EQ(eintrag_simdjson(als_inhalt(mit("1"))), true);
    EXPECT_EQ(eintrag_simdjson(als_inhalt("{\"mcpServers\":{}}")), false);
    EXPECT_EQ(eintrag_simdjson(als_inhalt("[]")), false);
}

}  // namespace
}  // namespace quelm::chatapps
