// URL patterns as the WHATWG URL Pattern standard defines them, parsed from
// constructor strings such as "http://127.0.0.1:8100/*".
//
// The supported syntax: fixed text, '*' wildcards, named groups (":name"),
// the modifiers '?', '*' and '+' on them, groups in braces ("{...}") and
// escaped characters. Regular-expression groups ("(...)") are refused at
// parse time, so a pattern never silently matches differently than a
// browser would.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "result/result.hpp"
#include "url/url.hpp"

namespace url {

struct PatternError {
    std::string description;
};

enum class Component : std::size_t {
    protocol,
    username,
    password,
    hostname,
    port,
    pathname,
    search,
    hash,
};
inline constexpr std::size_t component_count = 8;

namespace detail {
struct CompiledComponent;
}

class UrlPattern {
public:
    // The standard's constructor-string parse, components left out of the
    // text defaulted as the standard says.
    static result::Result<UrlPattern, PatternError> parse(std::string_view pattern);

    // As parse, and then a missing or empty search or hash becomes '*', and
    // a missing or empty pathname, or "/", becomes '*': the form in which
    // access rules name the pages of a site whatever their path and query.
    static result::Result<UrlPattern, PatternError> parse_with_wildcard_defaults(std::string_view pattern);

    // Component by component: every component of `url` must match.
    bool test(const Url& url) const;

    // The canonical pattern string of one component (for instance
    // pattern(Component::port) == "8100").
    const std::string& pattern(Component c) const;

private:
    struct Builder;
    UrlPattern() = default;
    std::array<std::string, component_count> patterns_;
    // Immutable once built, so copies of a pattern share them.
    std::array<std::shared_ptr<const detail::CompiledComponent>, component_count> compiled_;
};

}  // namespace url
