#pragma once

#include <optional>
#include <string_view>

#include "toml/parse_error.hpp"

namespace toml::detail {

struct DocState;

// Reads `text` (without byte-order mark) into the empty `doc`.
std::optional<ParseError> parse_into(std::string_view text, DocState& doc);

}  // namespace toml::detail
