// Prints how many file descriptors and how much time each tray icon costs
// the program, so that the bound on icons per program (tray_group.hpp) can
// be weighed against a file limit of 1024.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

#include <gio/gio.h>

#include "shell/tray/status_notifier_item.hpp"

namespace {

std::size_t open_files() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

}  // namespace

int main() {
    constexpr std::size_t kIcons = 200;
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    const std::string address = g_test_dbus_get_bus_address(bus);
    {
        // The first item brings up what all items share (the bus thread).
        auto first = shell::tray::StatusNotifierItem::create({}, {}, address);
        if (!first) {
            std::fprintf(stderr, "no tray icon: %s\n", first.error().message.c_str());
            return 1;
        }
        const std::size_t before = open_files();
        std::vector<std::unique_ptr<shell::tray::StatusNotifierItem>> items;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < kIcons; ++i)
            items.push_back(std::move(shell::tray::StatusNotifierItem::create({}, {}, address)).value());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::size_t after = open_files();
        std::printf("%zu tray icons: %zu open files before, %zu after: %.2f per icon\n", kIcons, before, after,
                    static_cast<double>(after - before) / kIcons);
        std::printf("making one: %.0f us\n", 1e6 * seconds / kIcons);
        items.clear();
        std::printf("after removing them: %zu open files\n", open_files());
    }
    g_test_dbus_down(bus);
    g_object_unref(bus);
    return 0;
}
