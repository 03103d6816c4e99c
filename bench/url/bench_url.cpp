// Prints how many URLs per second the parser takes on a mix of the
// addresses a desktop shell meets (pages, assets, API calls, local
// previews, IDNA hosts, files, data and mail links), and how many
// URL-pattern tests per second the access rules can make.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "url/url.hpp"
#include "url/url_pattern.hpp"

namespace {

const std::vector<std::string> mix = {
    "https://studio.kalmwerde.example/",
    "https://studio.kalmwerde.example/projekte/2024/entwurf?tab=verlauf&seite=3#kommentar-17",
    "https://cdn.kalmwerde.example/assets/app.9f8e7d6c.js",
    "https://cdn.kalmwerde.example/fonts/inter-var-latin.woff2?v=3.19",
    "https://api.kalmwerde.example/v2/exports/8c1d5e2a-77b4-4f0a-9c3e-1b2a3c4d5e6f/download",
    "http://127.0.0.1:8100/?vorschau=1",
    "http://localhost:8100/studio/editor",
    "http://[::1]:8100/mcp",
    "https://user:secret@git.example.org:8443/team/repo.git",
    "https://www.google.com/search?q=whatwg+url+standard&hl=de&source=hp",
    "https://en.wikipedia.org/wiki/Uniform_Resource_Locator#Syntax",
    "https://github.com/whatwg/url/blob/main/url.bs",
    "https://m\xC3\xBCnchen.example/stadtplan/marienplatz",
    "https://xn--mnchen-3ya.example/",
    "https://example.com/a/./b/../c/%2e%2e/d?x=1&y=%20",
    "HTTPS://EXAMPLE.COM:443/Path/To/Resource.HTML",
    "http://192.168.1.20:3000/dashboard",
    "http://0x7f.0.0.1/",
    "wss://realtime.kalmwerde.example/socket?token=abc123",
    "file:///home/anna/Downloads/bericht.pdf",
    "file:///C:/Users/Anna/Documents/entwurf.docx",
    "mailto:hilfe@kalmwerde.example?subject=Frage",
    "data:text/plain;base64,SGVsbG8sIFdlbHQh",
    "blob:https://studio.kalmwerde.example/6f1c2d3e-4a5b-6c7d-8e9f-0a1b2c3d4e5f",
    "about:blank",
    "https://shop.example/products/74205?utm_source=newsletter&utm_medium=email&utm_campaign=herbst",
    "https://example.org/foo bar/\xE2\x82\xAC?q=\xC3\xA4#\xC3\xB6",
    "https://docs.example.com/guide/getting-started/installation.html",
    "https://images.example.net/photo.jpg?w=1200&h=800&fit=crop&auto=format",
    "https://\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/",
};

using Clock = std::chrono::steady_clock;

template <class Work>
double per_second(std::size_t operations_per_round, Work&& work) {
    // Warm up, then run rounds for about a second.
    work();
    std::size_t rounds = 0;
    const auto start = Clock::now();
    auto elapsed = std::chrono::duration<double>(0);
    while (elapsed.count() < 1.0) {
        work();
        ++rounds;
        elapsed = Clock::now() - start;
    }
    return static_cast<double>(rounds * operations_per_round) / elapsed.count();
}

}  // namespace

int main() {
    std::size_t sink = 0;
    const double parses = per_second(mix.size(), [&] {
        for (const std::string& text : mix) {
            auto u = url::Url::parse(text);
            sink += u ? u->href().size() : 1;
        }
    });

    const char* rules[] = {"https://studio.kalmwerde.example/*", "https://test.kalmwerde.example/*",
                           "http://127.0.0.1:8100/*", "http://localhost:8100/*"};
    std::vector<url::UrlPattern> patterns;
    for (const char* rule : rules) patterns.push_back(*url::UrlPattern::parse_with_wildcard_defaults(rule));
    std::vector<url::Url> pages;
    for (const std::string& text : mix) {
        if (auto u = url::Url::parse(text)) pages.push_back(*u);
    }
    const double tests = per_second(pages.size() * patterns.size(), [&] {
        for (const url::Url& page : pages) {
            for (const url::UrlPattern& pattern : patterns) sink += pattern.test(page) ? 1 : 0;
        }
    });

    const double pattern_parses = per_second(std::size(rules), [&] {
        for (const char* rule : rules) sink += url::UrlPattern::parse_with_wildcard_defaults(rule).ok() ? 1 : 0;
    });

    std::printf("URL parse:          %12.0f URLs/s (mix of %zu URLs)\n", parses, mix.size());
    std::printf("URL-pattern test:   %12.0f tests/s\n", tests);
    std::printf("URL-pattern parse:  %12.0f patterns/s\n", pattern_parses);
    std::printf("(checksum %zu)\n", sink % 10);
    return 0;
}
