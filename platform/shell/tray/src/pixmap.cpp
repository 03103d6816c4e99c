/*
 * Builds and checks Pixmap values, which hold a shared immutable RGBA picture, and converts their
 * bytes to ARGB order. from_rgba goes through of, so fits checks the pictures both make.
 */
#include "shell/tray/pixmap.hpp"

#include <limits>
#include <string>

namespace shell::tray {

namespace {

// Width and height must lie in 1..INT32_MAX; both then fit in 31 bits, so width * height * 4
// cannot overflow 64 bits. A 16x16 icon needs exactly 1024 bytes; any other count fails.
Status fits(std::uint64_t width, std::uint64_t height, std::size_t bytes) {
    constexpr std::uint64_t largest = std::numeric_limits<std::int32_t>::max();
    if (width == 0 || height == 0 || width > largest || height > largest)
        return fail("an icon needs a positive width and height, not " + std::to_string(width) + "x" +
                    std::to_string(height));
    const std::uint64_t expected = width * height * 4;
    if (bytes != expected)
        return fail("an icon of " + std::to_string(width) + "x" + std::to_string(height) + " pixels needs " +
                    std::to_string(expected) + " RGBA bytes, not " + std::to_string(bytes));
    return result::ok_unit;
}

}  // namespace

Result<Pixmap> Pixmap::of(std::shared_ptr<const RgbaPicture> picture) {
    if (!picture) return fail("an icon needs a picture");
    if (auto ok = fits(picture->width, picture->height, picture->rgba.size()); !ok) return result::err(ok.error());
    return Pixmap(std::move(picture));
}

// Signs are checked before the casts to uint32, where -1 would become a huge width. The bytes are
// copied into a new shared picture.
Result<Pixmap> Pixmap::from_rgba(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> rgba) {
    if (width <= 0 || height <= 0)
        return fail("an icon needs a positive width and height, not " + std::to_string(width) + "x" +
                    std::to_string(height));
    return of(std::make_shared<const RgbaPicture>(RgbaPicture{static_cast<std::uint32_t>(width),
                                                              static_cast<std::uint32_t>(height),
                                                              std::vector<std::uint8_t>(rgba.begin(), rgba.end())}));
}

// Moves alpha in front of each 4-byte pixel: R G B A becomes A R G B. A picture accepted by fits
// has a multiple of 4 bytes, so i + 3 stays in range.
std::vector<std::uint8_t> Pixmap::argb() const {
    const std::vector<std::uint8_t>& rgba = picture_->rgba;
    std::vector<std::uint8_t> argb(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        argb[i] = rgba[i + 3];
        argb[i + 1] = rgba[i];
        argb[i + 2] = rgba[i + 1];
        argb[i + 3] = rgba[i + 2];
    }
    return argb;
}

}  // namespace shell::tray
