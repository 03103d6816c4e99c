#include "gif_first_frame.hpp"

#include <cstring>

namespace shell::gtk {
namespace {

constexpr std::size_t kHeader = 6;            // "GIF87a" or "GIF89a"
constexpr std::size_t kScreenDescriptor = 7;  // width, height, flags, background, aspect
constexpr std::size_t kImageDescriptor = 9;   // left, top, width, height, flags
constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2c;

// The size of the colour table that `flags` announces, if any.
std::size_t colour_table(std::uint8_t flags) { return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0; }

// Skips data sub-blocks (a length byte, that many bytes) up to the empty one.
std::optional<std::size_t> after_sub_blocks(std::span<const std::uint8_t> bytes, std::size_t at) {
    while (at < bytes.size()) {
        const std::size_t length = bytes[at];
        at += 1 + length;
        if (length == 0) return at;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> gif_first_frame_end(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeader + kScreenDescriptor || std::memcmp(bytes.data(), "GIF8", 4) != 0) return std::nullopt;
    std::size_t at = kHeader + kScreenDescriptor + colour_table(bytes[kHeader + 4]);
    while (at < bytes.size()) {
        if (bytes[at] == kExtension) {
            auto next = after_sub_blocks(bytes, at + 2);  // the introducer and the label
            if (!next) return std::nullopt;
            at = *next;
        } else if (bytes[at] == kImage) {
            if (at + 1 + kImageDescriptor >= bytes.size()) return std::nullopt;
            at += 1 + kImageDescriptor + colour_table(bytes[at + kImageDescriptor]);
            auto end = after_sub_blocks(bytes, at + 1);  // the LZW code size
            if (!end || *end >= bytes.size() || bytes[*end] == kGifTrailer) return std::nullopt;
            return end;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace shell::gtk
