#include "shell/tray/pixmap.hpp"

#include <string>

namespace shell::tray {

Result<Pixmap> Pixmap::from_rgba(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> rgba) {
    if (width <= 0 || height <= 0)
        return fail("an icon needs a positive width and height, not " + std::to_string(width) + "x" +
                    std::to_string(height));
    const auto expected = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    if (rgba.size() != expected)
        return fail("an icon of " + std::to_string(width) + "x" + std::to_string(height) + " pixels needs " +
                    std::to_string(expected) + " RGBA bytes, not " + std::to_string(rgba.size()));
    Pixmap pixmap{width, height, std::vector<std::uint8_t>(rgba.size())};
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        pixmap.argb[i] = rgba[i + 3];
        pixmap.argb[i + 1] = rgba[i];
        pixmap.argb[i + 2] = rgba[i + 1];
        pixmap.argb[i + 3] = rgba[i + 2];
    }
    return pixmap;
}

}  // namespace shell::tray
