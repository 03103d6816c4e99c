// Where the first frame of a GIF ends: the bytes up to the end of the first
// picture's data, which with the trailer after them are a GIF of that frame
// alone. A loader handed those decodes one frame, however many the
// animation has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace shell::gtk {

inline constexpr std::uint8_t kGifTrailer = 0x3b;

// None for bytes that are no GIF, for a GIF of one frame (nothing to cut)
// and for blocks that cannot be followed to that end: the loader then
// judges the bytes whole.
std::optional<std::size_t> gif_first_frame_end(std::span<const std::uint8_t> bytes);

}  // namespace shell::gtk
