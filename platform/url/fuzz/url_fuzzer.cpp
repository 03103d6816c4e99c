// Fuzzes the URL parser. Properties beyond "no crash": an href is ASCII,
// and parsing an href again gives the same href.
//
// Input: a first byte that chooses the mode, then the text. In base mode
// the text before the first newline is the base (newlines never reach the
// parser's state machine, so none is lost).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/host.hpp"
#include "url/url.hpp"

namespace {

void check_href(const url::Url& u) {
    const std::string href = u.href();
    for (unsigned char c : href) {
        if (c >= 0x80) std::abort();
    }
    auto again = url::Url::parse(href);
    if (!again || again->href() != href) std::abort();
    // Every getter must be callable on any URL.
    (void)(u.origin().size() + u.host().size() + u.search().size() + u.hash().size() + u.pathname().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool with_base = (data[0] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (!with_base) {
        if (auto u = url::Url::parse(text)) check_href(*u);
        if (auto host = url::domain_to_ascii_host(text)) {
            if (url::domain_to_ascii_host(*host) != host) std::abort();
        }
        return 0;
    }
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return 0;
    auto base = url::Url::parse(text.substr(0, newline));
    if (!base) return 0;
    if (auto u = url::Url::parse(text.substr(newline + 1), &*base)) check_href(*u);
    return 0;
}
