/*
 * Checks Answer, the slot through which one call's reply goes. The first resolve or reject sends
 * and later ones are refused; copies share the slot, and when the last copy goes unanswered it
 * sends an error naming the command. Every reply stays within kMaxReplySize, falling back to a
 * short error under the call's id or under null. With a DocumentBudget, the sent reply is counted
 * against the page until the sink drops it. The id is given as JSON text and goes into the reply
 * as it is. The Base64 codec and compact_json are checked at the end.
 */
#include "shell/bridge/answer.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "shell/bridge/request.hpp"
#include "support.hpp"

namespace shell {
namespace {

TEST(Answer, ResolvesOnceAndIgnoresLaterAnswers) {
    test::Replies replies;
    {
        Answer answer("7", "greet", replies.collect());
        // resolve takes JSON text and tells whether this was the first answer.
        EXPECT_TRUE(answer.resolve(R"({"a":1})"));
        EXPECT_FALSE(answer.reject("too late"));
        EXPECT_FALSE(answer.resolve("2"));
        EXPECT_TRUE(answer.answered());
    }
    ASSERT_EQ(replies.count(), 1u);
    EXPECT_EQ(replies.all()[0], nlohmann::json::parse(R"({"id":7,"ok":true,"value":{"a":1}})"));
}

TEST(Answer, RejectsWithTheGivenJsonValue) {
    test::Replies replies;
    // The id text "\"x\"" is the JSON string x, and the reply's id is that string.
    Answer("\"x\"", "greet", replies.collect()).reject("Unbekannte Chat-App.");
    EXPECT_EQ(replies.all().at(0), nlohmann::json::parse(R"({"id":"x","ok":false,"error":"Unbekannte Chat-App."})"));
}

TEST(Answer, TheLastCopyDroppedUnansweredRejects) {
    test::Replies replies;
    {
        Answer answer("3", "greet", replies.collect());
        Answer copy = answer;
        { Answer gone = std::move(answer); }
        EXPECT_EQ(replies.count(), 0u);  // a copy still holds the slot
    }
    ASSERT_EQ(replies.count(), 1u);
    EXPECT_EQ(replies.all()[0]["ok"], false);
    // The error names the command given at construction.
    EXPECT_EQ(replies.all()[0]["error"], "Command greet ended without an answer");
}

TEST(Answer, ManyThreadsAnswerAndExactlyOneWins) {
    test::Replies replies;
    {
        Answer answer("1", "greet", replies.collect());
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([answer, i] {
                if (i % 2) answer.resolve(std::to_string(i));
                else answer.reject(i);
            });
        for (auto& t : threads) t.join();
    }
    EXPECT_EQ(replies.count(), 1u);
}

// The slot keeps every reply within the wire's limit. One that would be
// longer becomes the short error, under the call's id while the id fits
// beside it, and else under null.
TEST(Answer, AReplyBeyondTheLimitBecomesTheShortErrorUnderItsIdWhileThatFits) {
    // The tail of the short error after its id, as every case below expects it.
    const std::string short_error_after_id =
        R"(,"ok":false,"error":"Answer too large: the bridge sends at most 16777216 bytes"})";
    // A string id of n bytes as JSON text, a string value of n bytes.
    const auto text_of = [](std::size_t n, char c) { return '"' + std::string(n - 2, c) + '"'; };
    // The room for a value beside id 1: the frame around it is 27 bytes, so value_room is
    // kMaxReplySize less 27. text_of(n) makes a JSON string of n bytes in all, quotes included, so
    // n must be at least 2.
    const std::size_t value_room = kMaxReplySize - std::string(R"({"id":1,"ok":true,"value":})").size();
    // The same 27-byte frame around the value 0 gives the room for an id.
    const std::size_t id_room = kMaxReplySize - std::string(R"({"id":,"ok":true,"value":0})").size();
    // The room for an id beside the short error, the smallest reply a call can get under its id.
    const std::size_t id_room_beside_error = kMaxReplySize - std::string(R"({"id":)" + short_error_after_id).size();
    enum class Expect { whole, short_error, short_error_without_id };
    struct Case {
        const char* what;
        std::string call_id;
        std::string value;
        Expect expect;
    };
    // Past the limit, the short error still goes under the id while the id fits beside it. An id
    // too long even for that, beside a value of 0 or one at the limit, sends the short error under
    // null.
    const Case cases[] = {
        {"a value one under the limit", "1", text_of(value_room - 1, 'v'), Expect::whole},
        {"a value at the limit", "1", text_of(value_room, 'v'), Expect::whole},
        {"a value one over the limit", "1", text_of(value_room + 1, 'v'), Expect::short_error},
        {"a long id at the limit", text_of(id_room, 'i'), "0", Expect::whole},
        {"a long id one over the limit", text_of(id_room + 1, 'i'), "0", Expect::short_error_without_id},
        {"a long id beside the short error one under the limit", text_of(id_room_beside_error - 1, 'i'),
         text_of(value_room, 'v'), Expect::short_error},
        {"a long id beside the short error at the limit", text_of(id_room_beside_error, 'i'), text_of(value_room, 'v'),
         Expect::short_error},
        {"a long id beside the short error one over the limit", text_of(id_room_beside_error + 1, 'i'),
         text_of(value_room, 'v'), Expect::short_error_without_id},
    };
    for (const Case& c : cases) {
        std::vector<std::string> replies;
        // A one-shot slot with a plain string sink; resolve is its only answer.
        Answer(c.call_id, "greet", [&](std::string reply) { replies.push_back(std::move(reply)); }).resolve(c.value);
        ASSERT_EQ(replies.size(), 1u) << c.what;
        const std::string& reply = replies[0];
        switch (c.expect) {
            case Expect::whole:
                // Comparing with == inside EXPECT_TRUE keeps a failure from printing two texts of
                // many megabytes; the short-error case prints only the first 100 bytes.
                EXPECT_TRUE(reply == R"({"id":)" + c.call_id + R"(,"ok":true,"value":)" + c.value + "}") << c.what;
                EXPECT_LE(reply.size(), kMaxReplySize) << c.what;
                break;
            case Expect::short_error:
                EXPECT_TRUE(reply == R"({"id":)" + c.call_id + short_error_after_id) << c.what << ": "
                                                                                   << reply.substr(0, 100);
                break;
            case Expect::short_error_without_id:
                EXPECT_EQ(reply, R"({"id":null)" + short_error_after_id) << c.what;
                break;
        }
    }
    // An error is bound the same way.
    std::string refusal;
    // An error text of kMaxReplySize bytes alone overflows, so the refusal is the short error
    // under id 7.
    Answer("7", "greet", [&](std::string reply) { refusal = std::move(reply); }).reject(std::string(kMaxReplySize, 'e'));
    EXPECT_EQ(refusal, R"({"id":7)" + short_error_after_id);
}

// With a budget, the reply holds its size against the document until the
// sink lets go of it. One that does not fit goes as the budget's error,
// which holds nothing, so that it always goes: under the call's id while
// the refusal stays within 2 KiB, and else under null without the key.
TEST(Answer, AReplyIsHeldAgainstItsDocumentOrRefusedUnderItsIdWhileThatIsShort) {
    // A budget of 1000 bytes: a 900-byte value fits with its frame, a 1000-byte one does not.
    PageBudgets budgets(1000);
    const std::string message = budgets.budget_exceeded_message();
    // The budget's refusal puts the command before the budget's message.
    const std::string refusal_after_id = R"(,"ok":false,"error":"Command greet: )" + message + ".\"}";
    // Ids whose refusal is just 2 KiB long, and one byte longer.
    const std::string long_id = '"' + std::string(2048 - 8 - refusal_after_id.size(), 'i') + '"';
    // {"id": and the two quotes take 8 bytes, so long_id makes the whole refusal exactly 2048
    // bytes; longer_id makes it 2049 and falls to null.
    const std::string longer_id = '"' + std::string(2048 - 7 - refusal_after_id.size(), 'i') + '"';
    struct Case {
        const char* what;
        std::string call_id;
        std::size_t value_size;
        std::string expected_reply;  // empty: the value itself, held
    };
    const Case cases[] = {
        {"a value that fits", "7", 900, ""},
        {"a value past the budget", "7", 1000, R"({"id":7)" + refusal_after_id},
        {"a refusal of 2 KiB", long_id, 0, R"({"id":)" + long_id + refusal_after_id},
        {"a longer refusal", longer_id, 0, R"({"id":null,"ok":false,"error":")" + message + "\"}"},
    };
    for (const Case& c : cases) {
        std::vector<Reply> kept;
        // The sink keeps each Reply, and with it the bytes it holds against page haupt's current
        // document.
        Answer(c.call_id, "greet", [&](Reply reply) { kept.push_back(std::move(reply)); },
               DocumentBudget{budgets, "haupt", budgets.current_page("haupt")})
            .resolve('"' + std::string(c.value_size, 'v') + '"');
        ASSERT_EQ(kept.size(), 1u) << c.what;
        const std::string& text = kept[0].text;
        if (c.expected_reply.empty()) {
            EXPECT_EQ(nlohmann::json::parse(text)["value"].get<std::string>().size(), c.value_size) << c.what;
            // While the Reply is kept, the page holds exactly its text's size.
            EXPECT_EQ(budgets.held("haupt"), text.size()) << c.what;
        } else {
            EXPECT_EQ(text, c.expected_reply) << c.what;
            // A refusal holds nothing, so it goes even when the budget is spent.
            EXPECT_EQ(budgets.held("haupt"), 0u) << c.what;
        }
        // Dropping the kept Reply gives its bytes back.
        kept.clear();
        EXPECT_EQ(budgets.held("haupt"), 0u) << c.what;
    }
}

