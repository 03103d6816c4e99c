// Path names as the export folder uses them.
#pragma once

#include <filesystem>
#include <optional>

namespace quelm::exportordner {

// The final component of a path, trailing separators and a final "."
// disregarded; none for the root, the empty path and a path ending in "..".
std::optional<std::filesystem::path> letzte_komponente(const std::filesystem::path& pfad);

}  // namespace quelm::exportordner
