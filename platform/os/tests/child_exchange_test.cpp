// The traffic with a child that someone else started: the output comes
// back whole whatever size the child said it would have, and descriptors
// handed over a socket arrive usable, with a cut message said to be cut.
#include "os/child_exchange.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <limits>

#include "os/descriptor_message.hpp"
#include "os/stream_spawn.hpp"
#include "scratch_dir.hpp"

namespace os {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A child of this process, as a starter other than run_filter keeps one.
class OwnChild final : public RunningChild {
public:
    explicit OwnChild(pid_t pid) : pid_(pid) {}
    // Sends SIGKILL to the child's pid only, not to its process group.
    void end() override { ::kill(pid_, SIGKILL); }
    result::Result<bool, int> reap(std::chrono::milliseconds wait, FilterExit& ended) override {
        int status = 0;
        // A negative wait blocks until the child ends. Any other wait polls once with WNOHANG,
        // whatever its length.
        const pid_t done = ::waitpid(pid_, &status, wait.count() < 0 ? 0 : WNOHANG);
        if (done < 0) return result::err(errno);
        // waitpid returns 0 under WNOHANG while the child is still running.
        if (done == 0) return false;
        ended.exited = WIFEXITED(status);
        // Without WUNTRACED, waitpid reports only an ended child. status therefore holds the exit
        // code after a normal exit and the signal number otherwise.
        ended.status = ended.exited ? WEXITSTATUS(status) : WTERMSIG(status);
        return true;
    }

private:
    pid_t pid_;
};

TEST(ChildExchange, TheOutputComesWholeWhateverSizeWasSaid) {
    test::ScratchDir dir;
    const auto tool = dir / "tool";
    test::write_script(tool, "#!/bin/sh\nexec cat\n");
    // 3 MiB is far more than a pipe or socket buffers, so cat blocks on its output unless that
    // output is read while input is still being written.
    Bytes input(3 << 20);
    // Adding i / 4093 shifts the byte pattern, so it does not simply repeat every 256 bytes.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 13 + i / 4093);
    struct Case {
        const char* what;
        std::size_t said;
    };
    // The said sizes run from none, through less, equal and more, to the largest size_t. Every
    // case must still yield exactly the input.
    const Case cases[] = {
        {"nothing said", 0},
        {"less than comes", 1000},
        {"as much as comes", input.size()},
        {"more than comes", input.size() + 12345},
        {"more than the bound", std::numeric_limits<std::size_t>::max()},
    };
    for (const Case& c : cases) {
        auto in = input_socket();
        auto out = output_pipe();
        ASSERT_TRUE(in && out);
        // The child gets the far ends, and this side keeps in->ours and out->ours for the
        // exchange.
        auto pid = spawn_on_streams(command_with_own_environment(tool, {}), in->theirs.get(), out->theirs.get());
        ASSERT_TRUE(pid) << pid.error();
        (void)in->theirs.close();
        (void)out->theirs.close();
        // The far ends were closed just above. Once the child exits, the output pipe can then
        // reach end of file, which an open copy held here would prevent.
        OwnChild child(*pid);
        // The output bound equals the input size, so cat's copy fits exactly and output_too_long
        // must stay false. The lambda supplies each case's said size.
        const auto ended = exchange_with_child(child, std::move(in->ours), std::move(out->ours), input,
                                               {60s, input.size()}, {}, [&] { return c.said; });
        ASSERT_TRUE(ended.ok()) << c.what << ": " << ended.error();
        EXPECT_TRUE(ended->exited && ended->status == 0) << c.what;
        EXPECT_FALSE(ended->output_too_long) << c.what;
        EXPECT_EQ(ended->output, input) << c.what;
    }
}

TEST(DescriptorMessage, DescriptorsArriveUsableAndACutMessageIsSaidSo) {
    int pair[2];
    // SOCK_SEQPACKET keeps message borders, so each send_message arrives as one message.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    UniqueFd sender(pair[0]), receiver(pair[1]);
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    UniqueFd read_end(pipe_ends[0]), write_end(pipe_ends[1]);

    const Bytes hello{'h', 'i'};
    // Both pipe ends travel in one message, and the receiver gets descriptors of its own that
    // refer to them.
    const int handed[] = {write_end.get(), read_end.get()};
    ASSERT_TRUE(send_message(sender.get(), hello, handed));
    Bytes room(8);
    auto got = receive_message(receiver.get(), room, 2);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->size, 2u);
    EXPECT_FALSE(got->cut);
    ASSERT_EQ(got->descriptors.size(), 2u);
    // The copy of the write end writes into the pipe this side reads.
    ASSERT_EQ(::write(got->descriptors[0].get(), "x", 1), 1);
    char byte = 0;
    ASSERT_EQ(::read(read_end.get(), &byte, 1), 1);
    EXPECT_EQ(byte, 'x');

    // 20 bytes do not fit the 8-byte room, so this message must arrive marked as cut.
    ASSERT_TRUE(send_message(sender.get(), Bytes(20, 7), handed));
    auto cut = receive_message(receiver.get(), room, 1);
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_TRUE(cut->cut);

    (void)sender.close();
    // Once the sending end is closed, a receive returns a message of size 0 rather than an error.
    auto ended = receive_message(receiver.get(), room, 1);
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_EQ(ended->size, 0u);
}

}  // namespace
}  // namespace os
