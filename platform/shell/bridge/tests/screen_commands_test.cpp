// The window group's monitor, pointer and maximize commands and the
// webview group, against backend doubles: what they answer, and a table of
// bad arguments per group.
#include <gtest/gtest.h>

#include "screen_doubles.hpp"
#include "shell/bridge/bridge.hpp"
#include "support.hpp"

namespace shell {
namespace {

using nlohmann::json;

// Command names given to the test manifests for each group; build grants every "allow-" permission
// they produce.
const std::vector<std::string> kWindowCommands{"available_monitors", "current_monitor", "cursor_position",
                                               "internal_toggle_maximize", "monitor_from_point", "primary_monitor",
                                               "scene_identifier", "activity_name", "title"};
const std::vector<std::string> kWebviewCommands{"get_all_webviews", "webview_position", "webview_size",
                                                "internal_toggle_devtools"};

// Builds MonitorFacts from a name, the full area as position and size, an optional work area and a
// scale factor.
MonitorFacts monitor(std::string name, PhysicalRect area, std::optional<PhysicalRect> work, double scale) {
    return {std::move(name), area, work, scale};
}

// kLeft covers 1920x1200 from the origin, with a work area starting at y 30. kRight starts at x
// 1920 and 200 above, is 2560x1440, has no work area and has scale 2.
const MonitorFacts kLeft = monitor("DP-1", {{0, 0}, {1920, 1200}}, PhysicalRect{{0, 30}, {1920, 1170}}, 1.0);
const MonitorFacts kRight = monitor("HDMI-1", {{1920, -200}, {2560, 1440}}, std::nullopt, 2.0);

// The fixture has two windows, "haupt" and "zwei", known to both the window and the screen
// doubles, and two web views. Each web view has a label, a window label, a position and a size.
class ScreenCommands : public ::testing::Test {
protected:
    ScreenCommands() {
        windows_->windows["haupt"] = WindowFacts{};
        windows_->windows["zwei"] = WindowFacts{};
        screens_->all = {kLeft, kRight};
        screens_->known_windows = {"haupt", "zwei"};
        webviews_->views = {{"haupt", "haupt", {0, 28}, {1440, 872}}, {"zwei", "zwei", {0, 0}, {800, 600}}};
        // screens_ is passed both as the screen queries and as the window controls, so maximize
        // toggles are recorded in screens_->toggled.
        build(screens_, screens_, webviews_);
    }

    // Rebuilds the bridge with manifests for both groups, and any backend may be passed as null.
    // The permission list is formed as group key, colon and permission id. For example, a
    // permission "allow-title" of "core:window" becomes "core:window:allow-title".
    void build(std::shared_ptr<const ScreenQueries> screens, std::shared_ptr<WindowControls> controls,
               std::shared_ptr<WebViewControls> webviews) {
        ManifestTable manifests;
        manifests["core:window"] = test::group_manifest(kWindowCommands, {});
        manifests["core:webview"] = test::group_manifest(kWebviewCommands, {});
        std::vector<std::string> permissions;
        for (const auto& [key, manifest] : manifests)
            for (const auto& [id, permission] : manifest.permissions)
                if (id.starts_with("allow-")) permissions.push_back(key + ":" + id);
        bridge_ = std::make_unique<Bridge>(
            BridgeSetup{test::make_app(), test::build_access(manifests, {{"haupt"}, {}, true, {}, permissions}),
                        url::Url::parse("https://studio.example/").value(),
                        AppInfo{"Quelm", "0.1.0", "ch.example.app", std::nullopt, true}, nullptr, windows_, nullptr},
            ScreenSetup{std::move(screens), std::move(controls), std::move(webviews)});
    }

