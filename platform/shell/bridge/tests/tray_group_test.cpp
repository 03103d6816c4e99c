// The tray group through the bridge, as a page calls it, with its icons on
// a private session bus: what it answers and refuses, what a host reads of
// an icon, the events that reach the page, and that no icon outlives its
// page, its closing or the program's end on the bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "shell/bridge/bridge.hpp"
#include "shell/bridge/request.hpp"
#include "support.hpp"

namespace shell {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class TrayGroupTest : public ::testing::Test {
protected:
    // Each test gets its own private session bus, so no icon of another test or program is seen;
    // observer_ is a second connection to it that plays the tray host reading the icons. The bus
    // must be up before rebuild, which hands its address to the tray setup.
    TrayGroupTest() {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        // The flags make the connection authenticate as a client and register with the bus as a
        // message-bus connection, which it needs to call ListNames and the icons' own names.
        observer_ = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus_),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        rebuild();
    }

    // The old bridge is reset first, so its icons leave the bus before a new bridge registers any;
    // every command of the tray, image, menu, resources, event and app groups is granted, and the
    // application manifest is empty.
    void rebuild(ResourceLimits limits = {}) {
        bridge_.reset();
        ManifestTable table;
        table[kAppManifest] = Manifest{};
        table["core:tray"] = test::group_manifest(
            {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
             "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
             "set_visible"},
            {});
        table["core:image"] = test::group_manifest({"new"}, {});
        table["core:menu"] = test::group_manifest({"new", "append"}, {});
        table["core:resources"] = test::group_manifest({"close"}, {});
        table["core:event"] = test::group_manifest({"listen"}, {});
        table["core:app"] = test::group_manifest({"register_listener"}, {});
        BridgeSetup setup = test::granting_setup(table, sink_);
        // Icon files may only go under root_, icons connect to this test's bus, and each
        // predefined menu item the tray carries out is appended to carried_out_.
        setup.tray = TraySetup{{root_}, g_test_dbus_get_bus_address(bus_),
                               [this](PredefinedKind kind) { carried_out_.push_back(kind); }};
        setup.resource_limits = limits;
        bridge_ = std::make_unique<Bridge>(std::move(setup));
    }

    // The order matters: the bridge goes first so its icons leave while the bus still runs, then
    // the observer connection is closed, then the bus is taken down and the temporary folder
    // removed.
    ~TrayGroupTest() override {
        bridge_.reset();
        g_dbus_connection_close_sync(observer_, nullptr, nullptr);
        g_object_unref(observer_);
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
        fs::remove_all(root_);
    }

    // The label serves as both window and web view, and origin and address are always the front
    // end's, so tests vary only which page sends.
    static Caller from(std::string webview) {
        return {webview, webview, "https://studio.example",
                std::make_shared<test::FixedAddress>(std::string("https://studio.example/")), std::nullopt};
    }

    // Sends the command with request id 1 and expects exactly one reply by the time receive
    // returns; with none or several it records a failure and returns null JSON.
    json send(const std::string& command, json payload = json::object(), const std::string& webview = "haupt") {
        test::Replies replies;
        bridge_->receive(compact_json({{"id", 1}, {"cmd", command}, {"payload", std::move(payload)}}), from(webview),
                         replies.collect());
        EXPECT_EQ(replies.count(), 1u) << command;
        return replies.count() == 1 ? replies.all()[0] : json();
    }

    // For calls that must succeed: a refusal records a failure showing the whole answer, and the
    // "value" member is returned either way.
    json value(const std::string& command, json payload = json::object(), const std::string& webview = "haupt") {
        json answer = send(command, std::move(payload), webview);
        EXPECT_EQ(answer["ok"], true) << command << ": " << answer;
        return answer["value"];
    }

    // The whole answer a refused request with id 1 gets, so tests compare complete replies rather
    // than just the error text.
    static json failed(const std::string& error) { return {{"id", 1}, {"ok", false}, {"error", error}}; }

