#pragma once

#include <cstddef>
#include <string>

namespace toml {

// Why a text is not a TOML 1.0 document, and where (1-based line; column
// counted in characters, tab counting as one).
struct ParseError {
    std::size_t line = 0;
    std::size_t column = 0;
    std::string message;
};

}  // namespace toml
