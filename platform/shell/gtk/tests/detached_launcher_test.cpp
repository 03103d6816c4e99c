// Helpers started through the launcher: never more than its limit running,
// room again once the main loop has seen one end, and a failed start that
// takes no room.
#include <gtest/gtest.h>

#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "shell/gtk/detached_process.hpp"

namespace shell::gtk {
namespace {

// A helper that runs until the test lets it go: a small script that waits
// for the gate file, which the test creates to release every helper.
class Gate {
public:
    Gate() {
        char pattern[] = "/tmp/quelm-launcher-XXXXXX";
        folder_ = mkdtemp(pattern);
        waiter_ = folder_ / "waiter";
        std::ofstream(waiter_) << "#!/bin/sh\nwhile [ ! -e \"$1\" ]; do sleep 0.01; done\n";
        std::filesystem::permissions(waiter_, std::filesystem::perms::owner_all);
        gate_ = folder_ / "open";
    }
    ~Gate() { std::filesystem::remove_all(folder_); }
    const std::filesystem::path& waiter() const { return waiter_; }
    const std::filesystem::path& gate() const { return gate_; }
    void open() const { std::ofstream(gate_) << "open\n"; }

private:
    std::filesystem::path folder_;
    std::filesystem::path waiter_;
    std::filesystem::path gate_;
};

bool spin_until(const std::function<bool()>& done) {
    const gint64 guard = g_get_monotonic_time() + 30 * G_TIME_SPAN_SECOND;
    while (!done()) {
        if (g_get_monotonic_time() > guard) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

TEST(DetachedLauncherTest, StartsNoMoreThanItsLimitUntilOneEnds) {
    Gate gate;
    DetachedLauncher launcher(3);
    for (int i = 0; i < 3; ++i) {
        auto outcome = launcher.start(gate.waiter(), gate.gate());
        ASSERT_TRUE(outcome.ok()) << outcome.error();
        EXPECT_EQ(*outcome, DetachedLauncher::Outcome::Started);
    }
    EXPECT_EQ(launcher.running(), 3u);
    for (int i = 0; i < 5; ++i) {
        auto outcome = launcher.start(gate.waiter(), gate.gate());
        ASSERT_TRUE(outcome.ok()) << outcome.error();
        EXPECT_EQ(*outcome, DetachedLauncher::Outcome::Busy);
    }
    EXPECT_EQ(launcher.running(), 3u);

    gate.open();
    ASSERT_TRUE(spin_until([&] { return launcher.running() == 0; })) << launcher.running() << " still running";
    auto again = launcher.start("true", "");
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, DetachedLauncher::Outcome::Started);
    ASSERT_TRUE(spin_until([&] { return launcher.running() == 0; }));
}

TEST(DetachedLauncherTest, AProgramThatCannotStartTakesNoRoom) {
    DetachedLauncher launcher(1);
    auto missing = launcher.start("quelm-no-such-program", "x");
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().empty());
    EXPECT_EQ(launcher.running(), 0u);
    auto started = launcher.start("true", "");
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ(*started, DetachedLauncher::Outcome::Started);
    ASSERT_TRUE(spin_until([&] { return launcher.running() == 0; }));
}

}  // namespace
}  // namespace shell::gtk
