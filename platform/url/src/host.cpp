/*
 * Parses any byte input as a non-opaque host, returning its serialised text, or none when parsing
 * fails.
 */
#include "url/host.hpp"

#include "host_parser.hpp"
#include "text/utf8.hpp"

namespace url {

std::optional<std::string> domain_to_ascii_host(std::string_view input) {
    auto host = detail::parse_host(text::lossy_utf8(input), false);
    if (!host) return std::nullopt;
    return std::move(*host);
}

}  // namespace url
