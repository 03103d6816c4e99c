// The ways a URL parse can fail, each with the short English text that
// people get to see.
#pragma once

#include <string_view>

namespace url::detail {

// Each reason a URL parse or setter can fail. The pattern canonicalisers put the text from
// describe into their error messages, after the component name and the rejected value.
enum class Failure {
    relative_without_base,
    relative_with_opaque_base,
    missing_host,
    credentials_without_host,
    invalid_port,
    port_out_of_range,
    invalid_ipv6,
    invalid_ipv4,
    forbidden_host_code_point,
    invalid_domain,
    empty_host,
    invalid_scheme,
    rejected_by_setter,
};

// The switch returns a fixed phrase for each of the thirteen enumerators, so the same failure
// always gets the same text.
constexpr std::string_view describe(Failure f) {
    switch (f) {
        case Failure::relative_without_base: return "relative URL without a base";
        case Failure::relative_with_opaque_base: return "relative URL against a base without a hierarchical path";
        case Failure::missing_host: return "missing host";
        case Failure::credentials_without_host: return "user name or password without a host";
        case Failure::invalid_port: return "invalid port number";
        case Failure::port_out_of_range: return "port number out of range";
        case Failure::invalid_ipv6: return "invalid IPv6 address";
        case Failure::invalid_ipv4: return "invalid IPv4 address";
        case Failure::forbidden_host_code_point: return "forbidden code point in host";
        case Failure::invalid_domain: return "invalid domain name";
        case Failure::empty_host: return "empty host";
        case Failure::invalid_scheme: return "invalid scheme";
        case Failure::rejected_by_setter: return "value not accepted for this component";
    }
    // Reached only for a value outside the named enumerators, such as one made by a cast, because
    // every listed case returns inside the switch.
    return "invalid URL";
}

}  // namespace url::detail
