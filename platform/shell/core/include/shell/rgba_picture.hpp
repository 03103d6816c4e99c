// A picture as RGBA bytes, the one form in which the shell passes pictures
// between its parts (a page's images, menu icons, tray icons). Those who
// show one picture in several places share one immutable copy of it
// (std::shared_ptr<const RgbaPicture>) rather than a copy each.
#pragma once

#include <cstdint>
#include <vector>

namespace shell {

// Four bytes per pixel (R, G, B, A), row after row, no padding.
struct RgbaPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace shell
