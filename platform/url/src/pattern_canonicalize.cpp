/*
 * Canonicalises fixed pattern text by running the URL parser on a freshly parsed dummy URL, in the
 * state for that component, and returning what the parser stored. Empty text returns empty without
 * parsing. Parser failures become messages naming the component, the value and describe's text.
 * Username and password are only percent-encoded, and IPv6 hostnames only checked and lowercased,
 * without the parser.
 */
#include "pattern_canonicalize.hpp"

#include "ascii.hpp"
#include "percent_encoding.hpp"
#include "url_parser.hpp"

namespace url::detail {

namespace {

// Each canonicaliser takes a fresh dummy, so no parser state carries over from one call to the
// next.
Url dummy_url() {
    auto dummy = UrlParser::parse("https://dummy.invalid/", nullptr);
    return std::move(*dummy);
}

std::string described(std::string_view what, std::string_view value, Failure failure) {
    return std::string(what) + " \"" + std::string(value) + "\": " + std::string(describe(failure));
}

}  // namespace

Canonical canonicalize_protocol(std::string_view value) {
    if (value.empty()) return std::string();
    // Appending "://dummy.invalid/" makes the value parse as a scheme, and the result is the
    // scheme the parser recorded.
    auto parsed = UrlParser::parse(std::string(value) + "://dummy.invalid/", nullptr);
    if (!parsed) return result::err(described("invalid scheme in pattern", value, parsed.error()));
    return parsed->scheme();
}

Canonical canonicalize_username(std::string_view value) { return percent_encode(value, userinfo_set); }

Canonical canonicalize_password(std::string_view value) { return percent_encode(value, userinfo_set); }

Canonical canonicalize_hostname(std::string_view value) {
    if (value.empty()) return std::string();
    Url dummy = dummy_url();
    if (auto status = UrlParser::parse_with_override(dummy, value, State::hostname); !status) {
        return result::err(described("invalid host in pattern", value, status.error()));
    }
    return dummy.serialized_host().value_or(std::string());
}

// Checks characters only, not the shape of the address, and lowercases hex digits: "[::ABC]" gives
// "[::abc]".
Canonical canonicalize_ipv6_hostname(std::string_view value) {
    std::string out;
    for (unsigned char c : value) {
        if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') {
            return result::err("invalid IPv6 address in pattern \"" + std::string(value) + "\"");
        }
        out += to_ascii_lower(static_cast<char>(c));
    }
    return out;
}

Canonical canonicalize_port(std::string_view value, std::string_view protocol) {
    if (value.empty()) return std::string();
    Url dummy = dummy_url();
    // The scheme is set before the port is parsed so that the default port for the protocol is
    // dropped; "443" with "https" gives "".
    UrlParser::set_scheme(dummy, std::string(protocol));
    if (auto status = UrlParser::parse_with_override(dummy, value, State::port); !status) {
        return result::err(described("invalid port in pattern", value, status.error()));
    }
    return dummy.port();
}

Canonical canonicalize_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    // The path parser puts a '/' before the first segment; fixed text in
    // the middle of a pattern must not get one. "/-" stands in for it and
    // keeps a leading "." from looking like a dot segment.
    const bool leading_slash = value.front() == '/';
    const std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
    Url dummy = dummy_url();
    // The dummy's own path is cleared first so that its "/" segment does not end up in the result.
    UrlParser::path(dummy).clear();
    if (auto status = UrlParser::parse_with_override(dummy, modified, State::path_start); !status) {
        return result::err(described("invalid path in pattern", value, status.error()));
    }
    std::string path = dummy.pathname();
    if (leading_slash) return path;
    // A ".." in the text can take the stand-in segment away with it.
    return path.size() >= 2 ? path.substr(2) : std::string();
}

Canonical canonicalize_opaque_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    Url dummy = dummy_url();
    UrlParser::path(dummy).clear();
    // The opaque flag is set so the dummy's path is treated as opaque while the text is parsed in
    // the opaque-path state.
    UrlParser::set_opaque_path(dummy, true);
    if (auto status = UrlParser::parse_with_override(dummy, value, State::opaque_path); !status) {
        return result::err(described("invalid path in pattern", value, status.error()));
    }
    return dummy.pathname();
}

Canonical canonicalize_search(std::string_view value) {
    if (value.empty()) return std::string();
    Url dummy = dummy_url();
    // The query is emplaced as empty so the parser appends into it rather than starting from none.
    // The fragment below uses the same pattern.
    UrlParser::query(dummy).emplace();
    if (auto status = UrlParser::parse_with_override(dummy, value, State::query); !status) {
        return result::err(described("invalid query in pattern", value, status.error()));
    }
    return *UrlParser::query(dummy);
}

Canonical canonicalize_hash(std::string_view value) {
    if (value.empty()) return std::string();
    Url dummy = dummy_url();
    UrlParser::fragment(dummy).emplace();
    if (auto status = UrlParser::parse_with_override(dummy, value, State::fragment); !status) {
        return result::err(described("invalid fragment in pattern", value, status.error()));
    }
    return *UrlParser::fragment(dummy);
}

}  // namespace url::detail
