// The bridge's wire format between a web process and the program.
//
// Requests and answers travel as frames on a stream socket: a header of three
// 32-bit numbers in host order (the request id, the origin's length and the
// body's length), then the origin and the body. Answers carry the id of their
// request and an empty origin. Both ends run on the same machine, so host
// order is the order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.hpp"

namespace shell::channel {

struct Frame {
    std::uint32_t id = 0;
    std::string origin;  // the calling document's own origin; empty in answers
    std::string body;    // the request or answer text, unchanged
};

// No command of the program needs more than a few kilobytes, and nothing
// beyond this bound is ever read: the web process answers a longer request
// itself, and a longer field from a broken peer ends the connection before
// its bytes are taken.
inline constexpr std::size_t kMaxFrameField = 16u << 20;
inline constexpr std::size_t kFrameHeaderSize = 3 * sizeof(std::uint32_t);

// Appends the encoded frame to `out`; false (nothing appended) when a field
// is longer than kMaxFrameField.
bool append_frame(std::string& out, std::uint32_t id, std::string_view origin, std::string_view body);

// Cuts a byte stream back into frames, however the stream was split up.
class FrameReader {
public:
    // Takes the next bytes and appends every frame they complete to `frames`.
    // An error means the stream is broken; the reader stays broken.
    result::Status<std::string> feed(std::string_view bytes, std::vector<Frame>& frames);

private:
    std::string pending_;
    std::size_t start_ = 0;  // first unread byte of pending_
    bool broken_ = false;
};

}  // namespace shell::channel
