// URL patterns: canonical component patterns, matching, the access rules'
// wildcard defaults and the refusal of syntax outside the supported set.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

#include "url/url.hpp"
#include "url/url_pattern.hpp"

namespace {

using url::Component;
using url::UrlPattern;

// protocol, username, password, hostname, port, pathname, search, hash
using Components = std::array<const char*, url::component_count>;

struct CanonicalCase {
    const char* pattern;
    Components components;
};

void PrintTo(const CanonicalCase& c, std::ostream* os) { *os << '"' << c.pattern << '"'; }

class PatternComponents : public testing::TestWithParam<CanonicalCase> {};

TEST_P(PatternComponents, AreCanonical) {
    auto pattern = UrlPattern::parse(GetParam().pattern);
    ASSERT_TRUE(pattern.ok()) << pattern.error().description;
    for (std::size_t i = 0; i < url::component_count; ++i) {
        EXPECT_EQ(pattern->pattern(static_cast<Component>(i)), GetParam().components[i]) << "component " << i;
    }
}

const CanonicalCase canonical_cases[] = {
    {"https://example.com/:category/*", {"https", "*", "*", "example.com", "", "/:category/*", "*", "*"}},
    {"http{s}?://{:subdomain.}?shop.example/products/:id#reviews",
     {"http{s}?", "*", "*", "{:subdomain.}?shop.example", "", "/products/:id", "", "reviews"}},
    {"http://127.0.0.1:8100/*", {"http", "*", "*", "127.0.0.1", "8100", "/*", "*", "*"}},
    {"https://*:*", {"https", "*", "*", "*", "*", "*", "*", "*"}},
    {"HTTPS://EXAMPLE.com:443/Foo", {"https", "*", "*", "example.com", "", "/Foo", "*", "*"}},
    {"http://h:0080/*", {"http", "*", "*", "h", "", "/*", "*", "*"}},
    {"http://h:443/*", {"http", "*", "*", "h", "443", "/*", "*", "*"}},
    // ':' before a name starts a group, so a literal one is escaped.
    {"https://user:pw@h/", {"https", "user:pw", "*", "h", "", "/", "*", "*"}},
    {"https://user\\:pw@h/", {"https", "user", "pw", "h", "", "/", "*", "*"}},
    {"https://h/?q=1#f", {"https", "*", "*", "h", "", "/", "q=1", "f"}},
    {"https://h/a b/./c/../d", {"https", "*", "*", "h", "", "/a%20b/d", "*", "*"}},
    {"https://h/\\*", {"https", "*", "*", "h", "", "/\\*", "*", "*"}},
    {"https://h/{foo}?", {"https", "*", "*", "h", "", "/{foo}?", "*", "*"}},
    // Fixed text after a group is canonicalised on its own; its ".." cannot
    // climb into the rest of the pattern.
    {"https://h/{:a}b/..", {"https", "*", "*", "h", "", "/{:a}", "*", "*"}},
    {"https://h/(.*)", {"https", "*", "*", "h", "", "/*", "*", "*"}},
    {"https://[\\:\\:1]:8100/*", {"https", "*", "*", "[\\:\\:1]", "8100", "/*", "*", "*"}},
    {"data\\:text/plain,*", {"data", "*", "*", "", "", "text/plain,*", "*", "*"}},
};
INSTANTIATE_TEST_SUITE_P(ConstructorStrings, PatternComponents, testing::ValuesIn(canonical_cases));

TEST(PatternWildcardDefaults, FillSearchHashAndPath) {
    struct Case {
        const char* pattern;
        const char* pathname;
        const char* search;
        const char* hash;
    };
    const Case cases[] = {
        {"https://h/", "*", "*", "*"},
        {"https://h", "*", "*", "*"},
        {"https://h/?#", "*", "*", "*"},
        {"https://h/p", "/p", "*", "*"},
        {"https://h/p?q#f", "/p", "q", "f"},
        {"https://h/p#f", "/p", "*", "f"},
    };
    for (const Case& c : cases) {
        auto pattern = UrlPattern::parse_with_wildcard_defaults(c.pattern);
        ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.error().description;
        EXPECT_EQ(pattern->pattern(Component::pathname), c.pathname) << c.pattern;
        EXPECT_EQ(pattern->pattern(Component::search), c.search) << c.pattern;
        EXPECT_EQ(pattern->pattern(Component::hash), c.hash) << c.pattern;
    }
}

enum class Form { standard, wildcard_defaults };

struct MatchCase {
    Form form;
    const char* pattern;
    const char* input;
    bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << '"' << c.pattern << "\" on \"" << c.input << '"' << (c.form == Form::wildcard_defaults ? " (defaults)" : "");
}

class PatternMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatch, TestsEveryComponent) {
    const MatchCase& c = GetParam();
    auto pattern = c.form == Form::standard ? UrlPattern::parse(c.pattern)
                                            : UrlPattern::parse_with_wildcard_defaults(c.pattern);
    ASSERT_TRUE(pattern.ok()) << pattern.error().description;
    auto input = url::Url::parse(c.input);
    ASSERT_TRUE(input.ok()) << input.error().description;
    EXPECT_EQ(pattern->test(*input), c.matches);
}

