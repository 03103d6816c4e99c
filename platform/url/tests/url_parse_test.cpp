// The URL parser against cases worked out from the URL standard's text and
// examples, grouped by the standard's sections. An expected href of
// nullptr means the parse must fail.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "url/url.hpp"

namespace {

struct ParseCase {
    const char* input;
    const char* base;  // nullptr: no base
    const char* href;  // nullptr: failure
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << "input \"" << c.input << "\" base " << (c.base ? c.base : "(none)");
}

class UrlParse : public testing::TestWithParam<ParseCase> {};

TEST_P(UrlParse, GivesTheStandardsHref) {
    const ParseCase& c = GetParam();
    std::optional<url::Url> base;
    if (c.base != nullptr) {
        auto parsed_base = url::Url::parse(c.base);
        ASSERT_TRUE(parsed_base.ok()) << "base does not parse: " << parsed_base.error().description;
        base = *parsed_base;
    }
    auto parsed = url::Url::parse(c.input, base ? &*base : nullptr);
    if (c.href == nullptr) {
        EXPECT_FALSE(parsed.ok()) << "parsed as " << parsed->href();
        return;
    }
    ASSERT_TRUE(parsed.ok()) << parsed.error().description;
    EXPECT_EQ(parsed->href(), c.href);
    // The serialiser's promise: parsing the href again gives the same URL.
    auto again = url::Url::parse(parsed->href());
    ASSERT_TRUE(again.ok()) << again.error().description;
    EXPECT_EQ(again->href(), c.href);
}

const ParseCase schemes_and_special_urls[] = {
    {"HTTP://EXAMPLE.COM", nullptr, "http://example.com/"},
    {"https:example.org", nullptr, "https://example.org/"},
    {"https://////example.com///", nullptr, "https://example.com///"},
    {"http:\\\\example.com\\a\\b", nullptr, "http://example.com/a/b"},
    {"  \t http://example.com/a\tb\nc \x01", nullptr, "http://example.com/abc"},
    {"sc://EXAMPLE.com/", nullptr, "sc://EXAMPLE.com/"},
    {"sc:\\../", nullptr, "sc:\\../"},
    {"sc:///", nullptr, "sc:///"},
    {"sc://@/", nullptr, nullptr},
    {"sc://:/", nullptr, nullptr},
    {"sc://ex\\ample/", nullptr, nullptr},
    {"non-special://test:@test/x", nullptr, "non-special://test@test/x"},
    {"web+demo:/.//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
    {"web+demo:/path/..//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
    {"javascript:alert(1)", nullptr, "javascript:alert(1)"},
    {"mailto:user@example.com", nullptr, "mailto:user@example.com"},
    {"about:blank", nullptr, "about:blank"},
    {"1http://x/", nullptr, nullptr},
    {"", nullptr, nullptr},
};
INSTANTIATE_TEST_SUITE_P(SchemesAndSpecialUrls, UrlParse, testing::ValuesIn(schemes_and_special_urls));

const ParseCase base_urls[] = {
    {"\\example\\..\\demo/.\\", "https://example.com/", "https://example.com/demo/"},
    {"example", "https://example.com/demo", "https://example.com/example"},
    {"https:example.org", "https://example.com/", "https://example.com/example.org"},
    {"hello:world", "https://example.com/", "hello:world"},
    {"example", nullptr, nullptr},
    {"?q", "http://h/p?x#f", "http://h/p?q"},
    {"#f2", "http://h/p?x#f", "http://h/p?x#f2"},
    {"", "http://h/p?q#f", "http://h/p?q"},
    {"//other/x", "http://h/p", "http://other/x"},
    {"../../../x", "http://h/a/b/c", "http://h/x"},
    {"http:foo", "https://h/", "http://foo/"},
    {"http:/foo", "http://h/a/", "http://h/foo"},
    {"//h2", "sc://h/p", "sc://h2"},
    {"x", "sc://h/a/b", "sc://h/a/x"},
    {"#frag", "about:blank", "about:blank#frag"},
    {"x", "about:blank", nullptr},
    {"/x", "mailto:a@b", nullptr},
};
INSTANTIATE_TEST_SUITE_P(BaseUrls, UrlParse, testing::ValuesIn(base_urls));

const ParseCase hosts[] = {
    {"http://EXAMPLE.COM/", nullptr, "http://example.com/"},
    {"http://example%2Ecom/", nullptr, "http://example.com/"},
    {"http://%41.com/", nullptr, "http://a.com/"},
    {"http://a..b/", nullptr, "http://a..b/"},
    {"http://example.com./", nullptr, "http://example.com./"},
    {"https://ex ample.org/", nullptr, nullptr},
    {"http://example^example/", nullptr, nullptr},
    {"http://a<b/", nullptr, nullptr},
    {"http://a%00b/", nullptr, nullptr},
    {"http://%zz/", nullptr, nullptr},
    {"http://ex%2ample.com/", nullptr, "http://ex*mple.com/"},
    {"http://[www.example.com]/", nullptr, nullptr},
    {"http:///", nullptr, nullptr},
    {"http://?x", nullptr, nullptr},
    {"sc://?x", nullptr, "sc://?x"},
    {"sc://faß.example/", nullptr, "sc://fa%C3%9F.example/"},
    {"sc://example%2Ecom/", nullptr, "sc://example%2Ecom/"},
    {"sc://0x7f.1/", nullptr, "sc://0x7f.1/"},
    {"git://github.com/whatwg/url.git", nullptr, "git://github.com/whatwg/url.git"},
};
INSTANTIATE_TEST_SUITE_P(Hosts, UrlParse, testing::ValuesIn(hosts));

const ParseCase user_info[] = {
    {"https://user:password@example.org/", nullptr, "https://user:password@example.org/"},
    {"http://@c/", nullptr, "http://c/"},
    {"http://user@/", nullptr, nullptr},
    {"http://user:@c/", nullptr, "http://user@c/"},
    {"http://:pw@c/", nullptr, "http://:pw@c/"},
    {"http://a@b@c/", nullptr, "http://a%40b@c/"},
    {"http://::@c@d:2", nullptr, "http://:%3A%40c@d:2/"},
    {"http://us er:p@ss;=@h/", nullptr, "http://us%20er:p%40ss%3B%3D@h/"},
    {"http://a/b@c/", nullptr, "http://a/b@c/"},
    {"http://h\\@evil/", nullptr, "http://h/@evil/"},
    {"sc://h\\@evil/", nullptr, "sc://h%5C@evil/"},
};
INSTANTIATE_TEST_SUITE_P(UserInfo, UrlParse, testing::ValuesIn(user_info));

const ParseCase ipv4[] = {
    {"http://0/", nullptr, "http://0.0.0.0/"},
    {"http://%30/", nullptr, "http://0.0.0.0/"},
    {"http://0x/", nullptr, "http://0.0.0.0/"},
    {"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
    {"http://0177.0.0.1/", nullptr, "http://127.0.0.1/"},
    {"http://192.168.257/", nullptr, "http://192.168.1.1/"},
    {"http://1.0x/", nullptr, "http://1.0.0.0/"},
    {"http://4294967295/", nullptr, "http://255.255.255.255/"},
    {"http://0xffffffff/", nullptr, "http://255.255.255.255/"},
    {"http://0x000000000000000000000000000000000000ff/", nullptr, "http://0.0.0.255/"},
    {"http://1.2.3.4./", nullptr, "http://1.2.3.4/"},
    {"http://4294967296/", nullptr, nullptr},
    {"http://0x100000000/", nullptr, nullptr},
    {"http://999999999999999999999999/", nullptr, nullptr},
    {"http://192.168.0.257/", nullptr, nullptr},
    {"http://0.0.0.0x100/", nullptr, nullptr},
    {"http://256.0.0.1/", nullptr, nullptr},
    {"http://1.2.3.4.5/", nullptr, nullptr},
    {"http://09/", nullptr, nullptr},
    {"http://1.2.3.09/", nullptr, nullptr},
    {"http://example.255/", nullptr, nullptr},
    {"http://foo.0x4/", nullptr, nullptr},
    {"http://a.0x/", nullptr, nullptr},
    {"http://1.2.3.4x/", nullptr, "http://1.2.3.4x/"},
};
INSTANTIATE_TEST_SUITE_P(Ipv4, UrlParse, testing::ValuesIn(ipv4));

const ParseCase ipv6[] = {
    {"http://[0:0::1]/", nullptr, "http://[::1]/"},
    {"http://[::1]:8100/", nullptr, "http://[::1]:8100/"},
    {"http://[1:0:0:2::3:0]/", nullptr, "http://[1::2:0:0:3:0]/"},
    {"http://[0:f:0:0:f:f:0:0]/", nullptr, "http://[0:f::f:f:0:0]/"},
    {"http://[1:2:3:4:5:6:7::]/", nullptr, "http://[1:2:3:4:5:6:7:0]/"},
    {"http://[ABCD::]/", nullptr, "http://[abcd::]/"},
    {"http://[0000:0000:0000:0000:0000:0000:0000:0000]/", nullptr, "http://[::]/"},
    {"http://[::1.2.3.4]/", nullptr, "http://[::102:304]/"},
    {"http://[::ffff:192.168.0.1]/", nullptr, "http://[::ffff:c0a8:1]/"},
    {"http://[1:2:3:4:5:6:7:8]/", nullptr, "http://[1:2:3:4:5:6:7:8]/"},
    {"sc://[::1]/", nullptr, "sc://[::1]/"},
    {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr},
    {"http://[1::2::3]/", nullptr, nullptr},
    {"http://[:1]/", nullptr, nullptr},
    {"http://[1:]/", nullptr, nullptr},
    {"http://[12345::]/", nullptr, nullptr},
    {"http://[0:0::1%5D/", nullptr, nullptr},
    {"http://[0:0::%31]/", nullptr, nullptr},
    {"http://[::1.2.3.]/", nullptr, nullptr},
    {"http://[::1.2.3.4.5]/", nullptr, nullptr},
    {"http://[::01.2.3.4]/", nullptr, nullptr},
    {"http://[::1.2.3.256]/", nullptr, nullptr},
    {"http://[1:2:3:4:5:6:7:1.2.3.4]/", nullptr, nullptr},
    {"http://[::1/", nullptr, nullptr},
    {"http://[]/", nullptr, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Ipv6, UrlParse, testing::ValuesIn(ipv6));

const ParseCase ports[] = {
    {"http://example.com:80/", nullptr, "http://example.com/"},
    {"http://example.com:0080/", nullptr, "http://example.com/"},
    {"https://example.com:443/", nullptr, "https://example.com/"},
    {"https://example.com:80/", nullptr, "https://example.com:80/"},
    {"ws://h:80/", nullptr, "ws://h/"},
    {"wss://h:443/", nullptr, "wss://h/"},
    {"ftp://h:21/", nullptr, "ftp://h/"},
    {"sc://h:80/", nullptr, "sc://h:80/"},
    {"http://h:/", nullptr, "http://h/"},
    {"http://h:65535/", nullptr, "http://h:65535/"},
    {"http://h:0/", nullptr, "http://h:0/"},
    {"http://h:65536/", nullptr, nullptr},
    {"http://h:99999999999999999999/", nullptr, nullptr},
    {"https://example.com:demo", nullptr, nullptr},
    {"http://h:8o/", nullptr, nullptr},
    {"http://:80/", nullptr, nullptr},
    {"file://h:80/", nullptr, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Ports, UrlParse, testing::ValuesIn(ports));

const ParseCase paths_and_dot_segments[] = {
    {"https://example.com/././foo", nullptr, "https://example.com/foo"},
    {"https://EXAMPLE.com/../x", nullptr, "https://example.com/x"},
    {"http://h/a/b/../c", nullptr, "http://h/a/c"},
    {"http://h/a/%2e%2E/c", nullptr, "http://h/c"},
    {"http://h/a/.%2e/c", nullptr, "http://h/c"},
    {"http://h/a/%2E./c", nullptr, "http://h/c"},
    {"http://h/a/%2e/c", nullptr, "http://h/a/c"},
    {"http://h/usr/..", nullptr, "http://h/"},
    {"http://h/a/.", nullptr, "http://h/a/"},
    {"http://h/a/%2f/b", nullptr, "http://h/a/%2f/b"},
    {"http://h\\a\\..\\b", nullptr, "http://h/b"},
    {"http://h/a?b/../c", nullptr, "http://h/a?b/../c"},
    {"https://example.org//", nullptr, "https://example.org//"},
    {"sc://h/a/../b", nullptr, "sc://h/b"},
    {"sc:/a/b/../../..", nullptr, "sc:/"},
    {"sc://h/a\\..\\b", nullptr, "sc://h/a\\..\\b"},
};
INSTANTIATE_TEST_SUITE_P(PathsAndDotSegments, UrlParse, testing::ValuesIn(paths_and_dot_segments));

const ParseCase percent_encoding[] = {
    {"https://example.org/foo bar", nullptr, "https://example.org/foo%20bar"},
    {"http://h/a\"<>`{}^|", nullptr, "http://h/a%22%3C%3E%60%7B%7D%5E|"},
    {"http://h/\xC3\xA9", nullptr, "http://h/%C3%A9"},
    {"http://h/\x7F", nullptr, "http://h/%7F"},
    {"https://example.com/[]?[]#[]", nullptr, "https://example.com/[]?[]#[]"},
    {"https://example/%?%#%", nullptr, "https://example/%?%#%"},
    {"https://example/%25?%25#%25", nullptr, "https://example/%25?%25#%25"},
    {"http://h/?a'b", nullptr, "http://h/?a%27b"},
    {"sc://h/?a'b", nullptr, "sc://h/?a'b"},
    {"http://h/?a b\"<>`{}", nullptr, "http://h/?a%20b%22%3C%3E`{}"},
    {"http://h/#a b\"<>`{}", nullptr, "http://h/#a%20b%22%3C%3E%60{}"},
    {"http://h/#a#b", nullptr, "http://h/#a#b"},
    {"http://h/?\xF0\x9F\x92\xA9", nullptr, "http://h/?%F0%9F%92%A9"},
    // Bytes that are no UTF-8 stand for U+FFFD.
    {"http://h/\xFF?\xC3#\xED\xA0\x80", nullptr, "http://h/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    {"http://h/a\xE2\x82z", nullptr, "http://h/a%EF%BF%BDz"},  // a cut-off sequence is one U+FFFD
};
INSTANTIATE_TEST_SUITE_P(PercentEncoding, UrlParse, testing::ValuesIn(percent_encoding));

const ParseCase opaque_paths[] = {
    {"urn:isbn:9780307476463", nullptr, "urn:isbn:9780307476463"},
    {"a:\t foo.com", nullptr, "a: foo.com"},
    {"sc:a b", nullptr, "sc:a b"},
    {"sc:a ?q", nullptr, "sc:a%20?q"},
    {"sc:a #f", nullptr, "sc:a%20#f"},
    {"sc:\xC3\xA9\"<>", nullptr, "sc:%C3%A9\"<>"},
    {"sc:a\x01" "b", nullptr, "sc:a%01b"},
    {"data:text/plain,a b?c d#e f", nullptr, "data:text/plain,a b?c%20d#e%20f"},
};
INSTANTIATE_TEST_SUITE_P(OpaquePaths, UrlParse, testing::ValuesIn(opaque_paths));

const ParseCase file_urls[] = {
    {"file:///C|/demo", nullptr, "file:///C:/demo"},
    {"..", "file:///C:/demo", "file:///C:/"},
    {"file://localhost/", nullptr, "file:///"},
    {"file://loc%61lhost/", nullptr, "file:///"},
    {"file://localhost", nullptr, "file:///"},
    {"file:C|/x", nullptr, "file:///C:/x"},
    {"file:/C|/", nullptr, "file:///C:/"},
    {"file://C|/x", nullptr, "file:///C:/x"},
    {"file:///C:/../..", nullptr, "file:///C:/"},
    {"file://HOST/share/x", nullptr, "file://host/share/x"},
    {"file://[::1]/x", nullptr, "file://[::1]/x"},
    {"file:?q", nullptr, "file:///?q"},
    {"file:\\\\server\\x", nullptr, "file://server/x"},
    {"/c:/foo", "file:///c:/bar", "file:///c:/foo"},
    {"/x", "file:///C:/y", "file:///C:/x"},
    {"x", "file:///C:/", "file:///C:/x"},
    {"file:x", "file:///C:/a/b", "file:///C:/a/x"},
    {"//d:", "file:///C:/a", "file:///d:"},
    {"?q", "file:///a/b", "file:///a/b?q"},
    {"file://ex ample/", nullptr, nullptr},
};
INSTANTIATE_TEST_SUITE_P(FileUrls, UrlParse, testing::ValuesIn(file_urls));

const ParseCase idna[] = {
    {"http://faß.example/", nullptr, "http://xn--fa-hia.example/"},
    {"http://☕.example/", nullptr, "http://xn--53h.example/"},
    {"http://münchen.de/", nullptr, "http://xn--mnchen-3ya.de/"},
    {"http://XN--FA-HIA.EXAMPLE/", nullptr, "http://xn--fa-hia.example/"},
    {"http://\xEF\xBC\xA5\xEF\xBC\xB8.com/", nullptr, "http://ex.com/"},     // fullwidth letters
    {"http://example\xE3\x80\x82" "com/", nullptr, "http://example.com/"},  // ideographic full stop
    {"http://%C3%A9.com/", nullptr, "http://xn--9ca.com/"},
    {"http://a.\xD7\x90/", nullptr, "http://a.xn--4db/"},
    {"http://-x.\xC3\xA9/", nullptr, "http://-x.xn--9ca/"},       // hyphen checks are off
    {"http://ab--c.\xC3\xA9/", nullptr, "http://ab--c.xn--9ca/"},
    {"http://xn--8i7caa/", nullptr, "http://xn--8i7caa/"},         // ASCII stays as it is
    {"http://xn--a/", nullptr, "http://xn--a/"},
    {"http://xn--a.\xC3\xA9/", nullptr, nullptr},                  // bad Punycode next to Unicode
    {"http://\xD7\x90" "a/", nullptr, nullptr},                    // bidi rule
    {"http://a\xE2\x80\x8C" "b.\xC3\xA9/", nullptr, nullptr},      // joiner rule
    {"http://a\xEF\xBC\x85" "b/", nullptr, nullptr},               // fullwidth '%' maps to '%'
    {"http://\xC2\xAD/", nullptr, nullptr},                        // maps to nothing
    {"http://\xEF\xBF\xBD/", nullptr, nullptr},
    {"http://%ff/", nullptr, nullptr},
    {"http://%ef%bf%bd/", nullptr, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Idna, UrlParse, testing::ValuesIn(idna));

TEST(UrlParseIdna, IgnoresDnsLengthLimits) {
    const std::string label(70, 'a');
    auto parsed = url::Url::parse("http://" + label + ".\xC3\xA9/");
    ASSERT_TRUE(parsed.ok()) << parsed.error().description;
    EXPECT_EQ(parsed->hostname(), label + ".xn--9ca");
}

}  // namespace
