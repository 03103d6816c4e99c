// Permissions, permission manifests and a capability as they are written
// down, and the rule that turns them into the list of allowed commands.
// This runs when the program is built (see tools/acl_codegen.cpp); the
// program itself carries only the result.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "result/result.hpp"

namespace shell {

// The manifest of the program's own commands. A table that holds it puts
// the program's commands under the access list too.
inline constexpr const char* kAppManifest = "__app-acl__";

struct Permission {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

// A set stands for its members: permissions or further sets, named as in
// `resolve_reference`.
struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;
};

struct Manifest {
    std::optional<PermissionSet> default_set;  // identifier "default"
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSet> sets;
};

using ManifestTable = std::map<std::string, Manifest>;

struct Capability {
    std::vector<std::string> windows;   // label globs
    std::vector<std::string> webviews;  // label globs
    bool local = false;
    std::vector<std::string> remote;    // URL pattern texts, in order
    std::vector<std::string> permissions;
};

// One way a command may be called. No remote pattern means local pages.
struct EntryText {
    std::optional<std::string> remote;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    std::optional<std::string> scope;

    friend bool operator==(const EntryText&, const EntryText&) = default;
};

struct ResolvedText {
    bool own_acl = false;
    std::map<std::string, std::vector<EntryText>> allowed;
    std::map<std::string, std::vector<EntryText>> denied;
};

// The key under which the page calls `command` of the manifest `manifest`:
// the bare name for the program's own manifest, "plugin:<group>|<command>"
// for the others, the group being the manifest key without "core:".
std::string command_key(const std::string& manifest, const std::string& command);

// Expands the capability's permissions (sets recursively, default sets by
// their members) and gives every allowed and denied command key the
// capability's entries: a local one if local pages are allowed, then one per
// remote pattern. A reference written "<manifest>:<identifier>" names an
// entry of that manifest, where the manifest key may itself hold ':'
// ("core:path:default"); a bare identifier names an entry of the program's
// manifest inside a capability, and of the same manifest inside a set.
// Unknown references and cycles are errors.
result::Result<ResolvedText, std::string> resolve_capability(const ManifestTable& manifests,
                                                             const Capability& capability);

}  // namespace shell
