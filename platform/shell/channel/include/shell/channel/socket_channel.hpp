// One end of a bridge connection: a non-blocking stream socket watched on
// the default main context, reading and writing bridge frames.
//
// Frames arrive on the main thread, a slice at a time: those of one read
// beyond the first few are handed on from later main-loop dispatches, so
// that input and other sockets get their turn in between. Sending works from any thread and never waits: the bytes go
// out at once when the socket takes them, and whatever it does not take is
// written by the main loop as soon as the socket has room.
//
// A channel may bound its unwritten bytes (FlowBounds). Past the bound it
// hands on no further frame and reads nothing more from its socket, so the
// peer's requests wait on the peer's side, until the peer has read enough
// of what is queued for it.
#pragma once

#include <glib.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/channel/frames.hpp"

namespace shell::channel {

namespace detail {
class OutgoingFrames;
}

struct FlowBounds {
    // Reading stops once more than this many bytes wait to be written...
    std::size_t pause_above = std::numeric_limits<std::size_t>::max();
    // ...and starts again once fewer than this many do.
    std::size_t resume_below = std::numeric_limits<std::size_t>::max();
};

// The program's end of a page's connection. Past two of the largest frames
// no further request is handed on: while the page takes one whole answer
// the next is ready. Answers of calls already handed on (made on workers)
// still join the queue; the page's budget bounds those. Reading resumes
// once no more than one such answer is left.
inline constexpr FlowBounds kAnswerBounds{2 * (kFrameHeaderSize + kMaxFrameField),
                                          kFrameHeaderSize + kMaxFrameField};

class SocketChannel : public std::enable_shared_from_this<SocketChannel> {
public:
    using FrameHandler = std::function<void(SocketChannel&, Frame)>;
    using ClosedHandler = std::function<void(SocketChannel&)>;

    // Takes over `fd` and starts watching it; call on the main thread.
    // `on_closed` runs once when the peer goes away or the stream breaks
    // (not after close()). Without bounds reading never stops, as the end
    // that only sends requests needs: if both ends stopped, each would wait
    // for the other.
    static std::shared_ptr<SocketChannel> open(int fd, FrameHandler on_frame, ClosedHandler on_closed,
                                               FlowBounds bounds = {});

    ~SocketChannel();
    SocketChannel(const SocketChannel&) = delete;
    SocketChannel& operator=(const SocketChannel&) = delete;

    // Queues one frame; answers false once the channel is closed or the
    // frame is too long. `until_written` is kept until the frame has been
    // written whole to the socket or the channel closes, and let go of
    // outside the channel's lock.
    bool send(std::uint32_t id, std::string_view origin, std::string body,
              std::shared_ptr<void> until_written = {});

    // Stops watching and closes the socket; call on the main thread.
    void close();

    bool is_open() const;
    // Bytes queued and not yet taken by the socket.
    std::size_t unwritten_bytes() const;

private:
    SocketChannel(int fd, FrameHandler on_frame, ClosedHandler on_closed, FlowBounds bounds);

    static gboolean on_wake(gpointer self);
    static gboolean on_readable(gint fd, GIOCondition condition, gpointer self);
    static gboolean on_writable(gint fd, GIOCondition condition, gpointer self);

    bool read_available();        // main thread; false once the stream ended
    void hand_on();               // main thread: the next slice, then reading again
    void watch_reading();         // main thread
    void hand_on_later();         // any thread
    void wake_locked();           // needs mutex_: on_wake runs on the main thread
    // Needs mutex_; true when reading may resume. Tokens of written frames
    // go to `released`.
    bool write_pending_locked(std::vector<std::shared_ptr<void>>& released);
    void watch_for_room();        // main thread
    bool paused() const;
    void end(bool notify);

    const FlowBounds bounds_;
    GSource* wake_ = nullptr;   // made, attached and freed on the main thread; woken under mutex_
    mutable std::mutex mutex_;  // fd_, outgoing_ and the members down to write_watch_
    int fd_;
    std::unique_ptr<detail::OutgoingFrames> outgoing_;
    bool paused_ = false;          // past the bound, not yet below the lower mark
    bool room_watched_ = false;    // a write watch is attached or on its way
    bool room_wanted_ = false;     // on_wake is to attach the write watch
    bool hand_on_wanted_ = false;  // on_wake is to call hand_on()
    guint write_watch_ = 0;
    guint read_watch_ = 0;       // main thread only, as are the members below
    FrameReader reader_;
    std::deque<Frame> inbox_;    // read, not yet handed on
    bool peer_ended_ = false;    // the stream ended after the frames in inbox_
    FrameHandler on_frame_;
    ClosedHandler on_closed_;
};

}  // namespace shell::channel