    json send(const std::string& command, json payload = json::object()) {
        test::Replies replies;
        bridge_->receive(compact_json({{"id", 1}, {"cmd", command}, {"payload", payload}}),
                         {"haupt", "haupt", "https://studio.example",
                          std::make_shared<test::FixedAddress>("https://studio.example/"), std::nullopt},
                         replies.collect());
        EXPECT_EQ(replies.count(), 1u) << command;
        return replies.count() == 1 ? replies.all()[0] : json();
    }
    // Like send, but the request carries base64 "bytes" instead of a JSON payload, so argument
    // reading meets raw bytes.
    json send_raw(const std::string& command) {
        test::Replies replies;
        bridge_->receive(R"({"id":1,"cmd":")" + command + R"(","bytes":"AAE="})",
                         {"haupt", "haupt", "https://studio.example",
                          std::make_shared<test::FixedAddress>("https://studio.example/"), std::nullopt},
                         replies.collect());
        return replies.count() == 1 ? replies.all()[0] : json();
    }

    // The reply shapes the bridge sends for id 1: success carries "value", failure carries
    // "error".
    static json ok(json value) { return {{"id", 1}, {"ok", true}, {"value", std::move(value)}}; }
    static json failed(std::string error) { return {{"id", 1}, {"ok", false}, {"error", std::move(error)}}; }

    std::shared_ptr<test::FakeWindows> windows_ = std::make_shared<test::FakeWindows>();
    std::shared_ptr<test::FakeScreens> screens_ = std::make_shared<test::FakeScreens>();
    std::shared_ptr<test::FakeWebViews> webviews_ = std::make_shared<test::FakeWebViews>();
    std::unique_ptr<Bridge> bridge_;
};

// The JSON form of kLeft and kRight. A missing work area is written as null, and a missing name
// also becomes null.
const json kLeftJson = json::parse(R"({"name":"DP-1","position":{"x":0,"y":0},"size":{"width":1920,"height":1200},
    "work_area":{"position":{"x":0,"y":30},"size":{"width":1920,"height":1170}},"scale_factor":1.0})");
const json kRightJson = json::parse(R"({"name":"HDMI-1","position":{"x":1920,"y":-200},
    "size":{"width":2560,"height":1440},"work_area":null,"scale_factor":2.0})");

TEST_F(ScreenCommands, MonitorsAreAnsweredWithTheirAreasAndScale) {
    EXPECT_EQ(send("plugin:window|available_monitors"), ok({kLeftJson, kRightJson}));
    // There is no primary monitor until the double is given one, and that is answered as null
    // rather than as an error.
    EXPECT_EQ(send("plugin:window|primary_monitor"), ok(nullptr));
    screens_->primary = kRight;
    EXPECT_EQ(send("plugin:window|primary_monitor"), ok(kRightJson));

    EXPECT_EQ(send("plugin:window|current_monitor"), ok(nullptr));  // the window is on none: hidden
    screens_->window_monitor["zwei"] = kRight;
    // A label asks about another window than the caller's.
    EXPECT_EQ(send("plugin:window|current_monitor", {{"label", "zwei"}}), ok(kRightJson));

    MonitorFacts unnamed = kLeft;
    unnamed.name.reset();
    screens_->all = {unnamed};
    EXPECT_EQ(send("plugin:window|available_monitors")["value"][0]["name"], nullptr);
}

