/*
 * Checks how a bridge request text is read: parse_request turns it into a call id, a command and a
 * payload that is either JSON or raw Bytes; read_request_head reads only the id and the command;
 * decode_base64 is checked on its own. Every refusal carries the call id where it could be read,
 * else "null", and a message starting "Malformed bridge request". The call id is kept as its JSON
 * text, so a string id keeps its quotes and a number keeps its written form.
 */
#include "shell/bridge/request.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(ParseRequest, ReadsIdCommandAndPayload) {
    // A request with a JSON payload: the numeric id 12 comes back as the text "12", and the
    // payload object is kept whole as JSON.
    auto r = parse_request(R"({"id":12,"cmd":"chatapps_eintragen","payload":{"id":"cursor","austragen":false}})");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r.value().call_id, "12");
    EXPECT_EQ(r.value().command, "chatapps_eintragen");
    EXPECT_EQ(std::get<nlohmann::json>(r.value().payload), nlohmann::json::parse(R"({"id":"cursor","austragen":false})"));
}

TEST(ParseRequest, ReadsRawBytesAndDefaultsToAnEmptyObject) {
    // With "bytes" in place of "payload", the base64 text is decoded and the payload variant holds
    // the Bytes shown below instead of JSON.
    auto bytes = parse_request(R"({"id":"a","cmd":"x","bytes":"AAEC/w=="})");
    ASSERT_TRUE(bytes);
    // A string id keeps its JSON quotes, so "a" is reported as the four characters "\"a\"".
    EXPECT_EQ(bytes.value().call_id, "\"a\"");
    EXPECT_EQ(std::get<Bytes>(bytes.value().payload), (Bytes{0, 1, 2, 255}));
    // With neither "payload" nor "bytes", the payload defaults to an empty JSON object, not to
    // null.
    auto none = parse_request(R"({"id":1,"cmd":"x"})");
    ASSERT_TRUE(none);
    EXPECT_EQ(std::get<nlohmann::json>(none.value().payload), nlohmann::json::object());
}

TEST(ParseRequest, RefusesMalformedRequestsKeepingTheIdWhereItCanBeRead) {
    struct Case {
        std::string text;
        const char* call_id;
    };
    // A missing id or an object id gives "null". Once id 5 has been read, a bad cmd, bytes that
    // are not base64 or not a string, or both bytes and payload still report 5. The last case
    // nests 200 arrays and expects "null" even though id 5 comes first.
    const Case cases[] = {
        {"", "null"},
        {"not json", "null"},
        {"[1,2]", "null"},
        {R"({"cmd":"x"})", "null"},
        {R"({"id":{},"cmd":"x"})", "null"},
        {R"({"id":5})", "5"},
        {R"({"id":5,"cmd":7})", "5"},
        {R"({"id":5,"cmd":"x","bytes":"***"})", "5"},
        {R"({"id":5,"cmd":"x","bytes":17})", "5"},
        {R"({"id":5,"cmd":"x","bytes":"","payload":{}})", "5"},
        {R"({"id":5,"cmd":"x","payload":)" + std::string(200, '[') + std::string(200, ']') + "}", "null"},
    };
    for (const auto& c : cases) {
        auto r = parse_request(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().call_id, c.call_id) << c.text;
        EXPECT_TRUE(r.error().message.starts_with("Malformed bridge request")) << r.error().message;
    }
}

// 500 opening brackets inside a JSON string are text, so no nesting limit is met and the payload
// is that string.
TEST(ParseRequest, BracketsInsideStringsDoNotCountAsNesting) {
    std::string deep_text(500, '[');
    auto r = parse_request(R"({"id":1,"cmd":"x","payload":")" + deep_text + R"("})");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(std::get<nlohmann::json>(r.value().payload), deep_text);
}

TEST(ReadRequestHead, ReadsIdAndCommandWhateverFollows) {
    struct Case {
        std::string text;
        const char* call_id;
        const char* command;
    };
    // The keys may come in any order, id and cmd inside the payload are ignored (the outer 2 and
    // "outer" win), and 1.5 keeps its written form.
    const Case cases[] = {
        {R"({"id":12,"cmd":"chatapps_erkennen","payload":{}})", "12", "chatapps_erkennen"},
        {R"({"cmd":"x","id":"a"})", "\"a\"", "x"},
        {R"({"payload":{"id":1,"cmd":"inner"},"id":2,"cmd":"outer"})", "2", "outer"},
        {R"({"id":1.5,"cmd":"x"})", "1.5", "x"},
        // Reading stops after the head: what follows is not looked at.
        {R"({"id":7,"cmd":"x","payload":[1,2,)", "7", "x"},
        {R"({"id":7,"cmd":"x","payload":)" + std::string(5000, '['), "7", "x"},
    };
    for (const auto& c : cases) {
        auto head = read_request_head(c.text);
        ASSERT_TRUE(head) << c.text << ": " << head.error().message;
        EXPECT_EQ(head.value().call_id, c.call_id) << c.text;
        EXPECT_EQ(head.value().command, c.command) << c.text;
    }
}

TEST(ReadRequestHead, RefusesWhatHasNoIdOrCommandKeepingTheIdWhereItCanBeRead) {
    struct Case {
        std::string text;
        const char* call_id;
    };
    // Besides a missing or object id, a null id and a repeated id also give "null". A cmd that is
    // a number or an array, a cmd found only inside the payload, or text cut off before any cmd
    // still report id 5.
    const Case cases[] = {
        {"", "null"},
        {"not json", "null"},
        {"[1,2]", "null"},
        {"\"text\"", "null"},
        {R"({"cmd":"x"})", "null"},
        {R"({"id":{},"cmd":"x"})", "null"},
        {R"({"id":null,"cmd":"x"})", "null"},
        {R"({"id":1,"id":2,"cmd":"x"})", "null"},
        {R"({"id":5})", "5"},
        {R"({"id":5,"cmd":7})", "5"},
        {R"({"id":5,"cmd":["x"]})", "5"},
        {R"({"id":5,"payload":{"cmd":"x"}})", "5"},
        {R"({"id":5,"payload":[1,)", "5"},
    };
    for (const auto& c : cases) {
        auto head = read_request_head(c.text);
        ASSERT_FALSE(head) << c.text;
        EXPECT_EQ(head.error().call_id, c.call_id) << c.text;
        EXPECT_TRUE(head.error().message.starts_with("Malformed bridge request")) << head.error().message;
    }
}

// decode_base64 returns an empty optional on refusal. Padding may be left out, but if present it
// must be complete: "Zg" and "Zg==" both decode, while "Zg=" does not. A single character, a
// character outside the alphabet, and padding followed by more text are refused.
TEST(DecodeBase64, DecodesPaddedAndUnpaddedTextAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<Bytes> bytes;
    };
    const Case cases[] = {
        {"", Bytes{}},
        {"Zg==", Bytes{'f'}},
        {"Zg", Bytes{'f'}},
        {"Zm8=", Bytes{'f', 'o'}},
        {"Zm9v", Bytes{'f', 'o', 'o'}},
        {"+/+/", Bytes{0xfb, 0xff, 0xbf}},
        {"Z", std::nullopt},
        {"Zg=", std::nullopt},
        {"Z===", std::nullopt},
        {"Zm9v!", std::nullopt},
        {"Zg==Zg==", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_base64(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace shell
