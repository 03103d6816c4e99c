/*
 * Builds a URL pattern from a constructor string and tests URLs against it. build() converts the
 * text with text::lossy_utf8, splits it into one pattern string per component, strips separators,
 * fills missing components with "*", and compiles each with its own options and canonicalising
 * callback. Protocol is compiled first because the port callback and the pathname options depend
 * on it. test() matches each component of a Url against its compiled pattern, and all must match.
 */
#include "url/url_pattern.hpp"

#include "constructor_string_parser.hpp"
#include "pattern_canonicalize.hpp"
#include "pattern_matcher.hpp"
#include "url_parser.hpp"
#include "text/utf8.hpp"

namespace url {

namespace detail {

namespace {

// Used to ask whether a protocol pattern can match any special scheme.
constexpr std::string_view special_schemes[] = {"ftp", "file", "http", "https", "ws", "wss"};

std::size_t index(Component c) { return static_cast<std::size_t>(c); }

// The names are in Component order, since they are indexed by index(c).
std::string_view name_of(Component c) {
    static constexpr std::string_view names[component_count] = {"protocol", "username", "password", "hostname",
                                                                "port",     "pathname", "search",   "hash"};
    return names[index(c)];
}

result::Result<CompiledComponent, std::string> compile(std::string_view pattern, const PatternOptions& options,
                                                       const EncodingCallback& encode) {
    auto parts = parse_pattern_string(pattern, options, encode);
    if (!parts) return result::err(parts.error());
    return CompiledComponent{std::move(*parts), options};
}

// True if at least one of the six schemes matches, so "http{s}?" counts as special.
bool matches_a_special_scheme(const CompiledComponent& protocol) {
    for (std::string_view scheme : special_schemes) {
        if (matches(protocol, scheme)) return true;
    }
    return false;
}

// Handed to the constructor string parser, which compiles the protocol on its own to decide this.
result::Result<bool, std::string> protocol_pattern_matches_special_scheme(std::string_view protocol_pattern) {
    auto protocol = compile(protocol_pattern, default_options, canonicalize_protocol);
    if (!protocol) return result::err(protocol.error());
    return matches_a_special_scheme(*protocol);
}

// Accepts "[::1]" as well as the escaped or grouped forms "\\[" and "{[".
bool hostname_pattern_is_an_ipv6_address(std::string_view pattern) {
    if (pattern.size() < 2) return false;
    return pattern[0] == '[' || ((pattern[0] == '{' || pattern[0] == '\\') && pattern[1] == '[');
}

// The standard's "process a URLPatternInit" for patterns without a base
// URL: only the separators that the constructor string leaves out anyway
// are stripped.
void strip_separators(PatternInit& init) {
    auto& protocol = init[index(Component::protocol)];
    if (protocol && protocol->ends_with(':')) protocol->pop_back();
    auto& search = init[index(Component::search)];
    if (search && search->starts_with('?')) search->erase(0, 1);
    auto& hash = init[index(Component::hash)];
    if (hash && hash->starts_with('#')) hash->erase(0, 1);
}

// Search and hash that are absent or empty become "*", and pathname also when it is just "/".
void apply_wildcard_defaults(PatternInit& init) {
    for (Component c : {Component::search, Component::hash}) {
        auto& value = init[index(c)];
        if (!value || value->empty()) value = "*";
    }
    auto& pathname = init[index(Component::pathname)];
    if (!pathname || pathname->empty() || *pathname == "/") pathname = "*";
}

// The scheme a protocol pattern stands for when it is plain text ("HTTPS"
// stands for https), or none for patterns such as "http{s}?".
std::optional<std::string> fixed_scheme(const CompiledComponent& protocol) {
    if (protocol.parts.size() != 1) return std::nullopt;
    const Part& part = protocol.parts.front();
    if (part.type != PartType::fixed_text || part.modifier != Modifier::none) return std::nullopt;
    return part.value;
}

}  // namespace

}  // namespace detail

struct UrlPattern::Builder {
    static result::Result<UrlPattern, PatternError> build(std::string_view text, bool wildcard_defaults) {
        using namespace detail;
        const std::string input = ::text::lossy_utf8(text);
        auto parsed = parse_constructor_string(input, protocol_pattern_matches_special_scheme);
        if (!parsed) return result::err(PatternError{parsed.error()});
        PatternInit init = std::move(*parsed);
        // Without a base URL the pattern itself must name a protocol.
        if (!init[index(Component::protocol)]) {
            return result::err(PatternError{"the pattern names no scheme, and there is no base URL to take one from"});
        }
        strip_separators(init);
        if (wildcard_defaults) apply_wildcard_defaults(init);
        // Components still unset match anything.
        for (auto& value : init) {
            if (!value) value = "*";
        }

        UrlPattern pattern;
        auto status = compile_all(pattern, init);
        if (!status) return result::err(PatternError{status.error()});
        return pattern;
    }

