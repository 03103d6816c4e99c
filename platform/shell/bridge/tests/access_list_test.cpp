/*
 * Checks how calls are admitted. CallOrigin::classify sorts an origin or a page address into
 * local, remote or opaque against the front end's address. AccessList::admit takes a command key,
 * the window and web-view labels and that classified origin, and answers the entries that admit
 * the call, or nothing. The fixture builds one list through test::build_access from a manifest
 * table and a capability. The free tests cover a program without its own manifest, patterns that
 * do not parse, and the refusal text.
 */
#include "shell/bridge/access_list.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace shell {
namespace {

using Kind = CallOrigin::Kind;

// Origins with this scheme, host and port are local.
url::Url frontend() { return url::Url::parse("https://studio.example/").value(); }

TEST(CallOrigin, IsLocalOnlyWithTheFrontEndsSchemeHostAndPort) {
    struct Case {
        const char* origin;
        Kind kind;
    };
    // The host's case does not matter, but a different scheme, port or subdomain makes an origin
    // remote, and a loopback address is remote like any other host. Origins without a host of
    // their own are opaque, a blob address too even when it wraps the front end's origin. A whole
    // page address is judged by its origin, whatever its path, query and fragment.
    const Case cases[] = {
        {"https://studio.example", Kind::local},
        {"https://studio.example:443", Kind::local},  // the default port is no port
        {"https://STUDIO.example", Kind::local},
        {"http://studio.example", Kind::remote},
        {"https://studio.example:8443", Kind::remote},
        {"https://sub.studio.example", Kind::remote},
        {"http://127.0.0.1:8100", Kind::remote},
        {"null", Kind::opaque},
        {"", Kind::opaque},
        {"file://", Kind::opaque},
        {"about:blank", Kind::opaque},
        // Top-level pages are judged by their whole address.
        {"https://studio.example/projekt/7?ansicht=1#oben", Kind::local},
        {"http://127.0.0.1:8100/?vorschau=1", Kind::remote},
        {"about:srcdoc", Kind::opaque},
        {"data:text/html,<p>x</p>", Kind::opaque},
        {"blob:https://studio.example/5b1c", Kind::opaque},
    };
    // Streaming the origin names the failing case.
    for (const auto& c : cases) EXPECT_EQ(CallOrigin::classify(c.origin, frontend()).kind, c.kind) << c.origin;
}

class AccessListTest : public ::testing::Test {
protected:
    AccessListTest() {
        ManifestTable manifests;
        Manifest own;
        // leave is both allowed and denied below, so the list shows which of the two wins.
        own.permissions["allow-greet"] = {"allow-greet", {"greet"}, {}};
        own.permissions["deny-leave"] = {"deny-leave", {}, {"leave"}};
        own.permissions["allow-leave"] = {"allow-leave", {"leave"}, {}};
        manifests[kAppManifest] = own;
        manifests["core:path"] = test::group_manifest({"join"}, {"allow-join"});
        // The capability admits window haupt and any window matching neben-*, the web view extra,
        // local callers and one loopback port, with all three own permissions and the path group's
        // default set.
        list_ = test::build_access(
            manifests, {{"haupt", "neben-*"}, {"extra"}, true, {"http://127.0.0.1:8100/*"},
                        {"allow-greet", "allow-leave", "deny-leave", "core:path:default"}});
    }

    // The origin is classified against the same front end the bridge uses, and only whether admit
    // found any entry counts here.
    bool admits(const char* key, const char* window, const char* webview, const char* origin) const {
        return list_.admit(key, window, webview, CallOrigin::classify(origin, frontend())).has_value();
    }

