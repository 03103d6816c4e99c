// Reading JSON lines as test data of the web platform writes them: strings
// may hold lone UTF-16 surrogates, which stand for U+FFFD in a URL.
#pragma once

#include <string>
#include <string_view>

namespace url_probe {

// `line` with every "\uXXXX" escape of a lone surrogate turned into
// "\uFFFD", so a strict JSON reader accepts it.
std::string replace_lone_surrogate_escapes(std::string_view line);

}  // namespace url_probe
