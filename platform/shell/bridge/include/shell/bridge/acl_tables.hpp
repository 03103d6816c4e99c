// The access-control data as the program carries it: constant tables that
// the build generates from the permission manifests and the capability
// (tools/acl_codegen.cpp), referred to in place at run time.
#pragma once

#include <span>
#include <string_view>

namespace shell {

using Names = std::span<const std::string_view>;

struct PermissionRow {
    std::string_view identifier;
    Names allow;
    Names deny;
};

struct SetRow {
    std::string_view identifier;
    Names members;
};

struct ManifestRow {
    std::string_view key;
    const SetRow* default_set;  // none: nullptr
    std::span<const PermissionRow> permissions;  // by identifier
    std::span<const SetRow> sets;                // by identifier
};

// One way a command may be called: from local pages, or from remote pages
// whose address the URL pattern matches; from the windows or web views whose
// labels one of the globs matches.
struct EntryRow {
    bool local;
    std::string_view remote;  // the URL pattern text when not local
    Names windows;
    Names webviews;
    std::string_view scope;  // empty: no scope
};

struct CommandRow {
    std::string_view key;
    std::span<const EntryRow> entries;
};

struct AclTables {
    std::span<const ManifestRow> manifests;  // by key
    bool own_acl;
    std::span<const CommandRow> allowed;  // by key, byte order
    std::span<const CommandRow> denied;   // by key, byte order
};

}  // namespace shell
