/*
 * Turns a picked entry, held either as a filesystem path or as a URI string, into a local path. A
 * path is returned unchanged. A URI must use the file scheme, in any case, and carry no query or
 * fragment. Its host, if any, must be empty or localhost, and it must name an absolute path, whose
 * percent escapes are then decoded byte by byte.
 */
#include <cctype>
#include <string>

#include "shell/folder_dialog.hpp"

namespace shell {

namespace {

// ASCII case-insensitive comparison; the cast to unsigned char keeps bytes above 127 from reaching
// tolower as negative values.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each '%' needs two hex digits after it. For example, "/a%20b" yields '/', 'a', then 2*16+0 = 32
// (a space), skips past "20", then 'b'. Any decoded byte but NUL is kept, so the result need not
// be valid UTF-8.
Result<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        if (high < 0 || low < 0) return fail("malformed percent escape in a file address");
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') return fail("a file address must not hold a NUL byte");
        out += byte;
        i += 2;
    }
    return out;
}

}  // namespace

PickedEntry PickedEntry::from_path(std::filesystem::path path) { return PickedEntry(std::move(path)); }
PickedEntry PickedEntry::from_uri(std::string uri) { return PickedEntry(std::move(uri)); }

// Checks run in order: scheme, query or fragment, authority, absolute path, then decoding, so the
// first broken rule names the error.
Result<std::filesystem::path> PickedEntry::to_path() const {
    if (const auto* path = std::get_if<std::filesystem::path>(&value_)) return *path;
    const std::string_view uri = std::get<std::string>(value_);
    const std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos || !equals_ignoring_case(uri.substr(0, colon), "file")) {
        return fail("\"" + std::string(uri) + "\" is no local file address");
    }
    std::string_view rest = uri.substr(colon + 1);
    if (rest.find_first_of("?#") != std::string_view::npos) {
        return fail("\"" + std::string(uri) + "\" carries a query or fragment");
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !equals_ignoring_case(host, "localhost")) {
            return fail("\"" + std::string(uri) + "\" names another host");
        }
        if (slash == std::string_view::npos) return fail("\"" + std::string(uri) + "\" names no path");
        rest.remove_prefix(slash);
    }
    // Reached with "file:relativ", whose rest does not start with '/'.
    if (rest.empty() || rest.front() != '/') return fail("\"" + std::string(uri) + "\" names no absolute path");
    auto decoded = percent_decode(rest);
    if (!decoded) return result::err(std::move(decoded).error());
    return std::filesystem::path(std::move(*decoded));
}

}  // namespace shell
