/*
 * Encodes and decodes the bridge frames. append_frame writes the three host-order numbers and then
 * the two fields. FrameReader::feed gathers stream pieces in pending_, cuts whole frames from
 * start_ onward, and keeps any incomplete tail for the next call. A size violation marks the
 * reader broken for good. Frames completed before that point stay in the caller's vector.
 */
#include "shell/channel/frames.hpp"

#include <cstring>

namespace shell::channel {
namespace {

void append_number(std::string& out, std::uint32_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

// memcpy avoids an unaligned read; the caller must ensure four bytes exist at offset.
std::uint32_t number_at(const std::string& text, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, text.data() + offset, sizeof value);
    return value;
}

}  // namespace

bool append_frame(std::string& out, std::uint32_t id, std::string_view origin, std::string_view body) {
    // The check comes before anything is appended, so out is unchanged on false, and a size within
    // the bound always fits the 32-bit field.
    if (origin.size() > kMaxFrameField || body.size() > kMaxFrameField) return false;
    out.reserve(out.size() + kFrameHeaderSize + origin.size() + body.size());
    append_number(out, id);
    append_number(out, static_cast<std::uint32_t>(origin.size()));
    append_number(out, static_cast<std::uint32_t>(body.size()));
    out.append(origin);
    out.append(body);
    return true;
}

result::Status<std::string> FrameReader::feed(std::string_view bytes, std::vector<Frame>& frames) {
    if (broken_) return result::err(std::string("the bridge connection is broken"));
    pending_.append(bytes);
    while (pending_.size() - start_ >= kFrameHeaderSize) {
        // The id sits at offset 0, the origin length at 4 and the body length at 8.
        const std::size_t origin_size = number_at(pending_, start_ + 4);
        const std::size_t body_size = number_at(pending_, start_ + 8);
        // Lengths are checked from the header alone, before waiting for the fields, so a bogus
        // length cannot make the buffer wait for or hold gigabytes.
        if (origin_size > kMaxFrameField || body_size > kMaxFrameField) {
            broken_ = true;
            return result::err(std::string("the bridge received a frame beyond the size limit"));
        }
        const std::size_t total = kFrameHeaderSize + origin_size + body_size;
        // Example: a header announcing origin 5 and body 3 needs 20 bytes; with 15 unread, the
        // loop stops and those bytes wait for the next feed.
        if (pending_.size() - start_ < total) break;
        const char* fields = pending_.data() + start_ + kFrameHeaderSize;
        frames.push_back(Frame{number_at(pending_, start_), std::string(fields, origin_size),
                               std::string(fields + origin_size, body_size)});
        start_ += total;
    }
    // Drop what has been read once it is the larger part, so that a long
    // stream neither grows the buffer nor moves bytes for every frame.
    if (start_ == pending_.size()) {
        pending_.clear();
        start_ = 0;
    } else if (start_ > pending_.size() / 2) {
        pending_.erase(0, start_);
        start_ = 0;
    }
    return result::ok_unit;
}

}  // namespace shell::channel
