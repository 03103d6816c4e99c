// An icon picture for the status-notifier protocol. It shares the pixels of
// the picture it shows instead of keeping a copy of its own: the protocol's
// ARGB32 form is made only for the moment it is sent.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "shell/error.hpp"
#include "shell/rgba_picture.hpp"

namespace shell::tray {

class Pixmap {
public:
    // Fails when the size is not positive or the length does not match it.
    static Result<Pixmap> of(std::shared_ptr<const RgbaPicture> picture);
    // From RGBA bytes, four per pixel, row by row, into a picture of its own.
    static Result<Pixmap> from_rgba(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> rgba);

    std::int32_t width() const { return static_cast<std::int32_t>(picture_->width); }
    std::int32_t height() const { return static_cast<std::int32_t>(picture_->height); }
    const std::shared_ptr<const RgbaPicture>& picture() const { return picture_; }
    // The pixels as ARGB32, row by row, each in network byte order: A, R, G, B.
    std::vector<std::uint8_t> argb() const;

private:
    explicit Pixmap(std::shared_ptr<const RgbaPicture> picture) : picture_(std::move(picture)) {}
    std::shared_ptr<const RgbaPicture> picture_;
};

}  // namespace shell::tray
