/*
 * Tests write_all, which writes a whole buffer to a descriptor and reports failure as an errno.
 * Also tests UniqueFd ownership: a move leaves the source invalid, and a second close is harmless.
 */
#include "os/write_all.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "os/unique_fd.hpp"

namespace os {
namespace {

TEST(WriteAll, MoreThanAPipeHoldsArrivesWhole) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    std::string text;
    // Comma-separated counting numbers fill at least 1 MiB, so any lost or reordered bytes show up
    // in the comparison.
    for (int i = 0; text.size() < 1024 * 1024; ++i) text += std::to_string(i) + ',';

    std::string received;
    // The reader needs its own thread because a pipe holds far less than 1 MiB, and write_all
    // would otherwise block with nobody reading.
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
            if (n > 0) {
                received.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
    });
    const auto written = write_all(write_end.get(), text);
    // Closing the write end gives the reader its end of file. It must happen before join(), or the
    // join would never return.
    EXPECT_EQ(write_end.close(), 0);
    reader.join();
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(received, text);
}

TEST(WriteAll, AFailureIsTheErrno) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd write_end(fds[1]);
    // A pipe's read end cannot be written, so this fails with EBADF.
    const auto read_only = write_all(fds[0], "x");
    ::close(fds[0]);
    ASSERT_FALSE(read_only.ok());
    EXPECT_EQ(read_only.error(), EBADF);
    // An empty text succeeds without writing anything.
    EXPECT_TRUE(write_all(write_end.get(), "").ok());
}

TEST(UniqueFd, ClosesOnceAndMovesOwnership) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd write_end(fds[1]);
    {
        UniqueFd read_end(fds[0]);
        UniqueFd moved(std::move(read_end));
        EXPECT_FALSE(read_end.valid());
        EXPECT_EQ(moved.get(), fds[0]);
    }
    // The reading end is gone, so a write fails rather than blocks.
    ::signal(SIGPIPE, SIG_IGN);
    const auto written = write_all(write_end.get(), "x");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), EPIPE);
    EXPECT_EQ(write_end.close(), 0);
    // A second close also returns 0 and leaves the UniqueFd invalid.
    EXPECT_EQ(write_end.close(), 0);
    EXPECT_FALSE(write_end.valid());
}

}  // namespace
}  // namespace os
