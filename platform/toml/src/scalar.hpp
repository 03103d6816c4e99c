// Numbers and date-times: tokens of letters, digits and "_.:+-".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace toml::detail {

struct Node;

// True when the token has the shape of a date or a time of day
// ("1979-05-27…", "07:32…").
bool looks_like_datetime(std::string_view token);

// Each fills kind and value of `out` and answers nothing, or answers why
// the token is not a valid TOML value.
std::optional<std::string> read_number(std::string_view token, Node& out);
std::optional<std::string> read_datetime(std::string_view token, Node& out);

}  // namespace toml::detail
