// How the editor writes the keys and strings it creates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace toml::detail {

// A basic string "…" with the escapes TOML requires and nothing more.
std::string basic_string_text(std::string_view valid_utf8);

// A bare key where the key allows it, else a basic string.
std::string key_text(std::string_view key);

// Keys joined by ".".
std::string key_path_text(const std::vector<std::string_view>& keys);

}  // namespace toml::detail
