// About how much memory a parsed payload takes, which a call under way
// holds against its page's budget: a long array of small numbers takes
// many times its text once parsed.
#pragma once

#include <cstddef>

#include "shell/bridge/page_call.hpp"

namespace shell::detail {

// The payload must be nested no deeper than a request may be
// (kMaxRequestDepth): the count walks it recursively.
std::size_t payload_footprint(const Payload& payload);

}  // namespace shell::detail
