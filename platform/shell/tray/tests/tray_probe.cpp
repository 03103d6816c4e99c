// Puts one tray icon on the session bus and drives it from stdin, one
// command a line, printing what the item's handlers are told. The bus test
// reads the item from the bus as a host would.
//
//   create | title <text> | tooltip <text> | status active|passive | icon
//   relabel | reshape | follow | icon-file <folder> | remove-on-click | remove | exit
//   largest [levels] | retry-schedule
// After "follow" the menu is renewed whenever the host is about to show it.
// "largest" gives the item the largest menu the menu model allows: its
// submenus nested as deep as they may (or `levels` deep), the innermost
// holding the rest of the entries; it answers "done largest <levels> <entries>".
// "retry-schedule" answers "schedule" and the pauses, in milliseconds, that
// the item waits between its tries with a watcher that keeps refusing.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "shell/menu.hpp"
#include "shell/tray/icon_file.hpp"
#include "shell/tray/status_notifier_item.hpp"
#include "watcher_registration.hpp"

namespace {

using shell::tray::ItemStatus;
using shell::tray::MenuLayout;
using shell::tray::MenuNode;
using shell::tray::Pixmap;
using Kind = MenuNode::Kind;

// The menu every new item starts with, and the base of follow, relabel and reshape: an entry, a
// checked entry, a submenu holding one disabled entry, a separator, then quit.
MenuLayout fixture_menu() {
    return {
        {Kind::Item, "open", "Open_File", true, false, {}},
        {Kind::Check, "mute", "Mute", true, true, {}},
        {Kind::Submenu,
         "more",
         "More",
         true,
         false,
         {{Kind::Item, "deep", "Deep", true, false, {}}, {Kind::Item, "off", "Off", false, false, {}}}},
        {Kind::Separator, "sep", "", true, false, {}},
        {Kind::Item, "quit", "Quit", true, false, {}},
    };
}

// Builds from the inside out: plain entries numbered from `levels` up to kMaxMenuEntries - 1, then
// one submenu per level wrapped around them, so level-1 ends up outermost. With `levels` 3 there
// are kMaxMenuEntries - 3 entries plus 3 submenus, kMaxMenuEntries nodes in all; with `levels` 0
// the list is flat.
MenuLayout largest_menu(std::size_t levels) {
    MenuLayout inner;
    for (std::size_t i = levels; i < shell::kMaxMenuEntries; ++i)
        inner.push_back({Kind::Item, "entry-" + std::to_string(i), "Entry " + std::to_string(i), true, false, {}});
    for (std::size_t level = levels; level > 0; --level) {
        const std::string number = std::to_string(level);
        MenuNode submenu{Kind::Submenu, "level-" + number, "Level " + number, true, false, {}};
        submenu.children = std::move(inner);
        inner = MenuLayout{std::move(submenu)};
    }
    return inner;
}

// Height follows from the byte count: eight bytes at width 2 are two pixels, one row.
Pixmap pixmap(std::vector<std::uint8_t> rgba, std::int32_t width) {
    auto height = static_cast<std::int32_t>(rgba.size() / 4) / width;
    return Pixmap::from_rgba(width, height, rgba).value();
}

struct Probe {
    // Runs the default main context, where the stdin watch is added.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::unique_ptr<shell::tray::StatusNotifierItem> item;
    // Set by commands before or after create; they change what the handlers do, not the item.
    bool remove_on_click = false;
    bool follow = false;

    void say(const std::string& line) {
        std::printf("%s\n", line.c_str());
        // Flushed per line so that a test reading the pipe sees each answer at once.
        std::fflush(stdout);
    }

    static std::string retry_schedule() {
        std::string line = "schedule";
        // Asks for pauses from the first failure on until retry_delay gives none, which yields
        // "schedule 50 100 200 400 800 1000 1000 1000 1000".
        for (unsigned failures = 1; auto pause = shell::tray::retry_delay(failures); ++failures)
            line += " " + std::to_string(pause->count());
        return line;
    }

