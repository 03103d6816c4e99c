#include "shell/bridge/request.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(ParseRequest, ReadsIdCommandAndPayload) {
    auto r = parse_request(R"({"id":12,"cmd":"chatapps_eintragen","payload":{"id":"cursor","austragen":false}})");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r.value().call_id, "12");
    EXPECT_EQ(r.value().command, "chatapps_eintragen");
    EXPECT_EQ(std::get<nlohmann::json>(r.value().payload), nlohmann::json::parse(R"({"id":"cursor","austragen":false})"));
}

TEST(ParseRequest, ReadsRawBytesAndDefaultsToAnEmptyObject) {
    auto bytes = parse_request(R"({"id":"a","cmd":"x","bytes":"AAEC/w=="})");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes.value().call_id, "\"a\"");
    EXPECT_EQ(std::get<Bytes>(bytes.value().payload), (Bytes{0, 1, 2, 255}));
    auto none = parse_request(R"({"id":1,"cmd":"x"})");
    ASSERT_TRUE(none);
    EXPECT_EQ(std::get<nlohmann::json>(none.value().payload), nlohmann::json::object());
}

TEST(ParseRequest, RefusesMalformedRequestsKeepingTheIdWhereItCanBeRead) {
    struct Case {
        std::string text;
        const char* call_id;
    };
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

TEST(ParseRequest, BracketsInsideStringsDoNotCountAsNesting) {
    std::string deep_text(500, '[');
    auto r = parse_request(R"({"id":1,"cmd":"x","payload":")" + deep_text + R"("})");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(std::get<nlohmann::json>(r.value().payload), deep_text);
}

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
