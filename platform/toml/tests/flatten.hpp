// A compact, readable view of a document's values for the tests:
// one "path=type:value" line per plain value, tables and arrays as paths.
#pragma once

#include <string>

#include "toml/toml.hpp"

namespace toml_test {

// e.g. "a.b=integer:1\nlist[0]=string:x\n"; empty tables and arrays show
// as "t={}" and "a=[]".
std::string flatten(const toml::Table& root);

// Parses `text`; the flattened values, or "ERROR" when it is invalid.
std::string flatten_text(std::string_view text);

}  // namespace toml_test
