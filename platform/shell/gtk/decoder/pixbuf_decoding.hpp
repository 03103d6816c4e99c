// Decoding one encoded picture with gdk-pixbuf, in the calling process:
// every format its loaders read (PNG, JPEG, ICO, GIF, SVG, …). A picture
// whose header announces more pixels than allowed is refused from that
// header, before its pixels are decoded. Needs no display.
//
// The program does not call this itself: the picture decoder program does,
// under its resource limits (quelm-image-decoder), so that a decoder that
// runs away cannot take the program with it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "result/result.hpp"

namespace shell::gtk {

// RGBA pixels, four bytes per pixel, row after row, no padding.
struct DecodedPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

struct DecodeRefusal {
    enum class Why { unreadable, too_many_pixels, out_of_memory };
    Why why = Why::unreadable;
    std::string text;              // English, for the page
    std::uint64_t width = 0;       // the announced size, for too_many_pixels
    std::uint64_t height = 0;
};

result::Result<DecodedPicture, DecodeRefusal> decode_with_pixbuf(std::span<const std::uint8_t> encoded,
                                                                 std::uint64_t max_pixels);

}  // namespace shell::gtk
