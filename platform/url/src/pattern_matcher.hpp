// Matching a component text against a part list without a
// regular-expression engine. The outcome is the one the standard's
// generated expression "^...$" gives; only which text each group would
// capture is not computed, since nothing here needs it.
#pragma once

#include <string_view>
#include <vector>

#include "pattern_parser.hpp"

namespace url::detail {

struct CompiledComponent {
    std::vector<Part> parts;
    PatternOptions options;
};

// Runs in O(parts * n^2) time at worst for a text of n bytes, whatever the
// pattern: no backtracking blow-up.
bool matches(const CompiledComponent& component, std::string_view text);

}  // namespace url::detail