TEST(Base64, EncodesTheStandardsVectorsAndEveryByteAtEveryPlace) {
    // Padding follows from the tail: one byte left over gives two = signs, two bytes give one.
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        const Bytes bytes(plain.begin(), plain.end());
        EXPECT_EQ(encode_base64(bytes), encoded) << plain;
    }
    // Each byte value in each of the three places of a group, and each
    // length of the tail.
    Bytes all;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b + round));
    // 768, 767 and 766 bytes end in a full group of three and in tails of two bytes and of one.
    for (std::size_t size : {all.size(), all.size() - 1, all.size() - 2}) {
        const Bytes part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(size));
        // Decoding the encoding must give back every byte.
        EXPECT_EQ(decode_base64(encode_base64(part)), part) << size;
    }
}

TEST(Answer, BytesGoAsBase64UnderBytesAndBeyondTheLimitAsTheShortError) {
    const std::string head = R"({"id":3,"ok":true,"bytes":")";
    // The most bytes whose digits still fit: four digits for three bytes.
    const std::size_t fitting = (kMaxReplySize - head.size() - 2) / 4 * 3;
    struct Case {
        const char* what;
        std::size_t size;
        bool whole;
    };
    for (const Case& c : {Case{"none", 0, true}, Case{"a few", 5, true}, Case{"the most that fit", fitting, true},
                          Case{"three more", fitting + 3, false}}) {
        Bytes bytes(c.size);
        // Varied byte values, so the digits are not all alike.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
        std::string reply;
        Answer("3", "image", [&](std::string r) { reply = std::move(r); }).resolve_bytes(bytes);
        if (!c.whole) {
            EXPECT_EQ(reply, R"({"id":3,"ok":false,"error":"Answer too large: the bridge sends at most 16777216 bytes"})")
                << c.what;
            continue;
        }
        EXPECT_TRUE(reply == head + encode_base64(bytes) + "\"}") << c.what;
        EXPECT_LE(reply.size(), kMaxReplySize) << c.what;
    }
}

TEST(CompactJson, ReplacesBytesThatAreNotUtf8) {
    // 0xFF cannot occur in UTF-8 and becomes U+FFFD, the three bytes EF BF BD.
    EXPECT_EQ(compact_json({{"p", std::string("a\xff")}}), "{\"p\":\"a\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace shell
