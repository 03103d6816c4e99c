/*
 * Checks resolve_capability, which expands a capability's permission names through the manifests
 * into the command keys it allows and denies, each key with its entries. It also checks
 * command_key, which names a command the way those maps and the bridge do. sample_manifests holds
 * the program's own permissions, three groups, and a core manifest whose default set only refers
 * to other manifests' default sets.
 */
#include "shell/bridge/acl_model.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace shell {
namespace {

using test::group_manifest;

ManifestTable sample_manifests() {
    ManifestTable table;
    Manifest own;
    own.permissions["allow-greet"] = {"allow-greet", {"greet"}, {}};
    own.permissions["deny-greet"] = {"deny-greet", {}, {"greet"}};
    own.permissions["allow-leave"] = {"allow-leave", {"leave"}, {}};
    table[kAppManifest] = own;
    // secret is declared but in no default set, so core:default must not reach it.
    table["core:path"] = group_manifest({"join", "normalize", "secret"}, {"allow-join", "allow-normalize"});
    table["core:event"] = group_manifest({"emit"}, {"allow-emit"});
    Manifest core;
    // A set may name sets of other manifests, so core:default expands through core:path:default
    // and core:event:default.
    core.default_set = PermissionSet{"default", "", {"core:path:default", "core:event:default"}};
    table["core"] = core;
    table["dialog"] = group_manifest({"open"}, {"allow-open"});
    return table;
}

Capability capability(std::vector<std::string> permissions) {
    // Only the permissions vary; every capability admits window haupt, local callers and two
    // remote patterns.
    return {{"haupt"}, {}, true, {"https://a.example/*", "http://127.0.0.1:8100/*"}, std::move(permissions)};
}

// std::map iterates in key order, so the expected lists are sorted.
std::vector<std::string> keys(const std::map<std::string, std::vector<EntryText>>& map) {
    std::vector<std::string> out;
    for (const auto& [key, entries] : map) out.push_back(key);
    return out;
}

TEST(ResolveCapability, ExpandsSetsAcrossManifestsIntoSortedKeys) {
    auto resolved = resolve_capability(sample_manifests(), capability({"core:default", "allow-greet"}));
    ASSERT_TRUE(resolved) << resolved.error();
    // own_acl is on because the table holds kAppManifest.
    EXPECT_TRUE(resolved.value().own_acl);
    EXPECT_EQ(keys(resolved.value().allowed),
              (std::vector<std::string>{"greet", "plugin:event|emit", "plugin:path|join", "plugin:path|normalize"}));
    EXPECT_TRUE(resolved.value().denied.empty());
}

TEST(ResolveCapability, GivesEveryKeyALocalEntryThenOnePerRemotePattern) {
    auto resolved = resolve_capability(sample_manifests(), capability({"allow-greet", "allow-greet"}));
    ASSERT_TRUE(resolved) << resolved.error();
    // The local entry, without a URL, comes first, then one entry per remote pattern in the
    // capability's order.
    const std::vector<EntryText> expected{
        {std::nullopt, {"haupt"}, {}, std::nullopt},
        {"https://a.example/*", {"haupt"}, {}, std::nullopt},
        {"http://127.0.0.1:8100/*", {"haupt"}, {}, std::nullopt},
    };
    EXPECT_EQ(resolved.value().allowed.at("greet"), expected);  // named twice, entered once
}

TEST(ResolveCapability, DenyPermissionsFillTheDeniedCommands) {
    // dialog:allow-open names its manifest before the permission id, and the command it allows is
    // keyed plugin:dialog|open.
    auto resolved = resolve_capability(sample_manifests(), capability({"deny-greet", "dialog:allow-open"}));
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(keys(resolved.value().denied), std::vector<std::string>{"greet"});
    EXPECT_EQ(keys(resolved.value().allowed), std::vector<std::string>{"plugin:dialog|open"});
}

TEST(ResolveCapability, RefusesUnknownReferencesAndCycles) {
    ManifestTable looping = sample_manifests();
    // core:event:default now names core:default, which names core:event:default again: a loop.
    looping["core:event"].default_set->members.push_back("core:default");
    struct Case {
        ManifestTable manifests;
        std::vector<std::string> permissions;
        std::string error_part;
    };
    // An unknown permission id, an unknown manifest and the loop each fail with their own text.
    const Case cases[] = {
        {sample_manifests(), {"allow-nothing"}, "unknown permission"},
        {sample_manifests(), {"core:tray:default"}, "unknown permission manifest"},
        {looping, {"core:default"}, "contains itself"},
    };
    for (const auto& c : cases) {
        auto resolved = resolve_capability(c.manifests, capability(c.permissions));
        ASSERT_FALSE(resolved) << c.permissions.front();
        EXPECT_NE(resolved.error().find(c.error_part), std::string::npos) << resolved.error();
    }
}

TEST(ResolveCapability, WithoutAnOwnManifestTheOwnListIsOff) {
    ManifestTable table = sample_manifests();
    table.erase(kAppManifest);
    auto resolved = resolve_capability(table, capability({"core:default"}));
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_FALSE(resolved.value().own_acl);
}

TEST(CommandKey, NamesProgramCommandsBareAndShellCommandsByGroup) {
    // The program's own commands keep their bare name; a group's commands take plugin:, the group
    // without its core: prefix, a bar and the command.
    EXPECT_EQ(command_key(kAppManifest, "chatapps_erkennen"), "chatapps_erkennen");
    EXPECT_EQ(command_key("core:window", "title"), "plugin:window|title");
    EXPECT_EQ(command_key("dialog", "open"), "plugin:dialog|open");
}

}  // namespace
}  // namespace shell