// Areas include their top and left edges but not their right and bottom ones. kLeft holds x in [0,
// 1920) and y in [0, 1200), and kRight holds x in [1920, 4480) and y in [-200, 1240). So (100,
// 1200) lies on no monitor, and neither does x 4480.
TEST_F(ScreenCommands, APointBelongsToTheMonitorWhoseAreaHoldsIt) {
    struct Case {
        json x, y;
        json monitor;
    };
    const Case cases[] = {
        {0, 0, kLeftJson},
        {1919.5, 1199.9, kLeftJson},
        {1920, 0, kRightJson},    // the right edge belongs to the next monitor
        {2000, -200, kRightJson}, // above the left one
        {100, 1200, nullptr},     // below the left one, left of the right one
        {-1, 10, nullptr},
        {4480, 0, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send("plugin:window|monitor_from_point", {{"x", c.x}, {"y", c.y}}), ok(c.monitor)) << c.x << "," << c.y;
}

TEST_F(ScreenCommands, ThePointerIsWhereTheBackendSaysOrTheReasonItCannot) {
    // Until the double has a pointer position, the command fails with the backend's reason. Once
    // it has one, it answers with x and y, and a negative y is passed through.
    EXPECT_EQ(send("plugin:window|cursor_position"),
              failed("Command plugin:window|cursor_position: this display does not tell where the pointer is."));
    screens_->pointer = PhysicalPosition{321, -4};
    EXPECT_EQ(send("plugin:window|cursor_position"), ok({{"x", 321}, {"y", -4}}));
}

TEST_F(ScreenCommands, TheMaximizeToggleActsOnTheNamedOrTheCallersWindow) {
    // With no label the caller's window "haupt" is toggled, and toggled records the windows in
    // call order.
    EXPECT_EQ(send("plugin:window|internal_toggle_maximize"), ok(nullptr));
    EXPECT_EQ(send("plugin:window|internal_toggle_maximize", {{"label", "zwei"}}), ok(nullptr));
    EXPECT_EQ(screens_->toggled, (std::vector<std::string>{"haupt", "zwei"}));
    // The window went away between the lookup and the toggle.
    screens_->known_windows.erase("zwei");
    // The window group double still lists "zwei", but the screen double no longer does, so the
    // toggle fails naming the window.
    EXPECT_EQ(send("plugin:window|internal_toggle_maximize", {{"label", "zwei"}}),
              failed("Command plugin:window|internal_toggle_maximize: there is no window \"zwei\"."));
}

TEST_F(ScreenCommands, WebViewsAreAnsweredWithTheirWindowsPlacesAndSizes) {
    // Without a label, position and size are those of the caller's web view "haupt".
    EXPECT_EQ(send("plugin:webview|get_all_webviews"),
              ok(json::parse(R"([{"label":"haupt","window_label":"haupt"},{"label":"zwei","window_label":"zwei"}])")));
    EXPECT_EQ(send("plugin:webview|webview_position"), ok({{"x", 0}, {"y", 28}}));
    EXPECT_EQ(send("plugin:webview|webview_size"), ok({{"width", 1440}, {"height", 872}}));
    EXPECT_EQ(send("plugin:webview|webview_size", {{"label", "zwei"}}), ok({{"width", 800}, {"height", 600}}));
}

TEST_F(ScreenCommands, TheDevtoolsToggleOpensAndClosesTheCallersOwnInspectorOnly) {
    // The answer is the inspector's new state, true for open. The second call names "zwei" yet
    // toggles "haupt" again, which closes it, so only "haupt" appears in the map.
    EXPECT_EQ(send("plugin:webview|internal_toggle_devtools"), ok(true));
    // A label does not redirect it to another web view's inspector.
    EXPECT_EQ(send("plugin:webview|internal_toggle_devtools", {{"label", "zwei"}}), ok(false));
    EXPECT_EQ(webviews_->inspector_open, (std::map<std::string, bool>{{"haupt", false}}));
}

// Every refusal names the command and the argument key, then gives the expected and the actual
// JSON type, or says the window or web view does not exist. A payload that is not an object is
// refused under the first argument the command reads, such as "x" or "label".
TEST_F(ScreenCommands, BadArgumentsAreRejectedNamingKeyCommandAndCause) {
    struct Case {
        std::string command;
        json payload;
        std::string error;
    };
    const std::string mp = "Command plugin:window|monitor_from_point: the argument ";
    const Case cases[] = {
        // window
        {"plugin:window|monitor_from_point", json::object(), mp + "\"x\" is missing."},
        {"plugin:window|monitor_from_point", {{"x", 1}}, mp + "\"y\" is missing."},
        {"plugin:window|monitor_from_point", {{"x", "1"}, {"y", 1}}, mp + "\"x\" must be a number, but is a string."},
        {"plugin:window|monitor_from_point", {{"x", 1}, {"y", nullptr}}, mp + "\"y\" must be a number, but is null."},
        {"plugin:window|monitor_from_point", {{"x", true}, {"y", 1}},
         mp + "\"x\" must be a number, but is a boolean."},
        {"plugin:window|monitor_from_point", json::array({1, 2}),
         mp + "\"x\" cannot be taken from a JSON array; a JSON object was expected."},
        {"plugin:window|current_monitor", {{"label", 7}},
         "Command plugin:window|current_monitor: the argument \"label\" must be a string, but is a number."},
        {"plugin:window|current_monitor", {{"label", "weg"}},
         "Command plugin:window|current_monitor: there is no window \"weg\"."},
        {"plugin:window|internal_toggle_maximize", {{"label", json::array()}},
         "Command plugin:window|internal_toggle_maximize: the argument \"label\" must be a string, but is a JSON array."},
        {"plugin:window|internal_toggle_maximize", {{"label", "weg"}},
         "Command plugin:window|internal_toggle_maximize: there is no window \"weg\"."},
        {"plugin:window|internal_toggle_maximize", "haupt",
         "Command plugin:window|internal_toggle_maximize: the argument \"label\" cannot be taken from a string; "
         "a JSON object was expected."},
        // webview
        {"plugin:webview|webview_size", {{"label", false}},
         "Command plugin:webview|webview_size: the argument \"label\" must be a string, but is a boolean."},
        {"plugin:webview|webview_position", {{"label", "weg"}},
         "Command plugin:webview|webview_position: there is no web view \"weg\"."},
        {"plugin:webview|webview_position", 3,
         "Command plugin:webview|webview_position: the argument \"label\" cannot be taken from a number; "
         "a JSON object was expected."},
    };
    for (const auto& c : cases) EXPECT_EQ(send(c.command, c.payload), failed(c.error)) << c.command << " " << c.payload;
    // Raw bytes cannot supply named arguments either.
    EXPECT_EQ(send_raw("plugin:window|monitor_from_point"),
              failed(mp + "\"x\" cannot be taken from raw bytes; a JSON object was expected."));
    // None of the refused maximize requests reached the backend.
    EXPECT_TRUE(screens_->toggled.empty());
}

// With backends present, every window command except scene_identifier and activity_name avoids the
// "not available" error. title is skipped, and x and y are sent so that monitor_from_point has its
// arguments.
TEST_F(ScreenCommands, OnlyScenesAndActivitiesAreNotAvailableWithABackend) {
    for (const auto& command : kWindowCommands) {
        if (command == "title") continue;
        json reply = send("plugin:window|" + command, {{"x", 1}, {"y", 1}});
        const std::string unavailable = "Command plugin:window|" + command + " is not available here";
        if (command == "scene_identifier" || command == "activity_name")
            EXPECT_EQ(reply, failed(unavailable));
        else
            EXPECT_NE(reply.value("error", json()), unavailable) << command;
    }
    for (const auto& command : kWebviewCommands)
        EXPECT_TRUE(send("plugin:webview|" + command)["ok"]) << command;
}

TEST_F(ScreenCommands, WithoutTheirBackendsTheCommandsAreNotAvailable) {
    // With all three screen backends null, each listed window command other than title, and each
    // webview command, answers "not available here".
    build(nullptr, nullptr, nullptr);
    for (const auto& command : kWindowCommands) {
        if (command == "title") continue;
        EXPECT_EQ(send("plugin:window|" + command, {{"x", 1}, {"y", 1}}),
                  failed("Command plugin:window|" + command + " is not available here"));
    }
    for (const auto& command : kWebviewCommands)
        EXPECT_EQ(send("plugin:webview|" + command), failed("Command plugin:webview|" + command + " is not available here"));
    EXPECT_EQ(send("plugin:window|title")["ok"], true);  // the window queries have their own backend
}

}  // namespace
}  // namespace shell
