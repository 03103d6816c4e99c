/*
 * Checks the per-type state registry. manage() stores a value under its type unless one is already
 * there and reports whether it did, and emplace() builds a value in place. try_get() returns a
 * pointer to the stored value or null. The first registration of a type wins, even when threads
 * race.
 */
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/state_registry.hpp"

namespace shell {
namespace {

struct Zahl {
    int wert;
};

// Has a lock, so it can be neither copied nor moved.
struct MitSperre {
    explicit MitSperre(std::string n) : name(std::move(n)) {}
    std::mutex sperre;
    std::string name;
};

TEST(StateRegistry, KeepsTheFirstValueOfEachType) {
    StateRegistry registry;
    EXPECT_EQ(registry.try_get<Zahl>(), nullptr);
    EXPECT_TRUE(registry.manage(Zahl{1}));
    // A second value of the same type is refused, and the first one stays.
    EXPECT_FALSE(registry.manage(Zahl{2}));
    ASSERT_NE(registry.try_get<Zahl>(), nullptr);
    EXPECT_EQ(registry.try_get<Zahl>()->wert, 1);
    EXPECT_EQ(registry.try_get<std::string>(), nullptr);  // types are kept apart
}

TEST(StateRegistry, HoldsValuesThatCannotMoveAtAStableAddress) {
    StateRegistry registry;
    // emplace builds the value inside the registry from the constructor argument.
    ASSERT_TRUE(registry.emplace<MitSperre>("erst"));
    MitSperre* first = registry.try_get<MitSperre>();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(registry.emplace<MitSperre>("zweit"));
    for (int i = 0; i < 50; ++i) registry.manage(std::to_string(i));  // grow the table
    // The pointer taken before the later registrations still points at the same value.
    EXPECT_EQ(registry.try_get<MitSperre>(), first);
    EXPECT_EQ(first->name, "erst");
}

TEST(StateRegistry, ConcurrentRegistrationsLetExactlyOneWin) {
    StateRegistry registry;
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Every thread, whether it wins or not, must afterwards find a registered value.
            if (registry.manage(Zahl{t})) ++winners;
            Zahl* seen = registry.try_get<Zahl>();
            EXPECT_NE(seen, nullptr);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(winners.load(), 1);
}

}  // namespace
}  // namespace shell
