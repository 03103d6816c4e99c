/*
 * Drives a whole Bridge through receive with request texts and checks the single reply each call
 * gets. The fixture builds the bridge from fixed folders, an access list, app facts, a program
 * callback answering a few own commands, a fake window backend and a recording event sink. rebuild
 * makes a new bridge with another window backend. Requests are JSON texts with id, cmd and
 * payload, and replies are parsed and compared whole, or kept as text where their size matters.
 * The tests go from admission and malformed requests through the reply size limit to the app,
 * path, window and event groups.
 */
#include "shell/bridge/bridge.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support.hpp"

namespace shell {
namespace {

using nlohmann::json;

// Calls from this origin, with a top page on it, are local.
const char* const kFrontend = "https://studio.example/";

// Groups are declared without default sets; their commands are granted one by one by
// everything_but_dialog.
ManifestTable manifests() {
    ManifestTable table;
    Manifest own;
    for (const char* c : {"greet", "large", "release", "drop", "throw"})
        own.permissions[std::string("allow-") + c] = {std::string("allow-") + c, {c}, {}};
    table[kAppManifest] = own;
    table["core:app"] = test::group_manifest({"name", "version", "identifier", "shell_version", "bundle_type",
                                              "supports_multiple_windows", "register_listener", "remove_listener"},
                                             {});
    table["core:event"] = test::group_manifest({"listen", "unlisten", "emit", "emit_to"}, {});
    table["core:path"] = test::group_manifest({"basename", "dirname", "extname", "is_absolute", "join", "normalize",
                                               "resolve", "resolve_directory", "bogus"},
                                              {});
    table["core:window"] = test::group_manifest({"title", "is_maximized", "inner_size", "outer_position", "theme",
                                                 "get_all_windows", "scene_identifier", "close"},
                                                {});
    // core:tray and core:nothing are declared and granted like the others, so their replies come
    // from the bridge and not from the access list.
    table["core:tray"] = test::group_manifest({"new"}, {});
    table["core:nothing"] = test::group_manifest({"here"}, {});
    table["dialog"] = test::group_manifest({"open"}, {});
    return table;
}

// Takes every allow- permission of every manifest except dialog's, own ones by their id and group
// ones as key:id, so plugin:dialog|open stays refused by the list.
std::vector<std::string> everything_but_dialog() {
    std::vector<std::string> permissions;
    for (const auto& [key, manifest] : manifests())
        for (const auto& [id, permission] : manifest.permissions)
            if (key != "dialog" && id.starts_with("allow-"))
                permissions.push_back(key == kAppManifest ? id : key + ":" + id);
    return permissions;
}

class BridgeTest : public ::testing::Test {
protected:
    // windows_ is shared with the bridge, so windows added to it later are seen by the bridge.
    BridgeTest() { rebuild(windows_); }

    void rebuild(std::shared_ptr<const WindowQueries> windows) {
        // Folders for home, downloads and config but no AppConfig folder, which resolve_directory
        // then reports as not known. The capability admits window haupt, local callers and
        // loopback port 8100. The app facts give no bundle type and allow multiple windows, as the
        // app group reads back.
        bridge_ = std::make_unique<Bridge>(BridgeSetup{
            test::make_app({"/home/u", "/home/u/Downloads", "/home/u/.config", std::nullopt}),
            test::build_access(manifests(), {{"haupt"}, {}, true, {"http://127.0.0.1:8100/*"}, everything_but_dialog()}),
            url::Url::parse(kFrontend).value(),
            AppInfo{"Quelm", "0.1.0", "ch.example.app", std::nullopt, true},
            [this](PageCall call) { return program(std::move(call)); },
            std::move(windows),
            sink_});
    }