    // A call to a bus name, answered while the main context runs, because
    // the icons answer on this thread's main context.
    GVariant* call(const std::string& name, const char* path, const char* interface, const char* method,
                   GVariant* parameters) {
        // reply and done live on this frame, and the loop below keeps the frame alive until the
        // callback sets done, so the pointer handed to the callback never dangles.
        GVariant* reply = nullptr;
        bool done = false;
        struct Waiting {
            GVariant** reply;
            bool* done;
        } waiting{&reply, &done};
        g_dbus_connection_call(
            observer_, name.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // No error is asked for, so a failed call just leaves *reply null.
                auto* w = static_cast<Waiting*>(data);
                *w->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                *w->done = true;
            },
            &waiting);
        while (!done) g_main_context_iteration(nullptr, TRUE);
        // On failure a test failure is recorded and null is returned; the caller owns any non-null
        // reply and must unref it.
        EXPECT_NE(reply, nullptr) << method << " on " << name;
        return reply;
    }

    // Reads one StatusNotifierItem property and returns GVariant's printed form as a JSON string,
    // e.g. a title "Quelm" as "'Quelm'", so tests can compare plain text; null when the call
    // failed.
    json property(const std::string& name, const char* key) {
        GVariant* reply = call(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", key));
        if (reply == nullptr) return nullptr;
        GVariant* inner = nullptr;
        // Get answers a tuple holding one variant; "(v)" hands out a new reference to the inner
        // value, released below with the reply.
        g_variant_get(reply, "(v)", &inner);
        gchar* text = g_variant_print(inner, FALSE);
        json printed = std::string(text);
        g_free(text);
        g_variant_unref(inner);
        g_variant_unref(reply);
        return printed;
    }

    // The status-notifier items on the bus.
    std::vector<std::string> items() {
        // ListNames gives every name on the bus; the tests count icons by the names with the
        // "org.kde.StatusNotifierItem-" prefix.
        GVariant* reply = g_dbus_connection_call_sync(observer_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "ListNames", nullptr, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        std::vector<std::string> found;
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const char* name = nullptr;
        while (g_variant_iter_next(names, "&s", &name))
            if (std::string_view(name).starts_with("org.kde.StatusNotifierItem-")) found.emplace_back(name);
        g_variant_iter_free(names);
        g_variant_unref(reply);
        return found;
    }

    // Records a failure unless exactly one icon is on the bus; with several it still returns the
    // first, with none an empty name.
    std::string only_item() {
        auto names = items();
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? "" : names[0];
    }

    // The page's events of that name, as the sink delivered them.
    std::vector<json> events(std::string_view name) const {
        // Looks at the per-listener messages of every web view, so a message delivered to two
        // listeners appears twice; a message without "event" counts as event "".
        std::vector<json> found;
        for (const auto& [webview, message] : sink_->messages)
            if (message.value("event", "") == name) found.push_back(message["payload"]);
        return found;
    }

    GTestDBus* bus_ = nullptr;
    GDBusConnection* observer_ = nullptr;
    // Members are initialized before the constructor body runs, so mkdtemp has made this fresh
    // folder by the time rebuild hands it to the tray as the allowed icon folder.
    fs::path root_ = [] {
        std::string pattern = (fs::temp_directory_path() / "tray-group-XXXXXX").string();
        return fs::path(mkdtemp(pattern.data()));
    }();
    // Appended to by the tray setup's callback, one entry per predefined menu item carried out.
    std::vector<PredefinedKind> carried_out_;
    std::shared_ptr<test::RecordingSink> sink_ = std::make_shared<test::RecordingSink>();
    std::unique_ptr<Bridge> bridge_;
};

// The icon "fremd" is made from "neben", so for "haupt" its rid must be as unknown as 77 or the
// rid of an image.
TEST_F(TrayGroupTest, BadArgumentsAreRefusedAndPutNothingOnTheBus) {
    json image = value("plugin:image|new", {{"rgba", encode_base64(Bytes(4, 1))}, {"width", 1}, {"height", 1}});
    json other = value("plugin:tray|new", {{"id", "fremd"}}, "neben")["rid"];
    ASSERT_EQ(items().size(), 1u);
    const std::string outside = (fs::temp_directory_path() / "..").string();
    struct Case {
        std::string command;
        json payload;
        std::string error;
    };
    // The cases cover wrong argument types, unknown images and menus, a relative icon folder and
    // "/", which lies outside the folders the program writes to.
    const Case cases[] = {
        {"new", {{"id", 5}}, "Command plugin:tray|new: the argument \"id\" must be a string, but is a number."},
        {"new", {{"icon", 999}}, "Command plugin:tray|new: there is no image 999."},
        {"new", {{"menu", image}}, "Command plugin:tray|new: there is no menu " + image.dump() + "."},
        {"new", {{"showMenuOnLeftClick", "ja"}},
         "Command plugin:tray|new: the argument \"showMenuOnLeftClick\" must be true or false, but is a string."},
        {"new", {{"tempDirPath", "icons"}}, "Command plugin:tray|new: the icon folder must be an absolute path."},
        {"new", {{"tempDirPath", "/"}},
         "Command plugin:tray|new: the icon folder / lies outside the folders the program writes to (the temporary, "
         "runtime and application folders)."},
        {"set_title", {{"rid", 77}, {"title", "x"}}, "Command plugin:tray|set_title: there is no tray icon 77."},
        {"set_title", {{"rid", other}, {"title", "x"}},
         "Command plugin:tray|set_title: there is no tray icon " + other.dump() + "."},
        {"set_title", {{"rid", image}, {"title", "x"}},
         "Command plugin:tray|set_title: there is no tray icon " + image.dump() + "."},
        {"set_visible", {{"rid", other}}, "Command plugin:tray|set_visible: there is no tray icon " + other.dump() + "."},
        {"get_by_id", json::object(), "Command plugin:tray|get_by_id: the argument \"id\" is missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.payload.dump());
        EXPECT_EQ(send("plugin:tray|" + c.command, c.payload), failed(c.error));
    }
    // Still only the icon of "neben": no refused call added or removed anything on the bus.
    EXPECT_EQ(items().size(), 1u);
}

TEST_F(TrayGroupTest, AnIconShowsWhatThePageGaveItAndFollowsItsChanges) {
    // The page gives pixels as RGBA bytes 10, 20, 30, 40; the host reads IconPixmap with alpha
    // first, so 40 (0x28) leads, then 10, 20, 30 (0x0a, 0x14, 0x1e).
    json image = value("plugin:image|new", {{"rgba", encode_base64(Bytes{10, 20, 30, 40})}, {"width", 1}, {"height", 1}});
    json made = value("plugin:tray|new", {{"id", "symbol"}, {"icon", image}, {"title", "Quelm"}, {"tooltip", "Hallo"}});
    EXPECT_EQ(made["id"], "symbol");
    const std::string name = only_item();
    EXPECT_EQ(property(name, "Id"), "'symbol'");
    EXPECT_EQ(property(name, "Title"), "'Quelm'");
    // ToolTip is a tuple of icon name, icon pixmaps, title and text; the page's tooltip lands in
    // the title slot and the rest stays empty.
    EXPECT_EQ(property(name, "ToolTip"), "('', [], 'Hallo', '')");
    EXPECT_EQ(property(name, "IconPixmap"), "[(1, 1, [0x28, 0x0a, 0x14, 0x1e])]");
    // ItemIsMenu follows showMenuOnLeftClick, which is true when the page does not give it, as it
    // is set false below and the host then reads false.
    EXPECT_EQ(property(name, "ItemIsMenu"), "true");

    const json rid = made["rid"];
    EXPECT_EQ(value("plugin:tray|set_title", {{"rid", rid}, {"title", "Neu"}}), nullptr);
    // A null tooltip clears it to an empty string rather than leaving the old one.
    EXPECT_EQ(value("plugin:tray|set_tooltip", {{"rid", rid}, {"tooltip", nullptr}}), nullptr);
    // A hidden icon stays on the bus; the host reads its Status as 'Passive'.
    EXPECT_EQ(value("plugin:tray|set_visible", {{"rid", rid}, {"visible", false}}), nullptr);
    EXPECT_EQ(value("plugin:tray|set_show_menu_on_left_click", {{"rid", rid}, {"onLeftClick", false}}), nullptr);
    EXPECT_EQ(value("plugin:tray|set_icon_as_template", {{"rid", rid}, {"asTemplate", true}}), nullptr);
    EXPECT_EQ(property(name, "Title"), "'Neu'");
    EXPECT_EQ(property(name, "ToolTip"), "('', [], '', '')");
    EXPECT_EQ(property(name, "Status"), "'Passive'");
    EXPECT_EQ(property(name, "ItemIsMenu"), "false");
    // Setting the template flag alone leaves the pixels as they were.
    EXPECT_EQ(property(name, "IconPixmap"), "[(1, 1, [0x28, 0x0a, 0x14, 0x1e])]");

    // The template flag has no effect here; the icon given with it has.
    json second = value("plugin:image|new", {{"rgba", encode_base64(Bytes{1, 2, 3, 4})}, {"width", 1}, {"height", 1}});
    EXPECT_EQ(value("plugin:tray|set_icon_with_as_template", {{"rid", rid}, {"icon", second}, {"asTemplate", true}}),
              nullptr);
    EXPECT_EQ(property(name, "IconPixmap"), "[(1, 1, [0x04, 0x01, 0x02, 0x03])]");
    // A null icon empties the pixmap list.
    EXPECT_EQ(value("plugin:tray|set_icon", {{"rid", rid}, {"icon", nullptr}}), nullptr);
    EXPECT_EQ(property(name, "IconPixmap"), "[]");

    // For hosts that want a file: the icon in the folder, gone with the icon.
    EXPECT_EQ(value("plugin:tray|set_icon", {{"rid", rid}, {"icon", image}}), nullptr);
    // IconThemePath is compared with the canonical path because the temporary folder may lie
    // behind a symbolic link.
    EXPECT_EQ(value("plugin:tray|set_temp_dir_path", {{"rid", rid}, {"path", root_.string()}}), nullptr);
    EXPECT_EQ(property(name, "IconThemePath"), "'" + fs::canonical(root_).string() + "'");
    // IconName prints with quotes, e.g. 'abc'; the substring drops them, and with ".png" that
    // gives the file the icon wrote in root_.
    const std::string file = property(name, "IconName").get<std::string>();
    const fs::path written = root_ / (file.substr(1, file.size() - 2) + ".png");
    EXPECT_TRUE(fs::is_regular_file(written)) << written;
    EXPECT_EQ(value("plugin:tray|set_icon", {{"rid", rid}, {"icon", nullptr}}), nullptr);
    // Clearing the icon deletes its file and empties IconName; setting the image again writes the
    // file under the same name, and closing the icon deletes it too.
    EXPECT_FALSE(fs::exists(written));
    EXPECT_EQ(property(name, "IconName"), "''");
    EXPECT_EQ(value("plugin:tray|set_icon", {{"rid", rid}, {"icon", image}}), nullptr);
    EXPECT_TRUE(fs::is_regular_file(written)) << written;
    EXPECT_EQ(value("plugin:resources|close", {{"rid", rid}}), nullptr);
    EXPECT_FALSE(fs::exists(written));
}

// An icon's strings are bounded where the page gives them; a refusal puts
// nothing on the bus and changes nothing.
TEST_F(TrayGroupTest, StringsPastTheirBoundsAreRefused) {
    // Strings exactly at their bounds are accepted; each case below goes one byte over.
    json made = value("plugin:tray|new", {{"id", std::string(kMaxTrayIdBytes, 'i')},
                                          {"title", std::string(kMaxTrayTitleBytes, 't')},
                                          {"tooltip", std::string(kMaxTrayTooltipBytes, 'h')}});
    const std::string name = only_item();
    const json rid = made["rid"];
    // Builds the refusal for a string of max + 1 bytes; a folder of "/" and max characters is such
    // a string.
    auto bound = [](const char* command, const char* key, std::size_t max) {
        return failed("Command plugin:tray|" + std::string(command) + ": \"" + key + "\" may have at most " +
                      std::to_string(max) + " bytes (UTF-8), but has " + std::to_string(max + 1) + ".");
    };
    struct Case {
        const char* command;
        json payload;
        json refusal;
    };
    const std::vector<Case> cases{
        {"new", {{"id", std::string(kMaxTrayIdBytes + 1, 'i')}}, bound("new", "id", kMaxTrayIdBytes)},
        {"new", {{"title", std::string(kMaxTrayTitleBytes + 1, 't')}}, bound("new", "title", kMaxTrayTitleBytes)},
        {"new", {{"tooltip", std::string(kMaxTrayTooltipBytes + 1, 'h')}},
         bound("new", "tooltip", kMaxTrayTooltipBytes)},
        {"new", {{"tempDirPath", "/" + std::string(kMaxTrayFolderBytes, 'p')}},
         bound("new", "tempDirPath", kMaxTrayFolderBytes)},
        {"set_title", {{"rid", rid}, {"title", std::string(kMaxTrayTitleBytes + 1, 'u')}},
         bound("set_title", "title", kMaxTrayTitleBytes)},
        {"set_tooltip", {{"rid", rid}, {"tooltip", std::string(kMaxTrayTooltipBytes + 1, 'u')}},
         bound("set_tooltip", "tooltip", kMaxTrayTooltipBytes)},
        {"set_temp_dir_path", {{"rid", rid}, {"path", "/" + std::string(kMaxTrayFolderBytes, 'p')}},
         bound("set_temp_dir_path", "path", kMaxTrayFolderBytes)},
    };
    for (const auto& c : cases) EXPECT_EQ(send("plugin:tray|" + std::string(c.command), c.payload), c.refusal);
    // None of the refused new calls put a second icon on the bus.
    EXPECT_EQ(items(), std::vector<std::string>{name});
    // The refused set_title left the title at its full-length value.
    EXPECT_EQ(property(name, "Title"), "'" + std::string(kMaxTrayTitleBytes, 't') + "'");
    // The refused set_temp_dir_path set no folder, so the host still reads an empty IconThemePath.
    EXPECT_EQ(property(name, "IconThemePath"), "''");
}

// What an icon keeps is held against its page: its strings (changed ones
// anew), and the picture it shows once, shared with the image, also after
// the image's number was closed. Past the budget nothing changes, and all
// of it is free once the document goes.
TEST_F(TrayGroupTest, AnIconsStringsAndPictureAreHeldAgainstThePage) {
    // A budget of 256 << 10 = 262,144 bytes per page, enough for the 100 × 140 × 4 = 56,000 bytes
    // of pixels below.
    rebuild(ResourceLimits{100, std::size_t{256} << 10});
    const PageBudgets& budgets = bridge_->resources().budgets();
    const std::size_t pixel_bytes = 100 * 140 * 4;
    json image = value("plugin:image|new", {{"rgba", encode_base64(Bytes(pixel_bytes, 9))}, {"width", 100}, {"height", 140}});
    EXPECT_EQ(budgets.held("haupt"), pixel_bytes);

    json made = value("plugin:tray|new", {{"id", "symbol"}, {"icon", image}, {"title", std::string(1000, 't')}});
    const std::string name = only_item();
    const json rid = made["rid"];
    const std::size_t with_icon = budgets.held("haupt");
    // At least the pixels, the 1000-byte title and the 6 bytes of "symbol"; staying under twice
    // the pixels shows they are not held a second time.
    EXPECT_GE(with_icon, pixel_bytes + 1000 + 6);
    EXPECT_LT(with_icon, 2 * pixel_bytes) << "the icon shows the image's pixels, no copy of them";
    EXPECT_EQ(value("plugin:tray|set_tooltip", {{"rid", rid}, {"tooltip", std::string(4000, 'h')}}), nullptr);
    EXPECT_EQ(budgets.held("haupt"), with_icon + 4000);
    EXPECT_EQ(value("plugin:tray|set_title", {{"rid", rid}, {"title", "kurz"}}), nullptr);
    // The 4-byte "kurz" replaces the 1000-byte title, so the held amount drops by 996 rather than
    // growing by 4.
    EXPECT_EQ(budgets.held("haupt"), with_icon + 4000 - 1000 + 4);

    value("plugin:resources|close", {{"rid", image}});
    // Closing the image's number releases nothing, as the icon still shares the pixels; the host
    // still reads the 100 × 140 picture.
    EXPECT_EQ(budgets.held("haupt"), with_icon + 4000 - 1000 + 4) << "the icon still shows the pixels";
    EXPECT_EQ(property(name, "IconPixmap").get<std::string>().substr(0, 12), "[(100, 140, ");

    // The icon's menu is copied once, for the host, and that copy counts too.
    json item = value("plugin:menu|new", {{"kind", "item"}, {"text", std::string(1000, 'm')}});
    json menu = value("plugin:menu|new", {{"kind", "menu"}, {"items", {item["rid"]}}});
    const std::size_t menus_made = budgets.held("haupt");
    EXPECT_EQ(value("plugin:tray|set_menu", {{"rid", rid}, {"menu", menu["rid"]}}), nullptr);
    // The copy adds at least the item's 1000 text bytes and less than 2000, so the texts are
    // copied once, not twice.
    EXPECT_GE(budgets.held("haupt"), menus_made + 1000);
    EXPECT_LT(budgets.held("haupt"), menus_made + 2000) << "one copy of the menu's texts";
    EXPECT_EQ(value("plugin:tray|set_menu", {{"rid", rid}, {"menu", nullptr}}), nullptr);
    // Removing the menu frees exactly the copy, bringing the page back to what it held before
    // set_menu.
    EXPECT_EQ(budgets.held("haupt"), menus_made);

    // Something else of the page fills the budget (a request as large would
    // itself be held while under way): what no longer fits is refused and
    // leaves all as it was.
    const std::size_t room = budgets.bytes_per_page() - budgets.held("haupt");
    auto filler = budgets.hold("haupt", room - 1200);
    ASSERT_TRUE(filler);
    const std::string refusal = budgets.budget_exceeded_message() + ".";
    EXPECT_EQ(send("plugin:tray|set_tooltip", {{"rid", rid}, {"tooltip", std::string(4000, 'n')}}),
              failed("Command plugin:tray|set_tooltip: " + refusal));
    // The refused set_tooltip left the old 4000-byte tooltip in place.
    EXPECT_EQ(property(name, "ToolTip"), "('', [], '" + std::string(4000, 'h') + "', '')");
    EXPECT_EQ(send("plugin:tray|new", {{"id", "zweites"}, {"tooltip", std::string(4000, 'n')}}),
              failed("Command plugin:tray|new: " + refusal));
    EXPECT_EQ(items(), std::vector<std::string>{name});

    // Forgetting the page frees all it held, the filler included, and takes its icon off the bus.
    bridge_->forget_webview("haupt");
    EXPECT_EQ(budgets.held("haupt"), 0u);
    EXPECT_TRUE(items().empty());
}

TEST_F(TrayGroupTest, IconsAreFoundByIdAndGoWithTheirPageTheirClosingAndTheEnd) {
    json first = value("plugin:tray|new", {{"id", "a"}});
    EXPECT_EQ(value("plugin:tray|get_by_id", {{"id", "a"}}), first);
    // Ids belong to a page: "neben" finds no icon "a" of "haupt", and "haupt" may not make a
    // second "a".
    EXPECT_EQ(value("plugin:tray|get_by_id", {{"id", "a"}}, "neben"), nullptr);
    EXPECT_EQ(send("plugin:tray|new", {{"id", "a"}}),
              failed("Command plugin:tray|new: this page has a tray icon \"a\" already."));
    json unnamed = value("plugin:tray|new");
    // An icon made without an id is named "tray-" followed by its rid, e.g. rid 7 gives "tray-7".
    EXPECT_EQ(unnamed["id"], "tray-" + unnamed["rid"].dump());
    EXPECT_EQ(items().size(), 2u);

    // remove_by_id answers the rid it removed, and null once no icon has that id.
    EXPECT_EQ(value("plugin:tray|remove_by_id", {{"id", "a"}}), first["rid"]);
    EXPECT_EQ(value("plugin:tray|remove_by_id", {{"id", "a"}}), nullptr);
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(value("plugin:resources|close", {{"rid", unnamed["rid"]}}), nullptr);
    EXPECT_TRUE(items().empty());

    value("plugin:tray|new", {{"id", "b"}});
    // The same id "b" on the other page is a separate icon.
    value("plugin:tray|new", {{"id", "b"}}, "neben");
    bridge_->forget_webview("haupt");
    // Forgetting "haupt" removes only its icon; the one of "neben" stays until shut_down removes
    // the rest.
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(value("plugin:tray|get_by_id", {{"id", "b"}}), nullptr);
    value("plugin:tray|new", {{"id", "c"}});
    bridge_->shut_down();
    EXPECT_TRUE(items().empty());
}

TEST_F(TrayGroupTest, TheProgramsIconsAreBoundedOverAllPages) {
    // Each icon holds a file descriptor: a page making icons in a loop meets
    // a refusal long before the program runs out of them.
    const std::string refusal = "Command plugin:tray|new: the program may have at most " +
                                std::to_string(kMaxTrayIcons) + " tray icons at once.";
    json first;
    // Icons are made alternately from the two pages, so the refusal below comes from a bound over
    // all pages together, not over each one.
    for (std::size_t n = 0; n < kMaxTrayIcons; ++n) {
        json made = value("plugin:tray|new", json::object(), n % 2 == 0 ? "haupt" : "neben");
        if (n == 0) first = made;
    }
    EXPECT_EQ(send("plugin:tray|new", json::object(), "haupt"), failed(refusal));
    EXPECT_EQ(send("plugin:tray|new", json::object(), "neben"), failed(refusal));
    EXPECT_EQ(items().size(), kMaxTrayIcons);
    // Closing one icon frees a slot that the other page can take.
    EXPECT_EQ(value("plugin:resources|close", {{"rid", first["rid"]}}), nullptr);
    EXPECT_EQ(send("plugin:tray|new", {{"id", "wieder"}}, "neben")["ok"], true);
    EXPECT_EQ(items().size(), kMaxTrayIcons);
}

TEST_F(TrayGroupTest, AnIconGoneFromTheBusSaysSoUntilItIsRemoved) {
    json image = value("plugin:image|new", {{"rgba", encode_base64(Bytes(4, 1))}, {"width", 1}, {"height", 1}});
    json made = value("plugin:tray|new", {{"id", "a"}});
    ASSERT_EQ(items().size(), 1u);
    // The bus goes down under the bridge's live icon.
    g_test_dbus_down(bus_);

    auto gone = [](const std::string& command) {
        return failed("Command plugin:tray|" + command +
                      ": the tray icon is gone from the session bus: the bus closed its connection.");
    };
    // The icon learns of it from the bus thread.
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (send("plugin:tray|get_by_id", {{"id", "a"}}) != gone("get_by_id") && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    const json rid = made["rid"];
    struct Case {
        std::string command;
        json payload;
    };
    const Case cases[] = {
        {"get_by_id", {{"id", "a"}}},
        {"set_title", {{"rid", rid}, {"title", "x"}}},
        {"set_icon", {{"rid", rid}, {"icon", image}}},
        {"set_icon_as_template", {{"rid", rid}, {"asTemplate", true}}},
        {"set_visible", {{"rid", rid}, {"visible", false}}},
        {"set_menu", {{"rid", rid}, {"menu", nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(send("plugin:tray|" + c.command, c.payload), gone(c.command));
    }
    // Removing it still works, and a new icon needs a bus.
    EXPECT_EQ(value("plugin:tray|remove_by_id", {{"id", "a"}}), rid);
    EXPECT_EQ(value("plugin:tray|get_by_id", {{"id", "a"}}), nullptr);
    // A new icon cannot connect while the bus is down; only the start of the message is compared,
    // the rest comes from the bus.
    json again = send("plugin:tray|new", {{"id", "a"}});
    EXPECT_EQ(again["ok"], false);
    EXPECT_TRUE(again["error"].get<std::string>().starts_with(
        "Command plugin:tray|new: cannot connect the tray icon to the session bus: "))
        << again;
}

TEST_F(TrayGroupTest, ClicksAndMenuPicksReachThePageThatMadeTheIcon) {
    // The page listens for the tray's events and for the app's "menu" event, which the check item
    // raises below.
    value("plugin:event|listen", {{"event", "quelm://tray"}});
    value("plugin:app|register_listener", {{"event", "menu"}});
    json check = value("plugin:menu|new", {{"kind", "check"}, {"id", "stumm"}, {"text", "Stumm"}});
    json quit = value("plugin:menu|new", {{"kind", "predefined"}, {"item", "quit"}});
    json menu = value("plugin:menu|new", {{"kind", "menu"}, {"items", {check["rid"], quit["rid"]}}});
    // With showMenuOnLeftClick false, an Activate at (3, 4) reaches the page as a click with those
    // coordinates.
    json made = value("plugin:tray|new", {{"id", "s"}, {"menu", menu["rid"]}, {"showMenuOnLeftClick", false}});
    const std::string name = only_item();

    g_variant_unref(call(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 3, 4)));
    g_variant_unref(call(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Scroll",
                         g_variant_new("(is)", 1, "horizontal")));
    const json rid = made["rid"];
    // Every tray event names the icon by both its id and its rid.
    EXPECT_EQ(events("quelm://tray"),
              (std::vector<json>{{{"type", "click"}, {"x", 3}, {"y", 4}, {"id", "s"}, {"rid", rid}},
                                 {{"type", "scroll"}, {"delta", 1}, {"orientation", "horizontal"}, {"id", "s"}, {"rid", rid}}}));

    // The menu's entries as the host numbers them: the check item first.
    GVariant* layout = call(name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    ASSERT_NE(layout, nullptr);
    gchar* printed = g_variant_print(layout, FALSE);
    EXPECT_NE(std::string(printed).find("'toggle-state': <0>"), std::string::npos) << printed;
    g_free(printed);
    g_variant_unref(layout);
    // Sends the dbusmenu "clicked" event to the entry with that number, as a host does when the
    // user picks it.
    auto click = [&](int number) {
        g_variant_unref(call(name, "/MenuBar", "com.canonical.dbusmenu", "Event",
                             g_variant_new("(isvu)", number, "clicked", g_variant_new_string(""), 0u)));
    };
    click(1);
    EXPECT_EQ(events("quelm://tray").back(), json({{"type", "menu"}, {"item", "stumm"}, {"id", "s"}, {"rid", rid}}));
    // The click flips the check item to checked; the page hears it both as a tray menu event and
    // as the app's menu event.
    EXPECT_EQ(events("menu").back(), json({{"rid", check["rid"]}, {"id", "stumm"}, {"checked", true}}));
    // A predefined item is carried out, and the page hears nothing of it.
    const auto heard = events("quelm://tray").size();
    click(2);
    // Entry 2 is the predefined quit item, which goes only to the tray setup's callback.
    EXPECT_EQ(carried_out_, std::vector<PredefinedKind>{PredefinedKind::Quit});
    EXPECT_EQ(events("quelm://tray").size(), heard);
}

// The host takes the menu anew when it opens it; a menu that has grown past
// the page's budget meanwhile reaches it as it was last taken, until the
// page makes room.
TEST_F(TrayGroupTest, AMenuGrownPastTheBudgetReachesTheHostAsItWasLastTaken) {
    // A smaller budget: 64 << 10 = 65,536 bytes per page.
    rebuild(ResourceLimits{100, std::size_t{64} << 10});
    const PageBudgets& budgets = bridge_->resources().budgets();
    json first = value("plugin:menu|new", {{"kind", "item"}, {"text", "Eins"}});
    json menu = value("plugin:menu|new", {{"kind", "menu"}, {"items", {first["rid"]}}});
    value("plugin:tray|new", {{"id", "s"}, {"menu", menu["rid"]}});
    const std::string name = only_item();
    // Plays a host opening the menu: AboutToShow lets the icon take the menu anew, then GetLayout
    // reads what it took; an empty string if that call failed.
    auto shown = [&] {
        GVariant* opened = call(name, "/MenuBar", "com.canonical.dbusmenu", "AboutToShow", g_variant_new("(i)", 0));
        if (opened != nullptr) g_variant_unref(opened);
        GVariant* layout = call(name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        if (layout == nullptr) return std::string();
        gchar* printed = g_variant_print(layout, FALSE);
        std::string text = printed;
        g_free(printed);
        g_variant_unref(layout);
        return text;
    };

    // Room for the page's second entry, not for the icon's copy of it as well.
    json second = value("plugin:menu|new", {{"kind", "item"}, {"text", std::string(1000, 'z')}});
    // The filler leaves 500 bytes: the append itself succeeds, but the icon's copy of the
    // 1000-byte text does not fit.
    const std::size_t room = budgets.bytes_per_page() - budgets.held("haupt");
    auto filler = budgets.hold("haupt", room - 500);
    ASSERT_TRUE(filler);
    value("plugin:menu|append", {{"rid", menu["rid"]}, {"items", {second["rid"]}}});
    std::string layout = shown();
    EXPECT_NE(layout.find("'Eins'"), std::string::npos) << layout;
    // The icon keeps the layout it last took, with "Eins" only.
    EXPECT_EQ(layout.find("zzzz"), std::string::npos) << "the grown menu does not fit the budget";

    // Releasing the filler frees its bytes, so the next opening takes the whole grown menu.
    filler.value().release();
    layout = shown();
    EXPECT_NE(layout.find("'Eins'"), std::string::npos) << layout;
    EXPECT_NE(layout.find(std::string(1000, 'z')), std::string::npos) << "with room made, the host gets it all";
}

}  // namespace
}  // namespace shell
