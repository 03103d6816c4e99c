// Decodes the pictures that pages hand the bridge, with gdk-pixbuf: every
// format its loaders read (PNG, JPEG, ICO, GIF, …). Needs no display.
#pragma once

#include "shell/bridge/image_group.hpp"

namespace shell::gtk {

class PixbufDecoder final : public ImageDecoder {
public:
    result::Result<RgbaImage, std::string> decode(std::span<const std::uint8_t> encoded,
                                                  std::uint64_t max_pixels) const override;
};

}  // namespace shell::gtk