    void create() {
        shell::tray::ItemState state;
        state.id = "probe";
        state.title = "Probe";
        state.tooltip = "Hello tray";
        state.icon = pixmap({255, 0, 0, 255, 0, 0, 255, 128}, 2);
        state.menu = fixture_menu();
        shell::tray::ItemHandlers handlers;
        // Each handler captures this, so the Probe must outlive the item; every one reports on
        // stdout.
        handlers.activate = [this](int x, int y) { say("activate " + std::to_string(x) + " " + std::to_string(y)); };
        handlers.secondary_activate = [this](int x, int y) {
            say("secondary " + std::to_string(x) + " " + std::to_string(y));
        };
        handlers.scroll = [this](int delta, shell::tray::ScrollOrientation o) {
            say("scroll " + std::to_string(delta) +
                (o == shell::tray::ScrollOrientation::Vertical ? " vertical" : " horizontal"));
        };
        handlers.menu_clicked = [this](const std::string& id) {
            // The item is destroyed from inside its own click handler, before the click is
            // reported.
            if (remove_on_click) item.reset();
            say("clicked " + id);
        };
        handlers.menu_opening = [this] {
            // With follow on, the fixture is sent again with its last label changed, so a host
            // sees a renewed menu.
            if (!follow) return;
            auto menu = fixture_menu();
            menu.back().label = "Quit (renewed)";
            item->set_menu(menu);
        };
        auto made = shell::tray::StatusNotifierItem::create(std::move(state), std::move(handlers));
        if (!made) {
            say("error " + made.error().message);
            return;
        }
        // A second create replaces the earlier item, which is destroyed here.
        item = std::move(made).value();
        say("ready " + item->bus_name());
    }

    void run(const std::string& line) {
        auto space = line.find(' ');
        std::string command = line.substr(0, space);
        // Everything after the first space is the argument, later spaces kept; a line with no
        // space has an empty one.
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        // These three answer for themselves and need no item.
        if (command == "create") return create();
        if (command == "exit") return g_main_loop_quit(loop);
        if (command == "retry-schedule") return say(retry_schedule());
        // The two switches are accepted without an item; every command after the item check needs
        // one and ends with "done <command>".
        if (command == "remove-on-click") {
            remove_on_click = true;
        } else if (command == "follow") {
            follow = true;
        } else if (!item) {
            return say("error no item");
        } else if (command == "title") {
            item->set_title(rest);
        } else if (command == "tooltip") {
            item->set_tooltip(rest);
        } else if (command == "status") {
            item->set_status(rest == "passive" ? ItemStatus::Passive : ItemStatus::Active);
        } else if (command == "icon") {
            item->set_icon(pixmap({1, 2, 3, 4}, 1));
        } else if (command == "relabel") {
            auto menu = fixture_menu();
            menu[0].label = "Open again";
            menu[1].checked = false;
            item->set_menu(menu);
        } else if (command == "reshape") {
            auto menu = fixture_menu();
            menu.erase(menu.begin());
            item->set_menu(menu);
        } else if (command == "icon-file") {
            // The item's current picture is written to the folder as probe-icon, and only when
            // that works is the item pointed at the file.
            if (auto written = shell::tray::write_icon_file(rest, "probe-icon", *item->state().icon); !written)
                return say("error " + written.error().message);
            item->set_icon_file("probe-icon", rest);
        } else if (command == "remove") {
            item.reset();
        } else if (command == "largest") {
            // With no argument the deepest nesting the model allows is used.
            const std::size_t levels = rest.empty() ? shell::kMaxMenuDepth : std::stoul(rest);
            item->set_menu(largest_menu(levels));
            return say("done largest " + std::to_string(levels) + " " + std::to_string(shell::kMaxMenuEntries));
        } else {
            return say("error unknown command " + command);
        }
        say("done " + command);
    }

    static gboolean on_input(GIOChannel* channel, GIOCondition, gpointer self) {
        gchar* text = nullptr;
        gsize length = 0;
        // Anything but a whole line, such as end of input or a read error, ends the loop and
        // removes the watch.
        if (g_io_channel_read_line(channel, &text, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
            g_main_loop_quit(static_cast<Probe*>(self)->loop);
            return G_SOURCE_REMOVE;
        }
        std::string line(text, length);
        g_free(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        static_cast<Probe*>(self)->run(line);
        return G_SOURCE_CONTINUE;
    }
};

}  // namespace

int main() {
    Probe probe;
    GIOChannel* input = g_io_channel_unix_new(0);
    // Standard input; HUP is watched too so that a closed pipe reaches on_input and ends the loop.
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), &Probe::on_input, &probe);
    g_main_loop_run(probe.loop);
    // The item goes first, before the input channel and the loop are released.
    probe.item.reset();
    g_io_channel_unref(input);
    g_main_loop_unref(probe.loop);
    return 0;
}
