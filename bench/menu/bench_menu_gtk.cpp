// What GTK costs to show menus up to the largest the model allows: the menu
// bar's model and actions, and the widgets of a popup menu built from it,
// for menus of growing size. Needs a display. Prints figures; judges
// nothing.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/glib_main_thread.hpp"
#include "shell/gtk/menu_bar.hpp"
#include "shell/menu.hpp"
#include "shell/path_resolver.hpp"

namespace {

using namespace shell;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `entries` entries in all: ten submenus at the top, the items shared out among them.
Menu menu_of(const AppHandle& app, std::size_t entries) {
    const std::size_t per_submenu = entries / 10 - 1;
    std::vector<MenuEntry> top;
    for (int s = 0; s < 10; ++s) {
        std::vector<MenuEntry> items;
        for (std::size_t i = 0; i < per_submenu; ++i)
            items.emplace_back(MenuItem::create(app, "e", "Eintrag " + std::to_string(i), true, "Ctrl+Alt+F1").value());
        top.emplace_back(Submenu::with_items(app, "Menü " + std::to_string(s), true, items).value());
    }
    return Menu::with_items(app, top).value();
}

}  // namespace

int main() {
    gtk_init();
    auto* gtk_app = gtk_application_new("ch.morvantel.studio.menubench", G_APPLICATION_NON_UNIQUE);
    AppParts parts;
    parts.paths = std::make_shared<FixedPathResolver>(FixedPathResolver::Folders{});
    parts.main_thread = std::make_shared<gtk::GlibMainThread>();
    auto app = AppHandle::create(std::move(parts)).value();
    // Gone before the application it renders into.
    auto owned = std::make_unique<gtk::MenuBar>(
        gtk_app, [](const MenuEvent&) {}, [](PredefinedKind) {}, gtk::MenuBar::Placement::Popup);
    gtk::MenuBar& bar = *owned;
    std::printf("%8s %14s %14s\n", "entries", "model (ms)", "popup (ms)");
    for (std::size_t entries : {110, 250, 500, 1000, static_cast<int>(kMaxMenuEntries)}) {
        const Menu menu = menu_of(app, entries);
        auto start = Clock::now();
        if (auto shown = bar.show(menu); !shown) {
            std::printf("%8zu refused: %s\n", entries, shown.error().message.c_str());
            continue;
        }
        const double model = ms_since(start);
        start = Clock::now();
        GtkWidget* popover = gtk_popover_menu_new_from_model(bar.model());
        g_object_ref_sink(popover);
        const double widgets = ms_since(start);
        g_object_unref(popover);
        std::printf("%8zu %14.1f %14.1f\n", menu.extent().entries, model, widgets);
    }
    owned.reset();
    g_object_unref(gtk_app);
    return 0;
}
