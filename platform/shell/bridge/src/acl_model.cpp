/*
 * Resolves a capability into the command keys it allows and denies, each with the contexts where
 * that holds: local or remote URL patterns, plus window and web view labels. Its permission names
 * are expanded through the manifest table into single permissions, with sets expanded recursively.
 * Each permission's allow and deny commands are then keyed by command_key and granted the
 * capability's entries; own_acl records whether the table has the app manifest.
 */
#include "shell/bridge/acl_model.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace shell {
namespace {

struct Reference {
    std::string manifest;
    std::string identifier;
};

// The last colon splits, so "core:window:default" names "default" in manifest "core:window"; a
// name with no colon belongs to the context manifest.
Reference split_reference(const std::string& text, const std::string& context_manifest) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos) return {context_manifest, text};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

std::string shown(const Reference& r) { return r.manifest + ":" + r.identifier; }

class Expander {
public:
    explicit Expander(const ManifestTable& manifests) : manifests_(manifests) {}

    // Appends every permission that `text` stands for, with its manifest.
    result::Status<std::string> expand(const std::string& text, const std::string& context) {
        Reference ref = split_reference(text, context);
        auto manifest = manifests_.find(ref.manifest);
        if (manifest == manifests_.end())
            return result::err("unknown permission manifest in \"" + text + "\"");
        const Manifest& m = manifest->second;
        const PermissionSet* set = nullptr;
        // "default" means the default set only when the manifest has one; otherwise it is looked
        // up like any other name.
        if (ref.identifier == "default" && m.default_set) {
            set = &*m.default_set;
        } else if (auto s = m.sets.find(ref.identifier); s != m.sets.end()) {
            set = &s->second;
        } else if (auto p = m.permissions.find(ref.identifier); p != m.permissions.end()) {
            // Each permission is recorded once, in the order it is first reached.
            if (seen_permissions_.insert(shown(ref)).second) found.emplace_back(ref.manifest, &p->second);
            return result::ok_unit;
        }
        if (set == nullptr) return result::err("unknown permission \"" + shown(ref) + "\"");
        // open_sets_ holds the sets being expanded along the current path, so reaching one of them
        // again is a cycle.
        if (!open_sets_.insert(shown(ref)).second)
            return result::err("permission set \"" + shown(ref) + "\" contains itself");
        for (const std::string& member : set->members) {
            // Members are read in the set's own manifest, so a bare member name refers to that
            // manifest.
            auto status = expand(member, ref.manifest);
            if (!status) return status;
        }
        // Leaving the path lets another set include this one as well without it being taken for a
        // cycle.
        open_sets_.erase(shown(ref));
        return result::ok_unit;
    }

    std::vector<std::pair<std::string, const Permission*>> found;

private:
    const ManifestTable& manifests_;
    std::set<std::string> open_sets_;
    std::set<std::string> seen_permissions_;
};

// A local capability gives one entry without a URL pattern, and each remote pattern gives one
// more. All of them share the capability's window and web view labels and carry no scope; a
// capability that is neither local nor remote gives none.
std::vector<EntryText> entries_of(const Capability& capability) {
    std::vector<EntryText> entries;
    if (capability.local) entries.push_back({std::nullopt, capability.windows, capability.webviews, std::nullopt});
    for (const std::string& pattern : capability.remote)
        entries.push_back({pattern, capability.windows, capability.webviews, std::nullopt});
    return entries;
}

// Equal entries are kept once; the key is created even when `entries` is empty.
void grant(std::map<std::string, std::vector<EntryText>>& map, const std::string& key,
           const std::vector<EntryText>& entries) {
    auto& list = map[key];
    for (const EntryText& entry : entries)
        if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
}

}  // namespace

// Commands of the app manifest keep their bare name; others become "plugin:<group>|<command>" with
// "core:" dropped from the manifest, so "core:window" and "close" give "plugin:window|close".
std::string command_key(const std::string& manifest, const std::string& command) {
    if (manifest == kAppManifest) return command;
    std::string group = manifest.starts_with("core:") ? manifest.substr(5) : manifest;
    return "plugin:" + group + "|" + command;
}

result::Result<ResolvedText, std::string> resolve_capability(const ManifestTable& manifests,
                                                             const Capability& capability) {
    Expander expander(manifests);
    for (const std::string& permission : capability.permissions) {
        // Top-level names without a colon belong to the app manifest.
        auto status = expander.expand(permission, kAppManifest);
        if (!status) return result::err(std::move(status).error());
    }
    ResolvedText resolved;
    resolved.own_acl = manifests.contains(kAppManifest);
    const std::vector<EntryText> entries = entries_of(capability);
    for (const auto& [manifest, permission] : expander.found) {
        for (const std::string& command : permission->allow)
            grant(resolved.allowed, command_key(manifest, command), entries);
        for (const std::string& command : permission->deny)
            grant(resolved.denied, command_key(manifest, command), entries);
    }
    return resolved;
}

}  // namespace shell
