// The JSON configuration files of Claude Desktop, Claude Code and Cursor:
// strict reading, the entry test and writing the entry.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "result/result.hpp"

namespace quelm::chatapps {

// Deeper files are not readable JSON; nothing deeper is ever held in memory,
// so no recursion over a value can overflow the stack.
inline constexpr std::size_t JSON_TIEFE_MAX = 128;

// A missing file and blank text (Unicode White_Space) are an empty object.
// Otherwise the whole text must be one JSON value (RFC 8259, no BOM, no
// comments). Errors are German messages ending in "— nichts geändert.".
result::Result<nlohmann::json, std::string> json_lesen(const std::filesystem::path& pfad);

// Whether the root object's top-level `mcpServers` object has the member
// `kalmwerde-studio`, whatever its value. False for anything unreadable and
// without a path.
bool json_eingetragen(const std::optional<std::filesystem::path>& pfad);

// Sets (eintrag given) or removes the member `kalmwerde-studio` of
// `mcpServers` and rewrites the whole file, keys sorted, two-space indent.
result::Status<std::string> json_eintragen(const std::filesystem::path& pfad,
                                           const std::optional<nlohmann::json>& eintrag);

// The pretty form the files are written in (no final line feed): keys
// sorted, two-space indent, only the quotation mark, the reverse solidus and
// control characters escaped, and an escaped surrogate that was read outside
// a pair written back as that escape. None when a text holds bytes that are
// no UTF-8.
std::optional<std::string> json_text(const nlohmann::json& wert);

// The writer's complaint about such bytes.
inline constexpr std::string_view TEXT_KEIN_UTF8_TEXT = "a text is not valid UTF-8";

}  // namespace quelm::chatapps