    // Counts every call that reaches it, so tests can show that refused calls never do. Returning
    // false says the command is not the program's, which the bridge answers as not found, as
    // release shows.
    bool program(PageCall call) {
        ++program_calls_;
        if (call.command() == "greet") {
            // Echoes the payload and the number of entries that admitted the call.
            call.answer().resolve(compact_json({{"payload", std::get<json>(call.payload())},
                                                {"entries", call.access().size()}}));
            return true;
        }
        if (call.command() == "large") {
            // A string value of size bytes, so the reply grows by one byte per unit of size.
            call.answer().resolve('"' + std::string(std::get<json>(call.payload())["size"].get<std::size_t>(), 'v') + '"');
            return true;
        }
        // Takes the call without answering; dropping the unanswered slot sends the
        // ended-without-an-answer error.
        if (call.command() == "drop") return true;
        // A thrown exception becomes the call's error, with its message.
        if (call.command() == "throw") throw std::runtime_error("boom");
        return false;
    }

    // The defaults make an admitted call: the front end's origin, window and web view haupt, and a
    // top page on the front end.
    static Caller caller(std::string origin = "https://studio.example", std::string window = "haupt",
                         std::string webview = "haupt",
                         std::optional<std::string> page = std::string("https://studio.example/start?x=1")) {
        // The last member is the top origin, unset by default; the top-page test sets it.
        return {std::move(webview), std::move(window), std::move(origin),
                std::make_shared<test::FixedAddress>(std::move(page)), std::nullopt};
    }

    // Kept as text and not parsed, so its exact size can be measured.
    std::string reply_text(const std::string& request) {
        test::Replies replies;
        bridge_->receive(request, caller(), replies.collect());
        // Each request must get exactly one reply; without one, an empty text is returned so the
        // test goes on.
        EXPECT_EQ(replies.count(), 1u);
        return replies.count() == 1 ? replies.texts()[0] : std::string();
    }

    json send_text(const std::string& text, Caller from = caller()) {
        test::Replies replies;
        bridge_->receive(text, std::move(from), replies.collect());
        EXPECT_EQ(replies.count(), 1u) << text;
        return replies.count() == 1 ? replies.all()[0] : json();
    }

    // Every request here has id 1, which ok and failed match.
    json send(const std::string& command, json payload = json::object(), Caller from = caller()) {
        return send_text(compact_json({{"id", 1}, {"cmd", command}, {"payload", payload}}), std::move(from));
    }

    static json ok(json value) { return {{"id", 1}, {"ok", true}, {"value", std::move(value)}}; }
    static json failed(json error) { return {{"id", 1}, {"ok", false}, {"error", std::move(error)}}; }

