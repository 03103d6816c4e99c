#include "shell/bridge/answer.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support.hpp"

namespace shell {
namespace {

TEST(Answer, ResolvesOnceAndIgnoresLaterAnswers) {
    test::Replies replies;
    {
        Answer answer("7", "greet", replies.collect());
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

TEST(CompactJson, ReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(compact_json({{"p", std::string("a\xff")}}), "{\"p\":\"a\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace shell
