// Texts a page gives that are shown or named somewhere with room for only
// so much: taken with a length bound, so that the program never keeps more
// of them than could be shown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "answering.hpp"
#include "shell/bridge/arguments.hpp"

namespace shell::detail {

// Refuses `text`, the argument under `key`, when it is longer than
// `max_bytes` (in UTF-8).
inline result::Status<nlohmann::json> within_bound(const PageCall& call, std::string_view key, std::string_view text,
                                                   std::size_t max_bytes) {
    if (text.size() <= max_bytes) return result::ok_unit;
    return result::err(command_error(call, "\"" + std::string(key) + "\" may have at most " +
                                               std::to_string(max_bytes) + " bytes (UTF-8), but has " +
                                               std::to_string(text.size()) + "."));
}

// The text under `key`, none when missing or null; refused past `max_bytes`.
inline result::Result<std::optional<std::string>, nlohmann::json> bounded_text(const PageCall& call,
                                                                               std::string_view key,
                                                                               std::size_t max_bytes) {
    // Measured where it stands: a text past the bound is never copied.
    auto text = text_in_place(call, key, true);
    if (!text) return result::err(std::move(text).error());
    if (!text.value()) return std::optional<std::string>{};
    if (auto fits = within_bound(call, key, *text.value(), max_bytes); !fits) return result::err(fits.error());
    return std::optional<std::string>(std::string(*text.value()));
}

}  // namespace shell::detail