constexpr Form standard = Form::standard;
constexpr Form defaults = Form::wildcard_defaults;

// The access rules: remote pages by pattern, query never in the way,
// nothing on another port, host or scheme.
const MatchCase access_rule_cases[] = {
    {defaults, "http://127.0.0.1:8100/*", "http://127.0.0.1:8100/?vorschau=1", true},
    {defaults, "http://127.0.0.1:8100/*", "http://127.0.0.1:8100", true},
    {defaults, "http://127.0.0.1:8100/*", "http://127.0.0.1:8100/studio/a?b=1#c", true},
    {defaults, "http://127.0.0.1:8100/*", "http://u:p@127.0.0.1:8100/", true},
    {defaults, "http://127.0.0.1:8100/*", "http://0x7f.0.0.1:8100/", true},
    {defaults, "http://127.0.0.1:8100/*", "http://127.0.0.1:8101/?vorschau=1", false},
    {defaults, "http://127.0.0.1:8100/*", "http://127.0.0.1/", false},
    {defaults, "http://127.0.0.1:8100/*", "https://127.0.0.1:8100/", false},
    {defaults, "http://127.0.0.1:8100/*", "http://127.0.0.2:8100/", false},
    {defaults, "http://127.0.0.1:8100/*", "http://127.0.0.1.evil.example:8100/", false},
    {defaults, "http://localhost:8100/*", "http://LOCALHOST:8100/", true},
    {defaults, "http://localhost:8100/*", "http://localhost:8100@evil.example/", false},
    {defaults, "http://localhost:8100/*", "http://evil.example/http://localhost:8100/", false},
    {defaults, "http://localhost:8100/*", "http://localhost.:8100/", false},
    {defaults, "https://studio.example/*", "https://studio.example:443/x?y", true},
    {defaults, "https://studio.example/*", "https://studio.example:8443/", false},
    {defaults, "https://studio.example/", "https://studio.example/any/path?q", true},
    {standard, "https://studio.example/", "https://studio.example/any/path", false},
    {standard, "https://studio.example/", "https://studio.example/?q", true},
};
INSTANTIATE_TEST_SUITE_P(AccessRules, PatternMatch, testing::ValuesIn(access_rule_cases));

