#include "shell/channel/socket_channel.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "outgoing_frames.hpp"

namespace shell::channel {
namespace {

using detail::Token;

// One slice: a burst of small calls costs few main-loop iterations, and a
// request of megabytes, whose handler may work in proportion to it, gets an
// iteration of its own.
constexpr std::size_t kSliceFrames = 16;
constexpr std::size_t kSliceBytes = std::size_t{1} << 20;
// One read's worth; the watch comes back for the rest.
constexpr std::size_t kReadBatch = std::size_t{1} << 20;

void make_non_blocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int fd_flags = fcntl(fd, F_GETFD);
    if (fd_flags >= 0) fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC);
}

// The channel's wake-up: a source that is ready once another thread has
// set its ready time, so that no thread but the main one makes or frees a
// source (race detectors do not see GLib's own locking).
gboolean dispatch_wake(GSource* source, GSourceFunc callback, gpointer data) {
    g_source_set_ready_time(source, -1);
    return callback(data);
}
// GLib takes the table by a pointer to non-const; it is never changed.
constinit GSourceFuncs kWakeFuncs = {nullptr, nullptr, dispatch_wake, nullptr, nullptr, nullptr};

}  // namespace

std::shared_ptr<SocketChannel> SocketChannel::open(int fd, FrameHandler on_frame, ClosedHandler on_closed,
                                                   FlowBounds bounds) {
    std::shared_ptr<SocketChannel> channel(
        new SocketChannel(fd, std::move(on_frame), std::move(on_closed), bounds));
    channel->wake_ = g_source_new(&kWakeFuncs, sizeof(GSource));
    g_source_set_priority(channel->wake_, G_PRIORITY_DEFAULT);
    g_source_set_callback(channel->wake_, &SocketChannel::on_wake, channel.get(), nullptr);
    g_source_attach(channel->wake_, nullptr);
    channel->watch_reading();
    return channel;
}

SocketChannel::SocketChannel(int fd, FrameHandler on_frame, ClosedHandler on_closed, FlowBounds bounds)
    : bounds_(bounds),
      fd_(fd),
      outgoing_(std::make_unique<detail::OutgoingFrames>()),
      on_frame_(std::move(on_frame)),
      on_closed_(std::move(on_closed)) {
    make_non_blocking(fd_);
}

SocketChannel::~SocketChannel() {
    // The watches point at this object; the owner closes the channel on the
    // main thread before letting go of it, this is the last resort.
    if (read_watch_) g_source_remove(read_watch_);
    if (write_watch_) g_source_remove(write_watch_);
    if (wake_) {
        g_source_destroy(wake_);
        g_source_unref(wake_);
    }
    if (fd_ >= 0) ::close(fd_);
}

bool SocketChannel::is_open() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

std::size_t SocketChannel::unwritten_bytes() const {
    std::lock_guard lock(mutex_);
    return outgoing_->bytes();
}

bool SocketChannel::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

bool SocketChannel::send(std::uint32_t id, std::string_view origin, std::string body,
                         std::shared_ptr<void> until_written) {
    std::vector<Token> released;  // let go of after the lock, in whatever they hold
    bool resume = false;
    {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) return false;
        if (!outgoing_->push(id, std::string(origin), std::move(body), std::move(until_written))) return false;
        resume = write_pending_locked(released);
        if (!outgoing_->empty() && !room_watched_) {
            // The main thread attaches the write watch.
            room_watched_ = true;
            room_wanted_ = true;
            wake_locked();
        }
    }
    if (resume) hand_on_later();
    return true;
}

void SocketChannel::wake_locked() {
    if (wake_) g_source_set_ready_time(wake_, 0);
}

gboolean SocketChannel::on_wake(gpointer self) {
    auto* channel = static_cast<SocketChannel*>(self);
    bool room = false;
    bool hand = false;
    {
        std::lock_guard lock(channel->mutex_);
        room = std::exchange(channel->room_wanted_, false);
        hand = std::exchange(channel->hand_on_wanted_, false);
    }
    if (room) channel->watch_for_room();
    if (hand) channel->hand_on();
    return G_SOURCE_CONTINUE;
}

bool SocketChannel::write_pending_locked(std::vector<Token>& released) {
    // A broken peer shows on the watches.
    (void)outgoing_->write_to(fd_, released);
    const std::size_t left = outgoing_->bytes();
    if (!paused_ && left > bounds_.pause_above) paused_ = true;
    if (paused_ && left < bounds_.resume_below) {
        paused_ = false;
        return true;
    }
    return false;
}

