// Paths as people see them, and path names as the export folder uses them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelm::exportordner {

// Decodes bytes as UTF-8, replacing each maximal invalid subpart by U+FFFD.
std::string utf8_ersetzt(std::string_view bytes);

// True when `bytes` is valid UTF-8 as it stands.
bool ist_utf8(std::string_view bytes);

std::string pfad_text(const std::filesystem::path& pfad);

// The final component of a path, trailing separators and a final "."
// disregarded; none for the root, the empty path and a path ending in "..".
std::optional<std::filesystem::path> letzte_komponente(const std::filesystem::path& pfad);

// "<system description> (os error N)", the way system errors are shown.
std::string systemfehler_text(int fehlernummer);

}  // namespace quelm::exportordner
