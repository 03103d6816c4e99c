#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/dedicated_main_thread.hpp"

namespace shell {
namespace {

TEST(MainThread, RunSyncFromAnotherThreadRunsThereAndWaits) {
    DedicatedMainThread main;
    bool ran_on_main = false;
    ASSERT_TRUE(main.run_sync([&] { ran_on_main = main.is_current(); }).ok());
    // Reading the flag without a lock is only sound because run_sync waited.
    EXPECT_TRUE(ran_on_main);
    EXPECT_FALSE(main.is_current());
}

TEST(MainThread, RunSyncOnTheMainThreadRunsInlineInsteadOfDeadlocking) {
    DedicatedMainThread main;
    std::vector<int> order;
    ASSERT_TRUE(main.run_sync([&] {
                        order.push_back(1);
                        EXPECT_TRUE(main.run_sync([&] { order.push_back(2); }).ok());
                        order.push_back(3);
                    }).ok());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainThread, PostedTasksRunInOrderAndDrainWaitsForThem) {
    DedicatedMainThread main;
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(main.post([&seen, i] { seen.push_back(i); }).ok());
    ASSERT_TRUE(main.drain().ok());
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST(MainThread, ManyThreadsHandOverAtOnceAndEveryTaskRunsOnce) {
    DedicatedMainThread main;
    int counter = 0;  // touched only on the main thread
    std::atomic<int> off_main{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                EXPECT_TRUE(main.run_sync([&] {
                                    if (!main.is_current()) ++off_main;
                                    ++counter;
                                }).ok());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(main.drain().ok());
    EXPECT_EQ(counter, 8 * 200);
    EXPECT_EQ(off_main.load(), 0);
}

TEST(MainThread, AfterStopNothingIsQueuedAndCallersAreReleased) {
    DedicatedMainThread main;
    main.stop();
    bool ran = false;
    EXPECT_FALSE(main.post([&] { ran = true; }).ok());
    EXPECT_FALSE(main.run_sync([&] { ran = true; }).ok());
    EXPECT_FALSE(main.drain().ok());
    EXPECT_FALSE(ran);
}

TEST(MainThread, StopRunsWhatWasAlreadyQueued) {
    DedicatedMainThread main;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> ran{0};
    ASSERT_TRUE(main.post([opened] { opened.wait(); }).ok());
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(main.post([&] { ++ran; }).ok());
    std::thread stopper([&] { main.stop(); });
    gate.set_value();
    stopper.join();
    EXPECT_EQ(ran.load(), 10);
}

// A main thread that accepts tasks and throws them away, as a loop does
// that ends with work still queued.
class DroppingMainThread final : public MainThread {
public:
    bool is_current() const override { return false; }
    Status post(Task task) override {
        std::thread([task = std::move(task)]() mutable { task = nullptr; }).join();
        return result::ok_unit;
    }
};

TEST(MainThread, RunSyncIsReleasedWithAnErrorWhenItsTaskIsDroppedUnrun) {
    DroppingMainThread main;
    bool ran = false;
    Status outcome = main.run_sync([&] { ran = true; });
    EXPECT_FALSE(outcome.ok());
    EXPECT_FALSE(ran);
}

// Waits for `flag` with a bound, so that a fault fails the test instead of
// hanging it.
bool becomes_true(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(MainThread, AStopFromOutsideWaitsForWhatATaskThatStoppedItLeftQueued) {
    auto main = std::make_shared<DedicatedMainThread>();
    std::atomic<bool> both_queued{false}, stopped_inside{false}, go_on{false}, second_ran{false};
    ASSERT_TRUE(main->post([&] {
                        if (!becomes_true(both_queued)) return;
                        main->stop();
                        stopped_inside = true;
                        (void)becomes_true(go_on);
                    }).ok());
    ASSERT_TRUE(main->post([&] { second_ran = true; }).ok());
    both_queued = true;
    ASSERT_TRUE(becomes_true(stopped_inside));
    go_on = true;
    // The thread was taken out by the task's own stop(); this one must still
    // wait, since the second task touches what this test is about to free.
    main->stop();
    EXPECT_TRUE(second_ran.load());
}

TEST(MainThread, MayBeStoppedFromOneOfItsOwnTasks) {
    auto main = std::make_shared<DedicatedMainThread>();
    std::atomic<bool> after{false};
    ASSERT_TRUE(main->post([&] { main->stop(); }).ok());
    // Either queued before the stop (and run) or refused; never lost silently.
    Status second = main->post([&] { after = true; });
    main->stop();
    EXPECT_EQ(second.ok(), after.load());
}

}  // namespace
}  // namespace shell
