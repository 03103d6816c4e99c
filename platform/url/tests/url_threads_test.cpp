// URLs are parsed on several threads at once (the main thread, the
// runtime's workers); the shared ICU converter must bear that.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "url/url.hpp"
#include "url/url_pattern.hpp"

namespace {

TEST(UrlThreads, ParseAndMatchConcurrently) {
    const auto pattern = url::UrlPattern::parse_with_wildcard_defaults("http://localhost:8100/*");
    ASSERT_TRUE(pattern.ok());
    const auto address = [](int t) { return "https://m\xC3\xBCnchen" + std::to_string(t) + ".example/"; };
    // What one thread alone makes of each address.
    std::vector<std::string> expected;
    for (int t = 0; t < 8; ++t) {
        auto alone = url::Url::parse(address(t));
        ASSERT_TRUE(alone.ok());
        ASSERT_TRUE(alone->hostname().starts_with("xn--"));
        expected.push_back(alone->href());
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                auto idna = url::Url::parse(address(t));
                if (!idna || idna->href() != expected[t]) ++wrong;
                auto local = url::Url::parse("http://localhost:8100/?n=" + std::to_string(i));
                if (!local || !pattern->test(*local)) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
