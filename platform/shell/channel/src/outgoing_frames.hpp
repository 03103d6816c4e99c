// The frames a channel has queued but not yet written, in order, with the
// offset of what the socket has taken of the first. Writing costs what is
// written: a frame's fields are handed to the socket where they lie, and a
// frame leaves the queue, its memory and its token with it, once written
// whole. Not thread-safe: the channel guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "shell/channel/frames.hpp"

namespace shell::channel::detail {

// Kept alive until its frame is written or the queue dropped.
using Token = std::shared_ptr<void>;

class OutgoingFrames {
public:
    // False (nothing queued) when a field is longer than kMaxFrameField.
    bool push(std::uint32_t id, std::string origin, std::string body, Token until_written);

    // Writes as much as the non-blocking socket takes; the tokens of frames
    // written whole move into `released`, so that the caller lets go of them
    // outside its lock. False when the socket is broken.
    bool write_to(int fd, std::vector<Token>& released);

    // Drops every frame, handing their tokens to `released`.
    void clear(std::vector<Token>& released);

    std::size_t bytes() const { return bytes_; }
    bool empty() const { return frames_.empty(); }

private:
    struct Queued {
        char header[kFrameHeaderSize];
        std::string origin;
        std::string body;
        Token token;
        std::size_t size() const { return kFrameHeaderSize + origin.size() + body.size(); }
    };

    void consume(std::size_t written, std::vector<Token>& released);

    std::deque<Queued> frames_;
    std::size_t offset_ = 0;  // bytes of frames_.front() already written
    std::size_t bytes_ = 0;   // unwritten bytes in all
};

}  // namespace shell::channel::detail
