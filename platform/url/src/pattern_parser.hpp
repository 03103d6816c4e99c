// Pattern strings of the URL Pattern standard: parsing them into part
// lists and writing part lists back as canonical pattern strings.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.hpp"

namespace url::detail {

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier { none, optional, zero_or_more, one_or_more };

struct Part {
    PartType type = PartType::fixed_text;
    std::string value;  // the fixed text; empty for wildcards
    Modifier modifier = Modifier::none;
    std::string name;
    std::string prefix;
    std::string suffix;
};

struct PatternOptions {
    char delimiter = '\0';  // '\0': none
    char prefix = '\0';     // '\0': none
};

inline constexpr PatternOptions default_options{};
inline constexpr PatternOptions hostname_options{'.', '\0'};
inline constexpr PatternOptions pathname_options{'/', '/'};

// Canonicalises fixed text of a component, or says why it cannot.
using EncodingCallback = std::function<result::Result<std::string, std::string>(std::string_view)>;

// Regular-expression groups other than the two that spell out the
// built-in wildcards are refused: matching here works without a
// regular-expression engine.
result::Result<std::vector<Part>, std::string> parse_pattern_string(std::string_view input,
                                                                    const PatternOptions& options,
                                                                    const EncodingCallback& encode);

std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

// Pattern syntax characters in `input` escaped with '\'.
std::string escape_pattern_string(std::string_view input);

}  // namespace url::detail
