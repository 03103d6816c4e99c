// An icon picture in the form the status-notifier protocol carries it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "shell/error.hpp"

namespace shell::tray {

struct Pixmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // ARGB32 pixels row by row, each in network byte order: A, R, G, B.
    std::vector<std::uint8_t> argb;

    // From RGBA bytes, four per pixel, row by row. Fails when the size is
    // not positive or the length does not match it.
    static Result<Pixmap> from_rgba(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> rgba);

    friend bool operator==(const Pixmap&, const Pixmap&) = default;
};

}  // namespace shell::tray
