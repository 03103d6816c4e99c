/*
 * Declares print_document, which turns a DocState back into TOML text; DocState is only
 * forward-declared here.
 */
#pragma once

#include <string>

namespace toml::detail {

struct DocState;

std::string print_document(const DocState& doc);

}  // namespace toml::detail
