// Hosts on their own: what the URL parser makes of a host text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url {

// The host parser applied to `input` as the host of a special URL (such as
// http): a domain in lower-case ASCII (IDNA applied), an IPv4 address in
// dotted decimal or an IPv6 address in brackets. None when the parser fails.
std::optional<std::string> domain_to_ascii_host(std::string_view input);

}  // namespace url
