// domain_to_ascii_host: the host parser on its own, as a special URL's
// host parser runs it.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "url/host.hpp"
#include "url/url.hpp"

namespace {

struct HostCase {
    const char* input;
    std::optional<std::string> output;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class DomainToAsciiHost : public testing::TestWithParam<HostCase> {};

TEST_P(DomainToAsciiHost, GivesTheHostParsersResult) {
    EXPECT_EQ(url::domain_to_ascii_host(GetParam().input), GetParam().output);
}

const HostCase host_cases[] = {
    {"EXAMPLE.COM", "example.com"},
    {"example%2Ecom", "example.com"},
    {"fa\xC3\x9F.example", "xn--fa-hia.example"},
    {"0", "0.0.0.0"},
    {"%30", "0.0.0.0"},
    {"0x", "0.0.0.0"},
    {"0xffffffff", "255.255.255.255"},
    {"[0:0::1]", "[::1]"},
    {"[0:0::1%5D", std::nullopt},
    {"[0:0::%31]", std::nullopt},
    {"09", std::nullopt},
    {"example.255", std::nullopt},
    {"example^example", std::nullopt},
    {"", std::nullopt},
    {"a b", std::nullopt},
    {"xn--ls8h", "xn--ls8h"},
    {"\xF0\x9F\x92\xA9", "xn--ls8h"},
    {"\xE2\x98\x95.example", "xn--53h.example"},
    {"\xFF", std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Hosts, DomainToAsciiHost, testing::ValuesIn(host_cases));

// A Unicode domain and its Punycode form are the same host, whether the
// parser reaches it through ICU or through the ASCII path.
class PunycodeRoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(PunycodeRoundTrip, AsciiFormParsesToItself) {
    const auto ascii = url::domain_to_ascii_host(GetParam());
    ASSERT_TRUE(ascii.has_value());
    EXPECT_NE(*ascii, GetParam());
    EXPECT_EQ(url::domain_to_ascii_host(*ascii), ascii);
    auto in_url = url::Url::parse("https://" + *ascii + "/");
    ASSERT_TRUE(in_url.ok());
    EXPECT_EQ(in_url->hostname(), *ascii);
}

INSTANTIATE_TEST_SUITE_P(Domains, PunycodeRoundTrip,
                         testing::Values("m\xC3\xBCnchen.de", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84",
                                         "\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88",
                                         "Fa\xC3\x9F.Example", "\xE2\x98\x95.example"));

}  // namespace
