// URLs as browsers parse them: the WHATWG URL standard's basic URL parser,
// its serialiser and the getters of its URL class.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result/result.hpp"

namespace url {

// Why a text is no URL. The description is short English ("invalid port
// number", "relative URL without a base", "invalid IPv6 address", ...) and
// meant to be shown to people as it stands.
struct ParseFailure {
    std::string description;
};

namespace detail {
class UrlParser;
}

class Url {
public:
    // Parses `input` against `base` (none: the input must be absolute).
    // Validation errors do not fail a parse; only failures do.
    static result::Result<Url, ParseFailure> parse(std::string_view input, const Url* base = nullptr);

    // The getters of the standard's URL class, byte for byte.
    std::string href() const;
    std::string origin() const;
    std::string protocol() const;  // scheme followed by ':'
    std::string username() const;
    std::string password() const;
    std::string host() const;      // host and, when present, ':' port
    std::string hostname() const;
    std::string port() const;      // empty when none
    std::string pathname() const;
    std::string search() const;    // '?' query, empty when the query is empty or none
    std::string hash() const;      // '#' fragment, empty when the fragment is empty or none

    // Values for program code.
    const std::string& scheme() const { return scheme_; }  // lower case, without ':'
    // None when the URL has no host (about:blank); the empty text for the
    // empty host (file:///tmp); an IPv6 address with its brackets, a domain
    // in its lower-case ASCII form.
    const std::optional<std::string>& serialized_host() const { return host_; }
    // None when the URL names no port or its scheme's default port.
    std::optional<std::uint16_t> port_number() const { return port_; }
    bool is_special() const;
    bool has_opaque_path() const { return opaque_path_; }
    // The query and fragment without their '?' and '#'; none when absent,
    // which differs from present and empty.
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

private:
    friend class detail::UrlParser;
    Url() = default;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;  // serialised; empty text for the empty host
    std::optional<std::uint16_t> port_;
    bool opaque_path_ = false;
    // Serialised: "/" before each segment, or the opaque path as it stands.
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace url
