// Both ends of a bridge connection in one process: frames sent from any
// thread arrive in order per sender, a peer that reads slowly loses nothing
// beyond the socket's buffer, and a vanished peer is reported once.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>
#include <vector>

#include "shell/channel/socket_channel.hpp"
#include "spin_until.hpp"

namespace shell::channel {
namespace {

using test::spin_until;

// Two channels on the two ends of one socketpair, both driven by the default main context. Their
// handlers only record frames and count close reports, so anything a test checks arrives while
// spin_until iterates the loop.
class SocketChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        left_ = SocketChannel::open(
            ends[0], [this](SocketChannel&, Frame f) { left_got_.push_back(std::move(f)); },
            [this](SocketChannel&) { ++left_closed_; });
        right_ = SocketChannel::open(
            ends[1], [this](SocketChannel&, Frame f) { right_got_.push_back(std::move(f)); },
            [this](SocketChannel&) { ++right_closed_; });
    }
    // close() on both ends removes their watches before the fixture's members go. Because close()
    // does not report, the close counts stay as the test left them.
    void TearDown() override {
        if (left_) left_->close();
        if (right_) right_->close();
    }

    std::shared_ptr<SocketChannel> left_, right_;
    std::vector<Frame> left_got_, right_got_;
    int left_closed_ = 0, right_closed_ = 0;
};

TEST_F(SocketChannelTest, FramesFromManyThreadsArriveWholeAndInOrderPerThread) {
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        // Ids are t * kEach + i, so id / kEach recovers the thread. For example, id 437 with kEach
        // 200 gives thread 2.
        senders.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                // Large enough that the socket's buffer fills and the main
                // loop has to write the rest.
                ASSERT_TRUE(left_->send(t * kEach + i, "o" + std::to_string(t), std::string(5000, 'a' + t)));
            }
        });
    }
    // The main thread spins while the senders may still be running. Their sends wake it to attach
    // the write watch for whatever the full socket did not take. The threads are joined only
    // afterwards.
    ASSERT_TRUE(spin_until([&] { return right_got_.size() == kThreads * kEach; }));
    for (auto& s : senders) s.join();
    std::vector<std::uint32_t> last(kThreads, 0);
    std::vector<int> seen(kThreads, 0);
    for (const auto& f : right_got_) {
        const int t = static_cast<int>(f.id) / kEach;
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(f.origin, "o" + std::to_string(t));
        EXPECT_EQ(f.body, std::string(5000, 'a' + t));
        // Threads interleave freely, so order is checked only within one thread. A thread's first
        // frame has nothing to compare with.
        if (seen[t]++ > 0) {
            EXPECT_GT(f.id, last[t]);
        }
        last[t] = f.id;
    }
}

TEST_F(SocketChannelTest, ALargeFrameCrossesWhileTheMainLoopRuns) {
    // 8 MiB cannot fit the socket's buffer, so most of it is written from the writable callback
    // across many iterations. Meanwhile the small frame in the other direction must still get
    // through on the same loop.
    const std::string body(8 << 20, 'z');
    ASSERT_TRUE(left_->send(9, "", body));
    ASSERT_TRUE(right_->send(10, "back", "small"));
    ASSERT_TRUE(spin_until([&] { return right_got_.size() == 1 && left_got_.size() == 1; }));
    EXPECT_EQ(right_got_[0].body.size(), body.size());
    EXPECT_EQ(right_got_[0].body, body);
    EXPECT_EQ(left_got_[0].origin, "back");
}

// A field up to the limit crosses whole. One beyond it is refused where it
// is sent, so that the sender can answer otherwise, and the connection
// carries on.
TEST_F(SocketChannelTest, FieldsUpToTheLimitCrossAndOneBeyondIsRefusedAtTheSender) {
    struct Case {
        const char* what;
        std::size_t origin;
        std::size_t body;
        bool sent;
    };
    // Boundary cases around kMaxFrameField for each field on its own. The last, small frame shows
    // that the connection still works after the refusals.
    const Case cases[] = {
        {"a body one under the limit", 0, kMaxFrameField - 1, true},
        {"a body at the limit", 0, kMaxFrameField, true},
        {"a body one over the limit", 0, kMaxFrameField + 1, false},
        {"an origin at the limit", kMaxFrameField, 1, true},
        {"an origin one over the limit", kMaxFrameField + 1, 0, false},
        {"a small frame after them", 5, 5, true},
    };
    std::vector<std::uint32_t> sent;
    for (std::uint32_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // A refused send queues nothing, so the ids accepted in between arrive with no gap. `sent`
        // records which cases should arrive, in order.
        EXPECT_EQ(left_->send(i, std::string(c.origin, 'o'), std::string(c.body, 'b')), c.sent) << c.what;
        if (c.sent) sent.push_back(i);
    }
    ASSERT_TRUE(spin_until([&] { return right_got_.size() == sent.size(); }));
    // The k-th frame that arrives is matched to the k-th accepted case, not to the k-th case
    // overall.
    for (std::size_t k = 0; k < sent.size(); ++k) {
        const Case& c = cases[sent[k]];
        EXPECT_EQ(right_got_[k].id, sent[k]) << c.what;
        EXPECT_EQ(right_got_[k].origin, std::string(c.origin, 'o')) << c.what;
        EXPECT_EQ(right_got_[k].body, std::string(c.body, 'b')) << c.what;
    }
    EXPECT_TRUE(right_->is_open());
    EXPECT_EQ(right_closed_, 0);
}

TEST_F(SocketChannelTest, ClosingOneEndIsReportedOnceAtTheOtherAndSendingStops) {
    // After close() the descriptor is gone, so send returns false at once.
    left_->close();
    EXPECT_FALSE(left_->send(1, "", "after close"));
    // The right end reads to the end of the stream, hands on what it had, and then ends itself,
    // reporting once.
    ASSERT_TRUE(spin_until([&] { return right_closed_ == 1; }));
    EXPECT_FALSE(right_->is_open());
    EXPECT_FALSE(right_->send(2, "", "to nobody"));
    // Extra iterations give any second report a chance to show.
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(right_closed_, 1);
    EXPECT_EQ(left_closed_, 0) << "close() itself does not report";
}

TEST_F(SocketChannelTest, GarbageFromThePeerEndsTheConnection) {
    int raw[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, raw), 0);
    int closed = 0;
    auto channel = SocketChannel::open(raw[0], [](SocketChannel&, Frame) { ADD_FAILURE() << "no frame expected"; },
                                       [&](SocketChannel&) { ++closed; });
    // A second word of 0xffffffff makes the reader refuse the stream. The channel marks the peer
    // as ended, delivers no frame and reports the close once.
    std::uint32_t header[3] = {1, 0xffffffffu, 0};
    ASSERT_EQ(write(raw[1], header, sizeof header), static_cast<ssize_t>(sizeof header));
    ASSERT_TRUE(spin_until([&] { return closed == 1; }));
    // Only the raw end is closed here; raw[0] belongs to the channel, which closes it when it
    // ends.
    close(raw[1]);
}

}  // namespace
}  // namespace shell::channel
