// An icon as a PNG file, for hosts that take icons by name from a folder
// (the item's IconThemePath) rather than as pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/error.hpp"
#include "shell/tray/pixmap.hpp"

namespace shell::tray {

// The picture as PNG bytes (8-bit RGBA).
std::vector<std::uint8_t> png_of(const Pixmap& pixmap);

// Writes "<name>.png" into `folder` through a temporary file and a rename,
// so that a host never reads half a picture.
Status write_icon_file(const std::filesystem::path& folder, const std::string& name, const Pixmap& pixmap);

}  // namespace shell::tray
