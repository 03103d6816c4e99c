// The encoding callbacks of the URL Pattern standard: fixed text of each
// component is canonicalised the way the URL parser would write it.
#pragma once

#include <string>
#include <string_view>

#include "result/result.hpp"

namespace url::detail {

using Canonical = result::Result<std::string, std::string>;

Canonical canonicalize_protocol(std::string_view value);
Canonical canonicalize_username(std::string_view value);
Canonical canonicalize_password(std::string_view value);
Canonical canonicalize_hostname(std::string_view value);
Canonical canonicalize_ipv6_hostname(std::string_view value);
// `protocol` decides which port is the default one and so is dropped.
Canonical canonicalize_port(std::string_view value, std::string_view protocol);
Canonical canonicalize_pathname(std::string_view value);
Canonical canonicalize_opaque_pathname(std::string_view value);
Canonical canonicalize_search(std::string_view value);
Canonical canonicalize_hash(std::string_view value);

}  // namespace url::detail
