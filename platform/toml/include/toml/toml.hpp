// The format-preserving TOML 1.0 document editor.
#pragma once

#include "toml/document.hpp"
#include "toml/item.hpp"
#include "toml/parse_error.hpp"
#include "toml/table.hpp"
