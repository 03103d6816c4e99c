// Figures of the menu model's bounds against a hostile page's menus: each
// call answers soon, taken or refused, and memory stays small. Prints
// figures; judges nothing.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/menu.hpp"
#include "shell/test_app.hpp"
#include "shell/tray/menu_layout.hpp"

namespace {

using namespace shell;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void report(const std::string& what, Clock::time_point start, const Status& outcome) {
    std::printf("  %-58s %9.3f ms  %s\n", what.c_str(), ms_since(start),
                outcome.ok() ? "taken" : ("refused: " + outcome.error().message.substr(0, 60)).c_str());
}

// Six levels that each hold the level below ten times, and a menu of ten
// of the last: seven calls, a million paths if all were taken.
void million_paths(const AppHandle& app) {
    std::printf("a million paths (each level holds the one below ten times):\n");
    MenuEntry below = MenuItem::create(app, "blatt", "Blatt", true).value();
    for (int level = 1; level <= 6; ++level) {
        const std::vector<MenuEntry> ten(10, below);
        const auto start = Clock::now();
        auto made = Submenu::with_items(app, "Stufe", true, ten);
        report("new submenu, level " + std::to_string(level), start,
               made ? Status(result::ok_unit) : Status(result::err(made.error())));
        if (made) below = *made;
    }
    const auto start = Clock::now();
    auto menu = Menu::with_items(app, std::vector<MenuEntry>(10, below));
    report("new menu of ten of the last level", start,
           menu ? Status(result::ok_unit) : Status(result::err(menu.error())));
}

// A chain of a thousand submenus, each made around the one before.
void deep_chain(const AppHandle& app) {
    std::printf("a chain of 1000 submenus:\n");
    const MenuEntry ground = MenuItem::create(app, "g", "G", true).value();
    MenuEntry inner = Submenu::with_items(app, "0", true, std::vector<MenuEntry>{ground}).value();
    double slowest = 0;
    int taken = 0, refused = 0;
    for (int level = 1; level < 1000; ++level) {
        const auto start = Clock::now();
        auto made = Submenu::with_items(app, std::to_string(level), true, std::vector<MenuEntry>{inner});
        slowest = std::max(slowest, ms_since(start));
        if (made) {
            inner = *made;
            ++taken;
        } else {
            ++refused;
        }
    }
    std::printf("  %d taken, %d refused, slowest call %.3f ms\n", taken, refused, slowest);
}

// The largest menu allowed: a chain as deep as allowed, its innermost
// submenu holding the rest of the entries, shown from a thousand menus at
// once; then a change at the bottom, which every one of them bounds.
void largest_shown(const AppHandle& app) {
    std::printf("the largest allowed menu (%zu entries, %zu deep):\n", kMaxMenuEntries, kMaxMenuDepth);
    std::vector<MenuEntry> leaves;
    for (std::size_t i = kMaxMenuDepth; i < kMaxMenuEntries - 1; ++i)
        leaves.emplace_back(MenuItem::create(app, "e" + std::to_string(i), "E", true).value());
    Submenu bottom = Submenu::with_items(app, "Grund", true, leaves).value();
    Submenu top = bottom;
    for (std::size_t level = 1; level < kMaxMenuDepth; ++level)
        top = Submenu::with_items(app, "Stufe", true, std::vector<MenuEntry>{top}).value();
    std::vector<Menu> shown;
    for (int i = 0; i < 1000; ++i) shown.push_back(Menu::with_items(app, std::vector<MenuEntry>{top}).value());
    auto start = Clock::now();
    const MenuExtent extent = shown.front().extent();
    std::printf("  extent %zu entries, %zu deep, measured in %.3f ms\n", extent.entries, extent.depth, ms_since(start));
    start = Clock::now();
    Status grown = bottom.append(MenuItem::create(app, "last", "Last", true).value());
    report("append the last entry (bounded for 1000 menus above)", start, grown);
    start = Clock::now();
    grown = bottom.append(MenuItem::create(app, "past", "Past", true).value());
    report("append one past the bound", start, grown);
    start = Clock::now();
    const auto layout = tray::layout_of(shown.front());
    std::printf("  tray layout of it: %zu top entries in %.3f ms\n", layout.size(), ms_since(start));
}

}  // namespace

int main() {
    TestApp test({});
    const long before = peak_rss_kib();
    million_paths(test.app);
    deep_chain(test.app);
    largest_shown(test.app);
    std::printf("peak resident memory: %ld KiB (%ld KiB at the start)\n", peak_rss_kib(), before);
    return 0;
}
