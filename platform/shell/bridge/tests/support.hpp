// Test support: access lists from resolved text, a display-free
// application, and doubles for the backend.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app_handle.hpp"
#include "shell/bridge/access_list.hpp"
#include "shell/bridge/acl_model.hpp"
#include "shell/bridge/acl_tables.hpp"
#include "shell/bridge/backend.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/dedicated_main_thread.hpp"
#include "shell/path_resolver.hpp"
#include "shell/webview_address.hpp"

namespace shell::test {

// The rows the code generator would write, built at run time.
class OwnedTables {
public:
    // Copies own_acl, then turns both maps into rows whose string views point into this object's
    // own storage, so the tables returned by tables() stay valid only while this OwnedTables
    // lives.
    explicit OwnedTables(const ResolvedText& resolved) {
        tables_.own_acl = resolved.own_acl;
        tables_.allowed = rows(allowed_, resolved.allowed);
        tables_.denied = rows(denied_, resolved.denied);
    }
    const AclTables& tables() const { return tables_; }

private:
    // Each name is copied into texts_ and the list of views is kept in name_lists_; both are
    // deques because emplace_back on a deque never moves earlier elements, so views handed out
    // before stay valid.
    Names names(const std::vector<std::string>& list) {
        auto& views = name_lists_.emplace_back();
        for (const auto& n : list) views.push_back(texts_.emplace_back(n));
        return views;
    }

    // One CommandRow per map key, in the map's key order; an entry's first field is true when it
    // has no remote, and a missing remote or scope is stored as an empty string so every field can
    // still be a view.
    std::span<const CommandRow> rows(std::vector<CommandRow>& out,
                                     const std::map<std::string, std::vector<EntryText>>& map) {
        // Each key's entries get their own vector in entry_lists_, which must outlive the row that
        // views it.
        for (const auto& [key, list] : map) {
            auto& entries = entry_lists_.emplace_back();
            for (const auto& e : list)
                entries.push_back({!e.remote, texts_.emplace_back(e.remote.value_or("")), names(e.windows),
                                   names(e.webviews), texts_.emplace_back(e.scope.value_or(""))});
            out.push_back({texts_.emplace_back(key), entries});
        }
        // The returned span views `out`, which is allowed_ or denied_; neither is touched again
        // after construction, so the span stays valid.
        return out;
    }

