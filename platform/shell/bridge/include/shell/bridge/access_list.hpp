// The access check that every page call passes before any handler runs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.hpp"
#include "shell/bridge/acl_tables.hpp"
#include "shell/bridge/label_pattern.hpp"
#include "url/url.hpp"
#include "url/url_pattern.hpp"

namespace shell {

// Where the calling document comes from, as the access check sees it.
struct CallOrigin {
    enum class Kind {
        local,   // the application's own front end
        remote,  // any other site, judged by the URL patterns
        opaque,  // no usable origin ("null": about:blank, data:, sandboxed frames)
    };
    Kind kind = Kind::opaque;
    std::optional<url::Url> address;  // for remote origins

    // Takes an origin or a whole page address. Local means the same scheme,
    // host and port as the front-end address; the path and query of either
    // do not count.
    static CallOrigin classify(std::string_view origin, const url::Url& frontend);
};

struct AllowedEntry {
    bool local = false;
    std::optional<url::UrlPattern> remote;
    std::string remote_text;
    std::vector<LabelPattern> windows;
    std::vector<LabelPattern> webviews;
    std::optional<std::string> scope;

    // The origin fits the execution context, and a window glob matches the
    // window's label or a web-view glob the web view's.
    bool admits(const CallOrigin& origin, std::string_view window, std::string_view webview) const;
};

class AccessList {
public:
    // Parses every URL and label pattern of the tables; fails on the first
    // that does not parse, naming it.
    static result::Result<AccessList, std::string> build(const AclTables& tables);

    // The entries that admit the call, or none when it is refused. With the
    // program's own access list off, commands outside "plugin:" pass with
    // no entries.
    std::optional<std::vector<const AllowedEntry*>> admit(std::string_view key, std::string_view window,
                                                           std::string_view webview,
                                                           const CallOrigin& origin) const;

    // A page call passes only when the rules admit both the document that
    // made it and the top-level page of its web view: a frame of an allowed
    // site inside a foreign page is refused, and so is a foreign or
    // sandboxed frame inside an allowed page. The entries are the top-level
    // page's.
    std::optional<std::vector<const AllowedEntry*>> admit_call(std::string_view key, std::string_view window,
                                                                std::string_view webview,
                                                                const CallOrigin& document,
                                                                const CallOrigin& page) const;

    std::size_t allowed_count() const { return allowed_.size(); }

private:
    using Map = std::map<std::string, std::vector<AllowedEntry>, std::less<>>;
    bool own_acl_ = false;
    Map allowed_;
    Map denied_;
};

// The text that rejects a refused call.
std::string not_allowed_message(std::string_view key);

}  // namespace shell