    // An empty list, replaced in the constructor's body.
    AccessList list_ = test::build_access({}, {});
};

TEST_F(AccessListTest, AdmitsByKeyOriginAndLabels) {
    struct Case {
        const char* key;
        const char* window;
        const char* webview;
        const char* origin;
        bool admitted;
    };
    // Either label may match: a matching window admits whatever the web view, and a matching web
    // view admits whatever the window. Port 8101 misses the remote pattern for 8100, keys compare
    // case-sensitively, and a command that no granted permission names is refused.
    const Case cases[] = {
        {"greet", "haupt", "haupt", "https://studio.example", true},
        {"plugin:path|join", "haupt", "haupt", "https://studio.example", true},
        {"greet", "haupt", "haupt", "http://127.0.0.1:8100", true},
        {"greet", "haupt", "haupt", "http://127.0.0.1:8101", false},
        {"greet", "haupt", "haupt", "https://elsewhere.example", false},
        {"greet", "haupt", "haupt", "null", false},
        {"greet", "neben-1", "x", "https://studio.example", true},   // window glob
        {"greet", "other", "extra", "https://studio.example", true},  // web-view glob
        {"greet", "other", "other", "https://studio.example", false},
        {"Greet", "haupt", "haupt", "https://studio.example", false},  // keys are exact
        {"leave", "haupt", "haupt", "https://studio.example", false},  // denied wins
        {"unknown", "haupt", "haupt", "https://studio.example", false},
        {"plugin:path|normalize", "haupt", "haupt", "https://studio.example", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(admits(c.key, c.window, c.webview, c.origin), c.admitted)
            << c.key << " from " << c.window << "/" << c.webview << " at " << c.origin;
}

TEST_F(AccessListTest, AnswersTheEntriesThatAdmitted) {
    // The local call is admitted by the local entry alone, and the remote call by the one entry
    // holding the pattern it matched.
    auto local = list_.admit("greet", "haupt", "haupt", CallOrigin::classify("https://studio.example", frontend()));
    ASSERT_TRUE(local);
    ASSERT_EQ(local->size(), 1u);
    EXPECT_TRUE(local->front()->local);
    auto remote = list_.admit("greet", "haupt", "haupt", CallOrigin::classify("http://127.0.0.1:8100", frontend()));
    ASSERT_TRUE(remote);
    ASSERT_EQ(remote->size(), 1u);
    EXPECT_EQ(remote->front()->remote_text, "http://127.0.0.1:8100/*");
}

// With no kAppManifest the program's bare keys pass for any window and any origin, while a plugin
// key still needs a permission that names it.
TEST(AccessList, WithoutAnOwnListProgramCommandsPassAndShellCommandsDoNot) {
    ManifestTable manifests;
    manifests["core:path"] = test::group_manifest({"join"}, {"allow-join"});
    AccessList list = test::build_access(manifests, {{"haupt"}, {}, true, {}, {"core:path:default"}});
    CallOrigin elsewhere = CallOrigin::classify("https://elsewhere.example", frontend());
    EXPECT_TRUE(list.admit("anything", "any", "any", elsewhere));
    EXPECT_FALSE(list.admit("plugin:path|normalize", "haupt", "haupt", elsewhere));
}

TEST(AccessList, RefusesToBuildFromPatternsThatDoNotParse) {
    // One entry carries a URL pattern and the other a window glob, each with an unclosed bracket;
    // build fails, and its error names the key greet.
    const ResolvedText bad_url{true, {{"greet", {{"http://[::1/*", {"haupt"}, {}, std::nullopt}}}}, {}};
    const ResolvedText bad_label{true, {{"greet", {{std::nullopt, {"[haupt"}, {}, std::nullopt}}}}, {}};
    for (const ResolvedText* resolved : {&bad_url, &bad_label}) {
        test::OwnedTables owned(*resolved);
        auto list = AccessList::build(owned.tables());
        ASSERT_FALSE(list);
        EXPECT_NE(list.error().find("greet"), std::string::npos) << list.error();
    }
}

TEST(AccessList, RefusalText) {
    // The exact text of a refusal by the list, which the bridge's replies carry as their error.
    EXPECT_EQ(not_allowed_message("plugin:dialog|open"), "Command plugin:dialog|open not allowed by ACL");
}

}  // namespace
}  // namespace shell
