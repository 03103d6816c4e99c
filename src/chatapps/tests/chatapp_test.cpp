/*
 * Checks the JSON text of chat-app records: keys in field order with no spaces, quotes and
 * newlines escaped, non-ASCII text kept as it is, a list in its own order, and the text of each
 * Weg value.
 */
#include "chatapps/chatapp.hpp"

#include <gtest/gtest.h>

namespace quelm::chatapps {
namespace {

TEST(ChatAppJson, KeysInRecordOrderAndCompact) {
    const ChatApp app{"claude-code", "Claude Code", true, false, Weg::befehl,
                      "Claude Code (Befehl claude) nicht gefunden."};
    EXPECT_EQ(als_json(app),
              R"({"id":"claude-code","name":"Claude Code","gefunden":true,"eingetragen":false,)"
              R"("weg":"befehl","hinweis":"Claude Code (Befehl claude) nicht gefunden."})");
}

TEST(ChatAppJson, ListKeepsItsOrderAndEscapesTexts) {
    const std::vector<ChatApp> liste{
        {"z", "Z \"quoted\"", false, true, Weg::browser, ""},
        {"a", "A", false, false, Weg::konfig, "«x» — y\n"},
    };
    EXPECT_EQ(als_json(liste),
              R"([{"id":"z","name":"Z \"quoted\"","gefunden":false,"eingetragen":true,)"
              R"("weg":"browser","hinweis":""},{"id":"a","name":"A","gefunden":false,)"
              R"("eingetragen":false,"weg":"konfig","hinweis":"«x» — y\n"}])");
    // An empty list gives bare brackets with nothing between them.
    EXPECT_EQ(als_json(std::vector<ChatApp>{}), "[]");
}

TEST(ChatAppJson, WegTexts) {
    EXPECT_EQ(weg_text(Weg::konfig), "konfig");
    EXPECT_EQ(weg_text(Weg::befehl), "befehl");
    EXPECT_EQ(weg_text(Weg::browser), "browser");
}

}  // namespace
}  // namespace quelm::chatapps
