/*
 * Tests run_child, which starts a command and collects its exit together with the start of its
 * standard output and standard error. KeepBytes bounds the output first and the error second. It
 * also tests set_variable on a Command's environment. The fixture writes each shell script into a
 * fresh scratch folder and runs it with an environment of its own.
 */
#include "os/child_run.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "scratch_dir.hpp"

namespace os {
namespace {

using namespace std::chrono_literals;

class ChildRun : public testing::Test {
protected:
    test::ScratchDir dir;
    std::filesystem::path tool = dir / "tool";

    result::Result<ChildExit, int> run(std::string_view script, std::chrono::milliseconds deadline,
                                       KeepBytes keep) {
        test::write_script(tool, script);
        return run_child(command_with_own_environment(tool, {}), deadline, keep);
    }
};

TEST(Command, SetVariableReplacesTheOldValue) {
    // PATHS must survive, because set_variable matches the whole name before '=' and not a prefix.
    // The new entry goes to the end.
    Command command{"/x", {}, {"A=1", "PATH=/old", "B=2", "PATHS=keep"}};
    set_variable(command, "PATH", "/new:/bin");
    EXPECT_EQ(command.environment,
              (std::vector<std::string>{"A=1", "B=2", "PATHS=keep", "PATH=/new:/bin"}));
    set_variable(command, "C", "3");
    EXPECT_EQ(command.environment.back(), "C=3");
}

TEST_F(ChildRun, ArgumentsEnvironmentAndTheNullDeviceAsInput) {
    test::write_script(tool, "#!/bin/sh\nprintf '%s|' \"$@\" \"$GREETING\"; wc -c\n");
    Command command{tool, {"one", "two words"}, {"GREETING=hello"}};
    // wc -c prints 0 because standard input is the null device.
    const auto ended = run_child(command, 20s, KeepBytes{100, 100});
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(ended->status, 0);
    EXPECT_EQ(ended->output, "one|two words|hello|0\n");
    EXPECT_EQ(ended->error_output, "");
}

TEST_F(ChildRun, MegabytesOnBothStreamsDoNotBlock) {
    // Far more than a pipe holds, on both streams, interleaved: both are
    // drained to their end, and only the start of standard error is kept.
    const std::string script =
        "#!/bin/sh\ni=0\nwhile [ $i -lt 40 ]; do\n"
        "  head -c 131072 /dev/zero | tr '\\0' o\n"
        "  head -c 131072 /dev/zero | tr '\\0' e >&2\n"
        "  i=$((i+1))\ndone\nexit 1\n";
    // Each stream gets 40 rounds of 131072 bytes, 5 MiB in total. A keep of 0 on output stores
    // none of it, yet the pipe must still be drained, or the child would block.
    const auto ended = run(script, 60s, KeepBytes{0, 64 * 1024});
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_FALSE(ended->timed_out);
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(ended->status, 1);
    EXPECT_EQ(ended->output, "");
    EXPECT_EQ(ended->error_output, std::string(64 * 1024, 'e'));
}

TEST_F(ChildRun, EndlessOutputIsKeptToItsBoundUntilTheDeadline) {
    // yes writes to standard error without end, so only the deadline stops it, and exactly the
    // 100-byte bound is kept.
    const auto ended = run("#!/bin/sh\nexec yes >&2\n", 500ms, KeepBytes{16, 100});
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_TRUE(ended->timed_out);
    EXPECT_EQ(ended->output, "");
    EXPECT_EQ(ended->error_output.size(), 100u);
}

TEST_F(ChildRun, ASignalIsReportedAsSuch) {
    // The shell signals itself, so exited is false and status holds the signal number.
    const auto ended = run("#!/bin/sh\nkill -TERM $$\n", 20s, KeepBytes{});
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_FALSE(ended->timed_out);
    EXPECT_FALSE(ended->exited);
    EXPECT_EQ(ended->status, SIGTERM);
}

// Something the child left running holds the pipes; after the grace the
// child's own exit status decides.
TEST_F(ChildRun, ALeftoverHoldingThePipesGetsAGraceOnly) {
    const auto pid_file = dir / "leftover";
    // The background sleep inherits the pipes and outlives the shell. Its pid is written to a file
    // so the test can kill it afterwards.
    const auto ended = run("#!/bin/sh\nsleep 60 &\necho $! > '" + pid_file.string() +
                               "'\necho early >&2\nexit 4\n",
                           20s, KeepBytes{0, 100});
    std::ifstream in(pid_file);
    int leftover = 0;
    in >> leftover;
    // The kill comes before any assertion, so a failing assertion cannot leave the sleeper
    // running.
    if (leftover > 0) ::kill(leftover, SIGKILL);
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_FALSE(ended->timed_out);
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(ended->status, 4);
    EXPECT_EQ(ended->error_output, "early\n");
}

TEST_F(ChildRun, StartFailuresAreTheErrno) {
    // Starting a path that does not exist fails with ENOENT, not with an exit status.
    const auto missing = run_child(Command{dir / "nowhere", {}, {}}, 20s, KeepBytes{});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
}  // namespace os
