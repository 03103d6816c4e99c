// Codex's TOML configuration file, edited in place so that everything the
// program does not touch keeps its exact text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "result/result.hpp"
#include "toml/document.hpp"

namespace quelm::chatapps {

// A missing file is an empty document; a leading BOM is skipped.
result::Result<toml::Document, std::string> toml_lesen(const std::filesystem::path& pfad);

// Whether the root's table-like `mcp_servers` holds the key
// `kalmwerde-studio`, whatever its item.
bool toml_eingetragen(toml::Document& dokument);

// Sets `url` of the entry table (adresse given) or removes the entry, then
// writes the whole document back.
result::Status<std::string> toml_eintragen(const std::filesystem::path& pfad,
                                           const std::optional<std::string>& adresse);

}  // namespace quelm::chatapps
