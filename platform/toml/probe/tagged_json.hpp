// A document in the tagged JSON form of the common TOML test suites: tables
// become objects, arrays arrays, and every plain value {"type", "value"}.
#pragma once

#include <nlohmann/json.hpp>

#include "toml/toml.hpp"

namespace toml_probe {

nlohmann::ordered_json tagged_json(const toml::Table& table);

// Shortest decimal text that reads back as the same double; "inf", "-inf", "nan".
std::string float_text(double value);

}  // namespace toml_probe
