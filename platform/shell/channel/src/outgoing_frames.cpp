/*
 * Queues encoded frames for a non-blocking socket and writes them with gathered sendmsg calls.
 * offset_ counts the bytes of the front frame that have already gone out, and bytes_ counts all
 * unwritten bytes. As frames complete, their tokens move into the caller's released vector rather
 * than being destroyed here.
 */
#include "outgoing_frames.hpp"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace shell::channel::detail {
namespace {

// Frames gathered into one sendmsg; each is three pieces.
constexpr std::size_t kFramesPerWrite = 64;

// Drops the first skip bytes across successive pieces. Example: with skip 15, a 12-byte header is
// left out and skip becomes 3, so a 5-byte origin yields a 2-byte piece. An empty field adds no
// piece.
void add_piece(std::vector<iovec>& pieces, const char* data, std::size_t size, std::size_t& skip) {
    if (skip >= size) {
        skip -= size;
        return;
    }
    pieces.push_back(iovec{const_cast<char*>(data) + skip, size - skip});
    skip = 0;
}

}  // namespace

bool OutgoingFrames::push(std::uint32_t id, std::string origin, std::string body, Token until_written) {
    // The check comes first, so a refused frame leaves the queue and bytes_ untouched.
    if (origin.size() > kMaxFrameField || body.size() > kMaxFrameField) return false;
    Queued& frame = frames_.emplace_back();
    const std::uint32_t numbers[3] = {id, static_cast<std::uint32_t>(origin.size()),
                                      static_cast<std::uint32_t>(body.size())};
    // The header is stored in host order, byte for byte as append_frame would write it.
    std::memcpy(frame.header, numbers, sizeof numbers);
    frame.origin = std::move(origin);
    frame.body = std::move(body);
    frame.token = std::move(until_written);
    bytes_ += frame.size();
    return true;
}

bool OutgoingFrames::write_to(int fd, std::vector<Token>& released) {
    std::vector<iovec> pieces;
    while (!frames_.empty()) {
        pieces.clear();
        // Starting skip at offset_ keeps the already-sent part of the front frame from going out
        // twice.
        std::size_t skip = offset_;
        // A batch holds at most 64 frames, or 192 pieces; the outer loop sends the next batch once
        // one is taken.
        for (std::size_t i = 0; i < frames_.size() && i < kFramesPerWrite; ++i) {
            const Queued& frame = frames_[i];
            add_piece(pieces, frame.header, kFrameHeaderSize, skip);
            add_piece(pieces, frame.origin.data(), frame.origin.size(), skip);
            add_piece(pieces, frame.body.data(), frame.body.size(), skip);
        }
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = pieces.size();
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE.
        const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n > 0) {
            consume(static_cast<std::size_t>(n), released);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // True means the socket is full and the rest waits for room; a zero return or any
            // other error gives false.
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    return true;
}

void OutgoingFrames::consume(std::size_t written, std::vector<Token>& released) {
    bytes_ -= written;
    while (written > 0) {
        const std::size_t rest = frames_.front().size() - offset_;
        // Example: the front frame is 20 bytes with offset_ 5, so 15 remain. Writing 10 moves
        // offset_ to 15, while writing 25 pops the frame and carries 10 bytes over to the next
        // one.
        if (written < rest) {
            offset_ += written;
            return;
        }
        written -= rest;
        offset_ = 0;
        if (frames_.front().token) released.push_back(std::move(frames_.front().token));
        frames_.pop_front();
    }
}

// Every queued frame's token is released, including one whose frame was only partly written.
void OutgoingFrames::clear(std::vector<Token>& released) {
    for (auto& frame : frames_)
        if (frame.token) released.push_back(std::move(frame.token));
    frames_.clear();
    offset_ = 0;
    bytes_ = 0;
}

}  // namespace shell::channel::detail