    std::shared_ptr<test::FakeWindows> windows_ = std::make_shared<test::FakeWindows>();
    std::shared_ptr<test::RecordingSink> sink_ = std::make_shared<test::RecordingSink>();
    std::unique_ptr<Bridge> bridge_;
    int program_calls_ = 0;
};

TEST_F(BridgeTest, RoutesEveryCallToExactlyOneAnswer) {
    struct Case {
        std::string command;
        Caller from;
        json reply;
    };
    // entries is 1: one entry admits each admitted call.
    const json greeting = {{"payload", {{"x", 1}}}, {"entries", 1}};
    // The default port counts as no port, and window neben is outside the capability. release is
    // permitted but the program turns it down, so it is not found, and drop and throw show the
    // bridge answering for the program. The permitted shell commands at the end are refused by the
    // bridge, not by the list.
    const Case cases[] = {
        {"greet", caller(), ok(greeting)},
        {"greet", caller("https://studio.example:443"), ok(greeting)},
        {"greet", caller("http://127.0.0.1:8100"), ok(greeting)},
        {"greet", caller("http://127.0.0.1:8101"), failed("Command greet not allowed by ACL")},
        {"greet", caller("null"), failed("Command greet not allowed by ACL")},
        {"greet", caller("https://studio.example", "neben"), failed("Command greet not allowed by ACL")},
        {"unknown", caller(), failed("Command unknown not allowed by ACL")},
        {"plugin:dialog|open", caller(), failed("Command plugin:dialog|open not allowed by ACL")},
        {"release", caller(), failed("Command release not found")},
        {"drop", caller(), failed("Command drop ended without an answer")},
        {"throw", caller(), failed("Command throw failed: boom")},
        {"plugin:path|bogus", caller(), failed("Command plugin:path|bogus not found")},
        {"plugin:nothing|here", caller(), failed("Command plugin:nothing|here not found")},
        {"plugin:tray|new", caller(), failed("Command plugin:tray|new is not available here")},
        {"plugin:window|scene_identifier", caller(), failed("Command plugin:window|scene_identifier is not available here")},
        {"plugin:window|close", caller(), failed("Command plugin:window|close not found")},
    };
    for (const auto& c : cases) EXPECT_EQ(send(c.command, {{"x", 1}}, c.from), c.reply) << c.command << " " << c.from.origin;
}

// Refused calls, by origin or by key, leave the program's count at zero.
TEST_F(BridgeTest, ARefusedCallNeverReachesTheProgram) {
    send("greet", json::object(), caller("https://elsewhere.example"));
    send("unknown");
    EXPECT_EQ(program_calls_, 0);
    send("greet");
    EXPECT_EQ(program_calls_, 1);
}

TEST_F(BridgeTest, BothTheCallingDocumentAndTheTopPageMustPass) {
    struct Case {
        const char* document;
        std::optional<std::string> page;
        bool admitted;
    };
    // Both the calling document's origin and the top page's address must be admitted, the front
    // end or the loopback port, in either role. A sandboxed document with origin null, a blank top
    // page or a web view reporting no address is refused.
    const Case cases[] = {
        {"https://studio.example", "https://studio.example/", true},
        {"http://127.0.0.1:8100", "https://studio.example/", true},
        {"https://studio.example", "http://127.0.0.1:8100/?vorschau=1", true},
        {"https://studio.example", "http://127.0.0.1:18200/", false},  // an allowed frame in a foreign page
        {"http://127.0.0.1:18200", "https://studio.example/", false},  // a foreign frame in an allowed page
        {"null", "https://studio.example/", false},                    // sandboxed, whatever its address
        {"https://studio.example", "about:blank", false},
        {"https://studio.example", std::nullopt, false},               // the web view reports no address
    };
    for (const auto& c : cases) {
        json reply = send("greet", {{"x", 1}}, caller(c.document, "haupt", "haupt", c.page));
        EXPECT_EQ(reply.value("ok", false), c.admitted) << c.document << " in " << c.page.value_or("(none)") << ": " << reply;
    }
    // The web process still shows a foreign top-level document while the
    // view's address already names the allowed page it is loading.
    Caller loading = caller();
    // A top origin set on the caller is judged as well as the address, and a foreign or null one
    // refuses the call even though the address passes.
    loading.top_origin = "http://127.0.0.1:18200";
    EXPECT_EQ(send("greet", json::object(), loading), failed("Command greet not allowed by ACL"));
    loading.top_origin = "null";
    EXPECT_EQ(send("greet", json::object(), loading), failed("Command greet not allowed by ACL"));
    loading.top_origin = "https://studio.example";
    EXPECT_EQ(send("greet", json::object(), loading)["ok"], true);

    Caller without_address = caller();
    // Without an address object at all, the call is refused too.
    without_address.address = nullptr;
    EXPECT_EQ(send("greet", json::object(), without_address), failed("Command greet not allowed by ACL"));
}

TEST_F(BridgeTest, ARefusedCallIsAnsweredWithoutReadingItsPayload) {
    // The payload is broken: an admitted call says so, a refused one never looks.
    const std::string broken = R"({"id":3,"cmd":"greet","payload":[1,2,)";
    // The refusal goes under the request's id and names its command although the payload is
    // broken.
    EXPECT_EQ(send_text(broken, caller("https://elsewhere.example")),
              json::parse(R"({"id":3,"ok":false,"error":"Command greet not allowed by ACL"})"));
    // The admitted call reaches the payload and is refused as malformed, still under id 3, before
    // the program is called.
    json admitted = send_text(broken);
    EXPECT_EQ(admitted["id"], 3);
    EXPECT_TRUE(admitted["error"].get<std::string>().starts_with("Malformed bridge request")) << admitted;
    EXPECT_EQ(program_calls_, 0);
}

TEST_F(BridgeTest, ACommandNameGivenTwiceIsNotDispatched) {
    // Admission read the first name; the payload parser would keep the last.
    json reply = send_text(R"({"id":2,"cmd":"greet","payload":{},"cmd":"plugin:window|close"})");
    // The request is refused as malformed, so neither command runs.
    EXPECT_EQ(reply["id"], 2);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with("Malformed bridge request")) << reply;
    EXPECT_EQ(program_calls_, 0);
}

TEST_F(BridgeTest, MalformedRequestsAreAnsweredToo) {
    // Text that is no JSON object has no id to answer under, so the reply goes under null.
    EXPECT_EQ(send_text("]["), json::parse(R"({"id":null,"ok":false,"error":"Malformed bridge request: not a JSON object"})"));
    // A request with a broken bytes field is still answered under its id.
    EXPECT_EQ(send_text(R"({"id":4,"cmd":"greet","bytes":"%"})")["id"], 4);
    EXPECT_EQ(program_calls_, 0);
}

// The wire to the web process carries no reply beyond kMaxReplySize. An
// answer that would not fit, whether a command's value or an error that
// repeats what the page sent, must still settle the call, as the short
// error under its id. (The edges of a long call id are the answer slot's,
// answer_test.cpp.)
TEST_F(BridgeTest, AnAnswerBeyondTheWiresLimitBecomesTheShortErrorUnderItsId) {
    // Each makes a request whose reply grows by one byte with each unit of
    // n. The texts are put together by hand: at this size the test's time
    // is the JSON library's.
    using Make = std::function<std::string(std::size_t n)>;
    // The payload's size is the length of the value the program answers.
    const Make large_value = [](std::size_t n) {
        return R"({"id":1,"cmd":"large","payload":{"size":)" + std::to_string(n) + "}}";
    };
    // A command key of n bytes, refused by the list; the refusal repeats the key, so it grows by
    // one byte per byte of the key.
    const Make long_key = [](std::size_t n) { return R"({"id":1,"cmd":")" + std::string(n, 'k') + R"("})"; };
    struct Case {
        const char* what;
        const Make& make;
        long beyond_limit;  // of the reply the call would get, in bytes
        bool whole;
    };
    const Case cases[] = {
        {"a value one under the limit", large_value, -1, true},
        {"a value at the limit", large_value, 0, true},
        {"a value one over the limit", large_value, 1, false},
        {"a refusal of a long key at the limit", long_key, 0, true},
        {"a refusal of a long key one over the limit", long_key, 1, false},
    };
    const std::string short_error =
        R"({"id":1,"ok":false,"error":"Answer too large: the bridge sends at most 16777216 bytes"})";
    for (const Case& c : cases) {
        // The reply's size at n 0; since it grows by one byte per unit of n, n = limit + beyond −
        // probe gives a reply of exactly limit + beyond bytes. With a probe of 50 and beyond 1, n
        // is kMaxReplySize − 49 and the reply is kMaxReplySize + 1.
        const std::size_t probe = reply_text(c.make(0)).size();
        const std::string reply = reply_text(c.make(kMaxReplySize + c.beyond_limit - probe));
        if (c.whole) {
            EXPECT_EQ(reply.size(), kMaxReplySize + c.beyond_limit) << c.what;
            EXPECT_TRUE(reply.starts_with(R"({"id":1,)")) << c.what;
            // A whole reply at the limit must not be the short error.
            EXPECT_NE(reply, short_error) << c.what;
        } else {
            // Over the limit, the value or the refusal gives way to the short error under id 1.
            EXPECT_EQ(reply, short_error) << c.what;
        }
    }
}

TEST_F(BridgeTest, AppGroupTellsWhatTheApplicationIs) {
    EXPECT_EQ(send("plugin:app|name"), ok("Quelm"));
    EXPECT_EQ(send("plugin:app|version"), ok("0.1.0"));
    EXPECT_EQ(send("plugin:app|identifier"), ok("ch.example.app"));
    EXPECT_EQ(send("plugin:app|shell_version"), ok(kShellVersion));
    // The app facts give no bundle type, which answers null.
    EXPECT_EQ(send("plugin:app|bundle_type"), ok(nullptr));
    EXPECT_EQ(send("plugin:app|supports_multiple_windows"), ok(true));
}

TEST_F(BridgeTest, PathGroupWorksOnTextAndTheResolversFolders) {
    struct Case {
        const char* command;
        json payload;
        json reply;
    };
    // resolve with only relative parts starts from the process's working folder.
    const std::string cwd = std::filesystem::current_path().native();
    // join goes on past an absolute part, "/d" becoming d, while resolve starts again from it.
    // extname answers without the dot, and a leading dot does not start an extension.
    // resolve_directory normalizes the path it appends and refuses an absolute one.
    const Case cases[] = {
        {"basename", {{"path", "/a/b/c.txt"}}, ok("c.txt")},
        {"basename", {{"path", "/a/b/c.txt"}, {"ext", ".txt"}}, ok("c")},
        {"basename", {{"path", "/a/b/"}}, ok("b")},
        {"basename", {{"path", "/"}}, failed("Command plugin:path|basename: the path has no last component.")},
        {"dirname", {{"path", "/a/b/c.txt"}}, ok("/a/b")},
        {"dirname", {{"path", "/"}}, failed("Command plugin:path|dirname: the path has no parent folder.")},
        {"extname", {{"path", "a/b.tar.gz"}}, ok("gz")},
        {"extname", {{"path", "a/.profile"}}, failed("Command plugin:path|extname: the path has no extension.")},
        {"is_absolute", {{"path", "/a"}}, ok(true)},
        {"is_absolute", {{"path", "a"}}, ok(false)},
        {"join", {{"paths", {"a", "b/", "../c", "/d"}}}, ok("a/c/d")},
        {"normalize", {{"path", "/a/./b/../c/"}}, ok("/a/c")},
        {"normalize", {{"path", ""}}, ok(".")},
        {"resolve", {{"paths", {"x", "/a", "b"}}}, ok("/a/b")},
        {"resolve", {{"paths", {"x"}}}, ok(cwd + "/x")},
        {"resolve_directory", {{"directory", "Home"}}, ok("/home/u")},
        {"resolve_directory", {{"directory", "Download"}, {"path", "sub/../f.txt"}}, ok("/home/u/Downloads/f.txt")},
        {"resolve_directory", {{"directory", "Config"}}, ok("/home/u/.config")},
        {"resolve_directory", {{"directory", "AppConfig"}},
         failed("Command plugin:path|resolve_directory: the AppConfig folder is not known here.")},
        {"resolve_directory", {{"directory", "Home"}, {"path", "/etc"}},
         failed("Command plugin:path|resolve_directory: the path must be relative to the folder.")},
        {"resolve_directory", {{"directory", "Desktop"}},
         failed("Command plugin:path|resolve_directory: unknown directory \"Desktop\" (known: Home, Download, Config, AppConfig).")},
        {"join", {{"paths", "a"}},
         failed("Command plugin:path|join: the argument \"paths\" must be an array of strings, but is a string.")},
        // Separators, dots and ".." at the edges.
        {"normalize", {{"path", "a/../.."}}, ok("..")},
        {"normalize", {{"path", "a/b/../../.."}}, ok("..")},
        {"normalize", {{"path", "../a/.."}}, ok("..")},
        {"normalize", {{"path", "//a//b/"}}, ok("/a/b")},
        {"normalize", {{"path", "/../a"}}, ok("/a")},
        {"normalize", {{"path", "a/./b/."}}, ok("a/b")},
        {"normalize", {{"path", "..."}}, ok("...")},
        {"normalize", {{"path", "///"}}, ok("/")},
        {"normalize", {{"path", "./"}}, ok(".")},
        {"basename", {{"path", "a/.."}}, ok("..")},
        {"basename", {{"path", "."}}, ok(".")},
        {"basename", {{"path", "c.txt"}, {"ext", "c.txt"}}, ok("c.txt")},
        {"basename", {{"path", "c.txt"}, {"ext", ".md"}}, ok("c.txt")},
        {"basename", {{"path", "//"}}, failed("Command plugin:path|basename: the path has no last component.")},
        {"basename", {{"path", ""}}, failed("Command plugin:path|basename: the path has no last component.")},
        {"dirname", {{"path", "/a"}}, ok("/")},
        {"dirname", {{"path", "//a"}}, ok("/")},
        {"dirname", {{"path", "a//b"}}, ok("a")},
        {"dirname", {{"path", "a/b/"}}, ok("a")},
        {"dirname", {{"path", "///a//b//"}}, ok("///a")},
        {"dirname", {{"path", "a"}}, failed("Command plugin:path|dirname: the path has no parent folder.")},
        {"dirname", {{"path", ""}}, failed("Command plugin:path|dirname: the path has no parent folder.")},
        {"extname", {{"path", "a/b.c/"}}, ok("c")},
        {"extname", {{"path", "..a"}}, ok("a")},
        {"extname", {{"path", ".a.b"}}, ok("b")},
        {"extname", {{"path", "a."}}, failed("Command plugin:path|extname: the path has no extension.")},
        {"extname", {{"path", "..."}}, failed("Command plugin:path|extname: the path has no extension.")},
        {"extname", {{"path", ".."}}, failed("Command plugin:path|extname: the path has no extension.")},
        {"extname", {{"path", "a.b/c"}}, failed("Command plugin:path|extname: the path has no extension.")},
        {"is_absolute", {{"path", ""}}, ok(false)},
        {"is_absolute", {{"path", "//a"}}, ok(true)},
        {"join", {{"paths", json::array()}}, ok(".")},
        {"join", {{"paths", {"", ""}}}, ok(".")},
        {"join", {{"paths", {"/a", "../.."}}}, ok("/")},
        {"join", {{"paths", {"..", "a"}}}, ok("../a")},
        {"join", {{"paths", {"", "/x/", "y"}}}, ok("/x/y")},
        {"resolve", {{"paths", {"/a", "", "../b"}}}, ok("/b")},
        {"resolve", {{"paths", {"/a/", "/b", "c/.."}}}, ok("/b")},
        {"resolve", {{"paths", {"/"}}}, ok("/")},
        {"resolve", {{"paths", {"//", "a"}}}, ok("/a")},
        {"resolve", {{"paths", json::array()}}, ok(cwd)},
        {"resolve_directory", {{"directory", "Home"}, {"path", "a/../.."}}, ok("/home")},
        {"resolve_directory", {{"directory", "Home"}, {"path", "./"}}, ok("/home/u")},
        {"resolve_directory", {{"directory", "Home"}, {"path", nullptr}}, ok("/home/u")},
    };
    // Among the edges: a relative path keeps its leading .. while one at the root is dropped,
    // dirname keeps the leading slashes as given, and basename removes ext only when something
    // remains before it.
    for (const auto& c : cases)
        EXPECT_EQ(send(std::string("plugin:path|") + c.command, c.payload), c.reply) << c.command << " " << c.payload;
}

TEST_F(BridgeTest, PathGroupRefusesPathsLongerThanTheSystemTakes) {
    const std::string longest(4095, 'a');  // PATH_MAX less its closing NUL
    const std::string beyond = longest + "a";
    std::string names;  // "a/a/…/a": 2048 names in 4095 bytes
    // names ends as 2048 one-byte names and 2047 slashes, 4095 bytes.
    for (int i = 0; i < 2048; ++i) names += i == 0 ? "a" : "/a";
    const std::string path_head = "Command plugin:path|";
    const std::string too_long = ": the argument \"path\" is longer than 4095 bytes, the longest path the system "
                                 "takes (PATH_MAX).";
    struct Case {
        const char* command;
        json payload;
        json reply;
    };
    // At 4095 bytes each command answers, and at 4096 each refuses, ext included. join and resolve
    // count the parts' bytes in all, without separators: 2000 and 2095 make 4095 and pass though
    // the joined path is 4096 bytes, while 2000 and 2096 fail. More than 2048 parts are refused
    // even when all are empty.
    const Case cases[] = {
        {"normalize", {{"path", "/" + longest.substr(1)}}, ok("/" + longest.substr(1))},
        {"is_absolute", {{"path", longest}}, ok(false)},
        {"extname", {{"path", longest.substr(2) + ".x"}}, ok("x")},
        {"basename", {{"path", longest}, {"ext", longest}}, ok(longest)},
        {"dirname", {{"path", "/" + longest.substr(1)}}, ok("/")},
        {"normalize", {{"path", beyond}}, failed(path_head + "normalize" + too_long)},
        {"is_absolute", {{"path", beyond}}, failed(path_head + "is_absolute" + too_long)},
        {"extname", {{"path", beyond}}, failed(path_head + "extname" + too_long)},
        {"basename", {{"path", beyond}}, failed(path_head + "basename" + too_long)},
        {"dirname", {{"path", beyond}}, failed(path_head + "dirname" + too_long)},
        {"basename", {{"path", "a"}, {"ext", beyond}},
         failed(path_head + "basename: the argument \"ext\" is longer than 4095 bytes, the longest path the system "
                            "takes (PATH_MAX).")},
        {"resolve_directory", {{"directory", "Home"}, {"path", beyond}}, failed(path_head + "resolve_directory" + too_long)},
        {"join", {{"paths", {longest.substr(0, 2000), longest.substr(0, 2095)}}},
         ok(longest.substr(0, 2000) + "/" + longest.substr(0, 2095))},
        {"join", {{"paths", {longest.substr(0, 2000), longest.substr(0, 2096)}}},
         failed(path_head + "join: the argument \"paths\" is longer than 4095 bytes in all, the longest path the "
                            "system takes (PATH_MAX).")},
        {"resolve", {{"paths", {beyond}}},
         failed(path_head + "resolve: the argument \"paths\" is longer than 4095 bytes in all, the longest path the "
                            "system takes (PATH_MAX).")},
        {"join", {{"paths", std::vector<std::string>(2048, "a")}}, ok(names)},
        {"join", {{"paths", std::vector<std::string>(2049, "")}},
         failed(path_head + "join: the argument \"paths\" has more than 2048 parts, more than a path the system takes "
                            "can have (PATH_MAX).")},
        {"resolve", {{"paths", std::vector<std::string>(2049, "")}},
         failed(path_head + "resolve: the argument \"paths\" has more than 2048 parts, more than a path the system "
                            "takes can have (PATH_MAX).")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send(std::string("plugin:path|") + c.command, c.payload), c.reply) << c.command;
}

TEST_F(BridgeTest, WindowGroupAnswersFromTheBackend) {
    // windows_ is the backend the bridge holds, so windows added now are answered.
    WindowFacts facts;
    facts.title = "Quelm";
    facts.maximized = true;
    facts.inner_size = {1440, 900};
    facts.theme = Theme::dark;
    windows_->windows["haupt"] = facts;
    facts.title = "Zweites";
    windows_->windows["zwei"] = facts;
    EXPECT_EQ(send("plugin:window|title"), ok("Quelm"));
    // label names another window; without it, the caller's window haupt is meant.
    EXPECT_EQ(send("plugin:window|title", {{"label", "zwei"}}), ok("Zweites"));
    EXPECT_EQ(send("plugin:window|is_maximized"), ok(true));
    EXPECT_EQ(send("plugin:window|inner_size"), ok({{"width", 1440}, {"height", 900}}));
    EXPECT_EQ(send("plugin:window|theme"), ok("dark"));
    EXPECT_EQ(send("plugin:window|get_all_windows"), ok({"haupt", "zwei"}));
    // outer_position is refused as not available here although a backend is present, while an
    // unknown label gives an error naming the window.
    EXPECT_EQ(send("plugin:window|outer_position"),
              failed("Command plugin:window|outer_position is not available here"));
    EXPECT_EQ(send("plugin:window|title", {{"label", "weg"}}),
              failed("Command plugin:window|title: there is no window \"weg\"."));

    // Without a window backend, window commands are not available here.
    rebuild(nullptr);
    EXPECT_EQ(send("plugin:window|title"), failed("Command plugin:window|title is not available here"));
}

TEST_F(BridgeTest, EventsReachTheListenersOfTheirNameAndTarget) {
    // Listener ids are unsigned numbers, distinct across web views; second listens from web view
    // neben of window haupt.
    json first = send("plugin:event|listen", {{"event", "fertig"}});
    json second = send("plugin:event|listen", {{"event", "fertig"}}, caller("https://studio.example", "haupt", "neben"));
    send("plugin:event|listen", {{"event", "anders"}});
    ASSERT_TRUE(first["value"].is_number_unsigned());
    ASSERT_NE(first["value"], second["value"]);

    // The emit reaches both fertig listeners, one message to each web view carrying its own
    // listener id; the anders listener gets nothing.
    EXPECT_EQ(send("plugin:event|emit", {{"event", "fertig"}, {"payload", {1, 2}}}), ok(nullptr));
    ASSERT_EQ(sink_->messages.size(), 2u);
    EXPECT_EQ(sink_->messages[0].first, "haupt");
    EXPECT_EQ(sink_->messages[0].second, json({{"event", "fertig"}, {"id", first["value"]}, {"payload", {1, 2}}}));
    EXPECT_EQ(sink_->messages[1].first, "neben");

    sink_->messages.clear();
    // emit_to reaches only web view neben, and a missing payload arrives as null.
    send("plugin:event|emit_to", {{"target", "neben"}, {"event", "fertig"}});
    ASSERT_EQ(sink_->messages.size(), 1u);
    EXPECT_EQ(sink_->messages[0].second["payload"], nullptr);

    EXPECT_EQ(send("plugin:event|unlisten", {{"event", "fertig"}, {"id", first["value"]}}), ok(nullptr));
    // A listener can be removed once; a second removal is "no such listener".
    EXPECT_EQ(send("plugin:event|unlisten", {{"event", "fertig"}, {"id", first["value"]}}),
              failed("Command plugin:event|unlisten: no such listener."));
    sink_->messages.clear();
    // emit from the program returns how many listeners it reached: after the unlisten only neben's
    // is left, and forgetting that web view leaves none.
    EXPECT_EQ(bridge_->emit("fertig", "vom Programm"), 1u);
    bridge_->forget_webview("neben");
    EXPECT_EQ(bridge_->emit("fertig", "vom Programm"), 0u);
    EXPECT_EQ(sink_->messages.size(), 1u);
}

TEST_F(BridgeTest, AppListenersAreApartFromPageListeners) {
    // Listeners registered through the app group take app events only. The page listener of the
    // same name is not reached, and the message carries the app listener's id.
    json app_listener = send("plugin:app|register_listener", {{"event", "zurueck"}});
    send("plugin:event|listen", {{"event", "zurueck"}});
    EXPECT_EQ(bridge_->emit_app_event("zurueck", true), 1u);
    EXPECT_EQ(sink_->messages.at(0).second["id"], app_listener["value"]);
    EXPECT_EQ(send("plugin:app|remove_listener", {{"event", "zurueck"}, {"id", app_listener["value"]}}), ok(nullptr));
    EXPECT_EQ(bridge_->emit_app_event("zurueck", true), 0u);
    // An empty event name is refused.
    EXPECT_EQ(send("plugin:event|listen", {{"event", ""}}),
              failed("Command plugin:event|listen: the event name is empty."));
}

}  // namespace
}  // namespace shell
