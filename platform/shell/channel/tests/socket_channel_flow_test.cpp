// How a channel paces itself against its peer: a peer that reads nothing
// stops the channel from handing on more requests (and so from answering
// more), frames of one read are handed on across main-loop iterations, a
// large answer taken by the peer in small pieces arrives whole, and a
// frame's token lives exactly until its frame is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/channel/socket_channel.hpp"
#include "spin_until.hpp"

namespace shell::channel {
namespace {

using test::spin_until;

// Runs the main loop until it has nothing ready (bounded in iterations).
void settle() {
    for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

// Text whose every byte depends on where it stands, so that a piece out of
// place shows.
std::string pattern(std::size_t size, unsigned seed) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + seed * 7 + i / 4093) & 0xff);
    return text;
}

// The far end as a bare socket, which reads only when the test says so.
class RawPeer {
public:
    explicit RawPeer(int fd) : fd_(fd) { fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK); }
    ~RawPeer() { ::close(fd_); }

    void write_frames(std::uint32_t first, std::size_t count, std::size_t body_size = 40) {
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_TRUE(append_frame(bytes, first + static_cast<std::uint32_t>(i), "o", std::string(body_size, 'r')));
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads at most `limit` bytes; the frames they complete go to `got`.
    std::size_t read_some(std::size_t limit) {
        std::string buffer(limit, '\0');
        const ssize_t n = ::read(fd_, buffer.data(), limit);
        if (n <= 0) return 0;
        EXPECT_TRUE(reader_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), got));
        return static_cast<std::size_t>(n);
    }

    std::vector<Frame> got;

private:
    int fd_;
    FrameReader reader_;
};

struct Ends {
    int channel_end;
    int peer_end;
};

Ends socket_pair() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // A small buffer, so that the channel's own queue does the holding.
    const int size = 16 * 1024;
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return {ends[0], ends[1]};
}

// Bytes that wait in the socket for the channel to read them.
int unread_in_socket(int fd) {
    int bytes = 0;
    EXPECT_EQ(ioctl(fd, FIONREAD, &bytes), 0);
    return bytes;
}

TEST(SocketChannelFlow, APeerThatReadsNothingStopsTheRequestsUntilItReads) {
    constexpr std::size_t kAnswer = 100'000;
    constexpr FlowBounds kBounds{250'000, 120'000};
    const Ends ends = socket_pair();
    const int watch_fd = dup(ends.channel_end);  // the same socket, to look into
    RawPeer peer(ends.peer_end);
    std::vector<std::uint32_t> handed;
    auto channel = SocketChannel::open(
        ends.channel_end,
        [&](SocketChannel& c, Frame f) {
            handed.push_back(f.id);
            ASSERT_TRUE(c.send(f.id, "", pattern(kAnswer, f.id)));
        },
        [](SocketChannel&) { ADD_FAILURE() << "the connection must stay"; }, kBounds);

    peer.write_frames(0, 40);  // one write, read by the channel at once
    settle();
    // Answered until the queue passed its bound, then nothing more: not the
    // frames already read, nor those still in the socket.
    const std::size_t before = handed.size();
    EXPECT_GE(before, 2u);
    EXPECT_LT(before, 8u);
    EXPECT_GT(channel->unwritten_bytes(), kBounds.pause_above);
    EXPECT_LE(channel->unwritten_bytes(), kBounds.pause_above + kAnswer + kFrameHeaderSize);
    peer.write_frames(100, 5);
    settle();
    EXPECT_EQ(handed.size(), before);
    EXPECT_GT(unread_in_socket(watch_fd), 0) << "later requests wait in the socket";

    // The peer takes its answers: the rest are handed on, in order.
    ASSERT_TRUE(spin_until([&] {
        peer.read_some(64 * 1024);
        return peer.got.size() == 45;
    }));
    ASSERT_EQ(handed.size(), 45u);
    for (std::uint32_t i = 0; i < 45; ++i) {
        const std::uint32_t id = i < 40 ? i : 100 + (i - 40);
        EXPECT_EQ(handed[i], id);
        EXPECT_EQ(peer.got[i].id, id);
        EXPECT_EQ(peer.got[i].body, pattern(kAnswer, id)) << id;
    }
    EXPECT_EQ(channel->unwritten_bytes(), 0u);
    EXPECT_EQ(unread_in_socket(watch_fd), 0);
    channel->close();
    ::close(watch_fd);
}

