// The basic URL parser of the URL standard, with the state overrides that
// the URL Pattern standard's canonicalisation relies on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "failure.hpp"
#include "result/result.hpp"
#include "url/url.hpp"

namespace url::detail {

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    hostname,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

bool is_special_scheme(std::string_view scheme);
// None for schemes without a default port (file and every non-special one).
std::optional<std::uint16_t> default_port(std::string_view scheme);

class UrlParser {
public:
    static result::Result<Url, Failure> parse(std::string_view input, const Url* base);

    // Runs the state machine on `url` from `state`, the way the URL class's
    // setters do. Failure leaves `url` partly changed; callers use a copy.
    static result::Status<Failure> parse_with_override(Url& url, std::string_view input, State state);

    // Access for the URL pattern code, which edits dummy URLs.
    static std::string& path(Url& url) { return url.path_; }
    static void set_opaque_path(Url& url, bool opaque) { url.opaque_path_ = opaque; }
    static std::optional<std::string>& query(Url& url) { return url.query_; }
    static std::optional<std::string>& fragment(Url& url) { return url.fragment_; }
    static void set_scheme(Url& url, std::string scheme) { url.scheme_ = std::move(scheme); }
    static void set_port(Url& url, std::optional<std::uint16_t> port) { url.port_ = port; }

private:
    class Machine;
};

}  // namespace url::detail