const MatchCase syntax_cases[] = {
    {standard, "https://example.com/:category/*", "https://example.com/products/", true},
    {standard, "https://example.com/:category/*", "https://example.com/blog/our-greatest-product-ever", true},
    {standard, "https://example.com/:category/*", "https://example.com/", false},
    {standard, "https://example.com/:category/*", "http://example.com/products/", false},
    {standard, "https://example.com/:category/*", "https://example.com:8443/blog/x", false},
    {standard, "http{s}?://{:subdomain.}?shop.example/products/:id#reviews",
     "https://kathryn@voyager.shop.example/products/74656#reviews", true},
    {standard, "http{s}?://{:subdomain.}?shop.example/products/:id#reviews",
     "http://insecure.shop.example/products/1701#reviews", true},
    {standard, "http{s}?://{:subdomain.}?shop.example/products/:id#reviews", "https://shop.example/products/2000",
     false},
    {standard, "http{s}?://{:subdomain.}?shop.example/products/:id#reviews",
     "https://a.b.shop.example/products/1#reviews", false},
    {standard, "http{s}?://{:subdomain.}?shop.example/products/:id#reviews", "ftp://shop.example/products/1#reviews",
     false},
    {standard, "https://h/blog/:title", "https://h/blog/hello-world", true},
    {standard, "https://h/blog/:title", "https://h/blog/2012/02", false},
    {standard, "https://h/products/:id?", "https://h/products", true},
    {standard, "https://h/products/:id?", "https://h/products/2", true},
    {standard, "https://h/products/:id?", "https://h/products/", false},
    {standard, "https://h/products/{:id}?", "https://h/products/", true},
    {standard, "https://h/:a+", "https://h/x/y/z", true},
    {standard, "https://h/:a+", "https://h/", false},
    {standard, "https://h/:a*", "https://h/x/y", true},
    {standard, "https://h/:a*", "https://h/", false},
    {standard, "https://h/a{/:b}*/c", "https://h/a/c", true},
    {standard, "https://h/a{/:b}*/c", "https://h/a/1/2/c", true},
    {standard, "https://h/a{/:b}*/c", "https://h/a//c", false},
    {standard, "https://h/foo/*", "https://h/foo/", true},
    {standard, "https://h/foo/*", "https://h/foo/a/b", true},
    {standard, "https://h/foo/*", "https://h/foo", false},
    {standard, "https://*.example.com/", "https://a.b.example.com/", true},
    {standard, "https://*.example.com/", "https://example.com/", false},
    {standard, "https://h/a\\*b", "https://h/a*b", true},
    {standard, "https://h/a\\*b", "https://h/axb", false},
    {standard, "https://h/(.*)", "https://h/a/b", true},
    {standard, "https://h/:id([^\\/]+?)", "https://h/a", true},
    {standard, "https://h/:id([^\\/]+?)", "https://h/a/b", false},
    {standard, "https://h/caf\xC3\xA9", "https://h/caf%C3%A9", true},
    {standard, "https://h/*#top", "https://h/x#top", true},
    {standard, "https://h/*#top", "https://h/x#bottom", false},
    {standard, "https://h/*#top", "https://h/x?q#top", false},
    {standard, "mailto\\:*", "mailto:user@example.com", true},
    {standard, "https://[\\:\\:1]:8100/*", "https://[0::1]:8100/a", true},
};
INSTANTIATE_TEST_SUITE_P(Syntax, PatternMatch, testing::ValuesIn(syntax_cases));

struct RefusalCase {
    const char* pattern;
    const char* description_part;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << '"' << c.pattern << '"'; }

class PatternRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(PatternRefusal, IsAnErrorNotAMismatch) {
    auto pattern = UrlPattern::parse(GetParam().pattern);
    ASSERT_FALSE(pattern.ok());
    EXPECT_NE(pattern.error().description.find(GetParam().description_part), std::string::npos)
        << pattern.error().description;
    EXPECT_FALSE(UrlPattern::parse_with_wildcard_defaults(GetParam().pattern).ok());
}

const RefusalCase refusal_cases[] = {
    {"https://h/:id(\\d+)", "regular-expression"},
    {"https://h/(foo|bar)", "regular-expression"},
    {"https://(a|b).example/", "regular-expression"},
    {"(https|http)://h/", "regular-expression"},
    {"https://h/*?q=(x)", "regular-expression"},
    {"https://h/(unclosed", "regular-expression"},
    {"https://h/{foo", "'{'"},
    {"https://h/:a/:a", "used twice"},
    {"https://h/:", "group name"},
    {"https://h/a\\", "'\\'"},
    {"/relative/*", "scheme"},
    {"https://[::1]/", "group name"},
    {"https://h:-1/", "port"},
    {"https://h:99999/", "port"},
    {"https://ex ample/", "host"},
    {"https://[g\\:\\:1]/", "IPv6"},
};
INSTANTIATE_TEST_SUITE_P(UnsupportedOrBad, PatternRefusal, testing::ValuesIn(refusal_cases));

TEST(PatternCopies, MatchLikeTheOriginal) {
    auto original = UrlPattern::parse("http://localhost:8100/*");
    ASSERT_TRUE(original.ok());
    const UrlPattern copy = *original;
    auto inside = url::Url::parse("http://localhost:8100/x");
    auto outside = url::Url::parse("http://localhost:8101/x");
    ASSERT_TRUE(inside.ok() && outside.ok());
    EXPECT_TRUE(copy.test(*inside));
    EXPECT_FALSE(copy.test(*outside));
}

}  // namespace
