// Unicode IDNA Compatibility Processing (UTS #46) ToASCII, as the URL
// standard's domain parser runs it for domains that are not pure ASCII.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// `domain` is valid UTF-8. None when ToASCII records an error other than
// the hyphen and DNS-length findings, which the URL standard switches off.
std::optional<std::string> unicode_to_ascii(std::string_view domain);

}  // namespace url::detail