// Answers made on a worker, as pictures are: the worker's sends pass the
// bound and fall below it again, and the main thread's reading follows.
// A page that goes while answers wait for it (a web process that ends)
// still has every request it sent handed on, in order, and the channel
// ends once, when the stream has been read to its end.
TEST(SocketChannelFlow, APeerThatGoesWhileAnswersWaitHasItsRequestsHandedOn) {
    constexpr FlowBounds kBounds{250'000, 120'000};
    const Ends ends = socket_pair();
    auto peer = std::make_unique<RawPeer>(ends.peer_end);
    std::vector<std::uint32_t> handed;
    int closed = 0;
    auto channel = SocketChannel::open(
        ends.channel_end,
        [&](SocketChannel& c, Frame f) {
            handed.push_back(f.id);
            c.send(f.id, "", pattern(100'000, f.id));
        },
        [&](SocketChannel&) { ++closed; }, kBounds);

    peer->write_frames(0, 40);
    settle();
    ASSERT_LT(handed.size(), 40u) << "the answers stopped the requests";
    peer.reset();  // the page goes without reading
    ASSERT_TRUE(spin_until([&] { return closed == 1; }));
    std::vector<std::uint32_t> all(40);
    for (std::uint32_t i = 0; i < 40; ++i) all[i] = i;
    EXPECT_EQ(handed, all);
    EXPECT_FALSE(channel->is_open());
    settle();
    EXPECT_EQ(closed, 1);
}

TEST(SocketChannelFlow, AnswersFromAWorkerStopAndResumeTheReading) {
    constexpr std::size_t kAnswer = 100'000;
    constexpr std::uint32_t kRequests = 40;
    const Ends ends = socket_pair();
    RawPeer peer(ends.peer_end);
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::uint32_t> asked;
    bool stopping = false;
    std::shared_ptr<SocketChannel> channel = SocketChannel::open(
        ends.channel_end,
        [&](SocketChannel&, Frame f) {
            std::lock_guard lock(mutex);
            asked.push_back(f.id);
            wake.notify_one();
        },
        [](SocketChannel&) {}, FlowBounds{250'000, 120'000});
    std::thread worker([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !asked.empty(); });
            if (asked.empty()) return;
            const std::uint32_t id = asked.front();
            asked.pop_front();
            lock.unlock();
            EXPECT_TRUE(channel->send(id, "", pattern(kAnswer, id)));
            lock.lock();
        }
    });
    peer.write_frames(0, kRequests);
    ASSERT_TRUE(spin_until([&] {
        peer.read_some(16 * 1024);
        return peer.got.size() == kRequests;
    }));
    {
        std::lock_guard lock(mutex);
        stopping = true;
        wake.notify_one();
    }
    worker.join();
    for (std::uint32_t i = 0; i < kRequests; ++i) {
        EXPECT_EQ(peer.got[i].id, i);
        EXPECT_EQ(peer.got[i].body, pattern(kAnswer, i)) << i;
    }
    channel->close();
}

TEST(SocketChannelFlow, FramesOfOneReadAreHandedOnAcrossMainLoopIterations) {
    const Ends ends = socket_pair();
    RawPeer peer(ends.peer_end);
    std::vector<std::uint32_t> handed;
    auto channel = SocketChannel::open(
        ends.channel_end, [&](SocketChannel&, Frame f) { handed.push_back(f.id); }, [](SocketChannel&) {});
    peer.write_frames(0, 100);

    // A source of the program's own at the priority of input and sockets,
    // ready before any frame arrives.
    struct Seen {
        std::vector<std::uint32_t>* handed;
        std::size_t at = 0;
        bool ran = false;
    } seen{&handed};
    g_timeout_add(
        0,
        [](gpointer data) -> gboolean {
            auto* s = static_cast<Seen*>(data);
            s->at = s->handed->size();
            s->ran = true;
            return G_SOURCE_REMOVE;
        },
        &seen);
    ASSERT_TRUE(spin_until([&] { return handed.size() == 100 && seen.ran; }));
    EXPECT_GT(seen.at, 0u);
    EXPECT_LT(seen.at, 100u) << "the main loop ran before the last frame was handed on";
    for (std::uint32_t i = 0; i < 100; ++i) EXPECT_EQ(handed[i], i);
    channel->close();
}

TEST(SocketChannelFlow, ALargeFrameTakenInSmallPiecesArrivesWholeAndInOrder) {
    const Ends ends = socket_pair();
    RawPeer peer(ends.peer_end);
    auto channel = SocketChannel::open(ends.channel_end, [](SocketChannel&, Frame) {}, [](SocketChannel&) {});
    const std::string large = pattern(12 << 20, 3);
    ASSERT_TRUE(channel->send(1, "", "before"));
    ASSERT_TRUE(channel->send(2, "origin", large));
    ASSERT_TRUE(channel->send(3, "", "after"));
    ASSERT_TRUE(spin_until([&] {
        peer.read_some(7 * 1024 + 3);
        return peer.got.size() == 3;
    }));
    EXPECT_EQ(peer.got[0].body, "before");
    EXPECT_EQ(peer.got[1].origin, "origin");
    EXPECT_TRUE(peer.got[1].body == large) << "the large frame came back changed";
    EXPECT_EQ(peer.got[2].body, "after");
    EXPECT_EQ(channel->unwritten_bytes(), 0u);
    channel->close();
}

TEST(SocketChannelFlow, ATokenLivesUntilItsFrameIsWrittenOrTheChannelCloses) {
    struct Case {
        const char* what;
        bool close_instead;
    };
    for (const Case c : {Case{"written", false}, Case{"closed", true}}) {
        const Ends ends = socket_pair();
        RawPeer peer(ends.peer_end);
        auto channel = SocketChannel::open(ends.channel_end, [](SocketChannel&, Frame) {}, [](SocketChannel&) {});
        // Fills the socket, so that the frame behind it waits in the queue.
        ASSERT_TRUE(channel->send(1, "", pattern(1 << 20, 1)));
        auto token = std::make_shared<int>(7);
        std::weak_ptr<int> held = token;
        ASSERT_TRUE(channel->send(2, "", "small", std::move(token)));
        settle();
        EXPECT_FALSE(held.expired()) << c.what << ": released before its frame was written";
        if (c.close_instead) {
            channel->close();
            EXPECT_TRUE(held.expired()) << c.what;
            continue;
        }
        ASSERT_TRUE(spin_until([&] {
            peer.read_some(64 * 1024);
            return peer.got.size() == 2;
        }));
        EXPECT_TRUE(held.expired()) << c.what;
        EXPECT_EQ(peer.got[1].body, "small");
        channel->close();
    }
}

}  // namespace
}  // namespace shell::channel
