// The strict JSON reader: RFC 8259 with this program's limits (at most
// JSON_TIEFE_MAX nested containers, numbers within the range of a double).
// Blank text is an empty object; a byte-order mark makes the text unreadable.
// An escaped surrogate outside a pair is read and kept (json_leser.hpp).
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quelm::chatapps {

// The value, or none when the text is no readable JSON.
std::optional<nlohmann::json> json_parsen(std::string_view text);

// Whether the value holds the entry: root object, top-level `mcpServers`
// object, member `kalmwerde-studio`.
bool eingetragen_im_wert(const nlohmann::json& wert);

// The same answer as json_parsen followed by eingetragen_im_wert, without
// building the value: none when the text is no readable JSON.
std::optional<bool> eintrag_streng(std::string_view text);

}  // namespace quelm::chatapps