void SocketChannel::watch_for_room() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || write_watch_) return;
    write_watch_ = g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP),
                                 &SocketChannel::on_writable, this);
}

gboolean SocketChannel::on_writable(gint, GIOCondition condition, gpointer self) {
    // on_closed may drop the last outside reference.
    auto channel = static_cast<SocketChannel*>(self)->shared_from_this();
    const bool broken = condition & (G_IO_ERR | G_IO_HUP);
    std::vector<Token> released;
    bool resume = false;
    bool more = false;
    {
        std::lock_guard lock(channel->mutex_);
        if (broken) {
            // Nothing more reaches the peer; what it sent before it went is
            // still handed on, and reading to the stream's end ends the
            // channel.
            channel->outgoing_->clear(released);
            channel->paused_ = false;
            resume = true;
        } else {
            resume = channel->write_pending_locked(released);
        }
        more = !broken && !channel->outgoing_->empty();
        if (!more) {
            channel->write_watch_ = 0;
            channel->room_watched_ = false;
        }
    }
    if (resume) channel->hand_on_later();
    return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void SocketChannel::watch_reading() {
    if (read_watch_ || !is_open()) return;
    read_watch_ = g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                &SocketChannel::on_readable, this);
}

gboolean SocketChannel::on_readable(gint, GIOCondition, gpointer self) {
    // A handler may drop the last outside reference while frames are
    // handed on; keep the channel alive until this call returns.
    auto channel = static_cast<SocketChannel*>(self)->shared_from_this();
    if (channel->read_available() && channel->inbox_.empty() && !channel->paused()) return G_SOURCE_CONTINUE;
    // Nothing more is read until what was read has been handed on.
    channel->read_watch_ = 0;
    channel->hand_on();
    return G_SOURCE_REMOVE;
}

bool SocketChannel::read_available() {
    char buffer[64 * 1024];
    std::vector<Frame> frames;
    std::size_t taken = 0;
    while (taken < kReadBatch) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            taken += static_cast<std::size_t>(n);
            if (!reader_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), frames)) {
                peer_ended_ = true;
                break;
            }
            if (static_cast<std::size_t>(n) < sizeof buffer) break;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            peer_ended_ = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
    }
    for (auto& frame : frames) inbox_.push_back(std::move(frame));
    return !peer_ended_;
}

void SocketChannel::hand_on() {
    auto keep = shared_from_this();
    std::size_t frames = 0;
    std::size_t bytes = 0;
    while (!inbox_.empty() && is_open() && !paused()) {
        if (frames == kSliceFrames || bytes >= kSliceBytes) return hand_on_later();
        Frame frame = std::move(inbox_.front());
        inbox_.pop_front();
        ++frames;
        bytes += frame.origin.size() + frame.body.size();
        on_frame_(*this, std::move(frame));
    }
    // Stopped: the writer calls again once below the lower mark.
    if (!inbox_.empty() || !is_open() || paused()) return;
    if (peer_ended_) return end(true);
    watch_reading();
}

// From the wake-up source, at the priority of input and sockets, which take
// turns with it. Idle priority would let drawing go first, but anything
// busy at a higher priority could then hold the frames back for good.
void SocketChannel::hand_on_later() {
    std::lock_guard lock(mutex_);
    if (hand_on_wanted_ || fd_ < 0) return;
    hand_on_wanted_ = true;
    wake_locked();
}

void SocketChannel::close() { end(false); }

void SocketChannel::end(bool notify) {
    std::vector<Token> released;
    {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) return;
        if (read_watch_) {
            // Returning G_SOURCE_REMOVE from the read callback is not enough
            // when we are not inside it; removing is safe in both cases.
            g_source_remove(read_watch_);
            read_watch_ = 0;
        }
        if (write_watch_) {
            g_source_remove(write_watch_);
            write_watch_ = 0;
        }
        ::close(fd_);
        fd_ = -1;
        outgoing_->clear(released);
        room_wanted_ = hand_on_wanted_ = false;
        // Freed here, on the main thread, under the lock that other threads
        // take to wake it: whoever lets go of the channel last, nothing of
        // GLib's is freed elsewhere.
        g_source_destroy(wake_);
        g_source_unref(wake_);
        wake_ = nullptr;
    }
    inbox_.clear();
    if (notify && on_closed_) on_closed_(*this);
}

}  // namespace shell::channel
