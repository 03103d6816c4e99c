/*
 * Checks argument and optional_argument, which take a named value from a call's payload when it is
 * a JSON object and convert it only from the matching JSON type. In any other case they give an
 * error text naming the command, the key and what was found.
 */
#include "shell/bridge/arguments.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace shell {
namespace {

PageCall call_with(Payload payload) {
    // A call that is only read: its answer has no sink, and nothing here answers it.
    return PageCall("chatapps_eintragen", std::move(payload), Caller{}, Answer("1", "chatapps_eintragen", nullptr),
                    test::make_app(), {});
}

nlohmann::json object(const char* text) { return nlohmann::json::parse(text); }

TEST(Argument, ConvertsOnlyTheMatchingJsonType) {
    PageCall call = call_with(object(R"({"id":"cursor","austragen":true,"n":3,"list":["a","b"]})"));
    EXPECT_EQ(argument<std::string>(call, "id").value(), "cursor");
    EXPECT_EQ(argument<bool>(call, "austragen").value(), true);
    // A JSON number converts to an unsigned integer.
    EXPECT_EQ(argument<std::uint64_t>(call, "n").value(), 3u);
    EXPECT_EQ(argument<std::vector<std::string>>(call, "list").value(), (std::vector<std::string>{"a", "b"}));
}

TEST(Argument, ErrorsNameTheKeyTheCommandAndTheCause) {
    struct Case {
        Payload payload;
        const char* key;
        bool as_bool;
        std::string error;
    };
    const std::string head = "Command chatapps_eintragen: the argument ";
    // A required argument refuses null as a wrong type. A payload that is not an object is refused
    // whatever the key, and the error names what the payload is.
    const Case cases[] = {
        {object(R"({"id":"cursor"})"), "austragen", true, head + "\"austragen\" is missing."},
        {object(R"({"id":5})"), "id", false, head + "\"id\" must be a string, but is a number."},
        {object(R"({"id":null})"), "id", false, head + "\"id\" must be a string, but is null."},
        {object(R"({"austragen":"true"})"), "austragen", true, head + "\"austragen\" must be true or false, but is a string."},
        {object(R"({"austragen":0})"), "austragen", true, head + "\"austragen\" must be true or false, but is a number."},
        {Bytes{1, 2}, "id", false, head + "\"id\" cannot be taken from raw bytes; a JSON object was expected."},
        {object(R"(["cursor"])"), "id", false, head + "\"id\" cannot be taken from a JSON array; a JSON object was expected."},
        {object(R"("cursor")"), "id", false, head + "\"id\" cannot be taken from a string; a JSON object was expected."},
    };
    for (const auto& c : cases) {
        PageCall call = call_with(c.payload);
        // Both branches yield the error as JSON, so one comparison covers bool and string reads.
        nlohmann::json error = c.as_bool ? argument<bool>(call, c.key).error() : argument<std::string>(call, c.key).error();
        EXPECT_EQ(error, c.error);
    }
}

TEST(OptionalArgument, MissingOrNullIsNoneAndAWrongTypeStillFails) {
    PageCall call = call_with(object(R"({"a":null,"b":"x","c":1})"));
    // Unlike argument, optional_argument counts null as absent.
    EXPECT_EQ(optional_argument<std::string>(call, "a").value(), std::nullopt);
    EXPECT_EQ(optional_argument<std::string>(call, "missing").value(), std::nullopt);
    EXPECT_EQ(optional_argument<std::string>(call, "b").value(), "x");
    EXPECT_FALSE(optional_argument<std::string>(call, "c"));
    // A bytes payload is still refused: optional means only that the key may be missing.
    EXPECT_FALSE(optional_argument<std::string>(call_with(Bytes{}), "a"));
}

}  // namespace
}  // namespace shell
