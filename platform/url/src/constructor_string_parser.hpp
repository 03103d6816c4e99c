// The URL Pattern standard's parser for constructor strings: splits
// "https://example.com:8080/path/*?q#h" into its component patterns.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result/result.hpp"
#include "url/url_pattern.hpp"

namespace url::detail {

// One pattern text per component; none for components the string leaves out.
using PatternInit = std::array<std::optional<std::string>, component_count>;

// Whether a protocol pattern matches one of the special schemes; the
// parser needs to know this before it can go on.
using SpecialSchemeTest = std::function<result::Result<bool, std::string>(std::string_view protocol_pattern)>;

result::Result<PatternInit, std::string> parse_constructor_string(std::string_view input,
                                                                  const SpecialSchemeTest& matches_special_scheme);

}  // namespace url::detail
