// A filter gets its input whole and gives its output back whole, also when
// both are far larger than a pipe holds; a child that passes its deadline,
// writes past its bound or is given up is ended with its process group, and
// a child that stops reading does not take this process down.
#include "os/filter_run.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "scratch_dir.hpp"

namespace os {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

class FilterRun : public testing::Test {
protected:
    test::ScratchDir dir;
    std::filesystem::path tool = dir / "tool";

    result::Result<FilterExit, int> run(std::string_view script, const Bytes& input, FilterBounds bounds,
                                        std::stop_token stop = {}) {
        test::write_script(tool, script);
        return run_filter(command_with_own_environment(tool, {}), input, bounds, stop);
    }
};

Bytes counting(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST_F(FilterRun, MegabytesGoInAndComeBackWhole) {
    const Bytes input = counting(6 << 20);
    const auto ended = run("#!/bin/sh\nexec cat\n", input, {60s, input.size()});
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(ended->status, 0);
    EXPECT_FALSE(ended->timed_out || ended->stopped || ended->output_too_long);
    EXPECT_EQ(ended->output, input);
    EXPECT_GT(ended->peak_memory_kib, 0);
}

TEST_F(FilterRun, NoInputAndAnExitStatus) {
    const auto ended = run("#!/bin/sh\nwc -c; exit 3\n", {}, {60s, 100});
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(ended->status, 3);
    EXPECT_EQ(std::string(ended->output.begin(), ended->output.end()), "0\n");
}

TEST_F(FilterRun, AChildThatStopsReadingEndsNormally) {
    // Far more input than a socket buffers, none of it read.
    const auto ended = run("#!/bin/sh\nexec 0<&-\necho done\n", counting(8 << 20), {60s, 100});
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(std::string(ended->output.begin(), ended->output.end()), "done\n");
}

TEST_F(FilterRun, BoundsEndTheChildAndWhatItStarted) {
    struct Case {
        const char* what;
        const char* script;
        FilterBounds bounds;
        bool FilterExit::*flag;
        std::size_t kept;
    };
    // Each script leaves a sleeper in its group that would write the mark
    // file later: the group's end keeps it from doing so.
    const Case cases[] = {
        {"the deadline", "#!/bin/sh\n(sleep 1; touch \"$0.mark\") &\nsleep 30\n", {300ms, 100},
         &FilterExit::timed_out, 0},
        {"the output bound", "#!/bin/sh\n(sleep 1; touch \"$0.mark\") &\nhead -c 100000 /dev/zero\nsleep 30\n",
         {60s, 1000}, &FilterExit::output_too_long, 1000},
    };
    for (const Case& c : cases) {
        const auto ended = run(c.script, {}, c.bounds);
        ASSERT_TRUE(ended.ok()) << c.what << ": " << ended.error();
        EXPECT_TRUE((*ended).*c.flag) << c.what;
        EXPECT_FALSE(ended->exited) << c.what;
        EXPECT_EQ(ended->status, SIGKILL) << c.what;
        EXPECT_EQ(ended->output.size(), c.kept) << c.what;
        std::this_thread::sleep_for(1500ms);
        EXPECT_FALSE(std::filesystem::exists(tool.string() + ".mark")) << c.what;
    }
}

TEST_F(FilterRun, AWaitGivenUpFromAnotherThreadEndsTheChild) {
    std::stop_source stop;
    std::jthread giver([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const auto ended = run("#!/bin/sh\nsleep 30\n", {}, {60s, 100}, stop.get_token());
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_TRUE(ended->stopped);
    EXPECT_FALSE(ended->timed_out);
    EXPECT_EQ(ended->status, SIGKILL);
}

TEST_F(FilterRun, AMissingProgramIsAnErrno) {
    const auto ended = run_filter(Command{dir / "missing", {}, {}}, {}, {1s, 10});
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error(), ENOENT);
}

}  // namespace
}  // namespace os
