// Writes a file shaped like a long-used ~/.claude.json: a few top-level
// settings, a top-level `mcpServers`, and many projects with long histories
// of long strings, numbers and nested objects.
#pragma once

#include <cstddef>
#include <filesystem>

namespace quelm::bench {

// Writes about `ziel_bytes` bytes; answers the exact size.
std::size_t claude_json_erzeugen(const std::filesystem::path& pfad, std::size_t ziel_bytes);

}  // namespace quelm::bench