    // Compiles in Component order and stops at the first failure, naming the component and its
    // text in the message.
    static result::Status<std::string> compile_all(UrlPattern& pattern, const detail::PatternInit& init) {
        using namespace detail;
        const auto set = [&](Component c, const PatternOptions& options,
                             const EncodingCallback& encode) -> result::Status<std::string> {
            const std::string& text = *init[index(c)];
            auto compiled = compile(text, options, encode);
            if (!compiled) {
                return result::err(std::string(name_of(c)) + " pattern \"" + text + "\": " + compiled.error());
            }
            pattern.patterns_[index(c)] = generate_pattern_string(compiled->parts, options);
            pattern.compiled_[index(c)] = std::make_shared<const CompiledComponent>(std::move(*compiled));
            return result::ok_unit;
        };

        if (auto s = set(Component::protocol, default_options, canonicalize_protocol); !s) return s;
        if (auto s = set(Component::username, default_options, canonicalize_username); !s) return s;
        if (auto s = set(Component::password, default_options, canonicalize_password); !s) return s;
        // A bracketed hostname needs the IPv6 callback.
        const bool ipv6 = hostname_pattern_is_an_ipv6_address(*init[index(Component::hostname)]);
        const EncodingCallback hostname = ipv6 ? canonicalize_ipv6_hostname : canonicalize_hostname;
        if (auto s = set(Component::hostname, hostname_options, hostname); !s) return s;

        // Which port is the default one follows from the scheme the pattern
        // names: "HTTPS://h:443" stands for every https URL of h, while a
        // pattern for http that names port 443 keeps it.
        const CompiledComponent& protocol = *pattern.compiled_[index(Component::protocol)];
        // When the scheme is not fixed, the empty string is passed, so no port is treated as
        // default.
        const std::string scheme = fixed_scheme(protocol).value_or("");
        const EncodingCallback port = [scheme](std::string_view value) { return canonicalize_port(value, scheme); };
        if (auto s = set(Component::port, default_options, port); !s) return s;

        // Special schemes get the pathname options and encoding; others get those for opaque
        // paths.
        const bool special = matches_a_special_scheme(protocol);
        const auto s = special ? set(Component::pathname, pathname_options, canonicalize_pathname)
                               : set(Component::pathname, default_options, canonicalize_opaque_pathname);
        if (!s) return s;
        if (auto s2 = set(Component::search, default_options, canonicalize_search); !s2) return s2;
        return set(Component::hash, default_options, canonicalize_hash);
    }
};

result::Result<UrlPattern, PatternError> UrlPattern::parse(std::string_view pattern) {
    return Builder::build(pattern, false);
}

result::Result<UrlPattern, PatternError> UrlPattern::parse_with_wildcard_defaults(std::string_view pattern) {
    return Builder::build(pattern, true);
}

// The pattern string regenerated from the compiled parts, not the text given.
const std::string& UrlPattern::pattern(Component c) const { return patterns_[detail::index(c)]; }

bool UrlPattern::test(const Url& url) const {
    using detail::matches;
    // Same order as Component; an absent query or fragment is tested as the empty string.
    const std::string texts[component_count] = {
        url.scheme(), url.username(), url.password(), url.hostname(),
        url.port(),   url.pathname(), url.query().value_or(std::string()), url.fragment().value_or(std::string()),
    };
    for (std::size_t i = 0; i < component_count; ++i) {
        if (!matches(*compiled_[i], texts[i])) return false;
    }
    return true;
}

}  // namespace url
