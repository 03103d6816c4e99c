#include "shell/channel/socket_channel.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace shell::channel {
namespace {

void make_non_blocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int fd_flags = fcntl(fd, F_GETFD);
    if (fd_flags >= 0) fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC);
}

}  // namespace

std::shared_ptr<SocketChannel> SocketChannel::open(int fd, FrameHandler on_frame, ClosedHandler on_closed) {
    std::shared_ptr<SocketChannel> channel(new SocketChannel(fd, std::move(on_frame), std::move(on_closed)));
    channel->read_watch_ = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                         &SocketChannel::on_readable, channel.get());
    return channel;
}

SocketChannel::SocketChannel(int fd, FrameHandler on_frame, ClosedHandler on_closed)
    : fd_(fd), on_frame_(std::move(on_frame)), on_closed_(std::move(on_closed)) {
    make_non_blocking(fd_);
}

SocketChannel::~SocketChannel() {
    // The watches point at this object; the owner closes the channel on the
    // main thread before letting go of it, this is the last resort.
    if (read_watch_) g_source_remove(read_watch_);
    if (write_watch_) g_source_remove(write_watch_);
    if (fd_ >= 0) ::close(fd_);
}

bool SocketChannel::is_open() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

bool SocketChannel::send(std::uint32_t id, std::string_view origin, std::string_view body) {
    bool needs_watch = false;
    {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) return false;
        if (!append_frame(outgoing_, id, origin, body)) return false;
        write_pending_locked();
        if (!outgoing_.empty() && !room_watched_) {
            room_watched_ = true;
            needs_watch = true;
        }
    }
    if (needs_watch) {
        // Attach the watch through the main context, which runs this at once
        // where it can and otherwise on its next iteration; the watch itself
        // is guarded by the mutex either way.
        auto* keep = new std::weak_ptr<SocketChannel>(weak_from_this());
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                if (auto channel = static_cast<std::weak_ptr<SocketChannel>*>(data)->lock()) {
                    channel->watch_for_room();
                }
                return G_SOURCE_REMOVE;
            },
            keep, [](gpointer data) { delete static_cast<std::weak_ptr<SocketChannel>*>(data); });
    }
    return true;
}

void SocketChannel::write_pending_locked() {
    std::size_t written = 0;
    while (written < outgoing_.size()) {
        ssize_t n = ::send(fd_, outgoing_.data() + written, outgoing_.size() - written, MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Full (EAGAIN) or broken: the read watch sees a broken peer.
            break;
        }
    }
    outgoing_.erase(0, written);
}

void SocketChannel::watch_for_room() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || write_watch_) return;
    write_watch_ = g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP),
                                 &SocketChannel::on_writable, this);
}

gboolean SocketChannel::on_writable(gint, GIOCondition condition, gpointer self) {
    auto* channel = static_cast<SocketChannel*>(self);
    std::lock_guard lock(channel->mutex_);
    if (!(condition & (G_IO_ERR | G_IO_HUP))) channel->write_pending_locked();
    if (!channel->outgoing_.empty() && !(condition & (G_IO_ERR | G_IO_HUP))) return G_SOURCE_CONTINUE;
    channel->write_watch_ = 0;
    channel->room_watched_ = false;
    return G_SOURCE_REMOVE;
}

gboolean SocketChannel::on_readable(gint, GIOCondition, gpointer self) {
    // A handler may drop the last outside reference while frames are
    // delivered; keep the channel alive until this call returns.
    auto channel = static_cast<SocketChannel*>(self)->shared_from_this();
    channel->read_available();
    return channel->read_watch_ ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void SocketChannel::read_available() {
    char buffer[64 * 1024];
    std::vector<Frame> frames;
    bool ended = false;
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (!reader_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), frames)) {
                ended = true;
                break;
            }
            if (static_cast<std::size_t>(n) < sizeof buffer) break;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
    }
    for (auto& frame : frames) {
        if (!is_open()) return;
        on_frame_(*this, std::move(frame));
    }
    if (ended && is_open()) end(true);
}

void SocketChannel::close() { end(false); }

void SocketChannel::end(bool notify) {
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
        outgoing_.clear();
    }
    if (notify && on_closed_) on_closed_(*this);
}

}  // namespace shell::channel
