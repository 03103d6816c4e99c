// The setup hook on the real GTK application: an error from it is fatal,
// reported with the shell's setup-failure message and ended by an abort
// from inside the launch, not by an exit status; a hook that succeeds lets
// the loop run. Needs a display (the test command runs under Xvfb).
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/gtk/app.hpp"

namespace shell {
namespace {

// Every run its own id, so that no other instance on the session bus takes
// over the launch.
std::string unique_identifier() { return "ch.morvantel.studio.setuphooktest.p" + std::to_string(getpid()); }

AppContext test_context() {
    return AppContext{AppInfo{"Quelm", "0.1.0", unique_identifier(), std::nullopt, true},
                      url::Url::parse("http://127.0.0.1:8100/").value(), AccessList{}, {}};
}

[[noreturn]] void run_with(SetupHook hook) {
    Builder builder;
    builder.setup(std::move(hook));
    auto app = std::move(builder).build(test_context());
    if (!app) {
        std::fprintf(stderr, "build failed: %s\n", app.error().message.c_str());
        std::_Exit(3);
    }
    app->run([](const AppHandle&, const RunEvent&) {});
}

// The application's folders and the home folder lie in a temporary folder.
class SetupHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        char pattern[] = "/tmp/quelm-setup-hook-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            auto folder = root_ / name;
            std::filesystem::create_directories(folder);
            setenv(name, folder.c_str(), 1);
        }
        setenv("GTK_A11Y", "none", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        // A second gtk_init_check answers true even without a display.
        gtk_init_check();
        if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
    }
    void TearDown() override {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }

private:
    std::filesystem::path root_;
};

class FailingSetupHook : public SetupHookTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FailingSetupHook, AbortsAfterTheSetupFailureMessage) {
    const std::string description = GetParam();
    auto failing = [&](App&) -> result::Status<std::string> { return result::err(description); };
    EXPECT_EXIT(run_with(failing), ::testing::KilledBySignal(SIGABRT),
                "Failed to setup app: error encountered during setup hook: " + description + "\n");
}

// Descriptions without characters that are special in a regular expression.
INSTANTIATE_TEST_SUITE_P(Descriptions, FailingSetupHook,
                         ::testing::Values("Das Menü konnte nicht gebaut werden",
                                           // A description is text, never a format.
                                           "100% %s%n kaputt"));

TEST_F(SetupHookTest, SucceedingHookLetsTheLoopRunUntilSigterm) {
    auto succeeding = [](App&) -> result::Status<std::string> {
        // Queued until the loop runs; the loop then ends the process with 0.
        std::raise(SIGTERM);
        return result::ok_unit;
    };
    EXPECT_EXIT(run_with(succeeding), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace shell
