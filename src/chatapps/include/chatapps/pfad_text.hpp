// Paths as people see them: the path's bytes read as UTF-8, with every
// invalid sequence shown as U+FFFD.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quelm::chatapps {

// Decodes bytes as UTF-8, replacing each maximal invalid subpart by U+FFFD.
std::string utf8_ersetzt(std::string_view bytes);

std::string pfad_text(const std::filesystem::path& pfad);

// "<system description> (os error N)", the way system errors are shown.
std::string systemfehler_text(int fehlernummer);

}  // namespace quelm::chatapps
