// One end of a bridge connection: a non-blocking stream socket watched on
// the default main context, reading and writing bridge frames.
//
// Frames arrive on the main thread. Sending works from any thread: the bytes
// go out at once when the socket takes them, and whatever it does not take
// is written by the main loop as soon as the socket has room, so no caller
// ever waits for the peer.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "shell/channel/frames.hpp"

namespace shell::channel {

class SocketChannel : public std::enable_shared_from_this<SocketChannel> {
public:
    using FrameHandler = std::function<void(SocketChannel&, Frame)>;
    using ClosedHandler = std::function<void(SocketChannel&)>;

    // Takes over `fd` and starts watching it; call on the main thread.
    // `on_closed` runs once when the peer goes away or the stream breaks
    // (not after close()).
    static std::shared_ptr<SocketChannel> open(int fd, FrameHandler on_frame, ClosedHandler on_closed);

    ~SocketChannel();
    SocketChannel(const SocketChannel&) = delete;
    SocketChannel& operator=(const SocketChannel&) = delete;

    // Queues one frame; answers false once the channel is closed or the
    // frame is too long.
    bool send(std::uint32_t id, std::string_view origin, std::string_view body);

    // Stops watching and closes the socket; call on the main thread.
    void close();

    bool is_open() const;

private:
    SocketChannel(int fd, FrameHandler on_frame, ClosedHandler on_closed);

    static gboolean on_readable(gint fd, GIOCondition condition, gpointer self);
    static gboolean on_writable(gint fd, GIOCondition condition, gpointer self);

    void read_available();
    void write_pending_locked();  // needs mutex_
    void watch_for_room();        // main thread
    void end(bool notify);

    mutable std::mutex mutex_;  // fd_, outgoing_, room_watched_, write_watch_
    int fd_;
    std::string outgoing_;
    bool room_watched_ = false;  // a write watch is attached or on its way
    guint read_watch_ = 0;       // main thread only
    guint write_watch_ = 0;
    FrameReader reader_;     // main thread only
    FrameHandler on_frame_;
    ClosedHandler on_closed_;
};

}  // namespace shell::channel
