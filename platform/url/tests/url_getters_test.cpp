// The getters of the URL class, the values for program code, and the
// failure descriptions people get to see.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "url/url.hpp"

namespace {

struct GetterCase {
    const char* input;
    const char* href;
    const char* origin;
    const char* protocol;
    const char* username;
    const char* password;
    const char* host;
    const char* hostname;
    const char* port;
    const char* pathname;
    const char* search;
    const char* hash;
};

void PrintTo(const GetterCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class UrlGetters : public testing::TestWithParam<GetterCase> {};

TEST_P(UrlGetters, AnswerAsTheUrlClassDoes) {
    const GetterCase& c = GetParam();
    auto u = url::Url::parse(c.input);
    ASSERT_TRUE(u.ok()) << u.error().description;
    EXPECT_EQ(u->href(), c.href);
    EXPECT_EQ(u->origin(), c.origin);
    EXPECT_EQ(u->protocol(), c.protocol);
    EXPECT_EQ(u->username(), c.username);
    EXPECT_EQ(u->password(), c.password);
    EXPECT_EQ(u->host(), c.host);
    EXPECT_EQ(u->hostname(), c.hostname);
    EXPECT_EQ(u->port(), c.port);
    EXPECT_EQ(u->pathname(), c.pathname);
    EXPECT_EQ(u->search(), c.search);
    EXPECT_EQ(u->hash(), c.hash);
}

const GetterCase getter_cases[] = {
    {"https://user:pass@sub.example.com:8080/p/a/t/h?query=string#hash",
     "https://user:pass@sub.example.com:8080/p/a/t/h?query=string#hash", "https://sub.example.com:8080", "https:",
     "user", "pass", "sub.example.com:8080", "sub.example.com", "8080", "/p/a/t/h", "?query=string", "#hash"},
    {"http://h/?#", "http://h/?#", "http://h", "http:", "", "", "h", "h", "", "/", "", ""},
    {"ws://h:81/", "ws://h:81/", "ws://h:81", "ws:", "", "", "h:81", "h", "81", "/", "", ""},
    {"http://[::1]:8100/", "http://[::1]:8100/", "http://[::1]:8100", "http:", "", "", "[::1]:8100", "[::1]", "8100",
     "/", "", ""},
    {"file:///tmp/x", "file:///tmp/x", "null", "file:", "", "", "", "", "", "/tmp/x", "", ""},
    {"sc://h/p", "sc://h/p", "null", "sc:", "", "", "h", "h", "", "/p", "", ""},
    {"about:blank", "about:blank", "null", "about:", "", "", "", "", "", "blank", "", ""},
    {"blob:https://whatwg.org/d0360e2f", "blob:https://whatwg.org/d0360e2f", "https://whatwg.org", "blob:", "", "",
     "", "", "", "https://whatwg.org/d0360e2f", "", ""},
    {"blob:ftp://h/x", "blob:ftp://h/x", "null", "blob:", "", "", "", "", "", "ftp://h/x", "", ""},
    {"blob:file:///x", "blob:file:///x", "null", "blob:", "", "", "", "", "", "file:///x", "", ""},
    {"blob:blob:https://h/", "blob:blob:https://h/", "null", "blob:", "", "", "", "", "", "blob:https://h/", "", ""},
};
INSTANTIATE_TEST_SUITE_P(Components, UrlGetters, testing::ValuesIn(getter_cases));

// What the tool endpoint is built from: scheme, host as serialised, port
// only where it is not the scheme's default; user info, path, query and
// fragment stay out of these values.
struct EndpointCase {
    const char* address;
    const char* scheme;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
};

void PrintTo(const EndpointCase& c, std::ostream* os) { *os << '"' << c.address << '"'; }

class UrlEndpointValues : public testing::TestWithParam<EndpointCase> {};

TEST_P(UrlEndpointValues, AreSchemeHostAndNonDefaultPort) {
    const EndpointCase& c = GetParam();
    auto u = url::Url::parse(c.address);
    ASSERT_TRUE(u.ok()) << u.error().description;
    EXPECT_EQ(u->scheme(), c.scheme);
    EXPECT_EQ(u->serialized_host(), c.host);
    EXPECT_EQ(u->port_number(), c.port);
}

const EndpointCase endpoint_cases[] = {
    {"http://127.0.0.1:8100/?vorschau=1", "http", "127.0.0.1", 8100},
    {"http://localhost:8100/", "http", "localhost", 8100},
    {"https://studio.example:443/", "https", "studio.example", std::nullopt},
    {"http://studio.example:8443/", "http", "studio.example", 8443},
    {"http://[::1]:8100/", "http", "[::1]", 8100},
    {"https://u:p@Studio.Example:444/a/b?q=1#f", "https", "studio.example", 444},
    {"HTTP://M\xC3\x9CNCHEN.de:80/", "http", "xn--mnchen-3ya.de", std::nullopt},
    {"http://0x7f.0.0.1:81/", "http", "127.0.0.1", 81},
    {"about:blank", "about", std::nullopt, std::nullopt},
    {"file:///tmp/x", "file", "", std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(ToolEndpoint, UrlEndpointValues, testing::ValuesIn(endpoint_cases));

TEST(UrlValues, QueryAndFragmentTellAbsentFromEmpty) {
    auto with_empty = url::Url::parse("http://h/?#");
    auto without = url::Url::parse("http://h/");
    ASSERT_TRUE(with_empty.ok() && without.ok());
    EXPECT_EQ(with_empty->query(), std::optional<std::string>(""));
    EXPECT_EQ(with_empty->fragment(), std::optional<std::string>(""));
    EXPECT_EQ(without->query(), std::nullopt);
    EXPECT_EQ(without->fragment(), std::nullopt);
}

TEST(UrlValues, SpecialAndOpaque) {
    auto http = url::Url::parse("http://h/");
    auto mail = url::Url::parse("mailto:a@b");
    ASSERT_TRUE(http.ok() && mail.ok());
    EXPECT_TRUE(http->is_special());
    EXPECT_FALSE(http->has_opaque_path());
    EXPECT_FALSE(mail->is_special());
    EXPECT_TRUE(mail->has_opaque_path());
}

struct FailureCase {
    const char* input;
    const char* base;
    const char* description;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class UrlFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(UrlFailure, SaysWhatIsWrong) {
    const FailureCase& c = GetParam();
    std::optional<url::Url> base;
    if (c.base != nullptr) base = *url::Url::parse(c.base);
    auto parsed = url::Url::parse(c.input, base ? &*base : nullptr);
    ASSERT_FALSE(parsed.ok()) << parsed->href();
    EXPECT_EQ(parsed.error().description, c.description);
}

const FailureCase failure_cases[] = {
    {"example", nullptr, "relative URL without a base"},
    {"", nullptr, "relative URL without a base"},
    {"Beta", nullptr, "relative URL without a base"},
    {"x", "about:blank", "relative URL against a base without a hierarchical path"},
    {"https://example.com:demo", nullptr, "invalid port number"},
    {"http://h:65536/", nullptr, "port number out of range"},
    {"http://[1::2::3]/", nullptr, "invalid IPv6 address"},
    {"http://[::1/", nullptr, "invalid IPv6 address"},
    {"http://1.2.3.4.5/", nullptr, "invalid IPv4 address"},
    {"http://ex ample/", nullptr, "forbidden code point in host"},
    {"sc://a<b/", nullptr, "forbidden code point in host"},
    {"http://xn--a.\xC3\xA9/", nullptr, "invalid domain name"},
    {"http://\xC2\xAD/", nullptr, "empty host"},
    {"http:///", nullptr, "missing host"},
    {"http://user@/", nullptr, "user name or password without a host"},
};
INSTANTIATE_TEST_SUITE_P(Descriptions, UrlFailure, testing::ValuesIn(failure_cases));

}  // namespace
