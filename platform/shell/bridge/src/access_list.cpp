/*
 * Turns the resolved access tables into an AccessList and decides, per command key, whether a call
 * is allowed and which allowed entries apply. build parses each row's URL and label patterns once
 * and fails on the first bad one, with a message naming it. classify sorts a call's origin into
 * local (the frontend's own scheme, host and port), remote, or neither. admit checks the deny
 * table first, then tests the allow table's entries against that origin and the caller's window
 * and web view labels; admit_call requires both the document's and the page's origin to pass.
 */
#include "shell/bridge/access_list.hpp"

#include <algorithm>

namespace shell {
namespace {

// Stops at the first text that does not parse, with an error naming that text; no texts give an
// empty list.
result::Result<std::vector<LabelPattern>, std::string> label_patterns(Names texts) {
    std::vector<LabelPattern> patterns;
    for (std::string_view text : texts) {
        auto pattern = LabelPattern::parse(text);
        if (!pattern) return result::err("label pattern \"" + std::string(text) + "\": " + pattern.error());
        patterns.push_back(std::move(pattern).value());
    }
    return patterns;
}

// Every command carries the same few patterns; each text is parsed once
// and the copies share the compiled pattern.
using PatternCache = std::map<std::string, url::UrlPattern, std::less<>>;

// A local entry keeps no URL pattern. A remote one takes its pattern from the cache, parsed and
// stored only on the first miss; a pattern that fails to parse is never stored.
result::Result<AllowedEntry, std::string> entry_from(const EntryRow& row, PatternCache& cache) {
    AllowedEntry entry;
    entry.local = row.local;
    if (!row.local) {
        auto cached = cache.find(row.remote);
        if (cached == cache.end()) {
            auto pattern = url::UrlPattern::parse_with_wildcard_defaults(row.remote);
            if (!pattern)
                return result::err("URL pattern \"" + std::string(row.remote) + "\": " + pattern.error().description);
            cached = cache.emplace(std::string(row.remote), std::move(pattern).value()).first;
        }
        entry.remote = cached->second;
        entry.remote_text = std::string(row.remote);
    }
    auto windows = label_patterns(row.windows);
    if (!windows) return result::err(std::move(windows).error());
    auto webviews = label_patterns(row.webviews);
    if (!webviews) return result::err(std::move(webviews).error());
    entry.windows = std::move(windows).value();
    entry.webviews = std::move(webviews).value();
    // An empty scope text leaves the entry without a scope.
    if (!row.scope.empty()) entry.scope = std::string(row.scope);
    return entry;
}

template <class Map>
result::Status<std::string> fill(Map& map, std::span<const CommandRow> rows, PatternCache& cache) {
    for (const CommandRow& row : rows) {
        // operator[] makes the key present even for a row with no entries, and rows with the same
        // key append to one list; in the denied map a present key alone refuses the command.
        auto& entries = map[std::string(row.key)];
        for (const EntryRow& entry_row : row.entries) {
            auto entry = entry_from(entry_row, cache);
            if (!entry) return result::err("command " + std::string(row.key) + ": " + entry.error());
            entries.push_back(std::move(entry).value());
        }
    }
    return result::ok_unit;
}

// An empty pattern list matches no label.
bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const LabelPattern& p) { return p.matches(label); });
}

}  // namespace

CallOrigin CallOrigin::classify(std::string_view origin, const url::Url& frontend) {
    auto parsed = url::Url::parse(origin);
    // An opaque origin serialises as "null", which is no URL; an origin
    // without a host (file:, about:) never names a site either.
    if (!parsed || !parsed.value().serialized_host() || parsed.value().serialized_host()->empty()) return {};
    const url::Url& address = parsed.value();
    if (address.scheme() == frontend.scheme() && address.serialized_host() == frontend.serialized_host() &&
        address.port_number() == frontend.port_number())
        return {Kind::local, std::nullopt};
    return {Kind::remote, address};
}

bool AllowedEntry::admits(const CallOrigin& origin, std::string_view window, std::string_view webview) const {
    // A local entry fits only local origins, and a remote one only remote origins that its URL
    // pattern accepts, so an origin that is neither fits no entry.
    bool context_fits = local ? origin.kind == CallOrigin::Kind::local
                              : origin.kind == CallOrigin::Kind::remote && remote && remote->test(*origin.address);
    // Either label may match; an entry with no window and no web view patterns admits nothing.
    return context_fits && (any_matches(webviews, webview) || any_matches(windows, window));
}

result::Result<AccessList, std::string> AccessList::build(const AclTables& tables) {
    AccessList list;
    list.own_acl_ = tables.own_acl;
    PatternCache cache;
    // Both tables share one cache, so a URL pattern named in both allowed and denied rows is
    // parsed once; the first bad row ends the build.
    if (auto status = fill(list.allowed_, tables.allowed, cache); !status) return result::err(std::move(status).error());
    if (auto status = fill(list.denied_, tables.denied, cache); !status) return result::err(std::move(status).error());
    return list;
}

std::optional<std::vector<const AllowedEntry*>> AccessList::admit(std::string_view key, std::string_view window,
                                                                   std::string_view webview,
                                                                   const CallOrigin& origin) const {
    // A deny for the key wins, whatever the origin and labels.
    if (denied_.contains(key)) return std::nullopt;
    auto found = allowed_.find(key);
    if (found == allowed_.end()) {
        // A command with no allow rows is admitted only when the program has no ACL of its own and
        // the key is not a plugin's; it is then admitted with no entries, and so no scopes.
        // Otherwise it is refused.
        if (!own_acl_ && !key.starts_with("plugin:")) return std::vector<const AllowedEntry*>{};
        return std::nullopt;
    }
    std::vector<const AllowedEntry*> admitted;
    for (const AllowedEntry& entry : found->second)
        if (entry.admits(origin, window, webview)) admitted.push_back(&entry);
    // The returned pointers point into allowed_ and stay valid while this list lives.
    if (admitted.empty()) return std::nullopt;
    return admitted;
}

std::optional<std::vector<const AllowedEntry*>> AccessList::admit_call(std::string_view key, std::string_view window,
                                                                        std::string_view webview,
                                                                        const CallOrigin& document,
                                                                        const CallOrigin& page) const {
    if (!admit(key, window, webview, document)) return std::nullopt;
    // The document's origin must pass too, but the entries returned are those that admit the
    // page's origin.
    return admit(key, window, webview, page);
}

std::string not_allowed_message(std::string_view key) {
    return "Command " + std::string(key) + " not allowed by ACL";
}

}  // namespace shell
