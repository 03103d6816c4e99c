// Fuzzes URL patterns: the constructor-string parser, canonicalisation and
// matching. The text before the first newline is the pattern, the rest the
// URL it is tested on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/url.hpp"
#include "url/url_pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = text.find('\n');
    const std::string_view pattern_text = text.substr(0, newline);
    auto pattern = url::UrlPattern::parse(pattern_text);
    auto defaulted = url::UrlPattern::parse_with_wildcard_defaults(pattern_text);
    // The defaults only widen components; they never make a pattern valid or invalid.
    if (pattern.ok() != defaulted.ok()) std::abort();
    if (!pattern || newline == std::string_view::npos) return 0;
    auto u = url::Url::parse(text.substr(newline + 1));
    if (!u) return 0;
    // Anything the plain pattern admits, the defaulted one admits too.
    if (pattern->test(*u) && !defaulted->test(*u)) std::abort();
    return 0;
}