    std::deque<std::string> texts_;
    std::deque<std::vector<std::string_view>> name_lists_;
    std::deque<std::vector<EntryRow>> entry_lists_;
    std::vector<CommandRow> allowed_, denied_;
    AclTables tables_{{}, false, {}, {}};
};

// For each command, e.g. "set_icon", adds "allow-set-icon" that allows it and "deny-set-icon" that
// denies it; only the permission id gets dashes, the command keeps its underscores. The default
// set lists `defaults` unchanged.
inline Manifest group_manifest(const std::vector<std::string>& commands, const std::vector<std::string>& defaults) {
    Manifest m;
    for (const auto& c : commands) {
        std::string dashed = c;
        std::replace(dashed.begin(), dashed.end(), '_', '-');
        m.permissions["allow-" + dashed] = {"allow-" + dashed, {c}, {}};
        m.permissions["deny-" + dashed] = {"deny-" + dashed, {}, {c}};
    }
    m.default_set = PermissionSet{"default", "", defaults};
    return m;
}

// Every allow-permission of every manifest, as a capability names them.
inline std::vector<std::string> all_allowed(const ManifestTable& table) {
    // Permissions of the application manifest keep their bare id; those of any other manifest are
    // prefixed with its key, e.g. "core:tray" and "allow-new" give "core:tray:allow-new".
    std::vector<std::string> permissions;
    for (const auto& [key, manifest] : table)
        for (const auto& [id, permission] : manifest.permissions)
            if (id.starts_with("allow-")) permissions.push_back(key == kAppManifest ? id : key + ":" + id);
    return permissions;
}

// Both results are unwrapped with value() without a check, so this helper is meant for manifests
// and capabilities that resolve and build.
inline AccessList build_access(const ManifestTable& manifests, const Capability& capability) {
    auto resolved = resolve_capability(manifests, capability);
    OwnedTables owned(resolved.value());
    return AccessList::build(owned.tables()).value();  // AccessList keeps no view into the rows
}

// The resolver answers with the given folders and the main-thread runner is a dedicated thread;
// the last two parts are passed as null.
inline AppHandle make_app(FixedPathResolver::Folders folders = {}) {
    return AppHandle::create({std::make_shared<FixedPathResolver>(std::move(folders)),
                              std::make_shared<DedicatedMainThread>(), nullptr, nullptr})
        .value();
}

// A bridge for the windows "haupt" and "neben" that grants every command of
// `table` to pages of the front end; events go to `events`.
inline BridgeSetup granting_setup(const ManifestTable& table, std::shared_ptr<EventSink> events) {
    // The capability grants the windows "haupt" and "neben" every allow-permission of `table`; the
    // two null backend slots are left for the caller, as the tray tests then set the tray field of
    // the returned setup.
    return BridgeSetup{make_app(),
                       build_access(table, {{"haupt", "neben"}, {}, true, {}, all_allowed(table)}),
                       url::Url::parse("https://studio.example/").value(),
                       AppInfo{"Quelm", "0.1.0", "ch.example.app", std::nullopt, true},
                       nullptr,
                       nullptr,
                       std::move(events)};
}

// Collects the bridge's replies, from whatever thread they come.
class Replies {
public:
    // The callback captures this, so the Replies object must outlive every reply the bridge may
    // still send; texts are appended under the lock, in arrival order.
    std::function<void(std::string)> collect() {
        return [this](std::string text) {
            std::lock_guard lock(mutex_);
            texts_.push_back(std::move(text));
        };
    }
    // Parses every stored text on each call, so a reply that is not JSON makes this throw.
    std::vector<nlohmann::json> all() const {
        std::lock_guard lock(mutex_);
        std::vector<nlohmann::json> out;
        for (const auto& t : texts_) out.push_back(nlohmann::json::parse(t));
        return out;
    }
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return texts_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// Records what each listener receives, and each delivery as the sink got it.
class RecordingSink final : public EventSink {
public:
    // A message for several listeners is recorded in messages once per listener id, each with the
    // text meant for that listener, while deliveries keeps the message once, whole. Both are
    // written under the lock but read directly, so tests read them once the deliveries they wait
    // for have happened.
    void deliver(std::string_view webview, EventMessage message) override {
        std::lock_guard lock(mutex_);
        for (std::uint64_t id : message.listener_ids)
            messages.emplace_back(std::string(webview), nlohmann::json::parse(message.text_for(id)));
        deliveries.emplace_back(std::string(webview), std::move(message));
    }
    std::vector<std::pair<std::string, nlohmann::json>> messages;
    std::vector<std::pair<std::string, EventMessage>> deliveries;

private:
    std::mutex mutex_;
};

// A web view that shows one address, or none.
class FixedAddress final : public WebViewAddress {
public:
    explicit FixedAddress(std::optional<std::string> text) : text_(std::move(text)) {}
    // With no text the address lookup fails with "no address", for pages whose address cannot be
    // read.
    result::Result<std::string, std::string> current_address() const override {
        if (!text_) return result::err(std::string("no address"));
        return *text_;
    }

private:
    std::optional<std::string> text_;
};

class FakeWindows final : public WindowQueries {
public:
    // Labels come out in the map's sorted order, not in the order windows were added.
    std::vector<std::string> window_labels() const override {
        std::vector<std::string> labels;
        for (const auto& [label, facts] : windows) labels.push_back(label);
        return labels;
    }
    std::optional<WindowFacts> window(std::string_view label) const override {
        auto it = windows.find(std::string(label));
        if (it == windows.end()) return std::nullopt;
        return it->second;
    }
    std::map<std::string, WindowFacts> windows;
};

}  // namespace shell::test
