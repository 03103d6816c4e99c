// The URL standard's host parser and host serializer. Hosts leave the
// parser already serialised: the URL record keeps only that text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "failure.hpp"
#include "result/result.hpp"

namespace url::detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

// `input` is valid UTF-8. `is_opaque` is true for hosts of URLs whose
// scheme is not special.
result::Result<std::string, Failure> parse_host(std::string_view input, bool is_opaque);

std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
bool ends_in_a_number(std::string_view input);

std::string serialize_ipv4(std::uint32_t address);
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace url::detail
