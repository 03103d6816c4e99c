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
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "result/result.hpp"

namespace shell::gtk {

// RGBA pixels, four bytes per pixel, as gdk-pixbuf decoded them: rows
// `stride` bytes apart, which may be more than a row's own bytes. They are
// left where they are, so that the decoder process can write them out
// without first copying 4 bytes per pixel into memory of its own.
struct DecodedPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;
    const std::uint8_t* pixels = nullptr;
    std::shared_ptr<const void> owner;  // keeps the pixels

    std::span<const std::uint8_t> row(std::uint32_t y) const {
        return {pixels + std::size_t{y} * stride, std::size_t{width} * 4};
    }
    // Row after row, no padding.
    std::vector<std::uint8_t> packed_rgba() const;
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
