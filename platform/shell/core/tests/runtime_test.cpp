/*
 * Checks the task runtime: spawn() hands a callable to worker threads and returns a handle whose
 * join() yields the callable's result. The tests cover starting workers only on demand and adding
 * a worker while one is blocked. They also cover a worker cap given to the constructor, queued
 * tasks still running when the runtime is destroyed, and move-only callables. The last test
 * releases an application's last handle inside a task and uses EndWitness to report which thread
 * ended its state.
 */
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shell/runtime.hpp"
#include "shell/test_app.hpp"

namespace shell {
namespace {

TEST(Runtime, StartsNoThreadBeforeTheFirstSpawn) {
    Runtime runtime;
    // No worker exists until something is spawned.
    EXPECT_EQ(runtime.worker_count(), 0u);
    auto handle = runtime.spawn([] { return 7; });
    auto value = handle.join();
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, 7);
    EXPECT_GE(runtime.worker_count(), 1u);
}

TEST(Runtime, RunsTasksOffTheCallingThread) {
    Runtime runtime;
    auto caller = std::this_thread::get_id();
    auto worker = runtime.spawn([] { return std::this_thread::get_id(); }).join();
    ASSERT_TRUE(worker.ok());
    EXPECT_NE(*worker, caller);
}

TEST(Runtime, ABlockedTaskDoesNotStarveTheNextOne) {
    Runtime runtime;
    std::promise<void> release;
    auto released = release.get_future();
    // Both tasks capture by reference, which holds because both are joined before the promise and
    // future go out of scope.
    auto blocked = runtime.spawn([&] { released.wait(); });
    // Runs only if a second worker is started for it while the first blocks.
    auto helper = runtime.spawn([&] { release.set_value(); });
    EXPECT_TRUE(helper.join().ok());
    EXPECT_TRUE(blocked.join().ok());
}

TEST(Runtime, SpawnsFromManyThreadsAllRunExactlyOnce) {
    // The argument caps the workers, checked at the end against 4 while six threads spawn 600
    // tasks.
    Runtime runtime(4);
    std::atomic<int> runs{0};
    std::vector<std::thread> spawners;
    // One vector per spawner thread, so no two threads push into the same vector.
    std::vector<std::vector<JoinHandle<int>>> handles(6);
    for (int t = 0; t < 6; ++t) {
        spawners.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                handles[t].push_back(runtime.spawn([&runs, i] {
                    ++runs;
                    return i;
                }));
            }
        });
    }
    for (auto& s : spawners) s.join();
    for (auto& list : handles) {
        for (int i = 0; i < 100; ++i) {
            auto v = list[i].join();
            ASSERT_TRUE(v.ok());
            // Each handle returns the value of its own task, so no result is lost or swapped.
            EXPECT_EQ(*v, i);
        }
    }
    EXPECT_EQ(runs.load(), 600);
    EXPECT_LE(runtime.worker_count(), 4u);
}

TEST(Runtime, DestructionRunsTasksStillQueued) {
    std::atomic<int> runs{0};
    {
        // The single worker is held on the gate first, so the other 20 tasks queue behind it. All
        // 20 must have run by the time the destructor returns at the end of the scope.
        Runtime runtime(1);
        std::promise<void> gate;
        auto opened = gate.get_future().share();
        // The shared future is copied into the task, so it stays valid however long the task
        // lives.
        runtime.spawn([opened] { opened.wait(); });
        for (int i = 0; i < 20; ++i) runtime.spawn([&] { ++runs; });  // handles dropped: detached
        gate.set_value();
    }
    EXPECT_EQ(runs.load(), 20);
}

TEST(Runtime, AcceptsMoveOnlyTasks) {
    Runtime runtime;
    auto owned = std::make_unique<std::string>("eigen");
    auto value = runtime.spawn([owned = std::move(owned)] { return *owned; }).join();
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, "eigen");
}

// Registered state whose end tells on which thread the application died.
struct EndWitness {
    explicit EndWitness(std::promise<std::thread::id>* p) : ended(p) {}
    // Moving clears the source pointer, so only the last holder sets the promise, once, when it
    // ends.
    EndWitness(EndWitness&& other) noexcept : ended(std::exchange(other.ended, nullptr)) {}
    ~EndWitness() {
        if (ended) ended->set_value(std::this_thread::get_id());
    }
    std::promise<std::thread::id>* ended;
};

TEST(Runtime, TheLastApplicationHandleMayDieInsideATask) {
    std::promise<std::thread::id> ended;
    auto ended_on = ended.get_future();
    std::promise<void> gate;
    {
        TestApp test({});
        ASSERT_TRUE(test.app.state().manage(EndWitness(&ended)));
        auto opened = gate.get_future().share();
        // The task keeps its copy of the application handle until it finishes.
        test.app.runtime().spawn([app = test.app, opened] { opened.wait(); });
    }
    gate.set_value();  // now the task holds the only handle
    // Blocks until the registered state is destroyed, which happens when the task lets go of the
    // last handle.
    const auto thread = ended_on.get();
    // The application therefore ended on a worker thread, not on the test thread.
    EXPECT_NE(thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace shell
