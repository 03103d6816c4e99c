// Figures of what a page's menus and tray icons make the program hold:
// resident memory before and after, what the page's budget counts, and how
// many copies of a picture's pixels there are. Prints figures; judges
// nothing.
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "shell/bridge/bridge.hpp"
#include "shell/bridge/image_group.hpp"
#include "shell/bridge/menu_group.hpp"
#include "shell/bridge/request.hpp"
#include "support.hpp"

namespace {

using namespace shell;
using nlohmann::json;

double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

class Page {
public:
    explicit Page(const std::string& bus_address) {
        ManifestTable table;
        table[kAppManifest] = Manifest{};
        table["core:image"] = test::group_manifest({"new"}, {});
        table["core:menu"] = test::group_manifest({"new", "set_icon", "set_text"}, {});
        table["core:tray"] = test::group_manifest({"new", "set_menu"}, {});
        table["core:resources"] = test::group_manifest({"close"}, {});
        BridgeSetup setup = test::granting_setup(table, std::make_shared<test::RecordingSink>());
        if (!bus_address.empty()) setup.tray = TraySetup{{}, bus_address, nullptr};
        bridge_ = std::make_unique<Bridge>(std::move(setup));
    }

    json call(const std::string& command, json payload) {
        test::Replies replies;
        Caller caller{"haupt", "haupt", "https://studio.example",
                      std::make_shared<test::FixedAddress>(std::string("https://studio.example/")), std::nullopt};
        bridge_->receive(compact_json({{"id", 1}, {"cmd", command}, {"payload", std::move(payload)}}), caller,
                         replies.collect());
        return replies.count() == 1 ? replies.all()[0] : json();
    }

    std::size_t held() const { return bridge_->resources().budgets().held("haupt"); }

    // How many distinct pixel buffers the page's icon items show.
    std::size_t pixel_copies() const {
        std::set<const void*> buffers;
        bridge_->resources().find([&](const Resource& r) {
            if (const auto* entry = dynamic_cast<const MenuEntryResource*>(&r))
                if (const auto* item = entry->entry().as_item(); item && item->icon())
                    buffers.insert(item->icon().get());
            return false;
        });
        return buffers.size();
    }

    void leave() { bridge_->forget_webview("haupt"); }

private:
    std::unique_ptr<Bridge> bridge_;
};

json largest_picture() {
    return {{"rgba", encode_base64(Bytes(std::size_t{2000} * 1500 * 4, 128))}, {"width", 2000}, {"height", 1500}};
}

void icon_items() {
    Page page("");
    const double start = resident_mib();
    json image = page.call("plugin:image|new", largest_picture())["value"];
    const double with_image = resident_mib();
    int made = 0;
    for (int n = 0; n < 300; ++n)
        if (page.call("plugin:menu|new", {{"kind", "icon"}, {"text", "Bild"}, {"icon", image}})["ok"] == true) ++made;
    std::printf("300 icon items of one 2000 x 1500 picture (11.4 MiB of pixels):\n");
    std::printf("  %d made; resident memory %+.1f MiB for the picture, %+.1f MiB for the items\n", made,
                with_image - start, resident_mib() - with_image);
    std::printf("  the page's budget holds %.1f MiB; distinct pixel buffers shown: %zu\n", mib(page.held()),
                page.pixel_copies());
    page.call("plugin:resources|close", {{"rid", image}});
    std::printf("  image closed: the budget still holds %.1f MiB\n", mib(page.held()));
    page.leave();
    std::printf("  document gone: the budget holds %zu bytes\n", page.held());
}

void long_texts() {
    Page page("");
    const double start = resident_mib();
    json refused = page.call("plugin:menu|new", {{"kind", "item"}, {"text", std::string(15'000'000, 'x')}});
    std::printf("an item with a 15 MB text: %s\n", refused["ok"] == true ? "taken" : refused["error"].dump().substr(0, 90).c_str());
    int made = 0;
    json last;
    while ((last = page.call("plugin:menu|new", {{"kind", "item"}, {"text", std::string(kMaxMenuTextBytes, 'x')}}))["ok"] == true &&
           made < 1'000'000)
        ++made;
    std::printf("items with the longest text (%zu bytes) until refused: %d made, budget holds %.1f MiB, resident %+.1f MiB\n",
                kMaxMenuTextBytes, made, mib(page.held()), resident_mib() - start);
    std::printf("  then: %s\n", last.value("error", json("")).dump().substr(0, 90).c_str());
}

void tray_icons() {
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    {
        Page page(g_test_dbus_get_bus_address(bus));
        const double start = resident_mib();
        json image = page.call("plugin:image|new", largest_picture())["value"];
        const double with_image = resident_mib();
        int made = 0;
        for (int n = 0; n < 32; ++n) {
            json icon = page.call("plugin:tray|new", {{"id", std::string(kMaxTrayIdBytes - 4, 'i') + std::to_string(1000 + n)},
                                                      {"title", std::string(kMaxTrayTitleBytes, 't')},
                                                      {"tooltip", std::string(kMaxTrayTooltipBytes, 'h')},
                                                      {"icon", image}});
            if (icon["ok"] == true) ++made;
        }
        std::printf("32 tray icons with the longest strings and one 2000 x 1500 picture:\n");
        std::printf("  %d made; resident memory %+.1f MiB for the picture, %+.1f MiB for the icons\n", made,
                    with_image - start, resident_mib() - with_image);
        std::printf("  the page's budget holds %.1f MiB\n", mib(page.held()));
        page.leave();
        std::printf("  document gone: the budget holds %zu bytes\n", page.held());
    }
    g_test_dbus_down(bus);
    g_object_unref(bus);
}

}  // namespace

int main() {
    icon_items();
    long_texts();
    tray_icons();
}
